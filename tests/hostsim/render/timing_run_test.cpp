// Whole frames as the host renders them: a Start instance, the host's own
// work, a Stop instance. The reading must cover the work between the two and
// nothing outside the two renders.
#include <algorithm>
#include <cmath>
#include <limits>

#include "hostsim/render/timing_run.h"
#include "support/judged_render.h"
#include "support/module_fixture.h"

namespace timepiece_test {
namespace {

using hostsim::Depth;
using hostsim::Order;
using hostsim::TimingOptions;
using hostsim::TimingRun;
using hostsim::Work;

constexpr double BUSY_MS = 3.0;
// The reading has nine decimals; the host's clock may round to 100 ns.
constexpr double CLOCK_SLACK_MS = 0.0002;
// A timing run of one thread, as long as any test renders.
constexpr hostsim::RunShape ONE_THREAD{.frames = 1'000'000, .threads = 1};

struct Layout {
  Order order;
  Depth depth;
};

class TimingRunTest : public ModuleTest, public ::testing::WithParamInterface<Layout> {
 protected:
  TimingOptions Options(Work work) const {
    TimingOptions options;
    options.width = 24;
    options.height = 10;
    options.depth = GetParam().depth;
    options.order = GetParam().order;
    options.work = work;
    options.busy_ms = BUSY_MS;
    options.radius = 2;
    return options;
  }
};

TEST_P(TimingRunTest, ReadingCoversTheBusyWaitAndNoMore) {
  SetUpEffect();
  JudgedRender judged(ONE_THREAD, host);
  TimingRun run(host, Options(Work::BusyWait), judged.recorder());
  for (A_long frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(run.RenderFrame(frame), PF_Err_NONE);
    const hostsim::Reading report = judged.LastFrame();
    ASSERT_EQ(report.err, PF_Err_NONE);
    ASSERT_TRUE(report.judgement.module_ms.has_value());
    ASSERT_TRUE(report.judgement.host_ms.has_value());
    const double reading = *report.judgement.module_ms;
    EXPECT_GE(report.effect_ms, BUSY_MS);
    EXPECT_GE(reading, report.effect_ms - CLOCK_SLACK_MS);
    EXPECT_GE(reading, *report.judgement.host_ms - CLOCK_SLACK_MS);
    EXPECT_LE(reading, report.outer_ms + CLOCK_SLACK_MS);
    EXPECT_EQ(report.judgement.verdict, hostsim::Verdict::Exact);
    EXPECT_TRUE(run.output().SamePixels(run.source())) << "passed through";
    ExpectClean();
  }
  EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
  ExpectClean();
}

TEST_P(TimingRunTest, BothInstancesPassTheBlurThrough) {
  SetUpEffect();
  const TimingOptions options = Options(Work::BoxBlur);
  JudgedRender judged(ONE_THREAD, host);
  TimingRun run(host, options, judged.recorder());
  ASSERT_EQ(run.RenderFrame(0), PF_Err_NONE);

  hostsim::Image expected(options.width, options.height, options.depth);
  hostsim::BoxBlur(run.source(), expected, options.radius);
  EXPECT_TRUE(run.output().SamePixels(expected));
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Layouts, TimingRunTest,
                         ::testing::Values(Layout{Order::OnDemand, Depth::Bits8},
                                           Layout{Order::OnDemand, Depth::Bits16},
                                           Layout{Order::OnDemand, Depth::Float32},
                                           Layout{Order::Sequential, Depth::Bits8},
                                           Layout{Order::Sequential, Depth::Float32}));

// A full-size frame in each depth, on a host whose copy takes at least 2 ms.
// The reading leaves out both instances' copies: it exceeds the host's own
// measure by no more than WINDOW_MARGIN_MS, room for the module's few
// instructions between each counter read and its nearest host call (a few
// microseconds natively), where a reading that counted the Start's copy
// would exceed it by the whole copy, 2 to 7 ms. A frame can be preempted
// between the host's clock read and the module's, while a copy inside the
// window shows in every frame, so the smallest excess of a few frames is held
// to the margin.
constexpr double SLOW_COPY_MS = 2.0;
constexpr double WINDOW_MARGIN_MS = 0.25;
constexpr A_long LARGE_FRAMES = 3;

struct LargeFrame {
  Depth depth;

