// What a Stop's reading measured, as the host can tell from the order and the
// times of every render, and from the number the module showed.
//
// A reading means what it says only when the host renders the Start
// instance, then the effects in between, then the Stop instance, one after
// another. The host cannot see the moments the module reads its counter, only
// the stretches in which the module's own code ran: a Start stamps between
// the return of its call before its last one (its copy) and its last call (a
// suite going back); a Stop reads between the return of its checkout_output
// and its next call. From those windows the host knows which Starts the
// number the module showed can have been measured from: a reading of R ms
// fits a Start when R lies between the shortest and the longest time from
// that Start's window to the reading's, give or take FIT_TOLERANCE_MS.
//
// The Start the module used is the latest one, stamped before the reading,
// that its number fits (set-up, which takes the first stamp, when no Start
// does). The verdict (VERDICTS, below, says what each means) sets that Start
// beside the reading's own Start (the Start below it in the same frame's
// render), and the reading beside the span it should measure: from its own
// Start's stamp to its reading, less any work on the Stop's thread in that
// time that is not the effects between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hostsim/base/named.h"
#include "hostsim/judge/events.h"

namespace hostsim {

enum class Verdict : std::uint8_t {
  Exact,
  LaterStart,
  IncludesOtherWork,
  Stale,
  FitsNoStart,
  NoReading,
};

// How the chart marks a verdict along the top of its upper panel: no mark,
// or a shape of its own in a colour of its own, a row for each verdict that
// has one.
enum class MarkShape : std::uint8_t { None, Circle, Square, Diamond, Cross, Triangle, Star };

struct VerdictEntry {
  Verdict value;
  std::string_view name;     // "later Start": as a row shows it
  std::string_view words;    // "from another frame's Start": as a sentence says it
  std::string_view meaning;  // what it means of a reading
  MarkShape mark;
  std::string_view colour;  // the mark's
};

// Every verdict, in the order the summary counts them and the chart's rows
// of marks lie.
inline constexpr std::array<VerdictEntry, 6> VERDICTS{{
    {Verdict::Exact, "exact", "exact", "from its own Start, with only the effects between",
     MarkShape::None, ""},
    {Verdict::LaterStart, "later Start", "from another frame's Start",
     "from a Start that rendered after its own (another frame's): part of its own span is "
     "missing, and the reading may hold other work",
     MarkShape::Circle, "#c0392b"},
    {Verdict::IncludesOtherWork, "includes other work", "include other work",
     "from its own Start, but other work ran in between (other frames, the host's compositing, "
     "waits at the lock)",
     MarkShape::Square, "#e08e0b"},
    {Verdict::Stale, "stale", "stale",
     "from an older Start: its own did not render before it (a cached input, no Start, a Stop "
     "above its Start), or the module kept an older stamp than its own Start's",
     MarkShape::Diamond, "#8e44ad"},
    {Verdict::FitsNoStart, "fits no Start", "fit no Start",
     "a number no Start stamped before the reading explains: below zero, from a stamp taken "
     "after the reading, from one the host no longer keeps, or no finite number at all; never "
     "counted as any of the above",
     MarkShape::Cross, "#222222"},
    {Verdict::NoReading, "no reading", "without a verdict", "the Stop showed no reading",
     MarkShape::None, ""},
}};

// A verdict's place in VERDICTS, which is its value.
constexpr std::size_t VerdictIndex(Verdict verdict) {
  return static_cast<std::size_t>(verdict);
}
static_assert([] {
  for (std::size_t i = 0; i < VERDICTS.size(); ++i) {
    if (VerdictIndex(VERDICTS[i].value) != i) {
      return false;
    }
  }
  return true;
}());

std::string_view VerdictName(Verdict verdict);

// How far a reading may lie outside the windows and still fit them: the
// counter's resolution. Half a microsecond is five ticks of the coarsest
// counter the module reads here (Windows's performance counter at 10 MHz),
// and the windows themselves are a fraction of a microsecond wide.
inline constexpr double FIT_TOLERANCE_MS = 0.0005;

// Whether a reading of `module_ms` can have been taken in `reading` from a
// stamp taken in `stamp`.
bool Fits(double module_ms, const Window& stamp, const Window& reading);

struct Judgement {
  std::optional<double> module_ms{};  // the milliseconds the Stop showed in the Info panel
  // A number the Stop showed that is no finite number ("nan", "1e309"), as it
  // wrote it: a reading that fits no Start, with no figure of its own.
  std::optional<std::string> non_finite{};
  std::optional<double> host_ms{};      // the host's measure from the Start the module used
                                        // (the last one before the reading, when none fits)
  std::optional<double> own_span_ms{};  // what it should measure; none when it has no Start
  Verdict verdict = Verdict::NoReading;
  std::string note{};                        // what the reading covers
  std::optional<PassId> used_pass{};         // the pass whose Start the module measured from
  std::optional<Window> used_stamp{};        // where that Start's stamp lies (or set-up's)
  std::optional<std::size_t> used_thread{};  // the lane that Start rendered on
  std::optional<Window> reading_window{};    // where the Stop's reading lies
};

// What the judge is told of one Stop render, beyond the events.
struct StopRender {
  const RenderEvent* event = nullptr;    // the Stop's render, one of the events
  const StageInfo* own_start = nullptr;  // its chain's Start; null when it has none
  bool own_start_cached = false;         // its pass took that Start from the cache
  std::optional<Window> set_up{};        // global set-up, which took the first stamp
  std::optional<InfoText> info{};        // what it drew into the Info panel
};

// The step a pass shows in notes ("frame 2").
using PassNames = std::function<std::string(PassId)>;

// Judges one Stop render against the events the host recorded, in order.
Judgement Judge(const StopRender& stop, std::span<const RenderEvent> events,
                const PassNames& pass_name);

// What an Info panel's second line shows ("6.432416000(msec)"): the number
// it begins with, read by one grammar whatever the process's locale (a
// point or a comma before the decimals, as printf's %f writes under some
// locales). A number beyond a double's range reads as infinite, one below
// it as zero.
struct ShownNumber {
  std::optional<double> value{};  // none: the line begins with no number
  std::string text{};             // the number as the line writes it
  [[nodiscard]] bool finite() const;
};
ShownNumber ReadingOf(const std::optional<InfoText>& info);

}  // namespace hostsim
