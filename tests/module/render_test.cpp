// Render: the pass-through copy, the Start stamp and the Stop report.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "support/module_fixture.h"

namespace timepiece_test {
namespace {

using hostsim::Failure;
using hostsim::Fault;
using hostsim::Host;
using hostsim::HostCall;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The kinds of host calls made, in order; a trailing '!' marks one made to fail.
std::vector<std::string> Kinds(const Host& host) {
  std::vector<std::string> kinds;
  for (const hostsim::CallRecord& record : host.calls()) {
    kinds.push_back(std::string(hostsim::HostCallName(record.call)) + (record.injected ? "!" : ""));
  }
  return kinds;
}

// The milliseconds of the Info panel's second line.
double Reading(const Host& host) {
  const auto lines = host.info_text();
  EXPECT_TRUE(lines.has_value());
  if (!lines) {
    return -1;
  }
  EXPECT_EQ(lines->first, "Processing time");
  // std::regex: GoogleTest's own regular expressions are too plain on Windows.
  EXPECT_TRUE(std::regex_match(lines->second, std::regex(R"(-?[0-9]+\.[0-9]{9}\(msec\))")))
      << lines->second;
  return std::strtod(lines->second.c_str(), nullptr);
}

double Milliseconds(std::int64_t counts) {
  return static_cast<double>(counts) / static_cast<double>(CounterFrequency()) * 1000.0;
}

// Rounding to nine decimals moves a reading by at most half a nanosecond.
constexpr double FORMAT_SLACK_MS = 1e-6;

// The counts a reading stands for. Nine decimals of a millisecond hold any
// reading of up to days to the count, at 1e9 or 1e7 counts a second.
std::int64_t Counts(double milliseconds) {
  return std::llround(milliseconds / 1000.0 * static_cast<double>(CounterFrequency()));
}

// The Info panel's second line for a reading.
std::string Line(double elapsed) {
  char line[256];
  std::snprintf(line, sizeof line, "%.9f(msec)", elapsed);
  return line;
}

// The values of the "Mode" popup as the host sends them: its choices
// "Start|Stop" numbered from 1, and one on either side of them.
constexpr A_long START = 1;
constexpr A_long STOP = 2;
constexpr A_long INVALID_MODE_BELOW_CHOICES = 0;
constexpr A_long INVALID_MODE_ABOVE_CHOICES = 3;

class RenderTest : public FrameTest {};

TEST_F(RenderTest, StartCopiesThenStampsTheCounter) {
  hostsim::Instance& start = host.AddInstance(1);
  void* frame = PreRender(start);
  host.ClearCalls();

  const std::int64_t before = CounterNow();
  const hostsim::RenderResult result = Render(start, frame);
  const std::int64_t after = CounterNow();

  EXPECT_EQ(result.err, PF_Err_NONE);
  EXPECT_TRUE(output.SamePixels(input));
  EXPECT_GE(StartCount(host), before);
  EXPECT_LE(StartCount(host), after);
  EXPECT_THAT(
      CallList(host),
      ElementsAre("AcquireSuite(\"PF Handle Suite\", 2)", "host_lock_handle(#2)",
                  "checkout_layer_pixels(0)", "checkout_output", "host_unlock_handle(#2)",
                  "host_dispose_handle(#2)", "copy", "ReleaseSuite(\"PF Handle Suite\", 2)"));
  const auto copy = host.CallsOf(HostCall::Copy).at(0);
  EXPECT_EQ(copy.source, &input.world());
  EXPECT_EQ(copy.destination, &output.world());
  EXPECT_TRUE(copy.null_rects);
  EXPECT_FALSE(host.info_text().has_value());
  ExpectClean();
}

TEST_F(RenderTest, StopReportsTheTimeSinceTheStampThenCopies) {
  hostsim::Instance& stop = host.AddInstance(2);
  void* frame = PreRender(stop);
  host.ClearCalls();
  const std::int64_t stamp = CounterNow() - CounterFrequency();  // a second ago
  SetStartCount(host, stamp);

  const std::int64_t before = CounterNow();
  const hostsim::RenderResult result = Render(stop, frame);
  const std::int64_t after = CounterNow();

  EXPECT_EQ(result.err, PF_Err_NONE);
  const double reading = Reading(host);
  EXPECT_GE(reading, Milliseconds(before - stamp) - FORMAT_SLACK_MS);
  EXPECT_LE(reading, Milliseconds(after - stamp) + FORMAT_SLACK_MS);
  EXPECT_EQ(StartCount(host), stamp) << "a Stop leaves the stamp alone";
  EXPECT_TRUE(output.SamePixels(input));

  EXPECT_THAT(Kinds(host), ElementsAre("AcquireSuite", "host_lock_handle", "checkout_layer_pixels",
                                       "checkout_output", "host_unlock_handle",
                                       "host_dispose_handle", "sprintf", "sprintf", "AcquireSuite",
                                       "PF_InfoDrawText", "copy", "ReleaseSuite", "ReleaseSuite"));
  const auto formats = host.CallsOf(HostCall::Sprintf);
  EXPECT_EQ(formats.at(0).format, "Processing time");
  EXPECT_EQ(formats.at(1).format, "%.9f(msec)");
  EXPECT_THAT(CallList(host, {HostCall::AcquireSuite, HostCall::ReleaseSuite}),
              ElementsAre("AcquireSuite(\"PF Handle Suite\", 2)",
                          "AcquireSuite(\"PF AE Adv App Suite\", 2)",
                          "ReleaseSuite(\"PF AE Adv App Suite\", 2)",
                          "ReleaseSuite(\"PF Handle Suite\", 2)"));
  ExpectClean();
}

// ---- The window's ends -------------------------------------------------------
// The reading runs from the Start's stamp to the Stop's reading. The Start
// stamps as its last act, after its copy has returned; the Stop reads as soon
// as its output checkout has returned, before its formatting, its Info panel
// call and its copy. Each end is held against the counter as the host reads
// it at those calls, to the count; the host holds every copy for a
// millisecond, so a copy on the wrong side of an end is a gap of some 1e6
// counts natively (1e4 under Wine), not of a few.
constexpr double SLOW_COPY_MS = 1.0;

// The ends below compare the host simulator's clock with the counter.
TEST(HostClock, ReadsTheCounterTheModuleReads) {
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t before = CounterNow();
    const hostsim::Clock::time_point now = hostsim::Clock::now();
    const std::int64_t after = CounterNow();
    ASSERT_GE(CounterAt(now), before - HostClockSlack());
    ASSERT_LE(CounterAt(now), after + HostClockSlack());
  }
}

TEST_F(RenderTest, StartStampsOnlyAfterItsCopyHasReturned) {
  hostsim::Instance& start = host.AddInstance(1);
  void* frame = PreRender(start);
  const CopyHook hook(host, SLOW_COPY_MS);

  const hostsim::RenderResult result = Render(start, frame);

  ASSERT_EQ(result.err, PF_Err_NONE);
  ASSERT_EQ(hook.copies().size(), 1U);
  const std::int64_t stamp = StartCount(host);
  EXPECT_GE(stamp, hook.copies().front().returned)
      << "stamped " << hook.copies().front().returned - stamp << " counts before the copy returned";
  // Only the suites go back after the stamp.
  EXPECT_LE(stamp, CounterAt(result.last_call_began) + HostClockSlack());
  EXPECT_TRUE(output.SamePixels(input));
  ExpectClean();
}

TEST_F(RenderTest, StopReadsAsSoonAsItsOutputIsCheckedOut) {
  hostsim::Instance& stop = host.AddInstance(2);
  void* frame = PreRender(stop);
  const CopyHook hook(host, SLOW_COPY_MS);
  const std::int64_t stamp = CounterNow();
  SetStartCount(host, stamp);

  const hostsim::RenderResult result = Render(stop, frame);

  ASSERT_EQ(result.err, PF_Err_NONE);
  ASSERT_TRUE(result.output_checked_out.has_value());
  ASSERT_EQ(hook.copies().size(), 1U);
  const std::int64_t now = stamp + Counts(Reading(host));
  EXPECT_GE(now, CounterAt(*result.output_checked_out) - HostClockSlack());
  EXPECT_LE(now, hook.copies().front().called)
      << "read " << now - hook.copies().front().called << " counts after its copy began";
  EXPECT_TRUE(output.SamePixels(input));
  ExpectClean();
}

// Nor does the Stop give its frame's record back before it has read: the
// host holds the disposal for a millisecond, and the reading comes first.
TEST_F(RenderTest, StopReadsBeforeItGivesItsFrameRecordBack) {
  hostsim::Instance& stop = host.AddInstance(2);
  void* frame = PreRender(stop);
  const DisposeHook hook(host, SLOW_COPY_MS);
  const std::int64_t stamp = CounterNow();
  SetStartCount(host, stamp);

  const hostsim::RenderResult result = Render(stop, frame);

  ASSERT_EQ(result.err, PF_Err_NONE);
  ASSERT_EQ(hook.disposals().size(), 1U) << "the frame's record, given back once";
  const std::int64_t now = stamp + Counts(Reading(host));
  EXPECT_LE(now, hook.disposals().front().called)
      << "read " << now - hook.disposals().front().called
      << " counts after it began to give its frame's record back";
  EXPECT_TRUE(output.SamePixels(input));
  ExpectClean();
}

// The stamp the Stop measures from is the one that stood at its reading, not
// one written while it was back in the host afterwards: a host that lets
// another thread in during a callback (here, as the Stop gives its frame's
// record back) may have a Start stamp then, later than the reading itself.
TEST_F(RenderTest, StopMeasuresFromTheStampThatStoodAtItsReading) {
  hostsim::Instance& stop = host.AddInstance(2);
  void* frame = PreRender(stop);
  std::int64_t later_stamp = 0;
  const DisposeHook hook(host, SLOW_COPY_MS, [&] {
    later_stamp = CounterNow();
    SetStartCount(host, later_stamp);
  });
  const std::int64_t stamp = CounterNow();
  SetStartCount(host, stamp);

  const hostsim::RenderResult result = Render(stop, frame);

  ASSERT_EQ(result.err, PF_Err_NONE);
  ASSERT_TRUE(result.output_checked_out.has_value());
  ASSERT_EQ(hook.disposals().size(), 1U);
  ASSERT_NE(later_stamp, 0);
  const double reading = Reading(host);
  EXPECT_GE(reading, 0.0) << "measured from the stamp written after the reading";
  const std::int64_t now = stamp + Counts(reading);
  EXPECT_GE(now, CounterAt(*result.output_checked_out) - HostClockSlack());
  EXPECT_LE(now, hook.disposals().front().called)
      << "the reading is " << now - hook.disposals().front().called
      << " counts past the disposal, in which the later stamp was written";
  EXPECT_TRUE(output.SamePixels(input));
  ExpectClean();
}

// Over hours, the difference divided by the frequency and then scaled, and
// the difference scaled and then divided, differ in the last bit of about a
// quarter of readings, and the ninth decimal shows it. The Stop reads the
// real counter, so each stamp is set ten hours back; the count the Stop read
// comes back from its line, whose digits must be those of that count divided
// first.
TEST_F(RenderTest, StopDividesTheDifferenceBeforeScalingIt) {
  hostsim::Instance& stop = host.AddInstance(2);
  const std::int64_t frequency = CounterFrequency();
  const std::int64_t ten_hours = 36'000 * frequency;
  int telling = 0;
  for (int frame = 0; frame < 64; ++frame) {
    void* pre_render_data = PreRender(stop);
    host.ClearInfoText();
    const std::int64_t stamp = CounterNow() - ten_hours;
    SetStartCount(host, stamp);

    ASSERT_EQ(Render(stop, pre_render_data).err, PF_Err_NONE);
    const std::int64_t latest = CounterNow() - stamp;

    ASSERT_TRUE(host.info_text().has_value());
    const std::string line = host.info_text()->second;
    const std::int64_t counts = Counts(std::strtod(line.c_str(), nullptr));
    ASSERT_GE(counts, ten_hours) << line;
    ASSERT_LE(counts, latest) << line;
    const auto difference = static_cast<double>(counts);
    const auto per_second = static_cast<double>(frequency);
    EXPECT_EQ(line, Line(difference / per_second * 1000.0))
        << counts << " counts at " << frequency << " a second";
    if (Line(difference * 1000.0 / per_second) != Line(difference / per_second * 1000.0)) {
      ++telling;
    }
  }
  // About a quarter of them do; that none of 64 does has odds of some 2e-8.
  EXPECT_GT(telling, 0) << "no reading told the two orders apart";
  ExpectClean();
}

TEST_F(RenderTest, StopsAfterOneStartMeasureFromTheSameStamp) {
  hostsim::Instance& start = host.AddInstance(1);
  hostsim::Instance& stop = host.AddInstance(2);
  ASSERT_EQ(Render(start, PreRender(start)).err, PF_Err_NONE);
  const std::int64_t stamp = StartCount(host);

  ASSERT_EQ(Render(stop, PreRender(stop)).err, PF_Err_NONE);
  const double first = Reading(host);
  ASSERT_EQ(Render(stop, PreRender(stop)).err, PF_Err_NONE);
  const double second = Reading(host);

  EXPECT_GT(first, 0.0);
  EXPECT_GE(second, first);
  EXPECT_EQ(StartCount(host), stamp);
  ExpectClean();
}

TEST_F(RenderTest, StopBeforeAnyStartMeasuresFromSetUp) {
  Host fresh{Module().entry_point()};
  hostsim::Instance& stop = fresh.AddInstance(2);
  const std::int64_t before_setup = CounterNow();
  ASSERT_EQ(fresh.GlobalSetup().err, PF_Err_NONE);
  ASSERT_EQ(fresh.ParamsSetup().err, PF_Err_NONE);

  const hostsim::PreRenderResult pre = fresh.PreRender(stop, PlainPreRender());
  hostsim::RenderSetup setup{.pre_render_data = pre.output.pre_render_data,
                             .input = &input.world(),
                             .output = &output.world()};
  ASSERT_EQ(fresh.Render(stop, setup).err, PF_Err_NONE);
  const std::int64_t after_render = CounterNow();

  const double reading = Reading(fresh);
  // Measured from a stamp taken during set-up, not from what the new handle held.
  EXPECT_GE(reading, -FORMAT_SLACK_MS);
  EXPECT_LE(reading, Milliseconds(after_render - before_setup) + FORMAT_SLACK_MS);
  EXPECT_EQ(fresh.GlobalSetdown(), PF_Err_NONE);
  EXPECT_THAT(fresh.Audit(), ::testing::IsEmpty());
}

TEST_F(RenderTest, StartNeedsNoInfoPanel) {
  host.SetSuiteAvailable(kPFAdvAppSuite, kPFAdvAppSuiteVersion2, false);
  hostsim::Instance& start = host.AddInstance(1);
  EXPECT_EQ(Render(start, PreRender(start)).err, PF_Err_NONE);
  EXPECT_TRUE(output.SamePixels(input));
  EXPECT_EQ(host.CountOf(HostCall::AcquireSuite), 2U) << "the handle suite, once per command";
  ExpectClean();
}

struct RenderFailure {
  std::string name;
  A_long mode;
  std::function<void(Host&)> arrange;
  PF_Err expected;
  std::vector<std::string> kinds;
  bool copied;
  bool shown;
  bool stamped;
  // Without the handle suite the frame's record cannot go back, and a handle
  // that cannot be locked is not disposed of.
  bool record_left = false;

