// What the module's process and the watching process name alike: the run's
// settings as the command line gives them (the frame's size and depth, the
// order, the effect, the render threads and their lock rule), the kinds of
// stage a layer has, the host's callbacks and the ids of a render's passes.
// Both processes read the same command line into these, and the records
// between them (records.h) carry these values by number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "host/host_interface.h"
#include "hostsim/base/named.h"

namespace hostsim {

// An image's bits a channel: 8 and 16 are whole numbers, 32 is float.
enum class Depth : std::uint8_t { Bits8 = 8, Bits16 = 16, Float32 = 32 };

// How the host lets several render threads into a module that does not
// declare thread-safe rendering (ours declares none). What each rule means
// to the host is its entry in LOCK_RULES, below; which of them is our
// assumption, and on what ground, is noted in host/host_gate.h.
enum class LockRule : std::uint8_t { None, Span, Call, Instance };
inline constexpr LockRule LAST_LOCK_RULE = LockRule::Instance;

// How long a rule holds a thread's lock in a command.
enum class LockHold : std::uint8_t {
  Never,         // no lock: one thread renders
  OutsideCalls,  // from entering the command until leaving it, but let go while
                 // the module is inside a host callback, and taken again
                 // before the callback returns
  Throughout,    // from entering the command until leaving it, host callbacks
                 // and what the host renders inside them included
};

// A lock rule, and what it means to the host: the gate acts on these
// properties, --lock offers and words the rules by them, and the scenario
// and the summary read them; none of those names a rule.
struct LockRuleEntry {
  LockRule value;
  std::string_view name;   // as --lock takes it and a report shows it
  std::string_view words;  // as a sentence says it, after its name
  std::string_view help;   // as --lock's help says it, before its name
  bool offered;            // --lock takes it
  bool per_instance;       // one lock for each instance, not one for the module
  LockHold hold;

