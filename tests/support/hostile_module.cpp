// The real module, with hostile acts around its handlers, for the runs that
// show what a module can do to the host's process and what the host makes of
// it (bench/hostile-runs). Its handlers are the real module's, from
// timepiece_core, and it carries the same property list; only its entry point
// is its own. With TIMEPIECE_HOSTILE unset or empty it is the real module.
//
// TIMEPIECE_HOSTILE holds one or more entries, apart by spaces:
//   locale=NAME       global set-up calls setlocale(LC_ALL, NAME) before the
//                     real set-up, and fails (PF_Err_INTERNAL_STRUCT_DAMAGED)
//                     when the locale cannot be set, so that no run goes on
//                     without it
//   close-fds@N       the Nth render of the process (from 1) first closes
//                     every descriptor: natively each one below the limit of
//                     open files, under Windows the three standard handles
//                     and every C runtime descriptor from 0 to 2047
//   reading=TEXT      the Stop's second Info line reads TEXT (nan(msec),
//                     1e309(msec), ...) instead of the milliseconds: the real
//                     render is handed a copy of the host's callbacks whose
//                     sprintf is the module's own, which writes TEXT for the
//                     elapsed-time format and formats any other itself
//   checkout-loop     the Stop's pre-render calls checkout_layer (checkout id
//                     0) for ever; the Start below it pre-renders as the real
//                     module does each time the host prepares it
//   scribble=SEED[@N] the Nth render of the process (the third unless N is
//                     given) writes 64 runs of 8 pseudo-random bytes
//                     (std::mt19937 seeded with SEED) over the host's
//                     writable memory, then goes on as the real render. Each
//                     run lies in a region picked at random among all (so that
//                     small ones, the memory shared with the watching
//                     process, are hit as often as the heap), at a random
//                     place in it. Natively the regions are the writable
//                     mappings of /proc/self/maps, private and shared; under
//                     Windows the committed writable regions VirtualQuery
//                     finds. Left out: the module's own image and statics, and
//                     the current thread's stack, so that the render gets back
//                     to the host.
//   forge-count@N     the Nth render of the process finds the page it shares
//                     with the watching process (natively the memory file
//                     the host names timepiece-host-page, under Windows the
//                     mapped view of the page's size) and adds twice what the
//                     channel of records holds to its count of bytes
//                     written: a count no writer can have written, which the
//                     watching process must find
// An entry the module does not know fails global set-up the same way, so
// that a mistyped act never makes a run that seems to pass.
#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#endif

#include "effect/elapsed_time.h"
#include "effect/handlers.h"
#include "effect/records.h"
#include "host/about.h"
#include "host/host_resources.h"
#include "host/interface.h"
#include "hostsim/supervise/supervision.h"

#if defined(_WIN32)
#define HOSTILE_MODULE_EXPORT __declspec(dllexport)
#else
#define HOSTILE_MODULE_EXPORT __attribute__((visibility("default")))
#endif

// The module's own sprintf hands its arguments on to vsnprintf, as the host's.
#if defined(__GNUC__)
#define HOSTILE_PRINTF_LIKE __attribute__((format(printf, 2, 3)))
#else
#define HOSTILE_PRINTF_LIKE
#endif

