// What the files of the host share among themselves and show no one else:
// the host's state behind its face (host.h), the C tables it hands to a
// module, and the one shape every callback has.
//
//   host_commands.cpp  sending commands, the host's records, the running host
//   host_callbacks.cpp the C callbacks of PF_InData and the render extras
//   host_suites.cpp    the suite broker and the three suites it serves
//   host_handles.cpp   handle memory, and the pre-render data the host holds
//   host_faults.cpp    making host calls fail
//   host_audit.cpp     the call record, rule violations (calls outside any command
//                      among them) and what was left over
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hostsim/base/module_code.h"
#include "hostsim/host/host.h"
#include "hostsim/host/host_gate.h"

namespace hostsim::internal {

class HostState;

// Calls on a thread that runs no command, counted in the process for each
// callback (host_audit.cpp), the last place for a function the host does not
// serve.
using OutsideCallCounts = std::array<std::uint64_t, static_cast<std::size_t>(LAST_HOST_CALL) + 2>;
void CountCallOutsideAnyCommand(std::optional<HostCall> call) noexcept;
OutsideCallCounts CallsOutsideSoFar() noexcept;

// One command the module is running: what its callbacks check their
// arguments against, and what they leave for the host to look at after it.
// It lives on the stack of the thread that sends the command; each thread's
// frames are linked from the innermost outwards.
struct CommandFrame {
  PF_Cmd cmd = -1;
  PF_ProgPtr effect_ref = nullptr;
  HostState* host = nullptr;      // the host running it
  CommandFrame* outer = nullptr;  // the command this one runs inside, on this thread
  std::uint64_t tree = 0;         // the outermost command's serial: its thread's tree of commands
  std::map<std::string, int> suites{};         // acquired and not yet released
  std::vector<const PF_ParamDef*> params{};    // checked out and not yet checked in
  const PreRenderSetup* pre_render = nullptr;  // during a pre-render
  std::vector<A_long> requested_ids{};         // checkout_layer ids of this pre-render
  const RenderSetup* render = nullptr;         // during a render
  std::set<const PF_EffectWorld*> worlds{};    // images handed out in this render
  std::set<const PF_EffectWorld*> inputs{};    // those of them it may only read
  // When the module called the host and had control back, as the host's
  // clock saw it, each noted while the module's thread holds the lock: the
  // module's own code ran between a call's return and the next call.
  Clock::time_point last_call_began{};                    // its last call to the host
  Clock::time_point last_call_returned{};                 // control back from its last call
  Clock::time_point call_before_last_returned{};          // control back from the call before it
  std::optional<Clock::time_point> output_checked_out{};  // checkout_output returned
  std::optional<Clock::time_point> first_call_after_output{};  // the next call after that
  Clock::time_point returned{};                                // the command returned
  std::optional<InfoText> info{};     // what this command drew into the Info panel, last
  std::size_t records = 0;            // calls recorded for this command
  std::exception_ptr host_failure{};  // what the host itself failed with, serving a call
  // The command's callbacks as the host's clock saw them, when a timeline is
  // asked for: appended to while there is room, never grown.
  std::vector<CallTiming>* timings = nullptr;
};

// Everything the host holds. Host's methods and the callbacks work on it.
class HostState {
 public:
  explicit HostState(PF_EntryPointFunc entry_point);

  // ---- The running command: every callback starts here --------------------

  // The host running this thread's innermost command; notes the time, which
  // is when the module last handed control back. On a thread that runs no
  // command, counts the call (`call`, none for a function the host does not
  // serve) and throws CalledOutsideAnyCommand, which refuses it.
  static HostState& Current(std::optional<HostCall> call);
  // This thread's innermost command; throws as Current() does on a thread
  // that runs none.
  static CommandFrame& frame();
  // The calls refused since this host was made because they came on a thread
  // that ran no command, a line for each callback: breaches of the host's
  // rules.
  [[nodiscard]] std::vector<std::string> CallsOutsideAnyCommand() const;

