// A module that crashes the host on purpose, for the tests of the host's
// crash report, or breaks one of the host's rules, for the tests of the
// breaches it reports. It carries the real module's property list and
// declares the same version and flags at global set-up; otherwise it does
// nothing.
//
// TIMEPIECE_CRASH holds one or more entries, apart by spaces, each
// WHEN[@WHICH][#N]:HOW. WHEN is a command selector (1 global set-up, 23
// pre-render, 24 render, 3 global set-down, ...) or "load" (while the module
// is loaded). WHICH narrows it, joined by '+': "nested" (a command sent while
// another of this module's runs on the same thread), "first" (on the first
// thread to run WHEN, the one that set the module up left out), "later" (on
// any other thread but that one). #N: only the Nth time this thread runs WHEN.
// HOW is one action or several, apart by commas, done in turn:
//   segv, trap, abort, stack        an invalid access, an illegal
//                                   instruction, an abort, a stack overflow
//   throw                           a C++ exception out of the entry point
//   exit, quick-exit, raise         exit(5), _exit(6), SIGTERM raised
//   end-process, terminate-process  Windows: ExitProcess(5), TerminateProcess(6)
//   loop                            spinning for ever
//   call-loop                       calling the host's sprintf for ever
//   calls=N                         calling the host's sprintf N times, each
//                                   with a text of 200 characters
//   checkout-loop                   a pre-render's checkout_layer of one id, for ever
//   spin=MS, sleep=MS               module code busy, or asleep, for MS ms
//   cpu=MS                          module code busy until this thread has
//                                   run MS ms on a processor: a process
//                                   stopped meanwhile takes longer by the clock
//   close-streams                   closing descriptors 1 and 2 (and under
//                                   Windows the standard handles)
//   fork                            natively a copy of the process (fork),
//                                   which goes on as the module did
//   child-process                   a process of its own that lives for a
//                                   minute: natively a forked copy asleep,
//                                   under Windows the host program started again
//   thread-left                     a thread of its own, spinning for ever
//   thread-call                     a thread of its own that calls the host's
//                                   sprintf once the command that started it
//                                   has returned, outside any command, then
//                                   sets the mark of "signal" and ends
//   signal, await                   a mark set for every thread, and module
//                                   code busy until it is set (10 s at most)
//   block=NAME                      a folder NAME, with a file in it, made in
//                                   the current folder: no file can take that name
//   hang-at-exit                    the module pinned in the process, so that
//                                   no unload takes it, and its clean-up at
//                                   the process's end spinning for ever
//   exhaust                         allocating until no memory is left, then
//                                   asking the host for a suite, then freeing it
//   add-param                       add_param of a slider, outside parameter
//                                   set-up when WHEN is another command
//   info-line=N                     PF_InfoDrawText of a first line of N 'i's
//   about-unterminated              return_msg filled to its last byte with
//                                   'a's, no terminator in it
//
// "write-past-output" and "write-input" (24 only, alone) write one byte past
// the end of the render's output image, or into its input image.
//
// TIMEPIECE_RETURN=WHEN:ERR makes the command WHEN (a selector) return the
// error ERR (decimal) at once, without doing its work.
// TIMEPIECE_NUM_PARAMS=N makes parameter set-up declare N parameters
// (num_params) while it adds none.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "host/host_interface.h"
#include "host/module_identity.h"

#if defined(_WIN32)
#define CRASHING_MODULE_EXPORT __declspec(dllexport)
#else
#define CRASHING_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Deeper and deeper, each call with a page of its own, until the stack ends.
volatile int deepest = INT_MAX;
int Deeper(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  if (depth >= deepest) {
    return page[0];
  }
  return Deeper(depth + 1) + page[0];
}

void Spin() {
  volatile int spinning = 1;
  while (spinning != 0) {
  }
}

// The mark of "signal" and "await" (and of "thread-call").
std::atomic<bool> signalled{false};

// How many of this module's commands have returned, on any thread.
std::atomic<long> commands_returned{0};

