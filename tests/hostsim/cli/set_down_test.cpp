// Set-down's report: what the module left behind, and apart from it the host
// rules it broke; a clean module gets the one line users know.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "hostsim/cli/set_down.h"
#include "hostsim/host/host.h"

namespace {

// What the stand-in module does at global set-up.
enum class SetUp { Nothing, LeavesAHandle, DisposesTwice, Both };
// The module entry point is a plain function with no state of its own, so the chosen behaviour
// reaches it through this variable. SetDownAfter sets it before the host sends global set-up.
SetUp set_up_does = SetUp::Nothing;

// Acquires the handle suite, breaks the rules that set_up_does selects, and releases the suite
// again, so that a handle is the one thing it can leave behind.
void Misbehave(const PF_InData& in_data) {
  const void* table = nullptr;
  if (in_data.pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &table) != 0) {
    return;
  }
  const auto& handles = *static_cast<const PF_HandleSuite2*>(table);
  // The double disposal comes first, which fixes the numbers in the reports: under Both the
  // disposed handle is #1 and the one left over is #2, while LeavesAHandle alone leaves #1.
  if (set_up_does == SetUp::DisposesTwice || set_up_does == SetUp::Both) {
    PF_Handle once = handles.host_new_handle(4);
    handles.host_dispose_handle(once);
    handles.host_dispose_handle(once);
  }
  if (set_up_does == SetUp::LeavesAHandle || set_up_does == SetUp::Both) {
    // The handle is dropped on purpose, so nothing can dispose of it later.
    static_cast<void>(handles.host_new_handle(8));
  }
  in_data.pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
}

PF_Err StandInModule(PF_Cmd cmd, PF_InData* in_data, PF_OutData* /*out_data*/,
                     PF_ParamList /*params*/, PF_LayerDef* /*output*/, void* /*extra*/) {
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    Misbehave(*in_data);
  }
  // Misbehaviour does not change the result: global set-up still succeeds, and the breaches show
  // in the report alone.
  return PF_Err_NONE;
}

struct Report {
  bool clean = false;
  std::string printed;
};

// Runs global set-up with the chosen behaviour, then set-down. Capture starts after set-up, so
// printed holds only what is written from Now onwards.
Report SetDownAfter(SetUp does) {
  set_up_does = does;
  hostsim::Host host(StandInModule);
  EXPECT_EQ(host.GlobalSetup().err, PF_Err_NONE);
  hostsim::SetDown set_down(host, std::nullopt);
  ::testing::internal::CaptureStdout();
  // Kept in a local so that Now has finished printing before the captured text is fetched.
  const bool clean = set_down.Now();
  return {clean, ::testing::internal::GetCapturedStdout()};
}

TEST(SetDownTest, ACleanModuleGetsTheOneLine) {
  const Report report = SetDownAfter(SetUp::Nothing);
  EXPECT_TRUE(report.clean);
  EXPECT_EQ(report.printed, "global set-down: nothing left behind: no handle, no suite\n");
}

TEST(SetDownTest, ListsWhatWasLeftApartFromTheRulesBroken) {
  Report report = SetDownAfter(SetUp::LeavesAHandle);
  EXPECT_FALSE(report.clean);
  EXPECT_EQ(report.printed,
            "global set-down: the module left behind:\n"
            "  handle #1 of 8 bytes was left over\n");

  // Nothing is left over here, yet the result is still false: either section alone is enough to
  // make a set-down unclean.
  report = SetDownAfter(SetUp::DisposesTwice);
  EXPECT_FALSE(report.clean) << "a broken rule is no clean set-down";
  EXPECT_EQ(report.printed,
            "global set-down: nothing left behind: no handle, no suite\n"
            "host rules the module broke:\n"
            "  host_dispose_handle of handle #1 a second time\n");

  report = SetDownAfter(SetUp::Both);
  EXPECT_FALSE(report.clean);
  EXPECT_EQ(report.printed,
            "global set-down: the module left behind:\n"
            "  handle #2 of 8 bytes was left over\n"
            "host rules the module broke:\n"
            "  host_dispose_handle of handle #1 a second time\n");
}

}  // namespace
