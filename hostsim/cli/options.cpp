#include "hostsim/cli/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/base/named.h"
#include "hostsim/base/text.h"
#include "hostsim/cli/failure.h"
#include "hostsim/cli/options_values.h"
#include "hostsim/supervise/supervision.h"

namespace hostsim {

namespace {

using internal::FileName;
using internal::Milliseconds;
using internal::Seconds;
using internal::WholeNumber;

// Which runs take an option.
enum Runs : unsigned {
  TIMING = 1U,    // the timing run, frame after frame
  SCENARIO = 2U,  // --scenario NAME
  ANY = TIMING | SCENARIO,
};

using Apply = void (*)(Options& options, std::string_view option, std::string_view value);

struct OptionSpec {
  std::string_view name;   // "--frames"
  bool takes_value;        // the next argument is its value
  unsigned runs;           // which runs take it
  std::string_view label;  // as the help shows it; empty: shown with the one before
  std::string_view help;   // the help's text, its lines apart
  Apply apply;
  // The names of the values it takes ("span|call|instance"), shown after the
  // label, from the table beside their enumeration.
  std::string (*alternatives)() = nullptr;
};

// ---- Values ------------------------------------------------------------------

constexpr std::array<Named<Depth>, 3> DEPTHS{{
    {Depth::Bits8, "8", "8 bits"},
    {Depth::Bits16, "16", "16 bits"},
    {Depth::Float32, "32", "32-bit float"},
}};

// What --lock takes: every rule but none.
constexpr std::span<const Named<LockRule>> LOCK_CHOICES = std::span(LOCK_RULES).first(3);

// One of the named values, or a usage error listing them: "--order is
// on-demand or sequential, not 'x'".
template <typename Value>
Value Chosen(std::string_view option, std::string_view text,
             std::span<const Named<Value>> choices) {
  for (const Named<Value>& choice : choices) {
    if (choice.name == text) {
      return choice.value;
    }
  }
  std::string names;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string(choices[i].name);
  }
  throw UsageError(std::string(option) + " is " + names + ", not '" + PrintableText(text) + "'");
}

// "span|call|instance".
template <typename Value>
std::string Alternatives(std::span<const Named<Value>> choices) {
  std::string names;
  for (const Named<Value>& choice : choices) {
    names += (names.empty() ? "" : "|") + std::string(choice.name);
  }
  return names;
}

// ---- The table -------------------------------------------------------------------

// Every option, in the order the help shows them.
constexpr OptionSpec OPTIONS[] = {
    {"--module", true, ANY, "--module PATH",
     "the module file, a path from the current folder\n(default: the one beside this program)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.module = FileName(option, value);
     }},
    {"--frames", true, TIMING, "--frames N", "frames to render (default 24)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.frames = WholeNumber(option, value, 1, 100'000'000);
     }},
    {"--width", true, ANY, "--width N, --height N",
     "frame size in pixels (default 1920 x 1080;\n320 x 180 in a scenario)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.width = static_cast<A_long>(WholeNumber(option, value, 1, 16384));
       o.scenario_settings.width = o.timing.width;
     }},
    {"--height", true, ANY, "", "",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.height = static_cast<A_long>(WholeNumber(option, value, 1, 16384));
       o.scenario_settings.height = o.timing.height;
     }},
    {"--depth", true, ANY, "--depth", "bits a channel; 32 is float (default 8)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.depth = Chosen<Depth>(option, value, DEPTHS);
       o.scenario_settings.depth = o.timing.depth;
     },
     [] { return Alternatives<Depth>(DEPTHS); }},
    {"--effect", true, TIMING, "--effect", "the effect between Start and Stop (default blur)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.work = Chosen<Work>(option, value, WORKS);
     },
     [] { return Alternatives<Work>(WORKS); }},
    {"--radius", true, TIMING, "--radius N", "the blur's radius in pixels (default 8)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.radius = static_cast<int>(WholeNumber(option, value, 0, 1000));
     }},
    {"--busy-ms", true, ANY, "--busy-ms MS",
     "the busy-wait's length in milliseconds (default 10;\nin a scenario 3, twice that on even "
     "frames)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.busy_ms = Milliseconds(option, value);
       o.scenario_settings.effect_ms = o.timing.busy_ms;
     }},
    {"--order", true, TIMING, "--order", "how the host renders the effects (default on-demand)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.order = Chosen<Order>(option, value, ORDERS);
     },
     [] { return Alternatives<Order>(ORDERS); }},
    {"--threads", true, TIMING, "--threads N",
     "render threads, each rendering whole frames, as the host\nrenders several frames at once "
     "(default 1)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.threads = static_cast<std::size_t>(
           WholeNumber(option, value, 1, static_cast<long>(MAX_RENDER_THREADS)));
     }},
    {"--lock", true, TIMING, "--lock",
     "how the host lets render threads into a module that does\nnot declare thread-safe rendering: "
     "one lock held for a\nwhole command, callbacks and what renders in them included\n(span); one "
     "lock let go while the module is in a host\ncallback (call); one lock per instance "
     "(instance). The\nhost does not document its rule; call is our assumption\n(default call)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timing.lock = Chosen<LockRule>(option, value, LOCK_CHOICES);
     },
     [] { return Alternatives<LockRule>(LOCK_CHOICES); }},
    {"--timeout", true, ANY, "--timeout SECONDS",
     "the most of the module's own time in one command, host\ncallbacks (and what the host renders "
     "in them) not counted;\npast it the module is stopped (default 30, at least 0.1)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.timeout_seconds = Seconds(option, value);
     }},
    {"--command-timeout", true, ANY, "--command-timeout SECONDS",
     "the most time by the clock one command may take, host\ncallbacks counted: on demand "
     "everything below a Stop\nrenders inside its input checkout, and with --threads a\ncommand "
     "waits at the lock; past it the module is stopped\n(default 300, at least 0.1)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.command_timeout_seconds = Seconds(option, value);
     }},
    {"--csv", true, TIMING, "--csv FILE", "write the per-frame figures to FILE",
     [](Options& o, std::string_view option, std::string_view value) {
       o.csv = FileName(option, value);
     }},
    {"--svg", true, TIMING, "--svg FILE", "draw the per-frame figures as a chart into FILE",
     [](Options& o, std::string_view option, std::string_view value) {
       o.svg = FileName(option, value);
     }},
    {"--trace", true, ANY, "--trace FILE",
     "write a timeline of the renders to FILE, in the Trace\nEvent Format (the first 1000 frames)",
     [](Options& o, std::string_view option, std::string_view value) {
       o.trace = FileName(option, value);
     }},
    {"--scenario", true, SCENARIO, "--scenario NAME",
     "render one of the patterns of real hosts;\n'--scenario list' names them",
     [](Options& o, std::string_view /*option*/, std::string_view value) {
       const auto known = Scenarios();
       if (value != "list" && std::none_of(known.begin(), known.end(), [value](const auto& info) {
             return info.name == value;
           })) {
         throw UsageError("--scenario is 'list' or the name of a scenario, not '" +
                          PrintableText(value) + "'");
       }
       o.scenario = std::string(value);
     }},
    {"--quiet", false, TIMING, "--quiet",
     "no line per frame: the module's description,\nthen the summary",
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) { o.quiet = true; }},
    {"--progress", false, TIMING, "--progress",
     "progress lines on standard error even when it is no\nterminal (on a terminal they are "
     "always shown)",
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) {
       o.progress = true;
     }},
    {"--in-process", false, ANY, "--in-process",
     "run the module in this process, for a debugger\n(gdb --args timepiece-host --in-process "
     "...). It gives\nup the line that names the command a crash or an end\nof the process came "
     "in and its status (the process ends\nas the module ended it), the time limits, and, when\n"
     "the module ends the process itself, the removal of the\noutputs' temporary files",
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) {
       o.in_process = true;
     }},
    {"--version", false, ANY, "--version",
     "the simulator's version, and the module's as its\nproperty list declares it (its code is "
     "not loaded)",
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) { o.version = true; }},
    {"--help", false, ANY, "--help, -h", "this text",
     [](Options& o, std::string_view /*option*/, std::string_view /*value*/) { o.help = true; }},
};

