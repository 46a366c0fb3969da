// Set-down's record, as the report prints it: what the module left behind,
// and apart from it the host rules it broke; a clean module gets the one
// line users know.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "hostsim/base/streams.h"
#include "hostsim/host/host.h"
#include "hostsim/play/set_down.h"
#include "hostsim/report/module_report.h"
#include "support/judged_render.h"

namespace {

// What the stand-in module does at global set-up.
enum class SetUp { Nothing, LeavesAHandle, DisposesTwice, Both };
// The module's entry point is a plain function with no state of its own, so a test reaches it
// through these globals, which SetDownAfter sets before global set-up runs.
SetUp set_up_does = SetUp::Nothing;

void Misbehave(const PF_InData& in_data) {
  const void* table = nullptr;
  if (in_data.pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &table) != 0) {
    return;
  }
  const auto& handles = *static_cast<const PF_HandleSuite2*>(table);
  // The double disposal comes before the leftover: with Both, the 4-byte handle is #1 and the
  // 8-byte one #2, the numbers the report is expected to print.
  if (set_up_does == SetUp::DisposesTwice || set_up_does == SetUp::Both) {
    PF_Handle once = handles.host_new_handle(4);
    handles.host_dispose_handle(once);
    handles.host_dispose_handle(once);
  }
  if (set_up_does == SetUp::LeavesAHandle || set_up_does == SetUp::Both) {
    static_cast<void>(handles.host_new_handle(8));
  }
  // Given back in every case, so that a handle is the one thing that can be left over and the
  // report's "no suite" holds.
  in_data.pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
}

// A thread of the module's own, made at set-up: set-down either ends it and
// waits for it, or leaves it running until the test lets it go.
enum class Worker { None, EndedAtSetDown, LeftRunning };
Worker worker_kind = Worker::None;
std::atomic<bool> worker_runs{false};
// Must be joined before the next set-up assigns to it or the program ends, since std::thread
// terminates the program if it is still joinable then.
std::thread worker;

PF_Err StandInModule(PF_Cmd cmd, PF_InData* in_data, PF_OutData* /*out_data*/,
                     PF_ParamList /*params*/, PF_LayerDef* /*output*/, void* /*extra*/) {
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    Misbehave(*in_data);
    if (worker_kind != Worker::None) {
      // Set before the thread starts, or its loop could read false and end at once, leaving no
      // running thread to find.
      worker_runs.store(true);
      worker = std::thread([] {
        while (worker_runs.load()) {
          std::this_thread::yield();
        }
      });
    }
  }
  if (cmd == PF_Cmd_GLOBAL_SETDOWN && worker_kind == Worker::EndedAtSetDown) {
    worker_runs.store(false);
    worker.join();
  }
  return PF_Err_NONE;
}

// Kept apart because they can differ: a module that only broke a rule is not clean, though its
// text still says nothing was left behind.
struct Report {
  bool clean = false;
  std::string printed;
};

Report SetDownAfter(SetUp does, Worker kind = Worker::None) {
  set_up_does = does;
  worker_kind = kind;
  // Counted before the host calls the module, so that a worker started at global set-up is not
  // part of the count.
  const std::optional<std::size_t> threads_before = hostsim::ThreadsBeforeTheModule();
  hostsim::Host host(StandInModule);
  EXPECT_EQ(host.GlobalSetup().err, PF_Err_NONE);
  timepiece_test::JudgedRender records(hostsim::RunShape{}, host);
  hostsim::SetDown set_down(host, threads_before, records.recorder());
  const bool clean = set_down.Now();
  const std::vector<hostsim::Record> facts = records.TakeFacts();
  EXPECT_EQ(facts.size(), 1U);
  const auto* set_down_record =
      facts.empty() ? nullptr : std::get_if<hostsim::SetDownRecord>(&facts.front());
  // Also reached when no fact was recorded. ASSERT macros cannot be used in a function that
  // returns a value, hence the failure added by hand and the early return.
  if (set_down_record == nullptr) {
    ADD_FAILURE() << "set-down recorded no set-down record";
    return {clean, {}};
  }
  ::testing::internal::CaptureStdout();
  hostsim::PrintSetDown(*set_down_record);
  // Flushed while the capture is still on, so that the printed text ends up in it.
  hostsim::FlushReport();
  return {clean, ::testing::internal::GetCapturedStdout()};
}

TEST(SetDownTest, ACleanModuleGetsTheOneLine) {
  const Report report = SetDownAfter(SetUp::Nothing);
  EXPECT_TRUE(report.clean);
  EXPECT_EQ(report.printed, "global set-down: nothing left behind: no handle, no suite\n");
}

// Every SetDownAfter call makes a new Host, and the handle numbers expected here start again at #1
// each time.
TEST(SetDownTest, ListsWhatWasLeftApartFromTheRulesBroken) {
  Report report = SetDownAfter(SetUp::LeavesAHandle);
  EXPECT_FALSE(report.clean);
  EXPECT_EQ(report.printed,
            "global set-down: the module left behind:\n"
            "  handle #1 of 8 bytes was left over\n");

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

TEST(SetDownTest, AThreadLeftRunningIsABreach) {
  Report report = SetDownAfter(SetUp::Nothing, Worker::EndedAtSetDown);
  EXPECT_TRUE(report.clean) << "a thread ended at set-down is none left";
  EXPECT_EQ(report.printed, "global set-down: nothing left behind: no handle, no suite\n");

  report = SetDownAfter(SetUp::Nothing, Worker::LeftRunning);
  // Set-down has already been judged, so the worker can go. The flag is cleared first, since join
  // would otherwise wait forever on its loop.
  worker_runs.store(false);
  worker.join();
  EXPECT_FALSE(report.clean);
  EXPECT_EQ(report.printed,
            "global set-down: nothing left behind: no handle, no suite\n"
            "host rules the module broke:\n"
            "  left 1 thread of its own running after PF_Cmd_GLOBAL_SETDOWN\n");
}

}  // namespace
