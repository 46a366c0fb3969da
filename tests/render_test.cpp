// Render: the pass-through copy, the Start stamp and the Stop report.
#include <cstdlib>
#include <functional>
#include <regex>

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
  // An unavailable suite is not an injected fault, so its failed AcquireSuite appears without the
  // '!'; a lock made to fail appears as "host_lock_handle!".
  std::vector<std::string> kinds;
  for (const hostsim::CallRecord& record : host.calls()) {
    kinds.push_back(std::string(hostsim::HostCallName(record.call)) + (record.injected ? "!" : ""));
  }
  return kinds;
}

// The milliseconds of the Info panel's second line.
double Reading(const Host& host) {
  // This helper returns a value, so GoogleTest's ASSERT macros cannot be used in it. A missing
  // panel text is recorded as a failure and -1 is returned, which lies below the lower bounds the
  // callers check.
  const auto lines = host.info_text();
  EXPECT_TRUE(lines.has_value());
  if (!lines) {
    return -1;
  }
  EXPECT_EQ(lines->first, "Processing time");
  // std::regex: GoogleTest's own regular expressions are too plain on Windows.
  EXPECT_TRUE(std::regex_match(lines->second, std::regex(R"(-?[0-9]+\.[0-9]{9}\(msec\))")))
      << lines->second;
  // strtod stops at the first character that is not part of the number, so "1000.005000000(msec)"
  // reads as 1000.005.
  return std::strtod(lines->second.c_str(), nullptr);
}

// Both operands are converted before the division; in integers any span under a second would
// become 0. With a frequency of 10,000,000 per second, 25,000 counts give 0.0025 s, or 2.5 ms.
double Milliseconds(std::int64_t counts) {
  return static_cast<double>(counts) / static_cast<double>(CounterFrequency()) * 1000.0;
}

// Rounding to nine decimals moves a reading by at most half a nanosecond.
constexpr double FORMAT_SLACK_MS = 1e-6;

// Adds nothing to FrameTest. It gives these tests their suite name and is the base of the
// parameterized fixtures further down.
class RenderTest : public FrameTest {};

// Mode 1 is Start. The stamp is checked by range: the counter is read just before and just after
// the render, and the stored value must lie between the two, however long the render takes.
TEST_F(RenderTest, StartCopiesThenStampsTheCounter) {
  hostsim::Instance& start = host.AddInstance(1);
  void* frame = PreRender(start);
  // The pre-render makes host calls of its own. Clearing them here leaves only the render's calls
  // for the exact list below.
  host.ClearCalls();

  const std::int64_t before = CounterNow();
  const hostsim::RenderResult result = Render(start, frame);
  const std::int64_t after = CounterNow();

  EXPECT_EQ(result.err, PF_Err_NONE);
  EXPECT_TRUE(output.SamePixels(input));
  EXPECT_GE(StartCount(host), before);
  EXPECT_LE(StartCount(host), after);
  // The order matters as much as the calls: the frame's handle (#2) is unlocked and disposed of
  // before the copy, while the handle suite is held until everything else is done.
  EXPECT_THAT(
      CallList(host),
      ElementsAre("AcquireSuite(\"PF Handle Suite\", 2)", "host_lock_handle(#2)",
                  "checkout_layer_pixels(0)", "checkout_output", "host_unlock_handle(#2)",
                  "host_dispose_handle(#2)", "copy", "ReleaseSuite(\"PF Handle Suite\", 2)"));
  // The copy must run from the input world to the output world with no rectangles given, which
  // means the whole frame.
  const auto copy = host.CallsOf(HostCall::Copy).at(0);
  EXPECT_EQ(copy.pointer, &input.world());
  EXPECT_EQ(copy.pointer2, &output.world());
  EXPECT_TRUE(copy.null_rects);
  EXPECT_FALSE(host.info_text().has_value());
  ExpectClean();
}

