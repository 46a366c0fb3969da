// The host's checks of a module's property list, each on the built module's
// own list with one thing changed, and of what global set-up declares
// against that list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/module/module_checks.h"
#include "hostsim/module/module_file.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/module/property_list_reader.h"

namespace {

// Reads the module file anew on each call, so every test edits a copy of its own.
std::vector<std::uint8_t> ModuleListBytes() {
  return hostsim::ReadModuleFile(hostsim::DefaultModulePath()).property_list_bytes;
}

// Where a property's value begins in the list's bytes.
std::size_t ValueAt(const std::vector<std::uint8_t>& bytes, std::string_view key) {
  // The bytes are parsed as they stand at the time of the call, so a property must be looked up
  // before an edit that hides it from Find.
  const std::optional<hostsim::PropertyList> list = hostsim::ParsePropertyList(bytes, nullptr);
  const hostsim::Property* property = list ? list->Find(key) : nullptr;
  EXPECT_NE(property, nullptr) << key;
  // The value follows four words of four bytes each. Counted back from the value, the vendor is at
  // 16, the key at 12 and the value's length at 4, and the edits below rely on these distances. A
  // missing property has already failed the test above, and 0 only lets the function return.
  return property != nullptr ? property->offset + 16 : 0;
}

void SetKey(std::vector<std::uint8_t>& bytes, std::string_view key, std::string_view to) {
  const std::size_t at = ValueAt(bytes, key) - 12;
  // The file holds a key's four characters last first, so "name" is written as e, m, a, n. The new
  // key must have four characters, as the old one has, to replace it exactly.
  std::copy(to.rbegin(), to.rend(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// How many bytes the value of 'name' holds, its length byte included.
std::uint8_t NameValueSize(const std::vector<std::uint8_t>& bytes) {
  const std::optional<hostsim::PropertyList> list = hostsim::ParsePropertyList(bytes, nullptr);
  const hostsim::Property* name = list ? list->Find("name") : nullptr;
  EXPECT_NE(name, nullptr);
  // The size is that of the whole value as stored, not the number its length byte gives. For the
  // built module it is 16: one length byte and room for 15 characters.
  return name != nullptr ? static_cast<std::uint8_t>(name->value.size()) : 0;
}

// One edit of the module's list and what should come of it. The tests of accepted lists use the
// same type and leave the problem empty.
struct ListCase {
  std::string name;
  // Changes the bytes in place and never their number, so the properties stay where they were.
  std::function<void(std::vector<std::uint8_t>&)> edit;
  std::string problem;  // what PropertyListProblems or EffectListProblems says

  // GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure, in
  // place of the object's raw bytes.
  friend void PrintTo(const ListCase& list_case, std::ostream* os) { *os << list_case.name; }
};

class PropertyListCheckTest : public ::testing::TestWithParam<ListCase> {};

// Runs both checks over one edited list and expects a single problem from the two together. An
// edit that set off a second complaint would fail its case, so each must break one rule only.
TEST_P(PropertyListCheckTest, NamesWhatTheHostCannotRead) {
  std::vector<std::uint8_t> bytes = ModuleListBytes();
  GetParam().edit(bytes);
  const std::optional<hostsim::PropertyList> list = hostsim::ParsePropertyList(bytes, nullptr);
  // The edits must leave a list that can still be parsed, since the checks work on the parsed list
  // and not on the bytes.
  ASSERT_TRUE(list.has_value());
  std::vector<std::string> problems = hostsim::PropertyListProblems(*list);
  const std::vector<std::string> effect = hostsim::EffectListProblems(*list);
  problems.insert(problems.end(), effect.begin(), effect.end());
  EXPECT_THAT(problems, ::testing::ElementsAre(GetParam().problem));
}

// Numbers in the list are stored low byte first, so setting one byte is enough to change a small
// number. The list's first word is bytes 0 and 1, and its version begins at byte 2. A case that
// renames a key tests two things at once: the old name is gone and the new one is there.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyListCheckTest,
    ::testing::Values(
        ListCase{"marker", [](auto& bytes) { bytes[0] = 2; },
                 "its first word is 2, not 1 as in the Windows form"},
        ListCase{"list_version", [](auto& bytes) { bytes[2] = 7; },
                 "it is of list version 7, and a host reads version 0 only"},
        ListCase{"name_too_long", [](auto& bytes) { bytes[ValueAt(bytes, "name")] = 255; },
                 "the length byte of 'name' says 255 characters, but its value holds only 15"},
        ListCase{"short_code", [](auto& bytes) { bytes[ValueAt(bytes, "kind") - 4] = 2; },
                 "'kind' holds 2 bytes, not the 4 of its value"},
        ListCase{"unterminated_entry_point",
                 [](auto& bytes) {
                   const std::size_t at = ValueAt(bytes, "8664");
                   // The X's must cover the whole value, because a single zero left in it would
                   // end the string.
                   std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 16, 'X');
                 },
                 "'8664' holds no terminating zero"},
        ListCase{"twice", [](auto& bytes) { SetKey(bytes, "aeFL", "name"); },
                 "'name' appears more than once"},
        ListCase{"another_vendors_property_is_passed_over",
                 [](auto& bytes) {
                   // The position is taken once, before the edits, because Find may not return the
                   // property once its vendor is changed.
                   const std::size_t at = ValueAt(bytes, "catg");
                   // A length of 255 would be a problem in a property the host reads. Only the
                   // missing 'catg' is expected, which shows that the other vendor's value isn't
                   // looked into.
                   bytes[at] = 255;
                   // The vendor is the first of the four words before the value, 16 bytes back.
                   std::copy_n("XXXX", 4, bytes.begin() + static_cast<std::ptrdiff_t>(at - 16));
                 },
                 "it has no 'catg' property"},
        ListCase{"no_out_flags", [](auto& bytes) { SetKey(bytes, "eGLO", "xGLO"); },
                 "it has no 'eGLO' property"},
        ListCase{"properties_version", [](auto& bytes) { bytes[ValueAt(bytes, "ePVR")] = 3; },
                 "its effect properties are of version 3, and a host reads version 2"},
        // A length byte one more than the characters its value holds.
        ListCase{"name_one_past_its_value",
                 [](auto& bytes) { bytes[ValueAt(bytes, "name")] = NameValueSize(bytes); },
                 "the length byte of 'name' says 16 characters, but its value holds only 15"},
        ListCase{"empty_name", [](auto& bytes) { bytes[ValueAt(bytes, "name")] = 0; },
                 "its effect name ('name') is empty"},
        ListCase{"empty_category", [](auto& bytes) { bytes[ValueAt(bytes, "catg")] = 0; },
                 "its category ('catg') is empty"}));

// What a host reads without complaint: a length byte at the bound of its
// value, and effect properties of the major version it reads, whatever
// their minor number.
class PropertyListAcceptedTest : public ::testing::TestWithParam<ListCase> {};

// The counterpart of the test above: the edits go up to a limit without crossing it, and both
// checks must stay silent.
TEST_P(PropertyListAcceptedTest, HasNoProblem) {
  std::vector<std::uint8_t> bytes = ModuleListBytes();
  GetParam().edit(bytes);
  const std::optional<hostsim::PropertyList> list = hostsim::ParsePropertyList(bytes, nullptr);
  ASSERT_TRUE(list.has_value());
  EXPECT_THAT(hostsim::PropertyListProblems(*list), ::testing::IsEmpty());
  EXPECT_THAT(hostsim::EffectListProblems(*list), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyListAcceptedTest,
    ::testing::Values(ListCase{"name_at_the_bound_of_its_value",
                               [](auto& bytes) {
                                 // The value's 16 bytes less the length byte itself leave 15, the
                                 // largest length that fits. The case name_one_past_its_value
                                 // above writes 16 and is refused.
                                 bytes[ValueAt(bytes, "name")] =
                                     static_cast<std::uint8_t>(NameValueSize(bytes) - 1);
                               },
                               ""},
                      ListCase{"name_shorter_than_its_value",
                               [](auto& bytes) { bytes[ValueAt(bytes, "name")] = 1; }, ""},
                      ListCase{"properties_minor_version_1",
                               [](auto& bytes) { bytes[ValueAt(bytes, "ePVR") + 2] = 1; }, ""},
                      ListCase{"properties_minor_version_65535",
                               [](auto& bytes) {
                                 // The major version is in the value's first two bytes and the
                                 // minor in the next two. Setting both of these to 0xFF gives
                                 // 65535, the largest minor number, and leaves the major at 2.
                                 bytes[ValueAt(bytes, "ePVR") + 2] = 0xFF;
                                 bytes[ValueAt(bytes, "ePVR") + 3] = 0xFF;
                               },
                               ""}),
    [](const auto& test) { return test.param.name; });

// The ground for the cases above: the unedited list has no problem, so what they report comes from
// their edit.
TEST(PropertyListCheckTest, TheModulesOwnListHasNoProblem) {
  const std::optional<hostsim::PropertyList> list =
      hostsim::ParsePropertyList(ModuleListBytes(), nullptr);
  ASSERT_TRUE(list.has_value());
  EXPECT_THAT(hostsim::PropertyListProblems(*list), ::testing::IsEmpty());
  EXPECT_THAT(hostsim::EffectListProblems(*list), ::testing::IsEmpty());
}

TEST(SetupAgreementTest, NamesEveryValueSetUpDeclaresOtherwise) {
  const std::optional<hostsim::PropertyList> list =
      hostsim::ParsePropertyList(ModuleListBytes(), nullptr);
  ASSERT_TRUE(list.has_value());
  // Value-initialised, so the fields not set here are zero.
  PF_OutData declared{};
  // These three values must equal the ones in the built module's property list, so a change of the
  // module's version or flags has to be made here as well.
  declared.my_version = 0x00080601;
  declared.out_flags = 0x02000000;
  declared.out_flags2 = 0x00001400;
  // Agreement is checked first, so the disagreements below can come only from the values changed
  // after it.
  EXPECT_THAT(hostsim::SetupDisagreements(*list, declared), ::testing::IsEmpty());

  declared.my_version = 0x00080602;
  declared.out_flags = 0;
  // Sets one more bit and keeps the others, which makes 0x00001400 into 0x00001401. A single
  // differing bit has to be reported.
  declared.out_flags2 |= 1;
  // All three values differ at once, so the check has to go on after the first disagreement and
  // report them in this order.
  EXPECT_THAT(
      hostsim::SetupDisagreements(*list, declared),
      ::testing::ElementsAre(
          "global set-up declares version 0x00080602, its property list 0x00080601 ('eVER')",
          "global set-up declares out flags 0x00000000, its property list 0x02000000 ('eGLO')",
          "global set-up declares out flags 2 0x00001401, its property list 0x00001400 "
          "('eGL2')"));
}

// A parameter count beyond those added (and the input layer) would have the
// host read parameters that are not there; one at or below it reads none.
TEST(ParameterCountTest, IsFlaggedBeyondTheParametersAdded) {
  // The declared count includes the input layer, so 2 added parameters allow a count of 3. This is
  // the upper bound.
  EXPECT_EQ(hostsim::ParameterCountProblem(3, 2), "");
  // With nothing added, the input layer alone still makes a count of 1.
  EXPECT_EQ(hostsim::ParameterCountProblem(1, 0), "");
  // One fewer than was added: a parameter goes unread, but none is read that isn't there.
  EXPECT_EQ(hostsim::ParameterCountProblem(2, 2), "");
  // The first count beyond the bound, 4 against 2 + 1.
  EXPECT_EQ(hostsim::ParameterCountProblem(4, 2),
            "parameter set-up declares 4 parameters (num_params, the input layer counted), but "
            "added 2 (3 with the input layer): the host would read parameters that are not there");
  EXPECT_THAT(hostsim::ParameterCountProblem(1000, 0), ::testing::HasSubstr("declares 1000"));
  // A count below zero is no count of parameters at all, and says so.
  EXPECT_EQ(hostsim::ParameterCountProblem(-1, 2),
            "parameter set-up declares -1 parameters (num_params, the input layer counted), a "
            "count below zero, which no host can read; it added 2 (3 with the input layer)");
  // The smallest int, written as a subtraction because 2147483648 doesn't fit an int before the
  // minus sign is applied. The message has to print it whole, without negating it on the way.
  EXPECT_THAT(hostsim::ParameterCountProblem(-2147483647 - 1, 0),
              ::testing::HasSubstr("declares -2147483648 parameters (num_params, the input layer "
                                   "counted), a count below zero"));
}

}  // namespace
