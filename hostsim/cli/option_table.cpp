/*
 * Holds the command line's options as one constant array whose rows carry their behaviour as plain
 * function pointers, mostly lambdas without captures. A row's setter gets the option's name and
 * raw text, converts the text through a checked reader and stores the result in Options; a bad
 * value throws UsageError before the field is touched. The help functions read their figures from
 * the same bounds and from default-built option structs, so a changed default or limit shows up in
 * the help by itself. The parser looks rows up by name, while the help prints them in array order.
 */
#include "hostsim/cli/option_table.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/base/named.h"
#include "hostsim/base/text.h"
#include "hostsim/cli/failure.h"
#include "hostsim/cli/options_values.h"
#include "hostsim/report/trace.h"
#include "hostsim/supervise/supervision.h"

namespace hostsim::internal {

namespace {

// ---- Values ------------------------------------------------------------------

constexpr std::array<Named<Depth>, 3> DEPTHS{{
    {Depth::Bits8, "8", "8 bits"},
    {Depth::Bits16, "16", "16 bits"},
    {Depth::Float32, "32", "32-bit float"},
}};

// What --lock takes: the rules the table offers, in its order.
std::vector<LockRuleEntry> LockChoices() {
  // The entries are copied, so the result stands on its own. The setter of --lock, its
  // alternatives and its help all call this, so a rule not marked as offered is neither shown nor
  // accepted.
  std::vector<LockRuleEntry> offered;
  std::copy_if(LOCK_RULES.begin(), LOCK_RULES.end(), std::back_inserter(offered),
               [](const LockRuleEntry& rule) { return rule.offered; });
  return offered;
}

// One of the named values, or a usage error listing them: "--order is
// on-demand or sequential, not 'x'".
template <typename Entry>
auto Chosen(std::string_view option, std::string_view text, std::span<const Entry> choices) {
  // Names must match exactly, case included. The value is returned as a copy, so the choices may
  // be a temporary such as LockChoices(), which lives only until the calling statement ends.
  for (const Entry& choice : choices) {
    if (choice.name == text) {
      return choice.value;
    }
  }
  std::string names;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The first name gets no separator, the last " or " and those between a comma: the three
    // depths give "8, 16 or 32". Testing for the first before the last keeps a list of one free of
    // " or ".
    names += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string(choices[i].name);
  }
  throw UsageError(std::string(option) + " is " + names + ", not '" + PrintableText(text) + "'");
}

// "span|call|instance".
template <typename Entry>
std::string Alternatives(std::span<const Entry> choices) {
  std::string names;
  for (const Entry& choice : choices) {
    // An empty result marks the first name, which takes no bar before it.
    names += (names.empty() ? "" : "|") + std::string(choice.name);
  }
  return names;
}

// The bounds of a whole number an option takes.
struct Bounds {
  // Both ends are allowed: WholeNumber refuses only what lies below low or above high.
  long low;
  long high;
};
// The upper end stays below 2^31, so it fits a long of 32 bits, as under Windows.
constexpr Bounds FRAMES{1, 100'000'000};
constexpr Bounds FRAME_SIDE{1, 16384};
// Zero is allowed here, while frames, sides and threads start at one.
constexpr Bounds RADIUS{0, 1000};
constexpr Bounds THREADS{1, static_cast<long>(MAX_RENDER_THREADS)};

// Puts a row's bounds into WholeNumber, so the range that is checked is the same object the help
// prints.
long Within(const Bounds& bounds, std::string_view option, std::string_view value) {
  return WholeNumber(option, value, bounds.low, bounds.high);
}

// ---- Help --------------------------------------------------------------------
// Each figure of a help text is written from the value it names.

// "(default 1, from 1 to 64)".
std::string DefaultFromTo(long default_value, const Bounds& bounds) {
  return "(default " + std::to_string(default_value) + ", from " + std::to_string(bounds.low) +
         " to " + std::to_string(bounds.high) + ")";
}
// For the limits held as doubles, milliseconds and seconds; DefaultFromTo does the same for whole
// numbers.
std::string FromTo(double low, double high) {
  return "from " + Shortest(low) + " to " + Shortest(high);
}

// Callers spell out Value, as in NameOf<Depth>(DEPTHS, ...), because it cannot be deduced from an
// array that has yet to convert to a span. Looking the name up shows a default by the very word
// the option accepts.
template <typename Value>
std::string NameOf(std::span<const Named<Value>> names, Value value) {
  return std::string(EntryOf<Value>(names, value).name);
}

std::string FrameSizeHelp() {
  // Default-built only to read their defaults: the timing run and a scenario each have a frame
  // size of their own, and the help shows both.
  const TimingOptions timing;
  const ScenarioOptions scenario;
  return "frame size in pixels, each from " + std::to_string(FRAME_SIDE.low) + " to " +
         std::to_string(FRAME_SIDE.high) + " (default " + std::to_string(timing.width) + " x " +
         std::to_string(timing.height) + "; " + std::to_string(scenario.width) + " x " +
         std::to_string(scenario.height) + " in a scenario)";
}

// The figures come from the defaults and the limit, but "twice that on even frames" is fixed
// wording that no value here keeps in step.
std::string BusyHelp() {
  return "the busy-wait's length in milliseconds, " + FromTo(0, MOST_MILLISECONDS) + " (default " +
         Shortest(TimingOptions().busy_ms) + "; in a scenario " +
         Shortest(ScenarioOptions().effect_ms) + ", twice that on even frames)";
}

std::string LockHelp() {
  std::string rules;
  for (const LockRuleEntry& rule : LockChoices()) {
    rules +=
        (rules.empty() ? "" : "; ") + std::string(rule.help) + " (" + std::string(rule.name) + ")";
  }
  // The rule named as the assumption is the default of TimingOptions, so a new default changes
  // both places in the sentence that name it.
  const std::string assumed(LockRuleOf(TimingOptions().lock).name);
  return "how the host lets render threads into a module that does not declare thread-safe "
         "rendering: " +
         rules + ". The host does not document its rule; " + assumed +
         " is our assumption (default " + assumed + ")";
}

// Shared by the two time limits. The range it prints is the one Seconds checks, so the text and
// the refusal agree.
std::string TimeLimitHelp(std::string_view what, double default_seconds) {
  return std::string(what) + "; past it the module is stopped (default " +
         Shortest(default_seconds) + ", " + FromTo(SMALLEST_LIMIT_SECONDS, MOST_SECONDS) + ")";
}

// ---- The table -------------------------------------------------------------------

// Every option, in the order the help shows them.
constexpr OptionSpec OPTIONS[] = {
    {"--module", true, ANY, "--module PATH",
     [] {
       // Wrapped in std::string because the row holds a pointer to a function returning one; a
       // lambda returning the bare literal would not convert to it.
       return std::string(
           "the module file, a path from the current folder (default: the one beside this "
           "program)");
     },
     [](Options& o, std::string_view option, std::string_view value) {
       o.module = FileName(option, value);
     }},
    {"--frames", true, TIMING, "--frames N",
     [] { return "frames to render " + DefaultFromTo(Options().frames, FRAMES); },
     [](Options& o, std::string_view option, std::string_view value) {
       o.frames = Within(FRAMES, option, value);
     }},
    {"--width", true, ANY, "--width N, --height N", FrameSizeHelp,
     [](Options& o, std::string_view option, std::string_view value) {
       // Stored for both kinds of run, since --scenario may still follow on the command line and
       // the setter cannot tell which run it will be. The two defaults differ, so they stay apart
       // until the option is given. --height, --depth and --busy-ms do the same.
       o.timing.width = static_cast<A_long>(Within(FRAME_SIDE, option, value));
       o.scenario_settings.width = o.timing.width;
     }},
    {"--height", true, ANY, "", nullptr,
     [](Options& o, std::string_view option, std::string_view value) {
       // This row has an empty label and no help function: UsageText skips it before it would call
       // the null pointer, and the label of --width speaks for both.
       o.timing.height = static_cast<A_long>(Within(FRAME_SIDE, option, value));
       o.scenario_settings.height = o.timing.height;
     }},
    {"--depth", true, ANY, "--depth",
     [] {
       return "bits a channel; " + NameOf<Depth>(DEPTHS, Depth::Float32) + " is float (default " +
              NameOf<Depth>(DEPTHS, TimingOptions().depth) + ")";
     },
     [](Options& o, std::string_view option, std::string_view value) {
       // Chosen is told its entry type for the same reason as NameOf: an array does not deduce as
       // a span.
       o.timing.depth = Chosen<Named<Depth>>(option, value, DEPTHS);
       o.scenario_settings.depth = o.timing.depth;
     },
     [] { return Alternatives<Named<Depth>>(DEPTHS); }},
    {"--effect", true, TIMING, "--effect",
     [] {
       return "the effect between Start and Stop (default " +
              NameOf<Work>(WORKS, TimingOptions().work) + ")";
     },
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.work = Chosen<Named<Work>>(option, value, WORKS);
     },
     [] { return Alternatives<Named<Work>>(WORKS); }},
    {"--radius", true, TIMING, "--radius N",
     [] { return "the blur's radius in pixels " + DefaultFromTo(TimingOptions().radius, RADIUS); },
     [](Options& o, std::string_view option, std::string_view value) {
       // The bounds are checked before the cast, so at most 1000 reaches the int.
       o.timing.radius = static_cast<int>(Within(RADIUS, option, value));
     }},
    {"--busy-ms", true, ANY, "--busy-ms MS", BusyHelp,
     [](Options& o, std::string_view option, std::string_view value) {
       // One option feeds two fields of different names: the timing run's busy-wait and the
       // scenario's effect length.
       o.timing.busy_ms = Milliseconds(option, value);
       o.scenario_settings.effect_ms = o.timing.busy_ms;
     }},
    {"--order", true, TIMING, "--order",
     [] {
       return "how the host renders the effects (default " +
              NameOf<Order>(ORDERS, TimingOptions().order) + ")";
     },
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.order = Chosen<Named<Order>>(option, value, ORDERS);
     },
     [] { return Alternatives<Named<Order>>(ORDERS); }},
    {"--threads", true, TIMING, "--threads N",
     [] {
       return "render threads, each rendering whole frames, as the host renders several frames "
              "at once " +
              DefaultFromTo(static_cast<long>(TimingOptions().threads), THREADS);
     },
     [](Options& o, std::string_view option, std::string_view value) {
       // The lower bound of one keeps a negative number from reaching the unsigned type, where it
       // would turn into a huge count.
       o.timing.threads = static_cast<std::size_t>(Within(THREADS, option, value));
     }},
    {"--lock", true, TIMING, "--lock", LockHelp,
     [](Options& o, std::string_view option, std::string_view value) {
       // Searched among the offered rules alone, so a rule that LOCK_RULES holds but does not
       // offer is refused like an unknown word.
       o.timing.lock = Chosen<LockRuleEntry>(option, value, LockChoices());
     },
     [] { return Alternatives<LockRuleEntry>(LockChoices()); }},
    {"--timeout", true, ANY, "--timeout SECONDS",
     [] {
       return TimeLimitHelp(
           "the most of the module's own time in one command, host callbacks (and what the host "
           "renders in them) not counted",
           Options().timeout_seconds);
     },
     [](Options& o, std::string_view option, std::string_view value) {
       o.timeout_seconds = Seconds(option, value);
     }},
    {"--command-timeout", true, ANY, "--command-timeout SECONDS",
     [] {
       return TimeLimitHelp(
           "the most time by the clock one command may take, host callbacks counted: on demand "
           "everything below a Stop renders inside its input checkout, and with --threads a "
           "command waits at the lock",
           Options().command_timeout_seconds);
     },
     [](Options& o, std::string_view option, std::string_view value) {
       o.command_timeout_seconds = Seconds(option, value);
     }},
    {"--csv", true, TIMING, "--csv FILE",
     [] { return std::string("write the per-frame figures to FILE"); },
     [](Options& o, std::string_view option, std::string_view value) {
       // Only the path is kept; this setter opens no file. The same goes for --svg and --trace.
       o.csv = FileName(option, value);
     }},
    {"--svg", true, TIMING, "--svg FILE",
     [] { return std::string("draw the per-frame figures as a chart into FILE"); },
     [](Options& o, std::string_view option, std::string_view value) {
       o.svg = FileName(option, value);
     }},
    {"--trace", true, ANY, "--trace FILE",
     [] {
       return "write a timeline of the renders to FILE, in the Trace Event Format (the first " +
              std::to_string(TRACE_FRAMES) + " frames)";
     },
     [](Options& o, std::string_view option, std::string_view value) {
       o.trace = FileName(option, value);
     }},
    {"--scenario", true, SCENARIO, "--scenario NAME",
     [] {
       return std::string("render one of the patterns of real hosts; '--scenario list' names them");
     },
     [](Options& o, std::string_view /*option*/, std::string_view value) {
       // An unknown name is refused while parsing, so afterwards the field is unset, "list" or the
       // name of a scenario. "list" is let through here, and ParseOptions then checks that it
       // stands alone.
       const auto known = Scenarios();
       if (value != "list" && std::none_of(known.begin(), known.end(), [value](const auto& info) {
             return info.name == value;
           })) {
         throw UsageError("--scenario is 'list' or the name of a scenario, not '" +
                          PrintableText(value) + "'");
       }
       // Copied into a string of its own, because value is only a view into the argument.
       o.scenario = std::string(value);
     }},
    {"--quiet", false, TIMING, "--quiet",
     [] { return std::string("no line per frame: the module's description, then the summary"); },
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) {
       // A switch has no value to read: the parser refuses "--quiet=x" before calling this, so the
       // ignored parameter is always empty.
       o.report.quiet = true;
     }},
    {"--progress", false, TIMING, "--progress",
     [] {
       return std::string(
           "progress lines on standard error even when it is no terminal (on a terminal they "
           "are always shown)");
     },
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) {
       o.report.progress = true;
     }},
    {"--in-process", false, ANY, "--in-process",
     [] {
       return std::string(
           "run the module in this process, for a debugger (gdb --args timepiece-host "
           "--in-process ...). It gives up the line that names the command a crash or an end "
           "of the process came in and its status (the process ends as the module ended it), "
           "the time limits, and, when the module ends the process itself, the removal of the "
           "outputs' temporary files");
     },
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) {
       o.in_process = true;
     }},
    {"--version", false, ANY, "--version",
     [] {
       return std::string(
           "the simulator's version, and the module's as its property list declares it (its "
           "code is not loaded)");
     },
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) { o.version = true; }},
    {"--help", false, ANY, "--help, -h", [] { return std::string("this text"); },
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) { o.help = true; }},
};

}  // namespace

// The array has static storage, so the span and pointers to its rows stay valid for the whole run.
// The parser relies on this when it keeps row pointers and compares them to find an option given
// twice.
std::span<const OptionSpec> OptionTable() {
  return OPTIONS;
}

}  // namespace hostsim::internal