const OptionSpec* Find(std::string_view name) {
  const auto* const found =
      std::find_if(std::begin(OPTIONS), std::end(OPTIONS),
                   [name](const OptionSpec& spec) { return spec.name == name; });
  return found != std::end(OPTIONS) ? &*found : nullptr;
}

// "--module, --width, --height, --depth and --busy-ms".
std::string ScenarioOptionList() {
  std::vector<std::string_view> names;
  for (const OptionSpec& spec : OPTIONS) {
    if ((spec.runs & SCENARIO) != 0 && spec.runs != SCENARIO && spec.name != "--help" &&
        spec.name != "--version") {
      names.push_back(spec.name);
    }
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
  }
  return list;
}

// Words filled into lines of at most `width` characters.
std::string Wrapped(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    if (line > 0 && line + 1 + word.size() > width) {
      out += '\n';
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    at = end + 1;
  }
  return out + '\n';
}

constexpr std::size_t LABEL_WIDTH = 24;  // the help's text starts after two spaces and this

}  // namespace

Options ParseOptions(std::span<const std::string> args) {
  Options options;
  std::vector<const OptionSpec*> given;
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view argument = args[i];
    if (!options_ended && (argument == "--help" || argument == "-h")) {
      options.help = true;
      return options;
    }
    if (!options_ended && argument == "--") {
      options_ended = true;  // what follows is no option: none is taken
      continue;
    }
    // "-x" is an option's form too: one this program does not know. A lone
    // "-", and anything after "--", is an argument, and it takes none.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      throw UsageError("unexpected argument '" + PrintableText(argument) + "'");
    }
    const auto [option, inline_value] = internal::SplitOption(argument);
    const OptionSpec* spec = Find(option);
    if (spec == nullptr) {
      throw UsageError("unknown option '" + PrintableText(option) + "'");
    }
    if (std::find(given.begin(), given.end(), spec) != given.end()) {
      throw UsageError(std::string(option) + " is given more than once");
    }
    std::string_view value;
    if (spec->takes_value && inline_value) {
      value = *inline_value;
    } else if (spec->takes_value) {
      if (i + 1 >= args.size()) {
        throw UsageError(std::string(option) + " needs a value");
      }
      value = args[++i];
    } else if (inline_value) {
      throw UsageError(std::string(option) + " takes no value, not '" +
                       PrintableText(*inline_value) + "'");
    }
    spec->apply(options, option, value);
    given.push_back(spec);
  }
  if (options.version && given.size() > 1 &&
      std::any_of(given.begin(), given.end(), [](const OptionSpec* spec) {
        return spec->name != "--version" && spec->name != "--module";
      })) {
    throw UsageError("--version takes no option but --module");
  }
  if (options.scenario == "list" && given.size() > 1) {
    const auto other = std::find_if(given.begin(), given.end(), [](const OptionSpec* spec) {
      return spec->name != "--scenario";
    });
    throw UsageError("--scenario list names the scenarios and takes no other option, not " +
                     std::string((*other)->name));
  }
  if (options.scenario) {
    for (const OptionSpec* spec : given) {
      if ((spec->runs & SCENARIO) == 0) {
        throw UsageError("--scenario renders frames of its own; it does not take " +
                         std::string(spec->name));
      }
    }
  }
  return options;
}

