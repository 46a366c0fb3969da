// The entry point as the host meets it: the About text, selectors it does not
// handle, and error codes that come back instead of exceptions.
#include <array>
#include <climits>
#include <cstring>

#include "host/about.h"
#include "host/module_identity.h"
#include "support/module_fixture.h"

namespace timepiece_test {
namespace {

using hostsim::Failure;
using hostsim::Fault;
using hostsim::HostCall;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr char ABOUT_PREFIX[] = "PravonTimepiece, v1.00\r";

class EntryPointTest : public ModuleTest {};

TEST_F(EntryPointTest, AboutWritesNameVersionAndOneNoticeLine) {
  PF_OutData& preset = host.out_data_template();
  // These values are all non-zero, so a module that cleared or set a field would show in the byte
  // comparison below.
  preset.my_version = 0x1234;
  preset.num_params = 9;
  preset.out_flags = 0x11;
  preset.out_flags2 = 0x22;
  // The message is read up to its first zero byte. If the entry point wrote no terminator, the
  // filling would appear as part of the notice.
  std::memset(preset.return_msg, 'x', sizeof preset.return_msg - 1);

  const auto about = host.About();

  EXPECT_EQ(about.err, PF_Err_NONE);
  const std::string text = about.out_data.return_msg;
  EXPECT_THAT(text, StartsWith(ABOUT_PREFIX));
  const std::string notice = text.substr(std::strlen(ABOUT_PREFIX));
  EXPECT_FALSE(notice.empty());
  EXPECT_EQ(notice.find_first_of("\r\n"), std::string::npos) << "the notice is one line";
  // The prefix takes 23 characters, so a notice of 232 brings the text to 255, or 256 bytes with
  // its terminator.
  EXPECT_LE(notice.size(), 232U);

  // Only return_msg changes.
  PF_OutData expected = preset;
  // The whole message array is taken from the result, so the comparison covers every byte of the
  // record outside it and says nothing about the bytes after the text's terminator.
  std::memcpy(expected.return_msg, about.out_data.return_msg, sizeof expected.return_msg);
  EXPECT_EQ(Bytes(about.out_data), Bytes(expected));

  // One sprintf with the host, nothing else: no suites, no handles.
  const auto sprintf_calls = host.CallsOf(HostCall::Sprintf);
  ASSERT_EQ(host.calls().size(), 1U) << ::testing::PrintToString(CallList(host));
  ASSERT_EQ(sprintf_calls.size(), 1U);
  // The two digits after the point are separate arguments, which is how version 1, 0, 0 prints as
  // "1.00".
  EXPECT_EQ(sprintf_calls[0].format, "%s, v%d.%d%d\r%s");
  EXPECT_EQ(sprintf_calls[0].text, text);
  ExpectClean();
}

TEST_F(EntryPointTest, AboutNeedsNeitherSetUpNorBasicSuite) {
  const std::string before_set_up = host.About().out_data.return_msg;
  host.SetBasicSuiteAvailable(false);
  const std::string without_suites = host.About().out_data.return_msg;
  // The suites must be back before SetUpEffect, because global set-up fails without the basic
  // suite.
  host.SetBasicSuiteAvailable(true);
  SetUpEffect();
  const std::string after_set_up = host.About().out_data.return_msg;

  EXPECT_THAT(before_set_up, StartsWith(ABOUT_PREFIX));
  EXPECT_EQ(without_suites, before_set_up);
  EXPECT_EQ(after_set_up, before_set_up);
}

// The size check of the About text counts what the entry point really writes.
TEST_F(EntryPointTest, AboutTextIsAsLongAsItsCheckCounts) {
  const std::string text = host.About().out_data.return_msg;
  EXPECT_EQ(text.size(), timepiece::AboutTextLength(timepiece::EFFECT_VERSION));
  // The size leaves out the terminator, so it must be strictly less than the array for the
  // terminator to fit.
  EXPECT_LT(text.size(), sizeof(PF_OutData::return_msg));
}

// Every record the host passes, as bytes, to show that nothing was touched.
struct RecordSnapshot {
  std::vector<unsigned char> in_data;
  std::vector<unsigned char> out_data;
  std::vector<unsigned char> params;
  std::vector<unsigned char> output;
  std::vector<unsigned char> extra;
  bool operator==(const RecordSnapshot&) const = default;
};

class UnhandledSelectorTest : public ModuleTest, public ::testing::WithParamInterface<PF_Cmd> {};

TEST_P(UnhandledSelectorTest, ReturnsNoneAndTouchesNothing) {
  SetUpEffect();
  PF_InData in_data = host.MakeInData();
  PF_OutData out_data = host.out_data_template();
  // Filling the whole record, padding included, with a non-zero byte makes even a stray write of
  // zero visible. Each record has a different filling.
  std::memset(&out_data, 0x5C, sizeof out_data);
  std::array<PF_ParamDef, 3> defs{};
  std::memset(defs.data(), 0x3A, sizeof defs);
  std::array<PF_ParamDef*, 3> params{&defs[0], &defs[1], &defs[2]};
  PF_EffectWorld output{};
  std::memset(&output, 0x6B, sizeof output);
  std::array<unsigned char, 256> extra{};
  extra.fill(0x7D);

  // The lambda captures by reference, so each call copies the records as they stand at that
  // moment: once before the command and once after.
  const auto snapshot = [&] {
    return RecordSnapshot{Bytes(in_data), Bytes(out_data), Bytes(defs), Bytes(output),
                          Bytes(extra)};
  };
  const RecordSnapshot before = snapshot();

  const PF_Err err = host.Send(GetParam(), in_data, out_data, extra.data(), params.data(), &output);

  EXPECT_EQ(err, PF_Err_NONE);
  EXPECT_TRUE(snapshot() == before);
  EXPECT_THAT(CallList(host), IsEmpty());
  ExpectClean();
}

// Besides small selectors, the list has values that trip careless dispatch: 0x10000 becomes 0 when
// cut to 16 bits, and the negative ones would index before the start of a table.
INSTANTIATE_TEST_SUITE_P(NotOurs, UnhandledSelectorTest,
                         ::testing::Values(2, 5, 6, 7, 10, 15, 20, 21, 22, 25, 26, 30, 100, 0x10000,
                                           INT_MAX, -1, -24, INT_MIN));

// A suite the host cannot supply ends the command with PF_Err_BAD_CALLBACK_PARAM,
// returned by the entry point; the exception never reaches the host.
TEST_F(EntryPointTest, MissingSuiteBecomesTheCommandsResult) {
  host.SetSuiteAvailable(kPFHandleSuite, kPFHandleSuiteVersion2, false);
  EXPECT_EQ(host.GlobalSetup().err, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_THAT(host.violations(), IsEmpty());

  host.SetBasicSuiteAvailable(false);
  EXPECT_EQ(host.GlobalSetup().err, PF_Err_BAD_CALLBACK_PARAM);
  // No set-up has succeeded, so there is no handle to dispose of, yet set-down fails. With the
  // basic suite present and no handle it returns PF_Err_NONE, so the missing basic suite decides
  // the result first.
  EXPECT_EQ(host.GlobalSetdown(), PF_Err_BAD_CALLBACK_PARAM);
  ExpectClean();
}

TEST_F(EntryPointTest, HostErrorCodesComeBackUnchanged) {
  // The codes include negative ones and values wider than 16 bits, so a result that was narrowed,
  // negated or mapped to a general error would differ.
  for (const PF_Err code : {PF_Err{1}, PF_Err{-7}, PF_Err{0x7FFF1234}, PF_Err{INT_MIN}}) {
    host.Inject(Fault{.call = HostCall::AddParam, .code = code});
    EXPECT_EQ(host.ParamsSetup().err, code);
  }
  ExpectClean();
}

}  // namespace
}  // namespace timepiece_test