// Mode 2 is Stop. The stamp is set by hand a full second back, so the reading must be at least
// 1000 ms and a wrong unit or a zero cannot pass.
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
  // The render reads the counter somewhere between before and after, so its difference from the
  // stamp lies between these two. At 10,000,000 counts per second, a before that is 10,000,050
  // counts past the stamp requires a reading of at least 1000.005 ms, less the slack.
  const double reading = Reading(host);
  EXPECT_GE(reading, Milliseconds(before - stamp) - FORMAT_SLACK_MS);
  EXPECT_LE(reading, Milliseconds(after - stamp) + FORMAT_SLACK_MS);
  EXPECT_EQ(StartCount(host), stamp) << "a Stop leaves the stamp alone";
  EXPECT_TRUE(output.SamePixels(input));

  // The frame's record goes back before the text is formatted, and the panel is drawn before the
  // pixels are copied. Both suites stay acquired until after the copy.
  EXPECT_THAT(Kinds(host), ElementsAre("AcquireSuite", "host_lock_handle", "checkout_layer_pixels",
                                       "checkout_output", "host_unlock_handle",
                                       "host_dispose_handle", "sprintf", "sprintf", "AcquireSuite",
                                       "PF_InfoDrawText", "copy", "ReleaseSuite", "ReleaseSuite"));
  // text2 holds the format string. The first is plain text for the panel's first line; the second
  // yields the nine decimals that Reading expects.
  const auto formats = host.CallsOf(HostCall::Sprintf);
  EXPECT_EQ(formats.at(0).text2, "Processing time");
  EXPECT_EQ(formats.at(1).text2, "%.9f(msec)");
  // Kinds gives only the names of the calls. This list also pins which suite each call concerns:
  // they are released in the reverse of the order they were acquired.
  EXPECT_THAT(CallList(host, {HostCall::AcquireSuite, HostCall::ReleaseSuite}),
              ElementsAre("AcquireSuite(\"PF Handle Suite\", 2)",
                          "AcquireSuite(\"PF AE Adv App Suite\", 2)",
                          "ReleaseSuite(\"PF AE Adv App Suite\", 2)",
                          "ReleaseSuite(\"PF Handle Suite\", 2)"));
  ExpectClean();
}

