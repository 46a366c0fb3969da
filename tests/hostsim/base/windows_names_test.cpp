// The names Windows takes for no file: its devices, with any extension,
// paths of the \\?\ and \\.\ forms, and paths that hold a character no file
// name may hold; plain text, tested on every platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "hostsim/base/windows_names.h"

namespace {

struct NameCase {
  std::string path;
  std::string problem;  // empty: a plain name

  friend void PrintTo(const NameCase& name_case, std::ostream* os) { *os << name_case.path; }
};

class WindowsNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsNameTest, RefusesDevicesRawPathsAndForbiddenCharacters) {
  EXPECT_EQ(hostsim::WindowsNameProblem(GetParam().path), GetParam().problem);
}

const std::string RAW =
    "it is a path of the \\\\?\\ or \\\\.\\ form, which goes past the rules by which Windows "
    "reads names; give the path without it";

std::string Device(const std::string& name) {
  return "it is the Windows device " + name + ", not a file";
}

std::string Forbidden(const std::string& character) {
  return "it holds " + character + ", which Windows takes in no file name";
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsNameTest,
    ::testing::Values(
        NameCase{"NUL", Device("NUL")}, NameCase{"nul", Device("NUL")},
        NameCase{"con.csv", Device("CON")}, NameCase{"x/aux.csv", Device("AUX")},
        NameCase{"C:\\dir\\Prn.txt.svg", Device("PRN")}, NameCase{"C:nul", Device("NUL")},
        NameCase{"nul .txt", Device("NUL")}, NameCase{"CON.", Device("CON")},
        NameCase{"NUL  ", Device("NUL")}, NameCase{"COM1", Device("COM1")},
        NameCase{"lpt9.log", Device("LPT9")}, NameCase{"COM\xC2\xB9", Device("COM\xC2\xB9")},
        NameCase{"CONOUT$", Device("CONOUT$")}, NameCase{"conin$.txt", Device("CONIN$")},
        NameCase{"\\\\?\\C:\\x.csv", RAW}, NameCase{"\\\\.\\C:\\x.csv", RAW},
        NameCase{"//?/C:/x.csv", RAW}, NameCase{"//./pipe/x", RAW},
        NameCase{"\\??\\C:\\x.csv", RAW},
        // Characters no name may hold, in any part of the path,
        // the first one named; a colon only as a drive's.
        NameCase{"a<b.csv", Forbidden("'<'")}, NameCase{"a>b.csv", Forbidden("'>'")},
        NameCase{"ab:c.csv", Forbidden("':'")}, NameCase{"C:\\x\\a:stream", Forbidden("':'")},
        NameCase{"a\"b.csv", Forbidden("'\"'")}, NameCase{"C:\\x\\a|b.csv", Forbidden("'|'")},
        NameCase{"a?b.csv", Forbidden("'?'")}, NameCase{"dir*/a.csv", Forbidden("'*'")},
        NameCase{"a*b?.csv", Forbidden("'*'")},
        NameCase{"a\x01"
                 "b.csv",
                 Forbidden("the control character \\x01")},
        NameCase{"d\x1f/a.csv", Forbidden("the control character \\x1F")},
        NameCase{"a\tb.csv", Forbidden("the control character \\x09")},
        NameCase{"1:x.csv", Forbidden("':'")},
        // Plain names, however near.
        NameCase{"COM0", ""}, NameCase{"LPT10", ""}, NameCase{"nullx.csv", ""},
        NameCase{"auxiliary.csv", ""}, NameCase{"x.nul", ""}, NameCase{"nul/x.csv", ""},
        NameCase{"\\\\server\\share\\x.csv", ""}, NameCase{".", ""}, NameCase{"a.csv", ""},
        NameCase{"C:\\x\\a.csv", ""}, NameCase{"c:x.csv", ""}, NameCase{"Z:/tmp/a.csv", ""},
        NameCase{"a\x7f\xC3\xA9.csv", ""}));

}  // namespace
