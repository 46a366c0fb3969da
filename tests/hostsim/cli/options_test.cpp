// timepiece-host's option parser against a table of command lines: what each
// sets, and the one message each refusal gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hostsim/cli/failure.h"
#include "hostsim/cli/options.h"

namespace timepiece_test {
namespace {

using hostsim::Options;

struct ParseCase {
  const char* name;
  std::vector<std::string> args;              // after the program's name
  std::function<bool(const Options&)> holds;  // for a command line it takes
  std::string refusal;                        // for one it refuses: part of the message

  friend void PrintTo(const ParseCase& tried, std::ostream* os) { *os << tried.name; }
};

Options Parse(const std::vector<std::string>& args) {
  std::vector<std::string> line{"timepiece-host"};
  line.insert(line.end(), args.begin(), args.end());
  return hostsim::ParseOptions(line);
}

// The names of the lock rules --lock offers, in the table's order, and a rule
// of the table it does not offer.
std::vector<std::string> OfferedNames() {
  std::vector<std::string> names;
  for (const hostsim::LockRuleEntry& rule : hostsim::LOCK_RULES) {
    if (rule.offered) {
      names.emplace_back(rule.name);
    }
  }
  return names;
}
const hostsim::LockRuleEntry& NotOffered() {
  return *std::find_if(hostsim::LOCK_RULES.begin(), hostsim::LOCK_RULES.end(),
                       [](const hostsim::LockRuleEntry& rule) { return !rule.offered; });
}
// "span, call or instance".
std::string Listed(const std::vector<std::string>& names, const std::string& between,
                   const std::string& before_last) {
  std::string listed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    listed += (i == 0 ? "" : i + 1 == names.size() ? before_last : between) + names[i];
  }
  return listed;
}

// Text with its line breaks and indents taken out: one space between words.
std::string Unwrapped(const std::string& text) {
  std::string words;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (!space || (!words.empty() && words.back() != ' ')) {
      words += space ? ' ' : c;
    }
  }
  return words;
}

const ParseCase PARSE_CASES[] = {
    {"defaults",
     {},
     [](const Options& o) {
       return o.frames == 24 && o.timing.width == 1920 && o.timing.threads == 1 &&
              o.timing.lock == hostsim::LockRule::Call && o.timeout_seconds == 30.0 && !o.csv &&
              !o.scenario && !o.report.quiet && !o.help;
     },
     ""},
    {"numbers",
     {"--frames", "7", "--width", "16", "--height", "8", "--busy-ms", "2.5"},
     [](const Options& o) {
       return o.frames == 7 && o.timing.width == 16 && o.scenario_settings.height == 8 &&
              o.timing.busy_ms == 2.5 && o.scenario_settings.effect_ms == 2.5;
     },
     ""},
    {"threads_at_the_most",
     {"--threads", "64"},
     [](const Options& o) { return o.timing.threads == 64; },
     ""},
    {"outputs",
     {"--csv", "a.csv", "--svg", "b.svg"},
     [](const Options& o) { return o.csv && o.svg && *o.csv == "a.csv" && *o.svg == "b.svg"; },
     ""},
    {"short_help", {"-h", "--frobnicate"}, [](const Options& o) { return o.help; }, ""},
    {"a_scenario_takes_its_options",
     {"--scenario", "nested", "--width", "32", "--busy-ms", "1"},
     [](const Options& o) { return o.scenario == "nested" && o.scenario_settings.width == 32; },
     ""},
    {"unknown", {"--frobnicate"}, nullptr, "unknown option '--frobnicate'"},
    {"no_option", {"frames"}, nullptr, "unexpected argument 'frames'"},
    // One dash is an option's form too, though no option has it; a lone one is not.
    {"a_short_option", {"-x"}, nullptr, "unknown option '-x'"},
    {"a_short_option_with_a_value", {"-x=3"}, nullptr, "unknown option '-x'"},
    {"a_lone_dash", {"-"}, nullptr, "unexpected argument '-'"},
    {"a_dash_after_the_end", {"--", "-x"}, nullptr, "unexpected argument '-x'"},
    {"no_value", {"--frames"}, nullptr, "--frames needs a value"},
    {"twice", {"--quiet", "--quiet"}, nullptr, "--quiet is given more than once"},
    {"zero_frames", {"--frames", "0"}, nullptr, "--frames needs a whole number from 1"},
    {"too_many_threads",
     {"--threads", "65"},
     nullptr,
     "--threads needs a whole number from 1 to 64"},
    {"hex", {"--frames", "0x10"}, nullptr, "in decimal digits, not '0x10'"},
    {"a_leading_point", {"--busy-ms", ".5"}, nullptr, "not '.5'"},
    {"no_timeout", {"--timeout", "0"}, nullptr, "--timeout needs a number of seconds from 0.1"},
    {"an_empty_file_name", {"--csv", ""}, nullptr, "--csv needs a file name, not an empty one"},
    {"an_empty_module_name",
     {"--module", ""},
     nullptr,
     "--module needs a file name, not an empty one"},
    {"an_empty_module_name_after_equals",
     {"--module="},
     nullptr,
     "--module needs a file name, not an empty one"},
    {"a_lock_no_option_names",
     {"--lock", std::string(NotOffered().name)},
     nullptr,
     "--lock is " + Listed(OfferedNames(), ", ", " or ") + ", not '" +
         std::string(NotOffered().name) + "'"},
    {"an_order",
     {"--order", "random"},
     nullptr,
     "--order is on-demand or sequential, not 'random'"},
    {"a_depth", {"--depth", "12"}, nullptr, "--depth is 8, 16 or 32, not '12'"},
    {"an_unknown_scenario", {"--scenario", "x"}, nullptr, "--scenario is 'list' or the name"},
    {"a_scenario_takes_no_csv",
     {"--scenario", "nested", "--csv", "a.csv"},
     nullptr,
     "--scenario renders frames of its own; it does not take --csv"},
    {"the_list_takes_nothing_else",
     {"--width", "8", "--scenario", "list"},
     nullptr,
     "--scenario list names the scenarios and takes no other option, not --width"},
};

class ParseOptionsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOptionsTest, TakesOrRefusesTheCommandLine) {
  const ParseCase& tried = GetParam();
  if (tried.refusal.empty()) {
    EXPECT_TRUE(tried.holds(Parse(tried.args)));
    return;
  }
  try {
    Parse(tried.args);
    ADD_FAILURE() << "taken, not refused";
  } catch (const hostsim::UsageError& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr(tried.refusal));
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ParseOptionsTest, ::testing::ValuesIn(PARSE_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// The values of --lock, --order and --effect are the names beside their
// enumerations, each taken as the value it names, and the help shows them;
// --lock takes the rules its table offers, and no other.
TEST(ParseOptions, TakesTheNamesBesideEachEnumeration) {
  for (const hostsim::LockRuleEntry& rule : hostsim::LOCK_RULES) {
    const std::vector<std::string> args{"--lock", std::string(rule.name)};
    if (rule.offered) {
      EXPECT_EQ(Parse(args).timing.lock, rule.value);
    } else {
      EXPECT_THROW(Parse(args), hostsim::UsageError) << rule.name;
    }
  }
  for (const auto& named : hostsim::ORDERS) {
    EXPECT_EQ(Parse({"--order", std::string(named.name)}).timing.order, named.value);
  }
  for (const auto& named : hostsim::WORKS) {
    EXPECT_EQ(Parse({"--effect", std::string(named.name)}).timing.work, named.value);
  }
  const std::string help = hostsim::UsageText();
  EXPECT_THAT(help, ::testing::HasSubstr("--lock " + Listed(OfferedNames(), "|", "|") + "\n"));
  for (const hostsim::LockRuleEntry& rule : hostsim::LOCK_RULES) {
    if (rule.offered) {
      // The help words each rule, a phrase its line breaks may fall inside.
      EXPECT_THAT(Unwrapped(help), ::testing::HasSubstr(std::string(rule.help) + " (" +
                                                        std::string(rule.name) + ")"));
    }
  }
  EXPECT_THAT(help, ::testing::HasSubstr("--order on-demand|sequential"));
  EXPECT_THAT(help, ::testing::HasSubstr("--effect blur|busy|none"));
}

}  // namespace
}  // namespace timepiece_test