// Both readings subtract the same stamp from a counter that does not run backwards, so the second
// cannot be smaller than the first. If a Stop moved the stamp, the second would measure only the
// time since the first.
TEST_F(RenderTest, StopsAfterOneStartMeasureFromTheSameStamp) {
  hostsim::Instance& start = host.AddInstance(1);
  hostsim::Instance& stop = host.AddInstance(2);
  // The pre-render runs as the argument, so it is finished before the render starts. ASSERT is
  // used because the stamp read next means nothing if the Start failed.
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

// A host of its own is needed here, so that the counter can be read before its global set-up runs.
TEST_F(RenderTest, StopBeforeAnyStartMeasuresFromSetUp) {
  Host fresh{Module().entry_point()};
  hostsim::Instance& stop = fresh.AddInstance(2);
  const std::int64_t before_setup = CounterNow();
  ASSERT_EQ(fresh.GlobalSetup().err, PF_Err_NONE);
  ASSERT_EQ(fresh.ParamsSetup().err, PF_Err_NONE);

  // The pre-render and render go straight to the fresh host, so the render's setup is put together
  // by hand from the published pre-render data and the fixture's two frames.
  const hostsim::PreRenderResult pre = fresh.PreRender(stop, PlainPreRender());
  hostsim::RenderSetup setup{.pre_render_data = pre.output.pre_render_data,
                             .input = &input.world(),
                             .output = &output.world()};
  ASSERT_EQ(fresh.Render(stop, setup).err, PF_Err_NONE);
  const std::int64_t after_render = CounterNow();

  const double reading = Reading(fresh);
  // Measured from a stamp taken during set-up, not from what the new handle held.
  EXPECT_GE(reading, -FORMAT_SLACK_MS);
  // The longest possible span runs from just before set-up to just after the render. A start count
  // left at zero or at random would nearly always fall outside it.
  EXPECT_LE(reading, Milliseconds(after_render - before_setup) + FORMAT_SLACK_MS);
  EXPECT_EQ(fresh.GlobalSetdown(), PF_Err_NONE);
  EXPECT_THAT(fresh.Audit(), ::testing::IsEmpty());
}

TEST_F(RenderTest, StartNeedsNoInfoPanel) {
  host.SetSuiteAvailable(kPFAdvAppSuite, kPFAdvAppSuiteVersion2, false);
  hostsim::Instance& start = host.AddInstance(1);
  EXPECT_EQ(Render(start, PreRender(start)).err, PF_Err_NONE);
  EXPECT_TRUE(output.SamePixels(input));
  // The calls are not cleared in this test, so the two are the pre-render's and the render's. A
  // failed attempt is recorded as well, so a Start that merely asked for the panel suite would
  // make it three.
  EXPECT_EQ(host.CountOf(HostCall::AcquireSuite), 2U) << "the handle suite, once per command";
  ExpectClean();
}

// One row of the failure table: what to break, and what the render may still have done by the time
// it returns.
struct RenderFailure {
  std::string name;
  // 1 is Start and 2 is Stop; the rows with 0 and 3 cover values that are neither.
  A_long mode;
  // Runs after the pre-render, so the fault meets the render alone.
  std::function<void(Host&)> arrange;
  PF_Err expected;
  // The exact sequence of calls in the form Kinds gives, including the clean-up after the failure.
  std::vector<std::string> kinds;
  // Whether the output ends up with the input's pixels. It is false in every row, those that
  // return no error included.
  bool copied;
  // Whether the panel has text at the end. Only a Stop whose copy fails leaves it true, since
  // drawing comes before copying.
  bool shown;
  // Whether the start count changed. A Start stamps even when a checkout or the copy fails, so
  // this can be true beside an error.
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
  // A known value put in place of the set-up's stamp, so that a new stamp shows as a difference
  // from it.
  constexpr std::int64_t STAMP = 123456789;
  SetStartCount(host, STAMP);
  // This must follow the pre-render, which needs the handle suite too and would otherwise fail
  // first.
  failure.arrange(host);

  const hostsim::RenderResult result = Render(instance, frame);

  EXPECT_EQ(result.err, failure.expected);
  EXPECT_THAT(Kinds(host), ElementsAreArray(failure.kinds));
  EXPECT_EQ(output.SamePixels(input), failure.copied);
  EXPECT_EQ(host.info_text().has_value(), failure.shown);
  EXPECT_EQ(StartCount(host) != STAMP, failure.stamped);
  // In these rows the frame's handle is still live, so the full ExpectClean is replaced by its
  // separate parts: the handle not disposed of, no violations, no suite still held.
  if (failure.record_left) {
    EXPECT_FALSE(host.HandleState(static_cast<PF_Handle>(frame))->disposed);
    EXPECT_THAT(host.violations(), ::testing::IsEmpty());
    EXPECT_EQ(host.OutstandingSuites(), 0U);
  } else {
    ExpectClean();
  }
}

// Uses the default kind of failure, which the render passes on as INJECTED_ERROR. A failing lock
// needs NullResult instead and is injected directly.
void Fail(Host& host, HostCall call) {
  host.Inject(Fault{.call = call});
}

// The calls of a frame whose handle was locked and whose two checkouts succeeded, up to the
// disposal of its record. The handle suite is still held at this point, so each row appends at
// least its release.
const std::vector<std::string> CHECKED_OUT = {"AcquireSuite",          "host_lock_handle",
                                              "checkout_layer_pixels", "checkout_output",
                                              "host_unlock_handle",    "host_dispose_handle"};

// The first list is taken by value, so CHECKED_OUT itself stays unchanged. After(CHECKED_OUT,
// {"copy!", "ReleaseSuite"}) gives its six entries followed by these two.
std::vector<std::string> After(std::vector<std::string> kinds,
                               const std::vector<std::string>& more) {
  kinds.insert(kinds.end(), more.begin(), more.end());
  return kinds;
}

// After each name and mode come the fault, the expected error, the calls, then copied, shown and
// stamped. A failed checkout does not stop everything: the record still goes back, a Start still
// stamps and a Stop still formats its two lines, but neither the panel suite nor the copy is
// reached. A mode other than 1 or 2 checks out the frame, does nothing more and returns no error.
INSTANTIATE_TEST_SUITE_P(
    Failures, RenderFailureTest,
    ::testing::Values(
        RenderFailure{"NoHandleSuite",
                      1,
                      [](Host& host) {
                        // Nothing was acquired, so there is nothing to release and the failed
                        // AcquireSuite is the only call.
                        host.SetSuiteAvailable(kPFHandleSuite, kPFHandleSuiteVersion2, false);
                      },
                      PF_Err_BAD_CALLBACK_PARAM,
                      {"AcquireSuite"},
                      false,
                      false,
                      false,
                      true},
        RenderFailure{"LockFails",
                      1,
                      [](Host& host) {
                        // A lock reports failure by a null pointer, not by an error code, so the
                        // render returns PF_Err_BAD_CALLBACK_PARAM. The suite was acquired and
                        // must still be released.
                        host.Inject(
                            Fault{.call = HostCall::LockHandle, .failure = Failure::NullResult});
                      },
                      PF_Err_BAD_CALLBACK_PARAM,
                      {"AcquireSuite", "host_lock_handle!", "ReleaseSuite"},
                      false,
                      false,
                      false,
                      true},
        RenderFailure{"StartInputFails",
                      1,
                      [](Host& host) { Fail(host, HostCall::CheckoutLayerPixels); },
                      hostsim::INJECTED_ERROR,
                      {"AcquireSuite", "host_lock_handle", "checkout_layer_pixels!",
                       "host_unlock_handle", "host_dispose_handle", "ReleaseSuite"},
                      false,
                      false,
                      true},
        RenderFailure{
            "StartOutputFails",
            1,
            [](Host& host) { Fail(host, HostCall::CheckoutOutput); },
            hostsim::INJECTED_ERROR,
            {"AcquireSuite", "host_lock_handle", "checkout_layer_pixels", "checkout_output!",
             "host_unlock_handle", "host_dispose_handle", "ReleaseSuite"},
            false,
            false,
            true},
        RenderFailure{"StartCopyFails", 1, [](Host& host) { Fail(host, HostCall::Copy); },
                      hostsim::INJECTED_ERROR, After(CHECKED_OUT, {"copy!", "ReleaseSuite"}), false,
                      false, true},
        RenderFailure{
            "StopInputFails",
            2,
            [](Host& host) { Fail(host, HostCall::CheckoutLayerPixels); },
            hostsim::INJECTED_ERROR,
            {"AcquireSuite", "host_lock_handle", "checkout_layer_pixels!", "host_unlock_handle",
             "host_dispose_handle", "sprintf", "sprintf", "ReleaseSuite"},
            false,
            false,
            false},
        RenderFailure{
            "StopOutputFails",
            2,
            [](Host& host) { Fail(host, HostCall::CheckoutOutput); },
            hostsim::INJECTED_ERROR,
            {"AcquireSuite", "host_lock_handle", "checkout_layer_pixels", "checkout_output!",
             "host_unlock_handle", "host_dispose_handle", "sprintf", "sprintf", "ReleaseSuite"},
            false,
            false,
            false},
        RenderFailure{"StopWithoutInfoPanel", 2,
                      [](Host& host) {
                        // The second AcquireSuite fails, so only the handle suite is released. In
                        // the next row the panel suite was acquired and the drawing fails, so
                        // there are two releases. Either way the copy is skipped.
                        host.SetSuiteAvailable(kPFAdvAppSuite, kPFAdvAppSuiteVersion2, false);
                      },
                      PF_Err_BAD_CALLBACK_PARAM,
                      After(CHECKED_OUT, {"sprintf", "sprintf", "AcquireSuite", "ReleaseSuite"}),
                      false, false, false},
        RenderFailure{"StopInfoPanelFails", 2,
                      [](Host& host) { Fail(host, HostCall::InfoDrawText); },
                      hostsim::INJECTED_ERROR,
                      After(CHECKED_OUT, {"sprintf", "sprintf", "AcquireSuite", "PF_InfoDrawText!",
                                          "ReleaseSuite", "ReleaseSuite"}),
                      false, false, false},
        RenderFailure{"StopCopyFails", 2, [](Host& host) { Fail(host, HostCall::Copy); },
                      hostsim::INJECTED_ERROR,
                      After(CHECKED_OUT, {"sprintf", "sprintf", "AcquireSuite", "PF_InfoDrawText",
                                          "copy!", "ReleaseSuite", "ReleaseSuite"}),
                      false, true, false},
        RenderFailure{"ModeZero", 0, [](Host&) {}, PF_Err_NONE,
                      After(CHECKED_OUT, {"ReleaseSuite"}), false, false, false},
        RenderFailure{"ModeThree", 3, [](Host&) {}, PF_Err_NONE,
                      After(CHECKED_OUT, {"ReleaseSuite"}), false, false, false}),
    [](const auto& instance) { return instance.param.name; });

// A host that renders without a successful set-up passes no global record.
TEST_F(RenderTest, WithoutGlobalDataGivesTheFrameBackAndReturnsAtOnce) {
  for (const A_long mode : {1, 2}) {
    // GlobalSetup is left out on purpose; the parameter set-up and the pre-render succeed without
    // it.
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

    // The record is locked, unlocked and disposed of, yet there is no checkout, text or copy: the
    // missing global data does not excuse the render from giving back the frame's handle.
    EXPECT_THAT(Kinds(local), ElementsAre("AcquireSuite", "host_lock_handle", "host_unlock_handle",
                                          "host_dispose_handle", "ReleaseSuite"));
    EXPECT_THAT(local.Audit(), ::testing::IsEmpty());
    // No global handle was ever made, so once the frame's handle is gone none may be left.
    EXPECT_EQ(local.LiveHandleCount(), 0U);
  }
}

TEST_F(RenderTest, WithoutPreRenderDataReturnsAtOnce) {
  hostsim::Instance& start = host.AddInstance(1);
  // A Start would normally overwrite this, so finding 42 afterwards shows that the render returned
  // before stamping.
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

  // Relies on the test having set the start count to STAMP before the render; the stamp left by
  // set-up would fail the last check.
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
  // CheckoutLayer belongs to the pre-render. The render's own checkout is CheckoutLayerPixels,
  // which this fault does not touch.
  host.Inject(Fault{.call = HostCall::CheckoutLayer});
  const hostsim::PreRenderResult pre = host.PreRender(instance, PlainPreRender());
  ASSERT_EQ(pre.err, hostsim::INJECTED_ERROR);
  ASSERT_EQ(pre.output.pre_render_data, nullptr) << "a failed pre-render publishes nothing";
  // With the fault gone, the empty call list can only come from the render's own early return.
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
  // Without the basic suite no other suite can be acquired. The same error and the empty call list
  // show that the null check comes before any attempt.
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
  // The serial is looked up from the handle, so the expected text names this very frame's handle;
  // for serial 2 it reads "host_lock_handle(#2) -> null [made to fail]".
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
  // The failed lock must not count as a lock held, since the render makes no matching unlock.
  EXPECT_EQ(state->locks, 0);
  EXPECT_THAT(host.violations(), ::testing::IsEmpty());
  EXPECT_EQ(host.OutstandingSuites(), 0U);
  EXPECT_EQ(host.LiveHandleCount(), 2U) << "the global handle and the frame's, nothing else";

  // Disposed of by nobody so far: the host's own disposal is the first and only one.
  host.DiscardHandle(handle);
  // This comes only after the handle is discarded, because until then the frame's record is still
  // live. Had the render disposed of it as well, the discard would have been a second disposal.
  ExpectClean();
}

// Every test of the fixture runs once as a Start and once as a Stop, because the frame's handle is
// dealt with before the mode makes a difference.
INSTANTIATE_TEST_SUITE_P(Modes, RenderFrameHandleTest, ::testing::Values(1, 2),
                         [](const auto& mode) { return mode.param == 1 ? "Start" : "Stop"; });

}  // namespace
}  // namespace timepiece_test
