/*
 * Turns the arguments into Options and writes the help text, both by walking the one option table.
 * The parser goes from left to right: it finds an argument's row, settles its value, lets the
 * row's setter store it and remembers the row. Rules between options are checked only after that
 * loop, so they hold in whatever order the options came. The first thing wrong throws UsageError,
 * while a request for help returns at once.
 */
#include "hostsim/cli/options.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "hostsim/base/text.h"
#include "hostsim/cli/failure.h"
#include "hostsim/cli/option_table.h"
#include "hostsim/cli/options_values.h"
#include "hostsim/supervise/exit_status.h"

namespace hostsim {

namespace {

using internal::OptionSpec;
using internal::SCENARIO;

// Matches the whole name, so an abbreviation counts as unknown and gives null. The pointer leads
// into the static table, so its address can stand for the option.
const OptionSpec* Find(std::string_view name) {
  const std::span<const OptionSpec> options = internal::OptionTable();
  const auto found = std::find_if(options.begin(), options.end(),
                                  [name](const OptionSpec& spec) { return spec.name == name; });
  return found != options.end() ? &*found : nullptr;
}

// "--module, --width, --height, --depth and --busy-ms".
std::string ScenarioOptionList() {
  std::vector<std::string_view> names;
  for (const OptionSpec& spec : internal::OptionTable()) {
    // Keeps the rows both runs take. ANY is 3 and passes both tests; TIMING, 1, fails the first,
    // and SCENARIO alone, 2, fails the second, which drops --scenario itself.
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
    // After the last word find gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    // With a width of 10, "one two three" breaks before "three": 7 + 1 + 5 is 13. A word longer
    // than the width gets a line to itself uncut, as an empty line is never broken.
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
  // The result always ends in a newline, which the loop over it in UsageText counts on.
  return out + '\n';
}

constexpr std::size_t LABEL_WIDTH = 24;  // the help's text starts after two spaces and this
constexpr std::size_t HELP_WIDTH = 53;   // and is wrapped at this, to end by the 79th column

}  // namespace

Options ParseOptions(std::span<const std::string> args) {
  Options options;
  std::vector<const OptionSpec*> given;
  bool options_ended = false;
  // Starts at 1, past the program's own name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view argument = args[i];
    // Help wins over whatever follows, even a bad option, and skips the checks after the loop.
    // Something wrong before it has already thrown.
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
    // Compares rows, not text, so "--frames 5 --frames=5" is caught although the two are written
    // differently.
    if (std::find(given.begin(), given.end(), spec) != given.end()) {
      throw UsageError(std::string(option) + " is given more than once");
    }
    std::string_view value;
    // "--frames=" holds an empty value, which is not the same as none: it goes to the setter,
    // which refuses it, and the next argument is not taken in its place.
    if (spec->takes_value && inline_value) {
      value = *inline_value;
    } else if (spec->takes_value) {
      if (i + 1 >= args.size()) {
        throw UsageError(std::string(option) + " needs a value");
      }
      // Taken as it stands, even with a leading dash: "--csv --help" names a file "--help". The
      // increment keeps the loop from reading the value again as an option.
      value = args[++i];
    } else if (inline_value) {
      // "--help=x" ends here too, since only the bare word is caught at the top of the loop.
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
  // An unset scenario compares unequal to "list", so no separate test is needed.
  if (options.scenario == "list" && given.size() > 1) {
    const auto other = std::find_if(given.begin(), given.end(), [](const OptionSpec* spec) {
      return spec->name != "--scenario";
    });
    // The search cannot come back empty: no row is given twice, so of two or more rows at least
    // one is not --scenario.
    throw UsageError("--scenario list names the scenarios and takes no other option, not " +
                     std::string((*other)->name));
  }
  // No check is needed for the other direction, since --scenario is the only row a timing run does
  // not take.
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
  for (const OptionSpec& spec : internal::OptionTable()) {
    if (spec.label.empty()) {
      continue;
    }
    const std::string label =
        std::string(spec.label) + (spec.alternatives != nullptr ? " " + spec.alternatives() : "");
    text += "  " + label;
    // A label too long for its column has its help on the lines below.
    std::string indent = label.size() >= LABEL_WIDTH ? "\n" + std::string(2 + LABEL_WIDTH, ' ')
                                                     : std::string(LABEL_WIDTH - label.size(), ' ');
    const std::string help = Wrapped(spec.help(), HELP_WIDTH);
    // Stops short of the final newline, which is added after the loop, so no line of bare
    // indentation follows the help.
    for (std::size_t at = 0; at + 1 < help.size(); ++at) {
      if (help[at] == '\n') {
        text += "\n" + std::string(2 + LABEL_WIDTH, ' ');
        continue;
      }
      // The indent goes before the first character only and is then cleared. "--depth 8|16|32" has
      // 15 characters and gets 9 spaces; "--command-timeout SECONDS" has 25, so its indent starts
      // with a newline.
      text += indent + help[at];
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
                         "early (exit status " +
                         std::to_string(EXIT_MODULE) + " to " + std::to_string(EXIT_TIMEOUT) +
                         ") leaves every FILE as it was. A report that cannot be written (its "
                         "reader went away, its device is full) stops the run with status " +
                         std::to_string(EXIT_OUTPUT) + ".",
                     75);
  text += "\nexit status:\n";
  // The statuses right-aligned, their meanings in one column after them.
  constexpr std::size_t STATUS_WIDTH = 3;
  for (const StatusMeaning& meaning : ExitStatuses()) {
    const std::string status = std::to_string(meaning.status);
    // A first line with a one-digit status takes 4 + 1 + 2 characters before its text, and the
    // following lines take 2 + 3 + 2, so the meanings line up at 7.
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