// "thread-call": the host's sprintf, called on a thread of the module's own
// once the command that started it has returned.
void CallOutsideAnyCommand(const PF_InData* in_data) {
  if (in_data == nullptr || in_data->utils == nullptr) {
    return;
  }
  auto* const host_sprintf = in_data->utils->ansi.sprintf;
  const long returned = commands_returned.load();
  std::thread([host_sprintf, returned] {
    while (commands_returned.load() == returned) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    char line[32];
    host_sprintf(line, "%d", 1);
    signalled.store(true);
  }).detach();
}

// "hang-at-exit": the module's clean-up, run when the process ends, spins.
std::atomic<bool> hang_at_exit{false};
struct CleanUp {
  CleanUp() = default;
  ~CleanUp() {
    while (hang_at_exit.load()) {
    }
  }
  CleanUp(const CleanUp&) = delete;
  CleanUp& operator=(const CleanUp&) = delete;
  CleanUp(CleanUp&&) = delete;
  CleanUp& operator=(CleanUp&&) = delete;
};
const CleanUp clean_up;

// The module stays in the process until it ends, whatever unloads it.
void Pin() {
#if defined(_WIN32)
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     static_cast<LPCWSTR>(static_cast<const void*>(&hang_at_exit)), &self);
#else
  Dl_info info{};
  if (dladdr(&hang_at_exit, &info) != 0 && info.dli_fname != nullptr) {
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE);
  }
#endif
}

void SpinFor(std::chrono::milliseconds length) {
  const auto until = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// The processor time this thread has run, in milliseconds.
double ThreadCpuMilliseconds() {
#if defined(_WIN32)
  FILETIME created{};
  FILETIME ended{};
  FILETIME kernel{};
  FILETIME user{};
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10'000.0;  // 100 ns ticks
#else
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
#endif
}

void SpinOnTheProcessor(long milliseconds) {
  const double until = ThreadCpuMilliseconds() + static_cast<double>(milliseconds);
  while (ThreadCpuMilliseconds() < until) {
  }
}

// A process of the module's own, which outlives the command that made it.
void StartChildProcess() {
#if defined(_WIN32)
  wchar_t program[MAX_PATH]{};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"x --frames 100000000 --width 16 --height 8 --effect none --quiet";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &startup, &started) != 0) {
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
  }
#else
  if (fork() == 0) {
    sleep(60);
    _exit(0);
  }
#endif
}

void CloseStreams() {
#if defined(_WIN32)
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
  _close(1);
  _close(2);
#else
  close(1);
  close(2);
#endif
}

// Stack that is used once stays the thread's: under Windows a stack grows
// into memory it takes as it goes, which Exhaust would leave none of.
void TouchStack() {
  volatile char stack[256 * 1024];
  for (std::size_t at = 0; at < sizeof stack; at += 4096) {
    stack[at] = 1;
  }
}

// Takes memory until none is left, asks the host for a suite (whose
// bookkeeping then finds none), and gives it all back.
void Exhaust(const PF_InData* in_data) {
  TouchStack();
  std::vector<void*> taken;
  taken.reserve(1024);
  bool room = true;
  for (std::size_t block = std::size_t{1} << 20; room && block >= 16; block /= 2) {
    for (void* memory = nullptr; room && (memory = std::malloc(block)) != nullptr;) {
      taken.push_back(memory);
      // The list's own growth must not be what fails: room ahead of time.
      if (taken.size() == taken.capacity()) {
        void* more = std::malloc(sizeof(void*) * taken.size() * 2 + 64);
        room = more != nullptr;
        std::free(more);
        if (room) {
          taken.reserve(taken.size() * 2);
        }
      }
    }
  }
  const void* suite = nullptr;
  if (in_data != nullptr && in_data->pica_basicP != nullptr &&
      in_data->pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &suite) ==
          kSPNoError) {
    in_data->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
  }
  for (void* memory : taken) {
    std::free(memory);
  }
}

