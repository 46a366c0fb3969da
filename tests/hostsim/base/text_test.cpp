// Text fit for one line of a message: UTF-8 characters shown as they are,
// control characters and malformed bytes escaped; and paths to and from
// UTF-8, the same on every platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "hostsim/base/text.h"
#include "hostsim/base/windows_names.h"

namespace {

// One row of the PrintableText table. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct TextCase {
  std::string name;
  std::string text;
  std::string shown;

  // GoogleTest finds this friend by argument-dependent lookup and shows the row by its name, which
  // keeps the raw control and malformed bytes out of the test output.
  friend void PrintTo(const TextCase& text_case, std::ostream* os) { *os << text_case.name; }
};

class PrintableTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PrintableTextTest, KeepsCharactersAndEscapesTheRest) {
  EXPECT_EQ(hostsim::PrintableText(GetParam().text), GetParam().shown);
}

// The rows sit on both sides of the UTF-8 limits: F4 8F BF BF is U+10FFFF and stays, F4 90 80 80
// would be U+110000 and is escaped byte by byte. C2 85 is well formed but encodes the control
// character U+0085, so it is escaped too, while C2 A0, the no-break space, stays. The NUL row
// gives its length, 4, because a string built from the bare literal would end after "a".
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
  // Reads the path without Utf8, so that errors in the two conversions that cancel each other out
  // still show.
  EXPECT_EQ(path.u8string(), u8"\u65E5\u672C/\u56F3.csv");
  EXPECT_EQ(hostsim::Quoted(hostsim::PathFromUtf8("a\nb")), "'a\\x0Ab'");
}

// These rows have no name of their own: GoogleTest numbers them, and PrintTo shows the path. The
// problem is compared whole, so a change to a message's wording must be made here as well.
struct NameCase {
  std::string path;
  std::string problem;  // empty: a plain name

  friend void PrintTo(const NameCase& name_case, std::ostream* os) { *os << name_case.path; }
};

class WindowsNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsNameTest, RefusesDevicesAndRawPaths) {
  EXPECT_EQ(hostsim::WindowsNameProblem(GetParam().path), GetParam().problem);
}

const std::string RAW =
    "it is a path of the \\\\?\\ or \\\\.\\ form, which goes past the rules by which Windows "
    "reads names; give the path without it";

// Takes the name as the message spells it, in capitals even where the path has "nul" or "Prn".
std::string Device(const std::string& name) {
  return "it is the Windows device " + name + ", not a file";
}

// A device counts only as the last component, cut at its first dot and without trailing spaces:
// "C:\\dir\\Prn.txt.svg" gives PRN and "nul .txt" gives NUL, but "nul/x.csv" and "x.nul" are
// plain. C2 B9 is a superscript one, which counts as a port digit, while COM0 and LPT10 name no
// device.
INSTANTIATE_TEST_SUITE_P(
    Names, WindowsNameTest,
    ::testing::Values(NameCase{"NUL", Device("NUL")}, NameCase{"nul", Device("NUL")},
                      NameCase{"con.csv", Device("CON")}, NameCase{"x/aux.csv", Device("AUX")},
                      NameCase{"C:\\dir\\Prn.txt.svg", Device("PRN")},
                      NameCase{"C:nul", Device("NUL")}, NameCase{"nul .txt", Device("NUL")},
                      NameCase{"CON.", Device("CON")}, NameCase{"NUL  ", Device("NUL")},
                      NameCase{"COM1", Device("COM1")}, NameCase{"lpt9.log", Device("LPT9")},
                      NameCase{"COM\xC2\xB9", Device("COM\xC2\xB9")},
                      NameCase{"CONOUT$", Device("CONOUT$")},
                      NameCase{"conin$.txt", Device("CONIN$")}, NameCase{"\\\\?\\C:\\x.csv", RAW},
                      NameCase{"\\\\.\\C:\\x.csv", RAW}, NameCase{"//?/C:/x.csv", RAW},
                      NameCase{"//./pipe/x", RAW}, NameCase{"\\??\\C:\\x.csv", RAW},
                      // Plain names, however near.
                      NameCase{"COM0", ""}, NameCase{"LPT10", ""}, NameCase{"nullx.csv", ""},
                      NameCase{"auxiliary.csv", ""}, NameCase{"x.nul", ""},
                      NameCase{"nul/x.csv", ""}, NameCase{"\\\\server\\share\\x.csv", ""},
                      NameCase{".", ""}, NameCase{"a.csv", ""}));

}  // namespace
