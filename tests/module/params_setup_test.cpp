// The parameters the effect declares: the "Mode" popup and the unnamed slider.
#include <cstring>

#include "support/module_fixture.h"

namespace timepiece_test {
namespace {

using hostsim::Fault;
using hostsim::HostCall;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Differs from the 3 that a successful set-up reports, so the result tells whether the module
// wrote the count.
constexpr A_long HOST_NUM_PARAMS = 77;

// Rebuilds the definition from the bytes recorded at the add_param call. The size check is an
// EXPECT because an ASSERT returns without a value, which this return type does not allow.
PF_ParamDef Definition(const hostsim::CallRecord& add_param) {
  PF_ParamDef def;
  EXPECT_EQ(add_param.bytes.size(), sizeof def);
  std::memcpy(&def, add_param.bytes.data(), sizeof def);
  return def;
}

class ParamsSetupTest : public ModuleTest {
 protected:
  void SetUp() override { host.out_data_template().num_params = HOST_NUM_PARAMS; }
};

TEST_F(ParamsSetupTest, DeclaresPopupThenSliderAndCountsThree) {
  const auto setup = host.ParamsSetup();

  EXPECT_EQ(setup.err, PF_Err_NONE);
  EXPECT_EQ(setup.out_data.num_params, 3);
  // Each name is written through the host's strcpy before its definition is added, and index -1
  // appends. The count is 3, not 2, because the input layer is parameter 0.
  EXPECT_THAT(CallList(host),
              ElementsAre("strcpy(\"Mode\")", "add_param(-1)", "strcpy(\"\")", "add_param(-1)"));
  ExpectClean();
}

// Every byte the module does not name is zero: in the popup's definition,
// and in the slider's, which must keep nothing of the popup's.
TEST_F(ParamsSetupTest, DefinitionsHoldExactlyTheirFields) {
  ASSERT_EQ(host.ParamsSetup().err, PF_Err_NONE);
  const auto added = host.CallsOf(HostCall::AddParam);
  ASSERT_EQ(added.size(), 2U);

  const PF_ParamDef popup = Definition(added[0]);
  ASSERT_NE(popup.u.pd.u.namesptr, nullptr);
  EXPECT_STREQ(popup.u.pd.u.namesptr, "Start|Stop");
  PF_ParamDef expected_popup;
  // The comparison covers padding and unused union bytes too, so these must be zeroed before the
  // fields are set.
  std::memset(&expected_popup, 0, sizeof expected_popup);
  expected_popup.param_type = PF_Param_POPUP;
  std::strcpy(expected_popup.name, "Mode");
  expected_popup.uu.id = 1;
  expected_popup.u.pd.num_choices = 2;
  expected_popup.u.pd.dephault = 1;
  // Popup values count from 1, so 1 selects "Start".
  expected_popup.u.pd.value = 1;
  // The string's address lies in the module and cannot be predicted. Its text is checked above, so
  // the pointer is taken over to let the other bytes compare.
  expected_popup.u.pd.u.namesptr = popup.u.pd.u.namesptr;
  EXPECT_THAT(added[0].bytes, ElementsAreArray(Bytes(expected_popup)));

  PF_ParamDef expected_slider;
  std::memset(&expected_slider, 0, sizeof expected_slider);
  expected_slider.param_type = PF_Param_SLIDER;
  expected_slider.uu.id = 2;
  expected_slider.flags = PF_ParamFlag_CANNOT_TIME_VARY;
  expected_slider.u.sd.valid_min = 0;
  expected_slider.u.sd.valid_max = 1'000'000;
  expected_slider.u.sd.slider_min = 0;
  // The slider's travel ends at 10, while the valid range accepts values up to 1,000,000.
  expected_slider.u.sd.slider_max = 10;
  expected_slider.u.sd.dephault = 0;
  expected_slider.u.sd.value = 0;
  EXPECT_THAT(added[1].bytes, ElementsAreArray(Bytes(expected_slider)));
}

TEST_F(ParamsSetupTest, FailedAddStopsAndLeavesTheCount) {
  for (const std::size_t failing : {0U, 1U}) {
    // Each round takes a new host, so that neither the fault nor the recorded calls of the first
    // reach the second.
    hostsim::Host local{Module().entry_point()};
    local.out_data_template().num_params = HOST_NUM_PARAMS;
    local.Inject(Fault{.call = HostCall::AddParam, .occurrence = failing});

    const auto setup = local.ParamsSetup();

    EXPECT_EQ(setup.err, hostsim::INJECTED_ERROR);
    EXPECT_EQ(setup.out_data.num_params, HOST_NUM_PARAMS);
    // The failing call is recorded as well: with occurrence 0 there is one call and no slider
    // follows, with occurrence 1 there are two.
    EXPECT_EQ(local.CountOf(HostCall::AddParam), failing + 1);
    EXPECT_THAT(local.Audit(), ::testing::IsEmpty());
  }
}

// Both names and both definitions go through the host's direct callbacks, so set-up must succeed
// with no suite to acquire.
TEST_F(ParamsSetupTest, NeedsNoBasicSuite) {
  host.SetBasicSuiteAvailable(false);
  const auto setup = host.ParamsSetup();
  EXPECT_EQ(setup.err, PF_Err_NONE);
  EXPECT_EQ(setup.out_data.num_params, 3);
}

}  // namespace
}  // namespace timepiece_test
