// Pre-render: the frame's record, the input request and the output rectangles.
#include <cstring>
#include <functional>

#include "support/module_fixture.h"

namespace timepiece_test {
namespace {

using hostsim::Failure;
using hostsim::Fault;
using hostsim::Host;
using hostsim::HostCall;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// What the host leaves in pre_render_data before the call; never a handle of its.
void* const HOST_PRE_RENDER_DATA = reinterpret_cast<void*>(std::uintptr_t{0x70});

// Compares edges, not areas: two empty rectangles with different edges count as different.
bool SameRect(const PF_LRect& a, const PF_LRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class PreRenderTest : public FrameTest {
 protected:
  // Fills the request, the outputs and the layer's answer with telling values, so that a field
  // dropped, swapped or overwritten by the module shows up in the comparisons.
  hostsim::PreRenderSetup HostSetup() {
    hostsim::PreRenderSetup setup = PlainPreRender();
    setup.request.rect = PF_LRect{1, 2, 7, 4};
    setup.request.field = 3;
    // A byte the module has no use for; it must still arrive in the request passed to the layer
    // checkout.
    setup.request.reserved[2] = 0x55;
    setup.output.result_rect = PF_LRect{2, 2, 6, 3};
    // An empty rectangle must add nothing to the result. Joined edge by edge with the layer's {-4,
    // -4, 12, 8} it would push the bottom to 9, where the test expects 8.
    setup.output.max_result_rect = PF_LRect{5, 5, 5, 9};  // empty: no width
    setup.output.pre_render_data = HOST_PRE_RENDER_DATA;
    setup.layer.result_rect = PF_LRect{0, 1, 8, 4};
    setup.layer.max_result_rect = PF_LRect{-4, -4, 12, 8};
    return setup;
  }
};

TEST_F(PreRenderTest, CapturesModeAndSliderIntoAPublishedRecord) {
  // Mode 2 and slider 7 differ from the declared defaults 1 and 0 and from each other, so neither
  // defaults nor swapped fields can pass.
  hostsim::Instance& stop = host.AddInstance(2, 7);
  host.SetTime(48, 2, 24);
  const hostsim::PreRenderSetup setup = HostSetup();

  const hostsim::PreRenderResult result = host.PreRender(stop, setup);

  ASSERT_EQ(result.err, PF_Err_NONE);
  const auto handle = static_cast<PF_Handle>(result.output.pre_render_data);
  ASSERT_NE(result.output.pre_render_data, HOST_PRE_RENDER_DATA);
  const auto state = host.HandleState(handle);
  ASSERT_TRUE(state.has_value());
  // Two A_long fields of four bytes each: the mode, then the slider value.
  EXPECT_EQ(state->size, 8U);
  EXPECT_EQ(state->locks, 0) << "handed over unlocked";
  const std::span<unsigned char> block = host.HandleBlock(handle);
  A_long fields[2] = {};
  std::memcpy(fields, block.data(), sizeof fields);
  EXPECT_EQ(fields[0], 2) << "mode";
  EXPECT_EQ(fields[1], 7) << "slider value";

  // The record is locked before anything is checked out and unlocked before the parameters go
  // back. The suite is released last because the unlock still needs it. One checkin_param answers
  // each checkout_param.
  EXPECT_THAT(CallList(host),
              ElementsAre("AcquireSuite(\"PF Handle Suite\", 2)", "host_new_handle(8) -> #2",
                          "host_lock_handle(#2)", "checkout_param(1)", "checkout_param(2)",
                          "checkout_layer(0, id 0)", "host_unlock_handle(#2)", "checkin_param",
                          "checkin_param", "ReleaseSuite(\"PF Handle Suite\", 2)"));
  // Both parameters, and the layer below, must be read at the frame's own time, step and scale as
  // set above.
  for (const auto& checkout : host.CallsOf(HostCall::CheckoutParam)) {
    EXPECT_EQ(checkout.what_time, 48);
    EXPECT_EQ(checkout.time_step, 2);
    EXPECT_EQ(checkout.time_scale, 24U);
  }
  const auto layer = host.CallsOf(HostCall::CheckoutLayer).at(0);
  EXPECT_EQ(layer.what_time, 48);
  EXPECT_EQ(layer.time_step, 2);
  EXPECT_EQ(layer.time_scale, 24U);

  // The only thing the module changes in its copy of the request.
  PF_RenderRequest expected_request = setup.request;
  // With this one field changed, the whole request must match byte for byte, the reserved byte
  // included.
  expected_request.preserve_rgb_of_zero_alpha = 1;
  EXPECT_THAT(layer.bytes, ElementsAreArray(Bytes(expected_request)));
  EXPECT_EQ(Bytes(result.host_request), Bytes(setup.request)) << "the host's request is its own";

  // The host's {2, 2, 6, 3} lies inside the layer's {0, 1, 8, 4}, so joining the two gives the
  // layer's rectangle.
  EXPECT_TRUE(SameRect(result.output.result_rect, PF_LRect{0, 1, 8, 4}));
  EXPECT_TRUE(SameRect(result.output.max_result_rect, setup.layer.max_result_rect));

  // The render of the same frame gives the record back.
  const hostsim::RenderResult render = Render(stop, result.output.pre_render_data);
  EXPECT_EQ(render.err, PF_Err_NONE);
  // A successful pre-render leaves its handle live for the render to dispose of, so ExpectClean
  // can hold only after that render.
  EXPECT_TRUE(host.HandleState(handle)->disposed);
  ExpectClean();
}

// Runs one test body over a table of failures. Each case brings the fault to arrange, the error to
// expect and the exact host calls, clean-up included.
class PreRenderFailureTest : public PreRenderTest,
                             public ::testing::WithParamInterface<CommandFailure> {};

// A failed pre-render publishes nothing, leaves the rectangles as the host
// set them, checks its parameters back in and gives its handle back.
TEST_P(PreRenderFailureTest, PublishesNothingLeavesNothing) {
  hostsim::Instance& start = host.AddInstance(1);
  const hostsim::PreRenderSetup setup = HostSetup();
  // Arranged last, so that the fault meets the pre-render and not the steps that prepare it.
  GetParam().arrange(host);

  const hostsim::PreRenderResult result = host.PreRender(start, setup);

  EXPECT_EQ(result.err, GetParam().expected);
  // The host's own value must survive; a module that cleared the field to null on failure would
  // fail here.
  EXPECT_EQ(result.output.pre_render_data, HOST_PRE_RENDER_DATA);
  EXPECT_TRUE(SameRect(result.output.result_rect, setup.output.result_rect));
  EXPECT_TRUE(SameRect(result.output.max_result_rect, setup.output.max_result_rect));
  EXPECT_THAT(CallList(host), ElementsAreArray(GetParam().calls));
  ExpectClean();
}

const std::string ACQUIRE = "AcquireSuite(\"PF Handle Suite\", 2)";
const std::string RELEASE = "ReleaseSuite(\"PF Handle Suite\", 2)";
// The ending of a recorded call that failed with the injected error code. Calls made to return
// null are written out in their cases instead.
const std::string FAILED = " -> " + std::to_string(hostsim::INJECTED_ERROR) + " [made to fail]";

// The cases follow the order of the module's steps, each failing one step later than the last. The
// expected calls show the rule: what was obtained before the failure is given back, and what was
// not is left alone. A failed layer checkout therefore checks in both parameters, then unlocks,
// disposes and releases.
INSTANTIATE_TEST_SUITE_P(
    Failures, PreRenderFailureTest,
    ::testing::Values(
        CommandFailure{"NoBasicSuite",
                       [](Host& host) { host.SetBasicSuiteAvailable(false); },
                       PF_Err_BAD_CALLBACK_PARAM,
                       {}},
        CommandFailure{"NoHandleSuite",
                       [](Host& host) {
                         // The attempt to acquire is recorded but gains nothing, so no release
                         // follows. Without the basic suite, in the case above, not even the
                         // attempt appears.
                         host.Inject(Fault{.call = HostCall::AcquireSuite,
                                           .failure = Failure::SuiteMissing});
                       },
                       PF_Err_BAD_CALLBACK_PARAM,
                       {ACQUIRE + " -> " + std::to_string(kSPSuiteNotFoundError) +
                        " (no table) [made to fail]"}},
        CommandFailure{"NoMemoryForTheRecord",
                       [](Host& host) {
                         // With no handle there is nothing to lock, unlock or dispose of, and the
                         // suite alone goes back.
                         host.Inject(
                             Fault{.call = HostCall::NewHandle, .failure = Failure::NullResult});
                       },
                       PF_Err_OUT_OF_MEMORY,
                       {ACQUIRE, "host_new_handle(8) -> null [made to fail]", RELEASE}},
        CommandFailure{
            "LockFails",
            [](Host& host) {
              // The handle exists but holds no lock, so it is disposed of without an unlock.
              host.Inject(Fault{.call = HostCall::LockHandle, .failure = Failure::NullResult});
            },
            PF_Err_OUT_OF_MEMORY,
            {ACQUIRE, "host_new_handle(8) -> #2", "host_lock_handle(#2) -> null [made to fail]",
             "host_dispose_handle(#2)", RELEASE}},
        CommandFailure{"ModeCheckoutFails",
                       [](Host& host) { host.Inject(Fault{.call = HostCall::CheckoutParam}); },
                       hostsim::INJECTED_ERROR,
                       {ACQUIRE, "host_new_handle(8) -> #2", "host_lock_handle(#2)",
                        "checkout_param(1)" + FAILED, "host_unlock_handle(#2)",
                        "host_dispose_handle(#2)", RELEASE}},
        CommandFailure{"SliderCheckoutFails",
                       [](Host& host) {
                         // Occurrences count from 0, so 1 is the second checkout, the slider's. By
                         // then the mode is checked out, hence the single checkin_param.
                         host.Inject(Fault{.call = HostCall::CheckoutParam, .occurrence = 1});
                       },
                       hostsim::INJECTED_ERROR,
                       {ACQUIRE, "host_new_handle(8) -> #2", "host_lock_handle(#2)",
                        "checkout_param(1)", "checkout_param(2)" + FAILED, "checkin_param",
                        "host_unlock_handle(#2)", "host_dispose_handle(#2)", RELEASE}},
        CommandFailure{
            "LayerCheckoutFails",
            [](Host& host) { host.Inject(Fault{.call = HostCall::CheckoutLayer}); },
            hostsim::INJECTED_ERROR,
            {ACQUIRE, "host_new_handle(8) -> #2", "host_lock_handle(#2)", "checkout_param(1)",
             "checkout_param(2)", "checkout_layer(0, id 0)" + FAILED, "checkin_param",
             "checkin_param", "host_unlock_handle(#2)", "host_dispose_handle(#2)", RELEASE}}),
    [](const auto& instance) { return instance.param.name; });

}  // namespace
}  // namespace timepiece_test
