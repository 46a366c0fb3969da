// The host's own utility callbacks given what no module should give them: a
// null buffer, format or text is a broken rule, recorded as such, and the
// host writes nothing. A stand-in module calls them from inside a command,
// where the host serves them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/host/host.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the stand-in module does during PF_Cmd_ABOUT.
std::function<void(PF_InData&)> about_does;

PF_Err StandInModule(PF_Cmd cmd, PF_InData* in_data, PF_OutData* /*out_data*/,
                     PF_ParamList /*params*/, PF_LayerDef* /*output*/, void* /*extra*/) {
  if (cmd == PF_Cmd_ABOUT && about_does) {
    about_does(*in_data);
  }
  return PF_Err_NONE;
}

// A buffer that shows whether anything was written into it.
using Buffer = std::array<A_char, 16>;
constexpr char UNTOUCHED[] = "untouched";

Buffer Untouched() {
  Buffer buffer{};
  std::copy(std::begin(UNTOUCHED), std::end(UNTOUCHED), buffer.begin());
  return buffer;
}

struct NullCase {
  std::string name;
  // Makes the call with the buffer; says what it returned, as text.
  std::function<std::string(const PF_UtilCallbacks&, Buffer&)> call;
  std::string returned;
  std::string breach;  // empty: none

  friend void PrintTo(const NullCase& null_case, std::ostream* os) { *os << null_case.name; }
};

class NullArgumentTest : public ::testing::TestWithParam<NullCase> {
 protected:
  void TearDown() override { about_does = nullptr; }
};

TEST_P(NullArgumentTest, IsABreachAndWritesNothing) {
  hostsim::Host host(StandInModule);
  Buffer buffer = Untouched();
  std::string returned;
  about_does = [&](PF_InData& in_data) { returned = GetParam().call(*in_data.utils, buffer); };
  ASSERT_EQ(host.About().err, PF_Err_NONE);
  EXPECT_EQ(returned, GetParam().returned);
  if (GetParam().breach.empty()) {
    EXPECT_THAT(host.violations(), IsEmpty());
  } else {
    EXPECT_THAT(host.violations(), ElementsAre(GetParam().breach));
    EXPECT_STREQ(buffer.data(), UNTOUCHED) << "the host wrote into the buffer";
  }
}

// A module that breaks a rule over and over, as it might in every frame of
// a long run, costs the host the first thousand breaches' words and a count.
TEST(RuleBreachTest, KeepsTheFirstThousandAndCountsTheRest) {
  hostsim::Host host(StandInModule);
  about_does = [](PF_InData& in_data) {
    for (int i = 0; i < 2500; ++i) {
      in_data.utils->ansi.sprintf(nullptr, "%d", i);
    }
  };
  ASSERT_EQ(host.About().err, PF_Err_NONE);
  about_does = nullptr;
  const std::vector<std::string> broken = host.violations();
  ASSERT_EQ(broken.size(), 1001U);
  EXPECT_EQ(broken.front(), "sprintf without a buffer to write into");
  EXPECT_EQ(broken[999], "sprintf without a buffer to write into");
  EXPECT_EQ(broken.back(), "and 1500 more breaches of the host's rules, not listed");
}

// Text of a returned pointer: which of the arguments it is.
std::string Which(const A_char* pointer, const Buffer& buffer) {
  return pointer == nullptr ? "null" : pointer == buffer.data() ? "the buffer" : "elsewhere";
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, NullArgumentTest,
    ::testing::Values(NullCase{"sprintf_without_a_buffer",
                               [](const PF_UtilCallbacks& utils, Buffer& /*buffer*/) {
                                 return std::to_string(utils.ansi.sprintf(nullptr, "%d", 12345));
                               },
                               "0", "sprintf without a buffer to write into"},
                      NullCase{"sprintf_without_a_format",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return std::to_string(utils.ansi.sprintf(buffer.data(), nullptr));
                               },
                               "0", "sprintf without a format"},
                      NullCase{"strcpy_without_a_buffer",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return Which(utils.ansi.strcpy(nullptr, "text"), buffer);
                               },
                               "null", "strcpy without a buffer to copy into"},
                      NullCase{"strcpy_without_a_text",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return Which(utils.ansi.strcpy(buffer.data(), nullptr), buffer);
                               },
                               "the buffer", "strcpy without a text to copy"},
                      // And with what they need, they do their work and break no rule.
                      NullCase{"sprintf_with_both",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return std::to_string(
                                            utils.ansi.sprintf(buffer.data(), "%d", 12345)) +
                                        " " + buffer.data();
                               },
                               "5 12345", ""},
                      NullCase{"strcpy_with_both",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return Which(utils.ansi.strcpy(buffer.data(), "text"), buffer) +
                                        " " + buffer.data();
                               },
                               "the buffer text", ""}),
    [](const auto& test) { return test.param.name; });

}  // namespace