  // Runs the command through the entry point, then checks what it left
  // behind. `command` is this thread's innermost frame while it runs; what
  // the callbacks left in it is there afterwards.
  PF_Err Run(CommandFrame& command, PF_InData& in_data, PF_OutData& out_data, void* extra,
             PF_ParamList params = nullptr, PF_LayerDef* output = nullptr);
  [[nodiscard]] PF_InData MakeInData(Instance* instance,
                                     const std::optional<FrameTime>& time = std::nullopt) const;
  Instance* InstanceOf(PF_ProgPtr effect_ref);

  // ---- What the host saw ---------------------------------------------------

  // Keeps the record while recording is on; a long run keeps none.
  void Record(CallRecord&& record);
  // The armed fault for this call, if this is the call it fails.
  std::optional<Fault> TakeFault(HostCall call, std::string_view suite = {});
  void Violation(std::string what);
  // Lines drawn into the Info panel, by the innermost command.
  void ShowInfo(std::string line1, std::string line2);

  // ---- Handle memory -------------------------------------------------------

  PF_Handle NewHandle(A_HandleSize size);
  // The block, or null: a fault, a handle the host never made or disposed of.
  void* LockHandle(PF_Handle handle, CallRecord& record);
  void UnlockHandle(PF_Handle handle);
  void DisposeHandle(PF_Handle handle);
  // The live handle whose block holds `address`, and the offset into it.
  [[nodiscard]] std::optional<std::pair<std::uint64_t, std::size_t>> Locate(
      const void* address) const;
  [[nodiscard]] std::uint64_t HandleSerial(PF_Handle handle) const;
  [[nodiscard]] std::optional<HandleInfo> HandleState(PF_Handle handle) const;
  [[nodiscard]] std::span<unsigned char> HandleBlock(PF_Handle handle);

  // ---- Suites --------------------------------------------------------------

  [[nodiscard]] bool SuiteServed(std::string_view name, std::int32_t version) const;
  // The table of a suite the host knows, whether or not it serves it now.
  static const void* SuiteTable(std::string_view name, std::int32_t version);
  AEGP_PluginID NextPluginId();

  // ---- The state itself ----------------------------------------------------

  struct HandleSlot {
    HandleInfo info;
    std::vector<unsigned char> block;
  };

  PF_EntryPointFunc entry;
  std::deque<Instance> instances;
  Instance setup_instance;
  bool basic_suite_available = true;
  std::set<std::pair<std::string, std::int32_t>> suites_withdrawn;
  std::vector<std::pair<Fault, std::size_t>> faults;  // with the matching calls seen so far
  A_long frame_time = 0;
  A_long frame_step = 1;
  A_u_long frame_scale = 24;
  PF_OutData out_template{};
  bool recording = true;

  std::vector<CallRecord> call_log;
  // Of one command, at most this many calls are recorded; the rest are counted.
  static constexpr std::size_t CALLS_KEPT_PER_COMMAND = 100'000;
  std::size_t calls_not_kept = 0;
  // The most layer checkout ids one pre-render may request.
  static constexpr std::size_t CHECKOUT_IDS_KEPT = 1024;
  // The first breaches of the host's rules, word for word, each with how
  // often it came, and how many others came after them: a module that breaks
  // a rule in every frame of a long run must not grow the host's memory
  // without end, nor the report by a line a frame.
  struct RuleViolation {
    std::string what;
    std::size_t times = 0;
  };
  static constexpr std::size_t VIOLATIONS_KEPT = 1000;
  std::vector<RuleViolation> rule_violations;
  std::size_t violations_beyond = 0;
  // The count of calls on threads that ran no command, of each callback, when
  // this host was made: those after it are its to report.
  OutsideCallCounts calls_outside_before{};
  std::size_t suites_leaked = 0;
  std::uint64_t trees = 0;  // serials of outermost commands

  // With render threads, everything above and below is used under this
  // lock; a single thread takes none.
  bool threaded = false;
  mutable std::recursive_mutex mutex;
  HostGate gate;

