// Text fit for one line of a message: UTF-8 characters shown as they are,
// control characters and malformed bytes escaped; and paths to and from
// UTF-8, the same on every platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "hostsim/base/text.h"

namespace {

// Checks hostsim's text helpers by exact comparison of bytes. Each TextCase pairs an input with
// the line expected of PrintableText, and the parameterized suite runs the one test body over the
// table. The path test stands apart: it takes one non-ASCII path through PathFromUtf8 and Utf8,
// then a line break through Quoted.
struct TextCase {
  std::string name;
  std::string text;
  std::string shown;

  // GoogleTest finds this by argument-dependent lookup, so a failing case is listed by its name
  // rather than by a dump of the struct's bytes.
  friend void PrintTo(const TextCase& text_case, std::ostream* os) { *os << text_case.name; }
};

class PrintableTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PrintableTextTest, KeepsCharactersAndEscapesTheRest) {
  EXPECT_EQ(hostsim::PrintableText(GetParam().text), GetParam().shown);
}

// Malformed input is escaped byte by byte: E6 97 begins a three-byte character but ends after two,
// so both bytes show as escapes. C2 85 is well formed yet escaped, being the control U+0085, while
// C2 A0 stays. The NUL case passes its length, 4, since a plain literal would stop at the NUL.
// Case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTextTest,
    ::testing::Values(TextCase{"ascii", "m.aex (copy)", "m.aex (copy)"},
                      TextCase{"japanese", "\xE6\x97\xA5\xE6\x9C\xAC/\xE5\x9B\xB3.csv",
                               "\xE6\x97\xA5\xE6\x9C\xAC/\xE5\x9B\xB3.csv"},
                      TextCase{"accents_and_full_width", "caf\xC3\xA9 \xEF\xBC\x92",
                               "caf\xC3\xA9 \xEF\xBC\x92"},
                      TextCase{"four_bytes_up_to_the_last", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
                               "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
                      TextCase{"line_breaks_and_tab", "a\nb\r\tc", "a\\x0Ab\\x0D\\x09c"},
                      TextCase{"nul_and_del", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
                      TextCase{"c1_control", "a\xC2\x85z", "a\\xC2\\x85z"},
                      TextCase{"no_break_space_is_kept", "a\xC2\xA0z", "a\xC2\xA0z"},
                      TextCase{"stray_bytes", "\xFF\xFEx\x80", "\\xFF\\xFEx\\x80"},
                      TextCase{"cut_short", "ab\xE6\x97", "ab\\xE6\\x97"},
                      TextCase{"overlong", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
                      TextCase{"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                      TextCase{"beyond_the_last", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}),
    [](const auto& test) { return test.param.name; });

TEST(PathTextTest, ConvertsToAndFromUtf8TheSameEverywhere) {
  const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC/\xE5\x9B\xB3.csv";  // 日本/図.csv
  const std::filesystem::path path = hostsim::PathFromUtf8(text);
  EXPECT_EQ(hostsim::Utf8(path), text);
  EXPECT_EQ(hostsim::Utf8(path.filename()), "\xE5\x9B\xB3.csv");
  // Compares with the code points themselves, since two conversions wrong in opposite ways would
  // still pass the round trip above.
  EXPECT_EQ(path.u8string(), u8"\u65E5\u672C/\u56F3.csv");
  EXPECT_EQ(hostsim::Quoted(hostsim::PathFromUtf8("a\nb")), "'a\\x0Ab'");
}

}  // namespace
