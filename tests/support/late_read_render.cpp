// The render of a test module that is the real module in every way but one:
// its Stop reads the stamp it measures from late, after it has given its
// frame's record back and formatted its first line, instead of together with
// its counter reading. Every host call is the real module's, in the same
// order; only the moment of that one load moves. A host that runs another
// thread's Start while this Stop is inside one of those calls makes it
// measure from a stamp taken after its reading: the fault the host's judge
// must not call exact.
#include <array>

#include "effect/elapsed_time.h"
#include "effect/handlers.h"
#include "effect/performance_counter.h"
#include "effect/records.h"
#include "host/host_resources.h"
#include "host/suite_cache.h"

namespace timepiece {

PF_Err SmartRender(PF_InData* in_data, [[maybe_unused]] PF_OutData* out_data,
                   PF_SmartRenderExtra* extra) {
  SuiteCache suites{in_data->pica_basicP};
  auto* const handle = static_cast<PF_Handle>(extra->input->pre_render_data);
  void* const record = handle != nullptr ? suites.HandleSuite()->host_lock_handle(handle) : nullptr;
  if (record == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  OwnedHandle frame_handle{*suites.HandleSuite(), handle, record};
  if (in_data->global_data == nullptr || *in_data->global_data == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, INPUT_CHECKOUT_ID, &input);
  if (err == PF_Err_NONE) {
    err = extra->cb->checkout_output(in_data->effect_ref, &output);
  }
  const A_long mode = LoadPreRenderRecord(record).mode;
  const std::int64_t now = mode == MODE_STOP ? ReadPerformanceCounter() : 0;
  const std::int64_t frequency = mode == MODE_STOP ? ReadPerformanceFrequency() : 0;
  frame_handle.Dispose();

  if (mode == MODE_START) {
    if (err == PF_Err_NONE) {
      err = in_data->utils->copy(in_data->effect_ref, input, output, nullptr, nullptr);
    }
    StoreStartCount(*in_data->global_data, ReadPerformanceCounter());
  } else if (mode == MODE_STOP) {
    std::array<A_char, 256> line1{};
    std::array<A_char, 256> line2{};
    static_cast<void>(in_data->utils->ansi.sprintf(line1.data(), PROCESSING_TIME_TEXT));
    // The late load: host calls have run since the counter was read.
    const double elapsed =
        ElapsedMilliseconds(now, LoadStartCount(*in_data->global_data), frequency);
    static_cast<void>(in_data->utils->ansi.sprintf(line2.data(), ELAPSED_FORMAT, elapsed));
    if (err == PF_Err_NONE) {
      err = suites.AdvAppSuite()->PF_InfoDrawText(line1.data(), line2.data());
    }
    if (err == PF_Err_NONE) {
      err = in_data->utils->copy(in_data->effect_ref, input, output, nullptr, nullptr);
    }
  }
  return err;
}

}  // namespace timepiece