  // Test output names the case.
  friend void PrintTo(const LargeFrame& frame, std::ostream* os) {
    *os << static_cast<int>(frame.depth) << " bits";
  }
};

class LargeFrameTest : public ModuleTest, public ::testing::WithParamInterface<LargeFrame> {};

TEST_P(LargeFrameTest, ReadingLeavesOutBothCopies) {
  SetUpEffect();
  TimingOptions options;
  options.width = 1920;
  options.height = 1080;
  options.depth = GetParam().depth;
  options.work = Work::None;
  JudgedRender judged(ONE_THREAD, host);
  TimingRun run(host, options, judged.recorder());
  const CopyHook hook(host, SLOW_COPY_MS);

  double least_excess = std::numeric_limits<double>::infinity();
  for (A_long frame = 0; frame < LARGE_FRAMES; ++frame) {
    ASSERT_EQ(run.RenderFrame(frame), PF_Err_NONE);
    const hostsim::Reading report = judged.LastFrame();
    ASSERT_EQ(report.err, PF_Err_NONE);
    ASSERT_TRUE(report.judgement.module_ms.has_value());
    ASSERT_TRUE(report.difference_ms().has_value());
    const double reading = *report.judgement.module_ms;
    EXPECT_GE(*report.difference_ms(), -CLOCK_SLACK_MS);
    EXPECT_LE(reading, report.outer_ms + CLOCK_SLACK_MS);
    EXPECT_GE(report.outer_ms, 2 * SLOW_COPY_MS) << "both copies ran in the frame";
    least_excess = std::min(least_excess, *report.difference_ms());
  }
  EXPECT_EQ(hook.copies().size(), static_cast<std::size_t>(2 * LARGE_FRAMES));
  EXPECT_LE(least_excess, WINDOW_MARGIN_MS)
      << "the smallest excess of " << LARGE_FRAMES << " frames over the host's measure, in ms";
  EXPECT_TRUE(run.output().SamePixels(run.source())) << "passed through";
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Depths, LargeFrameTest,
                         ::testing::Values(LargeFrame{Depth::Bits8}, LargeFrame{Depth::Bits16},
                                           LargeFrame{Depth::Float32}),
                         [](const auto& frame) {
                           return "Bits" + std::to_string(static_cast<int>(frame.param.depth));
                         });

// On demand, the Start render and the work run inside the Stop render's
// input checkout; in sequence, each render is a command of its own.
TEST_F(ModuleTest, OnDemandNestsTheStartRenderInTheStopRender) {
  SetUpEffect();
  for (const Order order : {Order::OnDemand, Order::Sequential}) {
    host.ClearCalls();
    TimingOptions options;
    options.width = 4;
    options.height = 4;
    options.order = order;
    options.work = Work::None;
    JudgedRender judged(ONE_THREAD, host);
    TimingRun run(host, options, judged.recorder());
    ASSERT_EQ(run.RenderFrame(0), PF_Err_NONE);

    std::size_t deepest = 0;
    for (const hostsim::CallRecord& record : host.calls()) {
      deepest = std::max(deepest, record.depth);
    }
    EXPECT_EQ(deepest, order == Order::OnDemand ? 2U : 1U);
  }
  ExpectClean();
}

// A long run leaves nothing behind: after every frame the host holds only the
// global record.
TEST_F(ModuleTest, ManyFramesLeaveOnlyTheGlobalRecord) {
  SetUpEffect();
  host.SetRecording(false);
  TimingOptions options;
  options.width = 16;
  options.height = 16;
  options.work = Work::None;
  JudgedRender judged(ONE_THREAD, host);
  TimingRun run(host, options, judged.recorder());
  for (A_long frame = 0; frame < 20'000; ++frame) {
    ASSERT_EQ(run.RenderFrame(frame), PF_Err_NONE);
    const std::vector<hostsim::Reading> readings = judged.TakeFrames();
    ASSERT_EQ(readings.size(), 1U) << "frame " << frame;
    if (frame % 1000 == 0) {
      ASSERT_EQ(host.LiveHandleCount(), 1U) << "frame " << frame;
      ASSERT_EQ(host.LiveHandleBytes(), 12U) << "frame " << frame;
      ASSERT_EQ(host.OutstandingSuites(), 0U);
      // Nor does what renders keep anything of past frames, nor the judge's
      // record of them grow: of past frames it keeps only the last Start,
      // which a later Stop may measure from.
      ASSERT_EQ(run.engine().passes_kept(), 0U) << "frame " << frame;
      const hostsim::Ledger* ledger = judged.judge().ledger();
      ASSERT_TRUE(ledger != nullptr) << "the run's render model is open";
      if (ledger != nullptr) {
        ASSERT_LE(ledger->events_kept(), 1U) << "frame " << frame;
        ASSERT_LE(ledger->passes_kept(), 1U) << "frame " << frame;
      }
      ASSERT_EQ(readings.front().judgement.verdict, hostsim::Verdict::Exact) << "frame " << frame;
    }
  }
  EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
  EXPECT_EQ(host.LiveHandleCount(), 0U);
  ExpectClean();
}

}  // namespace
}  // namespace timepiece_test