  PF_Handle global_handle = nullptr;
  std::optional<Window> setup_ran;  // the last successful global set-up, call to return
  std::set<PF_Handle> pre_render_data_held;
  std::deque<void*> handle_cells;                  // a handle is the address of its cell
  std::vector<void**> free_cells;                  // cells of long-forgotten handles
  std::unordered_map<void**, HandleSlot> handles;  // live and recently disposed
  std::deque<void**> disposed_recently;            // kept to catch use after disposal
  std::uint64_t handle_serials = 0;
  std::size_t live_handles = 0;
  // Live handles holding at least one lock, with the tree of commands that
  // locked them.
  std::map<PF_Handle, std::uint64_t> handles_locked;
  std::size_t live_bytes = 0;

  std::vector<PF_ParamDef> params_declared;
  AEGP_PluginID plugin_ids = 0x50;
  AEGP_PluginID plugin_id_given = 0;
  std::optional<InfoText> info_lines;  // what the Info panel shows
  PF_ParamDef param_defs[3]{};
  PF_ParamDef* param_list[3]{};
  PF_EffectWorld command_output{};
};

// The host's state, locked for as long as this lives when render threads
// share it.
class StateLock {
 public:
  explicit StateLock(const HostState& state) : lock(state.mutex, std::defer_lock) {
    if (state.threaded) {
      lock.lock();
    }
  }

 private:
  std::unique_lock<std::recursive_mutex> lock;
};

// The gate's part in a callback: the module's lock is let go while the host
// serves the call, under a rule that says so, and taken again before it returns.
class GateOpen {
 public:
  GateOpen(HostState& state, std::optional<HostCall> call)
      : gate(state.gate), command(HostState::frame()), instance(command.effect_ref), kind(call) {
    gate.Call(instance);
  }
  // The module has control again once the gate lets it back in; a timeline
  // of the command, when one is asked for, gets the call, in the room made
  // for it beforehand.
  ~GateOpen() {
    const Clock::time_point wanted = Clock::now();
    gate.Return(instance);
    command.last_call_returned = Clock::now();
    std::vector<CallTiming>* timings = command.timings;
    if (kind && timings != nullptr && timings->size() < timings->capacity()) {
      timings->push_back(CallTiming{.call = *kind,
                                    .began = command.last_call_began,
                                    .lock_wanted = wanted,
                                    .returned = command.last_call_returned,
                                    .lock_let_go = gate.rule().LetsGoInCallbacks()});
    }
  }
  GateOpen(const GateOpen&) = delete;
  GateOpen& operator=(const GateOpen&) = delete;
  GateOpen(GateOpen&&) = delete;
  GateOpen& operator=(GateOpen&&) = delete;

 private:
  HostGate& gate;
  CommandFrame& command;
  const void* instance;
  std::optional<HostCall> kind;
};

// Every callback begins with one: it finds the host running the innermost
// command (noting the time the module handed control back), tells the
// watcher of the module's code that the host now serves a call, and opens
// the gate for the call's length.
class CallbackScope {
 public:
  // `call`: the callback, for a timeline of the command; none for a
  // function the host does not serve.
  explicit CallbackScope(std::optional<HostCall> call = std::nullopt)
      : state(HostState::Current(call)), open(state, call) {}
  [[nodiscard]] HostState& host() const { return state; }