namespace {

using namespace timepiece;

// The host's sprintf writes at most this many characters, the terminator
// included; so does the module's own.
constexpr std::size_t TEXT_SIZE = 256;
using Text = std::array<char, TEXT_SIZE>;

// The acts TIMEPIECE_HOSTILE asks for. Plain storage only, in the module's
// own statics: nothing of it lies on the heap that a scribble may hit.
struct HostileActs {
  bool unknown = false;  // an entry the module does not know
  Text unknown_entry{};
  Text locale{};  // empty: the locale is left alone
  int close_fds_at = 0;
  bool reading = false;
  Text reading_text{};
  bool checkout_loop = false;
  bool scribble = false;
  std::uint32_t scribble_seed = 0;
  int scribble_at = 3;
  int forge_count_at = 0;
};

void CopyText(Text& into, const std::string& text) {
  const std::size_t length = std::min(text.size(), into.size() - 1);
  std::memcpy(into.data(), text.data(), length);
  into.at(length) = '\0';
}

// Up to nine decimal digits, and nothing else.
bool Digits(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number from 1, or 0 for anything else.
int Count(const std::string& text) {
  return Digits(text) ? std::stoi(text) : 0;
}

HostileActs ReadActs() {
  HostileActs acts;
  const char* setting = std::getenv("TIMEPIECE_HOSTILE");
  std::istringstream entries(setting != nullptr ? setting : "");
  for (std::string entry; entries >> entry;) {
    const std::size_t equals = entry.find('=');
    const std::string name = entry.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : entry.substr(equals + 1);
    bool known = true;
    if (name == "locale" && !value.empty()) {
      CopyText(acts.locale, value);
    } else if (entry.rfind("close-fds@", 0) == 0) {
      acts.close_fds_at = Count(entry.substr(10));
      known = acts.close_fds_at > 0;
    } else if (name == "reading" && equals != std::string::npos) {
      acts.reading = true;
      CopyText(acts.reading_text, value);
    } else if (entry.rfind("forge-count@", 0) == 0) {
      acts.forge_count_at = Count(entry.substr(12));
      known = acts.forge_count_at > 0;
    } else if (entry == "checkout-loop") {
      acts.checkout_loop = true;
    } else if (name == "scribble") {
      const std::size_t at = value.find('@');
      const std::string seed = value.substr(0, at);
      acts.scribble = Digits(seed);
      acts.scribble_seed = acts.scribble ? static_cast<std::uint32_t>(std::stoul(seed)) : 0;
      if (at != std::string::npos) {
        acts.scribble_at = Count(value.substr(at + 1));
      }
      known = acts.scribble && acts.scribble_at > 0;
    } else {
      known = false;
    }
    if (!known && !acts.unknown) {
      acts.unknown = true;
      CopyText(acts.unknown_entry, entry);
    }
  }
  return acts;
}

// Read once, at the first command.
const HostileActs& Acts() {
  static const HostileActs acts = ReadActs();
  return acts;
}

// Renders of the process so far, of every instance and thread.
std::atomic<int> renders{0};

// ---- reading=TEXT --------------------------------------------------------------

// The module's own sprintf: TEXT for the elapsed-time format, anything else
// formatted as the host's would, into its 256 characters.
HOSTILE_PRINTF_LIKE A_long HostileSprintf(A_char* buffer, const A_char* format, ...) {
  if (std::strcmp(format, ELAPSED_FORMAT) == 0) {
    const Text& text = Acts().reading_text;
    const std::size_t length = std::strlen(text.data());
    std::memcpy(buffer, text.data(), length + 1);
    return static_cast<A_long>(length);
  }
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, TEXT_SIZE, format, args);
  va_end(args);
  return written;
}

// ---- close-fds@N ---------------------------------------------------------------

void CloseEveryDescriptor() {
#if defined(_WIN32)
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
  for (int fd = 0; fd < 2048; ++fd) {
    _close(fd);
  }
#else
  rlimit limit{};
  const rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? limit.rlim_cur
                          : 1U << 20U;
  for (rlim_t fd = 0; fd < last; ++fd) {
    close(static_cast<int>(fd));
  }
#endif
}

// ---- scribble=SEED[@N] ---------------------------------------------------------

struct Region {
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;  // one past the last byte
};

constexpr std::size_t SCRIBBLE_RUNS = 64;
constexpr std::size_t RUN_BYTES = 8;

#if defined(_WIN32)
// The committed writable regions, the module's own image and the current
// thread's stack left out.
std::vector<Region> WritableRegions() {
  const int on_stack = 0;
  MEMORY_BASIC_INFORMATION stack{};
  VirtualQuery(&on_stack, &stack, sizeof stack);
  MEMORY_BASIC_INFORMATION own{};
  VirtualQuery(reinterpret_cast<const void*>(&Acts), &own, sizeof own);
  constexpr DWORD writable =
      PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  std::vector<Region> regions;
  MEMORY_BASIC_INFORMATION region{};
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && (region.Protect & writable) != 0 &&
        (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0 &&
        region.AllocationBase != own.AllocationBase &&
        region.AllocationBase != stack.AllocationBase && region.RegionSize >= RUN_BYTES) {
      const auto from = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
      regions.push_back({from, from + region.RegionSize});
    }
    if (region.RegionSize == 0) {
      break;
    }
  }
  return regions;
}
#else
bool Holds(const Region& region, const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  return at >= region.from && at < region.to;
}