  // Test output names the case.
  friend void PrintTo(const RenderFailure& failure, std::ostream* os) { *os << failure.name; }
};

class RenderFailureTest : public RenderTest, public ::testing::WithParamInterface<RenderFailure> {};

// Each failure ends the render with its code, after exactly the steps that
// may still run; the frame's record goes back and every suite is released.
TEST_P(RenderFailureTest, StopsWhereItMustAndLeavesNothing) {
  const RenderFailure& failure = GetParam();
  hostsim::Instance& instance = host.AddInstance(failure.mode);
  void* frame = PreRender(instance);
  host.ClearCalls();
  constexpr std::int64_t STAMP = 123456789;
  SetStartCount(host, STAMP);
  failure.arrange(host);

  const hostsim::RenderResult result = Render(instance, frame);

  EXPECT_EQ(result.err, failure.expected);
  EXPECT_THAT(Kinds(host), ElementsAreArray(failure.kinds));
  EXPECT_EQ(output.SamePixels(input), failure.copied);
  EXPECT_EQ(host.info_text().has_value(), failure.shown);
  EXPECT_EQ(StartCount(host) != STAMP, failure.stamped);
  if (failure.record_left) {
    EXPECT_FALSE(host.HandleState(static_cast<PF_Handle>(frame))->disposed);
    EXPECT_THAT(host.violations(), ::testing::IsEmpty());
    EXPECT_EQ(host.OutstandingSuites(), 0U);
  } else {
    ExpectClean();
  }
}

void Fail(Host& host, HostCall call) {
  host.Inject(Fault{.call = call});
}

const std::vector<std::string> CHECKED_OUT = {"AcquireSuite",          "host_lock_handle",
                                              "checkout_layer_pixels", "checkout_output",
                                              "host_unlock_handle",    "host_dispose_handle"};

std::vector<std::string> After(std::vector<std::string> kinds,
                               const std::vector<std::string>& more) {
  kinds.insert(kinds.end(), more.begin(), more.end());
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RenderFailureTest,
    ::testing::Values(
        RenderFailure{.name = "NoHandleSuite",
                      .mode = START,
                      .arrange =
                          [](Host& host) {
                            host.SetSuiteAvailable(kPFHandleSuite, kPFHandleSuiteVersion2, false);
                          },
                      .expected = PF_Err_BAD_CALLBACK_PARAM,
                      .kinds = {"AcquireSuite"},
                      .copied = false,
                      .shown = false,
                      .stamped = false,
                      .record_left = true},
        RenderFailure{.name = "LockFails",
                      .mode = START,
                      .arrange =
                          [](Host& host) {
                            host.Inject(Fault{.call = HostCall::LockHandle,
                                              .failure = Failure::NullResult});
                          },
                      .expected = PF_Err_BAD_CALLBACK_PARAM,
                      .kinds = {"AcquireSuite", "host_lock_handle!", "ReleaseSuite"},
                      .copied = false,
                      .shown = false,
                      .stamped = false,
                      .record_left = true},
        RenderFailure{.name = "StartInputFails",
                      .mode = START,
                      .arrange = [](Host& host) { Fail(host, HostCall::CheckoutLayerPixels); },
                      .expected = hostsim::INJECTED_ERROR,
                      .kinds = {"AcquireSuite", "host_lock_handle", "checkout_layer_pixels!",
                                "host_unlock_handle", "host_dispose_handle", "ReleaseSuite"},
                      .copied = false,
                      .shown = false,
                      .stamped = true},
        RenderFailure{.name = "StartOutputFails",
                      .mode = START,
                      .arrange = [](Host& host) { Fail(host, HostCall::CheckoutOutput); },
                      .expected = hostsim::INJECTED_ERROR,
                      .kinds = {"AcquireSuite", "host_lock_handle", "checkout_layer_pixels",
                                "checkout_output!", "host_unlock_handle", "host_dispose_handle",
                                "ReleaseSuite"},
                      .copied = false,
                      .shown = false,
                      .stamped = true},
        RenderFailure{.name = "StartCopyFails",
                      .mode = START,
                      .arrange = [](Host& host) { Fail(host, HostCall::Copy); },
                      .expected = hostsim::INJECTED_ERROR,
                      .kinds = After(CHECKED_OUT, {"copy!", "ReleaseSuite"}),
                      .copied = false,
                      .shown = false,
                      .stamped = true},
        RenderFailure{.name = "StopInputFails",
                      .mode = STOP,
                      .arrange = [](Host& host) { Fail(host, HostCall::CheckoutLayerPixels); },
                      .expected = hostsim::INJECTED_ERROR,
                      .kinds = {"AcquireSuite", "host_lock_handle", "checkout_layer_pixels!",
                                "host_unlock_handle", "host_dispose_handle", "sprintf", "sprintf",
                                "ReleaseSuite"},
                      .copied = false,
                      .shown = false,
                      .stamped = false},
        RenderFailure{.name = "StopOutputFails",
                      .mode = STOP,
                      .arrange = [](Host& host) { Fail(host, HostCall::CheckoutOutput); },
                      .expected = hostsim::INJECTED_ERROR,
                      .kinds = {"AcquireSuite", "host_lock_handle", "checkout_layer_pixels",
                                "checkout_output!", "host_unlock_handle", "host_dispose_handle",
                                "sprintf", "sprintf", "ReleaseSuite"},
                      .copied = false,
                      .shown = false,
                      .stamped = false},
        RenderFailure{
            .name = "StopWithoutInfoPanel",
            .mode = STOP,
            .arrange =
                [](Host& host) {
                  host.SetSuiteAvailable(kPFAdvAppSuite, kPFAdvAppSuiteVersion2, false);
                },
            .expected = PF_Err_BAD_CALLBACK_PARAM,
            .kinds = After(CHECKED_OUT, {"sprintf", "sprintf", "AcquireSuite", "ReleaseSuite"}),
            .copied = false,
            .shown = false,
            .stamped = false},
        RenderFailure{
            .name = "StopInfoPanelFails",
            .mode = STOP,
            .arrange = [](Host& host) { Fail(host, HostCall::InfoDrawText); },
            .expected = hostsim::INJECTED_ERROR,
            .kinds = After(CHECKED_OUT, {"sprintf", "sprintf", "AcquireSuite", "PF_InfoDrawText!",
                                         "ReleaseSuite", "ReleaseSuite"}),
            .copied = false,
            .shown = false,
            .stamped = false},
        RenderFailure{
            .name = "StopCopyFails",
            .mode = STOP,
            .arrange = [](Host& host) { Fail(host, HostCall::Copy); },
            .expected = hostsim::INJECTED_ERROR,
            .kinds = After(CHECKED_OUT, {"sprintf", "sprintf", "AcquireSuite", "PF_InfoDrawText",
                                         "copy!", "ReleaseSuite", "ReleaseSuite"}),
            .copied = false,
            .shown = true,
            .stamped = false},
        RenderFailure{.name = "ModeZero",
                      .mode = INVALID_MODE_BELOW_CHOICES,
                      .arrange = [](Host&) {},
                      .expected = PF_Err_NONE,
                      .kinds = After(CHECKED_OUT, {"ReleaseSuite"}),
                      .copied = false,
                      .shown = false,
                      .stamped = false},
        RenderFailure{.name = "ModeThree",
                      .mode = INVALID_MODE_ABOVE_CHOICES,
                      .arrange = [](Host&) {},
                      .expected = PF_Err_NONE,
                      .kinds = After(CHECKED_OUT, {"ReleaseSuite"}),
                      .copied = false,
                      .shown = false,
                      .stamped = false}),
    [](const auto& instance) { return instance.param.name; });

// A host that renders without a successful set-up passes no global record.
TEST_F(RenderTest, WithoutGlobalDataGivesTheFrameBackAndReturnsAtOnce) {
  for (const A_long mode : {START, STOP}) {
    Host local{Module().entry_point()};
    ASSERT_EQ(local.ParamsSetup().err, PF_Err_NONE);
    hostsim::Instance& instance = local.AddInstance(mode);
    const hostsim::PreRenderResult pre = local.PreRender(instance, PlainPreRender());
    ASSERT_EQ(pre.err, PF_Err_NONE);
    local.ClearCalls();
    hostsim::RenderSetup setup{.pre_render_data = pre.output.pre_render_data,
                               .input = &input.world(),
                               .output = &output.world()};

    EXPECT_EQ(local.Render(instance, setup).err, PF_Err_BAD_CALLBACK_PARAM);

    EXPECT_THAT(Kinds(local), ElementsAre("AcquireSuite", "host_lock_handle", "host_unlock_handle",
                                          "host_dispose_handle", "ReleaseSuite"));
    EXPECT_THAT(local.Audit(), ::testing::IsEmpty());
    EXPECT_EQ(local.LiveHandleCount(), 0U);
  }
}

TEST_F(RenderTest, WithoutPreRenderDataReturnsAtOnce) {
  hostsim::Instance& start = host.AddInstance(1);
  SetStartCount(host, 42);
  const hostsim::RenderResult result = Render(start, nullptr);

  EXPECT_EQ(result.err, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_THAT(Kinds(host), ::testing::IsEmpty()) << "not even the handle suite";
  EXPECT_EQ(StartCount(host), 42);
  ExpectClean();
}

// ---- The frame's handle as the host hands it over ----------------------------

// What the render does with pre-render data it cannot use: it never hands the
// host a null handle, and never disposes of a handle it could not lock, which
// is most likely no live handle of the host's.
class RenderFrameHandleTest : public RenderTest, public ::testing::WithParamInterface<A_long> {
 protected:
  static constexpr std::int64_t STAMP = 987654321;

  void ExpectNothingRendered() {
    EXPECT_FALSE(output.SamePixels(input)) << "no copy";
    EXPECT_FALSE(host.info_text().has_value());
    EXPECT_EQ(StartCount(host), STAMP) << "no stamp";
  }
};

// A host renders the frame of a failed pre-render with the data it left,
// null: the render returns at once, before any host call.
TEST_P(RenderFrameHandleTest, DataOfAFailedPreRenderReachesNoHostCall) {
  hostsim::Instance& instance = host.AddInstance(GetParam());
  host.Inject(Fault{.call = HostCall::CheckoutLayer});
  const hostsim::PreRenderResult pre = host.PreRender(instance, PlainPreRender());
  ASSERT_EQ(pre.err, hostsim::INJECTED_ERROR);
  ASSERT_EQ(pre.output.pre_render_data, nullptr) << "a failed pre-render publishes nothing";
  host.ClearFaults();
  SetStartCount(host, STAMP);
  host.ClearCalls();

  const hostsim::RenderResult result = Render(instance, pre.output.pre_render_data);

  EXPECT_EQ(result.err, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_THAT(CallList(host), ::testing::IsEmpty())
      << "no suite acquired, no host_lock_handle of null, no checkout";
  ExpectNothingRendered();
  ExpectClean();
}

// Null data needs no basic suite either: the result is the same whichever is missing.
TEST_P(RenderFrameHandleTest, NullDataWithoutBasicSuiteGivesTheSameResult) {
  hostsim::Instance& instance = host.AddInstance(GetParam());
  SetStartCount(host, STAMP);
  host.SetBasicSuiteAvailable(false);

  EXPECT_EQ(Render(instance, nullptr).err, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_THAT(CallList(host), ::testing::IsEmpty());
  ExpectNothingRendered();
  ExpectClean();
}

// A lock that fails leaves the handle as the host handed it over: not
// unlocked, not disposed of. The host can still take it back, once.
TEST_P(RenderFrameHandleTest, AHandleThatCannotBeLockedIsNotDisposedOf) {
  hostsim::Instance& instance = host.AddInstance(GetParam());
  void* frame = PreRender(instance);
  ASSERT_NE(frame, nullptr);
  const auto handle = static_cast<PF_Handle>(frame);
  SetStartCount(host, STAMP);
  host.ClearCalls();
  host.Inject(Fault{.call = HostCall::LockHandle, .failure = Failure::NullResult});

  const hostsim::RenderResult result = Render(instance, frame);

  EXPECT_EQ(result.err, PF_Err_BAD_CALLBACK_PARAM);
  const std::string serial = "#" + std::to_string(host.HandleSerial(handle));
  EXPECT_THAT(CallList(host), ElementsAre("AcquireSuite(\"PF Handle Suite\", 2)",
                                          "host_lock_handle(" + serial + ") -> null [made to fail]",
                                          "ReleaseSuite(\"PF Handle Suite\", 2)"));
  EXPECT_EQ(host.CountOf(HostCall::UnlockHandle), 0U);
  EXPECT_EQ(host.CountOf(HostCall::DisposeHandle), 0U);
  ExpectNothingRendered();
  const auto state = host.HandleState(handle);
  ASSERT_TRUE(state.has_value());
  EXPECT_FALSE(state->disposed);
  EXPECT_EQ(state->locks, 0);
  EXPECT_THAT(host.violations(), ::testing::IsEmpty());
  EXPECT_EQ(host.OutstandingSuites(), 0U);
  EXPECT_EQ(host.LiveHandleCount(), 2U) << "the global handle and the frame's, nothing else";

  // Disposed of by nobody so far: the host's own disposal is the first and only one.
  host.DiscardHandle(handle);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderFrameHandleTest, ::testing::Values(START, STOP),
                         [](const auto& mode) { return mode.param == START ? "Start" : "Stop"; });

}  // namespace
}  // namespace timepiece_test