// Breaks a rule of the host's in its calls or its records, as `name` says.
void BreakRule(const std::string& name, std::size_t length, const PF_InData* in_data,
               PF_OutData* out_data) {
  if (name == "add-param" && in_data != nullptr) {
    PF_ParamDef def{};
    def.param_type = PF_Param_SLIDER;
    in_data->inter.add_param(in_data->effect_ref, -1, &def);
  }
  if (name == "info-line" && in_data != nullptr && in_data->pica_basicP != nullptr) {
    const void* suite = nullptr;
    if (in_data->pica_basicP->AcquireSuite(kPFAdvAppSuite, kPFAdvAppSuiteVersion2, &suite) ==
            kSPNoError &&
        suite != nullptr) {
      const std::string line(length, 'i');
      static_cast<const PF_AdvAppSuite2*>(suite)->PF_InfoDrawText(line.c_str(), "");
      in_data->pica_basicP->ReleaseSuite(kPFAdvAppSuite, kPFAdvAppSuiteVersion2);
    }
  }
  if (name == "about-unterminated" && out_data != nullptr) {
    std::memset(out_data->return_msg, 'a', sizeof out_data->return_msg);
  }
}

// Calls the host for ever: its sprintf, or in a pre-render checkout_layer.
[[noreturn]] void CallForEver(const std::string& how, const PF_InData* in_data, void* extra) {
  char line[256];
  for (int calling = 1;; calling = calling % 1000 + 1) {
    if (how == "checkout-loop" && extra != nullptr) {
      auto* pre_render = static_cast<PF_PreRenderExtra*>(extra);
      PF_CheckoutResult layer{};
      pre_render->cb->checkout_layer(in_data->effect_ref, 0, 0, &pre_render->input->output_request,
                                     in_data->current_time, in_data->time_step, in_data->time_scale,
                                     &layer);
    } else {
      in_data->utils->ansi.sprintf(line, "%d", calling);
    }
  }
}

// Calls the host's sprintf `times` times, each with a text of 200 characters.
void CallMany(const PF_InData* in_data, long times) {
  const std::string format(200, 'c');
  char line[256];
  for (long call = 0; call < times; ++call) {
    in_data->utils->ansi.sprintf(line, format.c_str());
  }
}

void Act(const std::string& how, const PF_InData* in_data, PF_OutData* out_data, void* extra) {
  const std::size_t equals = how.find('=');
  const std::string name = how.substr(0, equals);
  const long number =
      equals == std::string::npos ? 0 : std::strtol(how.c_str() + equals + 1, nullptr, 10);
  const auto length = std::chrono::milliseconds(number);
  BreakRule(name, static_cast<std::size_t>(std::max(number, 0L)), in_data, out_data);
  if (name == "trap") {
    __builtin_trap();
  }
  if (name == "abort") {
    std::abort();
  }
  if (name == "stack") {
    static_cast<void>(Deeper(0));
  }
  if (name == "throw") {
    throw std::runtime_error("out of the module");
  }
  if (name == "exit") {
    std::exit(5);
  }
  if (name == "quick-exit") {
    _exit(6);
  }
  if (name == "raise") {
    std::raise(SIGTERM);
  }
#if defined(_WIN32)
  if (name == "end-process") {
    ExitProcess(5);
  }
  if (name == "terminate-process") {
    TerminateProcess(GetCurrentProcess(), 6);
  }
#else
  if (name == "fork") {
    fork();
  }
#endif
  if (name == "loop") {
    Spin();
  }
  if ((name == "call-loop" || name == "checkout-loop") && in_data != nullptr) {
    CallForEver(name, in_data, extra);
  }
  if (name == "calls" && in_data != nullptr) {
    CallMany(in_data, number);
  }
  if (name == "spin") {
    SpinFor(length);
  }
  if (name == "sleep") {
    std::this_thread::sleep_for(length);
  }
  if (name == "cpu") {
    SpinOnTheProcessor(number);
  }
  if (name == "close-streams") {
    CloseStreams();
  }
  if (name == "child-process") {
    StartChildProcess();
  }
  if (name == "thread-left") {
    std::thread(Spin).detach();
  }
  if (name == "thread-call") {
    CallOutsideAnyCommand(in_data);
  }
  if (name == "block") {
    const std::filesystem::path folder = how.substr(equals + 1);
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "in-the-way") << "in the way\n";
  }
  if (name == "hang-at-exit") {
    Pin();
    hang_at_exit.store(true);
  }
  if (name == "signal") {
    signalled.store(true);
  }
  if (name == "await") {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!signalled.load() && std::chrono::steady_clock::now() < until) {
    }
  }
  if (name == "exhaust") {
    Exhaust(in_data);
  }
  if (name == "segv") {
    // Not null, so that no sanitizer stops it first: a plain invalid access.
    volatile std::uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
  }
}