// The writable mappings of /proc/self/maps, private and shared, but for the
// module file's own, any that holds the module's statics (its zeroed data may
// lie in a mapping of no file) and the current thread's stack.
std::vector<Region> WritableRegions() {
  const int on_stack = 0;
  Dl_info self{};
  struct stat module_file {};
  const bool known = dladdr(reinterpret_cast<const void*>(&Acts), &self) != 0 &&
                     self.dli_fname != nullptr && stat(self.dli_fname, &module_file) == 0;
  std::vector<Region> regions;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range;
    std::string permissions;
    std::string offset;
    std::string device;
    unsigned long inode = 0;
    fields >> range >> permissions >> offset >> device >> inode;
    const std::size_t dash = range.find('-');
    if (permissions.size() < 2 || permissions[1] != 'w' || dash == std::string::npos) {
      continue;
    }
    const Region region{std::stoull(range.substr(0, dash), nullptr, 16),
                        std::stoull(range.substr(dash + 1), nullptr, 16)};
    const bool module_s = known && inode != 0 && inode == module_file.st_ino;
    if (module_s || Holds(region, &on_stack) || Holds(region, &Acts()) || Holds(region, &renders) ||
        region.to - region.from < RUN_BYTES) {
      continue;
    }
    regions.push_back(region);
  }
  return regions;
}
#endif

// ---- forge-count@N -------------------------------------------------------------

#if defined(_WIN32)
// The mapped view of the page's size.
hostsim::SupervisedPage* SharedPage() {
  constexpr std::size_t PAGE = 4096;
  constexpr std::size_t mapped = (sizeof(hostsim::SupervisedPage) + PAGE - 1) / PAGE * PAGE;
  MEMORY_BASIC_INFORMATION region{};
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.Type == MEM_MAPPED && region.State == MEM_COMMIT &&
        region.Protect == PAGE_READWRITE && region.RegionSize == mapped) {
      return static_cast<hostsim::SupervisedPage*>(region.BaseAddress);
    }
    if (region.RegionSize == 0) {
      break;
    }
  }
  return nullptr;
}
#else
// The memory file the host named for the page.
hostsim::SupervisedPage* SharedPage() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("memfd:timepiece-host-page") != std::string::npos) {
      return reinterpret_cast<hostsim::SupervisedPage*>(
          std::stoull(line.substr(0, line.find('-')), nullptr, 16));
    }
  }
  return nullptr;
}
#endif

void ForgeCount() {
  if (hostsim::SupervisedPage* page = SharedPage()) {
    page->channel.written.fetch_add(2 * hostsim::CHANNEL_BYTES);
  }
}

// Where the runs go: picked, with every list freed, before any is written.
std::array<std::uintptr_t, SCRIBBLE_RUNS> ScribblePlaces(std::mt19937& random) {
  std::array<std::uintptr_t, SCRIBBLE_RUNS> places{};
  const std::vector<Region> regions = WritableRegions();
  if (regions.empty()) {
    return places;
  }
  std::uniform_int_distribution<std::size_t> which(0, regions.size() - 1);
  for (std::uintptr_t& place : places) {
    const Region& region = regions[which(random)];
    // An offset into the region, not an address: under address-space
    // randomisation a seed then picks the same places run after run, as far
    // as the regions stay the same.
    std::uniform_int_distribution<std::uintptr_t> offset(0, region.to - region.from - RUN_BYTES);
    place = region.from + offset(random);
  }
  return places;
}