std::string UsageText() {
  std::string text = R"(usage: timepiece-host [options]

Loads an effect module, shows its property list, its About text and its
parameters, then renders a one-layer composition of
  Start instance -> the host's own effect -> Stop instance
and prints, for every frame, the two Info panel lines the Stop instance
drew beside the host's own measure of the same interval. With --scenario it
renders one of the patterns of real hosts instead, and says of every reading
whether it measures what it should.

options:
)";
  for (const OptionSpec& spec : OPTIONS) {
    if (spec.label.empty()) {
      continue;
    }
    const std::string label =
        std::string(spec.label) + (spec.alternatives != nullptr ? " " + spec.alternatives() : "");
    text += "  " + label;
    // A label too long for its column has its help on the lines below.
    std::string indent = label.size() >= LABEL_WIDTH ? "\n" + std::string(2 + LABEL_WIDTH, ' ')
                                                     : std::string(LABEL_WIDTH - label.size(), ' ');
    for (const char c : spec.help) {
      if (c == '\n') {
        text += "\n" + std::string(2 + LABEL_WIDTH, ' ');
        continue;
      }
      text += indent + c;
      indent.clear();
    }
    text += "\n";
  }
  text += "\n" + Wrapped(
                     "Each option is given once at most, as --name VALUE or --name=VALUE; "
                     "-- ends the options. Numbers are decimal digits: N is a whole number, MS "
                     "and SECONDS may have one decimal point (2, 2.5, 0.25). A scenario takes " +
                         ScenarioOptionList() +
                         " only; '--scenario list' takes no other option. FILE is checked before "
                         "the module is loaded: it may not be the module file, the other output, "
                         "standard output or standard error, a file this user may not write "
                         "(read-only, immutable), nor under Windows a device (NUL, CON, aux.csv, "
                         "...), a path of the \\\\?\\ or \\\\.\\ form or one holding a "
                         "character Windows forbids (<>:\"|?*); a symbolic link is written "
                         "through. It is written only once the frames are through: "
                         "into a temporary file beside it, renamed to FILE at the end, the old "
                         "FILE kept until every output is in place, so that a run that ends "
                         "early (exit status 3 to 9) leaves every FILE as it was. A report that "
                         "cannot be written (its reader went away, its device is full) stops "
                         "the run with status 5.",
                     75);
  text += "\nexit status:\n";
  // The statuses right-aligned, their meanings in one column after them.
  constexpr std::size_t STATUS_WIDTH = 3;
  for (const StatusMeaning& meaning : ExitStatuses()) {
    const std::string status = std::to_string(meaning.status);
    for (std::size_t i = 0; i < meaning.lines.size(); ++i) {
      text += (i == 0 ? std::string(2 + STATUS_WIDTH - status.size(), ' ') + status + "  "
                      : std::string(2 + STATUS_WIDTH + 2, ' ')) +
              std::string(meaning.lines[i]) + "\n";
    }
  }
  return text;
}

const char* SimulatorVersion() {
  return TIMEPIECE_HOST_VERSION;
}

}  // namespace hostsim