  [[nodiscard]] constexpr bool Locks() const { return hold != LockHold::Never; }
  [[nodiscard]] constexpr bool LetsGoInCallbacks() const { return hold == LockHold::OutsideCalls; }
  // Held over what the host renders inside a command (on demand, all that
  // lies below a Stop renders inside its input checkout), so that the thread
  // holding the lock enters the module again: the lock is re-entrant for it.
  [[nodiscard]] constexpr bool HeldOverRenders() const { return hold == LockHold::Throughout; }
};

// Every rule, those --lock offers in the order it names them.
inline constexpr std::array<LockRuleEntry, 4> LOCK_RULES{{
    {.value = LockRule::Span,
     .name = "span",
     .words = "one lock for the module, held for a whole command and what renders inside it",
     .help = "one lock held for a whole command, callbacks and what renders in them included",
     .offered = true,
     .per_instance = false,
     .hold = LockHold::Throughout},
    {.value = LockRule::Call,
     .name = "call",
     .words = "one lock, let go while the module is in a host callback",
     .help = "one lock let go while the module is in a host callback",
     .offered = true,
     .per_instance = false,
     .hold = LockHold::OutsideCalls},
    {.value = LockRule::Instance,
     .name = "instance",
     .words = "one lock per instance, held for a whole command",
     .help = "one lock per instance",
     .offered = true,
     .per_instance = true,
     .hold = LockHold::Throughout},
    {.value = LockRule::None,
     .name = "none",
     .words = "no lock",
     .help = "one thread renders",
     .offered = false,
     .per_instance = false,
     .hold = LockHold::Never},
}};

// Each rule has one entry.
constexpr bool EachLockRuleOnce() {
  for (auto rule = static_cast<std::size_t>(0); rule <= static_cast<std::size_t>(LAST_LOCK_RULE);
       ++rule) {
    std::size_t entries = 0;
    for (const LockRuleEntry& entry : LOCK_RULES) {
      entries += static_cast<std::size_t>(entry.value) == rule ? 1 : 0;
    }
    if (entries != 1) {
      return false;
    }
  }
  return LOCK_RULES.size() == static_cast<std::size_t>(LAST_LOCK_RULE) + 1;
}
static_assert(EachLockRuleOnce(), "every lock rule has one entry in LOCK_RULES");

constexpr const LockRuleEntry& LockRuleOf(LockRule rule) {
  for (const LockRuleEntry& entry : LOCK_RULES) {
    if (entry.value == rule) {
      return entry;
    }
  }
  return LOCK_RULES.back();  // none, which EachLockRuleOnce rules out
}

// The most render threads the host renders with at once.
inline constexpr std::size_t MAX_RENDER_THREADS = 64;

enum class Order : std::uint8_t { OnDemand, Sequential };

inline constexpr std::array<Named<Order>, 2> ORDERS{{
    {Order::OnDemand, "on-demand", "on demand"},
    {Order::Sequential, "sequential", "in sequence"},
}};

// The host's own effect between the two instances.
enum class Work : std::uint8_t {
  None,      // nothing between Start and Stop
  BoxBlur,   // a box blur over the whole frame
  BusyWait,  // a copy, then spinning for a fixed time
};

inline constexpr std::array<Named<Work>, 3> WORKS{{
    {Work::BoxBlur, "blur", "box blur"},
    {Work::BusyWait, "busy", "busy-wait"},
    {Work::None, "none", "nothing"},
}};

// A timing run: one layer, Start -> the host's own effect -> Stop.
struct TimingOptions {
  A_long width = 1920;
  A_long height = 1080;
  Depth depth = Depth::Bits8;
  Order order = Order::OnDemand;
  Work work = Work::BoxBlur;
  int radius = 8;         // BoxBlur
  double busy_ms = 10.0;  // BusyWait
  std::size_t threads = 1;
  LockRule lock = LockRule::Call;  // with more than one thread
  bool timeline = false;           // each command's callbacks are recorded for a timeline
};

// A scenario: one of the render patterns of real hosts.
struct ScenarioOptions {
  A_long width = 320;
  A_long height = 180;
  Depth depth = Depth::Bits8;
  // The effect between a Start and a Stop busy-waits this long on odd
  // frames and twice as long on even ones, so that each reading shows which
  // frame's work it holds.
  double effect_ms = 3.0;
  bool timeline = false;  // each command's callbacks are recorded for a timeline
};

// The pieces of a layer: its own pixels (a source), instances of the module,
// effects of the host's own, and the host's compositing of a precomposition.
enum class StageKind : std::uint8_t { Source, Start, Stop, Effect, Composite };
inline constexpr StageKind LAST_STAGE_KIND = StageKind::Composite;

// One frame render of a pattern.
using PassId = std::uint64_t;

// The two lines of the Info panel.
using InfoText = std::pair<std::string, std::string>;

// Every host function a module can call.
enum class HostCall : std::uint8_t {
  AcquireSuite,
  ReleaseSuite,
  NewHandle,
  LockHandle,
  UnlockHandle,
  DisposeHandle,
  RegisterWithAEGP,
  InfoDrawText,
  AddParam,
  CheckoutParam,
  CheckinParam,
  CheckoutLayer,
  CheckoutLayerPixels,
  CheckoutOutput,
  Copy,
  Sprintf,
  Strcpy,
};
inline constexpr HostCall LAST_HOST_CALL = HostCall::Strcpy;

// The names the host's interface gives each call, in the order of HostCall.
inline constexpr std::array<std::string_view, 17> HOST_CALL_NAMES{
    "AcquireSuite",
    "ReleaseSuite",
    "host_new_handle",
    "host_lock_handle",
    "host_unlock_handle",
    "host_dispose_handle",
    "AEGP_RegisterWithAEGP",
    "PF_InfoDrawText",
    "add_param",
    "checkout_param",
    "checkin_param",
    "checkout_layer",
    "checkout_layer_pixels",
    "checkout_output",
    "copy",
    "sprintf",
    "strcpy",
};
static_assert(HOST_CALL_NAMES.size() == static_cast<std::size_t>(LAST_HOST_CALL) + 1);

constexpr std::string_view HostCallName(HostCall call) {
  return HOST_CALL_NAMES.at(static_cast<std::size_t>(call));
}

}  // namespace hostsim