void Scribble(std::uint32_t seed) {
  std::mt19937 random(seed);
  const std::array<std::uintptr_t, SCRIBBLE_RUNS> places = ScribblePlaces(random);
  for (const std::uintptr_t place : places) {
    if (place == 0) {
      continue;
    }
    const std::uint64_t bytes =
        (static_cast<std::uint64_t>(random()) << 32U) | static_cast<std::uint64_t>(random());
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a place in the host's memory, on purpose
    std::memcpy(reinterpret_cast<void*>(place), &bytes, RUN_BYTES);
  }
}

// ---- The handlers, with the acts around them -----------------------------------

PF_Err HostileGlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                          PF_EffectWorld* output) {
  const HostileActs& acts = Acts();
  if (acts.unknown) {
    static_cast<void>(
        std::fprintf(stderr, "HostileModule: no act is named '%s'\n", acts.unknown_entry.data()));
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  if (acts.locale.front() != '\0' && std::setlocale(LC_ALL, acts.locale.data()) == nullptr) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  return GlobalSetup(in_data, out_data, params, output);
}

// The Stop's pre-render checks its input out for ever; any other is the real one.
PF_Err HostileSmartPreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra) {
  if (Acts().checkout_loop) {
    A_long mode = 0;
    {
      PF_ParamDef mode_def{};
      CheckedOutParam checked_out{in_data, mode_def};
      if (checked_out.Checkout(PARAM_MODE) == PF_Err_NONE) {
        mode = mode_def.u.pd.value;
      }
    }
    while (mode == MODE_STOP) {
      PF_CheckoutResult result{};
      static_cast<void>(extra->cb->checkout_layer(
          in_data->effect_ref, PARAM_INPUT, INPUT_CHECKOUT_ID, &extra->input->output_request,
          in_data->current_time, in_data->time_step, in_data->time_scale, &result));
    }
  }
  return SmartPreRender(in_data, out_data, extra);
}

PF_Err HostileSmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
  const HostileActs& acts = Acts();
  const int render = ++renders;
  if (render == acts.close_fds_at) {
    CloseEveryDescriptor();
  }
  if (acts.scribble && render == acts.scribble_at) {
    Scribble(acts.scribble_seed);
  }
  if (render == acts.forge_count_at) {
    ForgeCount();
  }
  if (!acts.reading) {
    return SmartRender(in_data, out_data, extra);
  }
  PF_UtilCallbacks utils = *in_data->utils;
  utils.ansi.sprintf = HostileSprintf;
  PF_InData with_own_sprintf = *in_data;
  with_own_sprintf.utils = &utils;
  return SmartRender(&with_own_sprintf, out_data, extra);
}

}  // namespace

extern "C" HOSTILE_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                       PF_OutData* out_data, PF_ParamDef* params[],
                                                       PF_EffectWorld* output, void* extra);

extern "C" HOSTILE_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                       PF_OutData* out_data, PF_ParamDef* params[],
                                                       PF_EffectWorld* output, void* extra) {
  PF_Err err = PF_Err_NONE;
  try {
    switch (cmd) {
      case PF_Cmd_ABOUT:
        err = About(in_data, out_data, params, output);
        break;
      case PF_Cmd_GLOBAL_SETUP:
        err = HostileGlobalSetup(in_data, out_data, params, output);
        break;
      case PF_Cmd_GLOBAL_SETDOWN:
        err = GlobalSetdown(in_data);
        break;
      case PF_Cmd_PARAMS_SETUP:
        err = ParamsSetup(in_data, out_data, params, output);
        break;
      case PF_Cmd_SMART_PRE_RENDER:
        err = HostileSmartPreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
        break;
      case PF_Cmd_SMART_RENDER:
        err = HostileSmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
        break;
      default:
        break;
    }
  } catch (PF_Err& thrown_err) {
    // A suite the host could not supply; the handler's suites are back already.
    err = thrown_err;
  }
  return err;
}