// ---- Which entries of TIMEPIECE_CRASH a command matches ------------------------

// The thread that first called the module (and set it up), and the first
// other thread to run each command.
std::atomic<std::thread::id> setup_thread{};
std::atomic<std::thread::id> first_thread[64]{};
thread_local int commands_open = 0;  // this module's commands open on this thread
thread_local int times_run[64]{};    // how often this thread ran each command

struct Entry {
  std::string when;
  std::string which;
  int nth = 0;
  std::string how;
};

std::vector<Entry> Entries() {
  std::vector<Entry> entries;
  const char* setting = std::getenv("TIMEPIECE_CRASH");
  std::istringstream words(setting != nullptr ? setting : "");
  for (std::string word; words >> word;) {
    const std::size_t colon = word.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    Entry entry;
    entry.how = word.substr(colon + 1);
    std::string when = word.substr(0, colon);
    if (const std::size_t hash = when.find('#'); hash != std::string::npos) {
      entry.nth = static_cast<int>(std::strtol(when.c_str() + hash + 1, nullptr, 10));
      when.resize(hash);
    }
    if (const std::size_t at = when.find('@'); at != std::string::npos) {
      entry.which = "+" + when.substr(at + 1) + "+";
      when.resize(at);
    }
    entry.when = when;
    entries.push_back(entry);
  }
  return entries;
}

bool Matches(const Entry& entry, const std::string& when, int nth) {
  if (entry.when != when || (entry.nth != 0 && entry.nth != nth)) {
    return false;
  }
  const std::thread::id self = std::this_thread::get_id();
  const bool setup = self == setup_thread.load();
  const long cmd = std::strtol(when.c_str(), nullptr, 10);
  const bool first = !setup && cmd >= 0 && cmd < 64 && self == first_thread[cmd].load();
  const auto wants = [&entry](const char* which) {
    return entry.which.find(std::string("+") + which + "+") != std::string::npos;
  };
  return (!wants("nested") || commands_open > 1) && (!wants("first") || first) &&
         (!wants("later") || (!setup && !first));
}

// Does what TIMEPIECE_CRASH asks of `when` ("24", "load") on this thread now.
void CrashAt(const std::string& when, const PF_InData* in_data = nullptr,
             PF_OutData* out_data = nullptr, void* extra = nullptr, int nth = 0) {
  for (const Entry& entry : Entries()) {
    if (!Matches(entry, when, nth)) {
      continue;
    }
    std::istringstream actions(entry.how);
    for (std::string how; std::getline(actions, how, ',');) {
      Act(how, in_data, out_data, extra);
    }
  }
}

// Counts this thread's commands, and which thread is which, while it lives.
class CommandOnThread {
 public:
  explicit CommandOnThread(PF_Cmd cmd) {
    ++commands_open;
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none{};
    if (!setup_thread.compare_exchange_strong(none, self) && self != none && cmd >= 0 && cmd < 64) {
      none = std::thread::id{};
      first_thread[cmd].compare_exchange_strong(none, self);
    }
    if (cmd >= 0 && cmd < 64) {
      nth = ++times_run[cmd];
    }
  }
  ~CommandOnThread() {
    --commands_open;
    ++commands_returned;
  }
  CommandOnThread(const CommandOnThread&) = delete;
  CommandOnThread& operator=(const CommandOnThread&) = delete;
  CommandOnThread(CommandOnThread&&) = delete;
  CommandOnThread& operator=(CommandOnThread&&) = delete;