 private:
  HostState& state;
  HostServes serving;
  GateOpen open;
};

// The shape every callback that can fail has: an armed fault makes the call
// fail without doing anything; otherwise `serve` does its work and says what
// the call returns. Either way the call is recorded, with its result, last.
template <typename Serve>
PF_Err ServeCall(HostState& host, CallRecord record, Serve&& serve) {
  if (const std::optional<Fault> fault = host.TakeFault(record.call, record.suite)) {
    record.injected = true;
    record.result = fault->code;
  } else {
    record.result = serve(record);
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

// The host's own failure while it served a call, which must not go on into
// the module's code: noted on this thread's innermost command.
void NoteHostFailure() noexcept;

// A callback was called on a thread that runs no command: no host serves it,
// and it is refused.
class CalledOutsideAnyCommand : public std::logic_error {
 public:
  CalledOutsideAnyCommand() : std::logic_error("a host callback was called outside any command") {}
};

// What a refused callback returns: PF_Err_BAD_CALLBACK_PARAM for a call that
// returns an error, no pointer for one that returns a pointer.
template <typename Result>
Result RefusedCall() noexcept {
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else if constexpr (!std::is_void_v<Result>) {
    return static_cast<Result>(PF_Err_BAD_CALLBACK_PARAM);
  }
}

// What a callback returns when the host failed to serve it: an error for a
// call that returns one (out of memory, PF_Err_OUT_OF_MEMORY, for the usual
// failure), no pointer for one that returns a pointer.
template <typename Result>
Result FailedCall() noexcept {
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else if constexpr (!std::is_void_v<Result>) {
    return static_cast<Result>(PF_Err_OUT_OF_MEMORY);
  }
}

// A callback as the tables hand it to the module: the host's own exceptions
// (a std::bad_alloc of its bookkeeping) stop at it, are noted on the command,
// and the call fails; a call on a thread that runs no command is refused.
template <auto Function>
struct Guarded;
template <typename Result, typename... Arguments, Result (*Function)(Arguments...)>
struct Guarded<Function> {
  static Result Call(Arguments... arguments) noexcept {
    try {
      return Function(arguments...);
    } catch (const CalledOutsideAnyCommand&) {
      return RefusedCall<Result>();
    } catch (...) {
      NoteHostFailure();
      return FailedCall<Result>();
    }
  }
};
template <auto Function>
inline constexpr auto GUARDED = &Guarded<Function>::Call;

// The host's text buffers hold this many characters, terminator included:
// return_msg, each line of the Info panel, and what its sprintf writes.
inline constexpr std::size_t HOST_TEXT_SIZE = sizeof(PF_OutData{}.return_msg);

// The length of a text of the module's as the host reads it into one of
// its buffers: it looks at no more than the buffer's HOST_TEXT_SIZE bytes,
// and a text with no terminator among them is HOST_TEXT_SIZE long.
inline std::size_t HostTextLength(const A_char* text) {
  std::size_t length = 0;
  while (length < HOST_TEXT_SIZE && text[length] != '\0') {
    ++length;
  }
  return length;
}

// The host reads the text a command left in return_msg (the About text)
// from its HOST_TEXT_SIZE bytes and no further: one with no terminator in
// them is a breach, and is cut at the last byte, so that the host's copy is
// a text whoever reads it.
void HoldReturnMsg(HostState& host, PF_Cmd cmd, A_char (&return_msg)[HOST_TEXT_SIZE]);

// A call that breaks a host rule: recorded as a violation and refused.
inline PF_Err Refuse(HostState& host, std::string what) {
  host.Violation(std::move(what));
  return PF_Err_BAD_CALLBACK_PARAM;
}

// The callbacks a command's records carry.
PF_InteractCallbacks InteractCallbacks();
PF_UtilCallbacks* UtilCallbacks();
PF_PreRenderCallbacks PreRenderCallbacks();
PF_SmartRenderCallbacks SmartRenderCallbacks();

// The suite broker, for PF_InData::pica_basicP.
SPBasicSuite* BasicSuite();

// "PF Handle Suite v2".
std::string SuiteKey(std::string_view name, std::int32_t version);
// "#3", or "null" for serial 0.
std::string HandleName(std::uint64_t serial);
// "PF_Cmd_SMART_RENDER", or "a command it does not handle". Always a static text.
const char* CommandName(PF_Cmd cmd);
// "during PF_Cmd_SMART_RENDER": where module code runs, as messages say it.
// Always a static text.
const char* DuringCommand(PF_Cmd cmd);

}  // namespace hostsim::internal
