// The About text's length, counted from the version for the check that the
// text fits return_msg, against what sprintf writes for the same version.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "host/about.h"
#include "host/module_identity.h"

namespace {

using timepiece::AboutTextLength;
using timepiece::DecimalLength;
using timepiece::EffectVersion;

// The reference for the length check: each field is cast to int as a variadic argument, so a value
// above INT_MAX prints as negative.
std::string AboutText(const EffectVersion& version) {
  char text[512];
  const int length =
      std::snprintf(text, sizeof text, timepiece::ABOUT_FORMAT, timepiece::EFFECT_NAME,
                    static_cast<int>(version.major), static_cast<int>(version.minor),
                    static_cast<int>(version.fix), timepiece::ABOUT_NOTICE);
  // snprintf returns a negative count on failure, when the buffer could not be relied on as text.
  EXPECT_GE(length, 0);
  return text;
}

struct Case {
  const char* name;
  EffectVersion version;
  const char* version_text;  // what the text shows between "v" and "\r"
};

class AboutLengthTest : public ::testing::TestWithParam<Case> {};

TEST_P(AboutLengthTest, CountsWhatSprintfWrites) {
  const Case& c = GetParam();
  const std::string text = AboutText(c.version);
  EXPECT_EQ(AboutTextLength(c.version), text.size()) << text;
  const std::string shown = std::string(timepiece::EFFECT_NAME) + ", v" + c.version_text + "\r";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind(shown, 0), 0U) << text;
}

// Minor and fix print with no separator, so 10 and 15 give "1.1015". In PrintedNegative,
// 0xFFFFFFFF becomes -1, 0x80000000 becomes -2147483648, and the last 0 is the fix.
INSTANTIATE_TEST_SUITE_P(
    Versions, AboutLengthTest,
    ::testing::Values(
        Case{"Shipped", timepiece::EFFECT_VERSION, "1.00"}, Case{"Zero", {0, 0, 0, 0, 0}, "0.00"},
        Case{"TwoDigitMajor", {12, 3, 4, 0, 0}, "12.34"},
        Case{"TwoDigitMinorAndFix", {1, 10, 15, 0, 0}, "1.1015"},
        Case{"LargestPackedMajor", {8191, 15, 15, 0, 0}, "8191.1515"},
        Case{"PrintedNegative", {0xFFFFFFFFU, 0x80000000U, 0, 0, 0}, "-1.-21474836480"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(DecimalLengthTest, CountsDigitsAndSign) {
  // INT_MIN needs 11 characters and the terminator, so 16 bytes hold every value below.
  char text[16];
  // The values straddle changes in digit count, such as 9 to 10; INT_MIN has no positive int
  // counterpart.
  for (const int value : {0, 9, 10, 99, 100, -1, -9, -10, 123456, INT_MAX, INT_MIN}) {
    const int length = std::snprintf(text, sizeof text, "%d", value);
    EXPECT_EQ(DecimalLength(value), static_cast<std::size_t>(length)) << value;
  }
}

}  // namespace