  int nth = 0;
};

// ---- Chosen errors and counts -------------------------------------------------

// Whether TIMEPIECE_RETURN chooses an error for command `cmd`, and which, in `err`.
bool ReturnsError(PF_Cmd cmd, PF_Err& err) {
  const char* setting = std::getenv("TIMEPIECE_RETURN");
  if (setting == nullptr) {
    return false;
  }
  const std::string text(setting);
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.substr(0, colon) != std::to_string(cmd)) {
    return false;
  }
  err = static_cast<PF_Err>(std::strtol(text.c_str() + colon + 1, nullptr, 10));
  return true;
}

void DeclareParameterCount(PF_OutData& out_data) {
  if (const char* setting = std::getenv("TIMEPIECE_NUM_PARAMS")) {
    out_data.num_params = static_cast<A_long>(std::strtol(setting, nullptr, 10));
  }
}

// ---------------------------------------------------------------------------------

struct CrashOnLoad {
  CrashOnLoad() { CrashAt("load"); }
};
const CrashOnLoad crash_on_load;

// The render's images, checked out as a module checks them out, so that on
// demand what lies below renders inside its checkout; the pre-render asks
// for the input layer first. Written into where TIMEPIECE_CRASH says so.
void WriteIntoImages(PF_Cmd cmd, const PF_InData* in_data, void* extra) {
  const char* setting = std::getenv("TIMEPIECE_CRASH");
  const std::string how = setting != nullptr ? std::string(setting) : std::string();
  const bool past_output = how == "24:write-past-output";
  const bool into_input = how == "24:write-input";
  if (cmd == PF_Cmd_SMART_PRE_RENDER) {
    auto* pre_render = static_cast<PF_PreRenderExtra*>(extra);
    PF_CheckoutResult layer{};
    pre_render->cb->checkout_layer(in_data->effect_ref, 0, 0, &pre_render->input->output_request,
                                   in_data->current_time, in_data->time_step, in_data->time_scale,
                                   &layer);
    return;
  }
  if (cmd != PF_Cmd_SMART_RENDER) {
    return;
  }
  auto* render = static_cast<PF_SmartRenderExtra*>(extra);
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  if (render->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input) != PF_Err_NONE ||
      render->cb->checkout_output(in_data->effect_ref, &output) != PF_Err_NONE) {
    return;
  }
  if (into_input) {
    *static_cast<volatile char*>(input->data) = 1;
    return;
  }
  if (!past_output) {
    return;
  }
  // The byte after the last pixel of the last row, at 8 bits a channel.
  auto* const last_row = static_cast<volatile char*>(output->data) +
                         static_cast<std::ptrdiff_t>(output->rowbytes) * (output->height - 1);
  last_row[static_cast<std::ptrdiff_t>(output->width) * 4] = 1;
}

}  // namespace

#if defined(_WIN32)
// "hang-at-exit" under Windows: the process's end tells a pinned module so here.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_DETACH) {
    while (hang_at_exit.load()) {
    }
  }
  return TRUE;
}
#endif

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                        PF_OutData* out_data, PF_ParamList params,
                                                        PF_LayerDef* output, void* extra);

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                        PF_OutData* out_data,
                                                        PF_ParamList /*params*/,
                                                        PF_LayerDef* /*output*/, void* extra) {
  const CommandOnThread running(cmd);
  CrashAt(std::to_string(cmd), in_data, out_data, extra, running.nth);
  WriteIntoImages(cmd, in_data, extra);
  if (PF_Err err = PF_Err_NONE; ReturnsError(cmd, err)) {
    return err;
  }
  if (cmd == PF_Cmd_PARAMS_SETUP) {
    DeclareParameterCount(*out_data);
  }
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    out_data->my_version = timepiece::EFFECT_VERSION_PACKED;
    out_data->out_flags |= timepiece::EFFECT_OUT_FLAGS;
    out_data->out_flags2 |= timepiece::EFFECT_OUT_FLAGS2;
  }
  return PF_Err_NONE;
}
