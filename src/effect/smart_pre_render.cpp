// Pre-render: captures the frame's mode into a PreRenderRecord for the render
// of the same frame, and asks the host for the input layer.
#include "effect/handlers.h"
#include "effect/records.h"
#include "effect/unite_rects.h"
#include "host/host_resources.h"
#include "host/suite_cache.h"

namespace timepiece {

PF_Err SmartPreRender(PF_InData* in_data, [[maybe_unused]] PF_OutData* out_data,
                      PF_PreRenderExtra* extra) {
  PF_Err err = PF_Err_NONE;
  PF_RenderRequest request = extra->input->output_request;

  SuiteCache suites{in_data->pica_basicP};

  const PF_Handle handle = suites.HandleSuite()->host_new_handle(sizeof(PreRenderRecord));
  if (handle == nullptr) {
    return PF_Err_OUT_OF_MEMORY;
  }
  // Given back on every path but the one that hands it to the host.
  OwnedHandle frame_handle{*suites.HandleSuite(), handle};
  void* const record = frame_handle.Lock();
  if (record == nullptr) {
    return PF_Err_OUT_OF_MEMORY;
  }

  // Each owner clears its definition byte by byte, padding included.
  PF_ParamDef mode_def{};
  PF_ParamDef slider_def{};
  CheckedOutParam mode{in_data, mode_def};
  CheckedOutParam slider{in_data, slider_def};
  err = mode.Checkout(PARAM_MODE);
  if (err == PF_Err_NONE) {
    err = slider.Checkout(PARAM_SLIDER);
  }
  if (err != PF_Err_NONE) {
    return err;
  }

  request.preserve_rgb_of_zero_alpha = 1;
  PF_CheckoutResult result{};
  ClearRecord(result);
  err = extra->cb->checkout_layer(in_data->effect_ref, PARAM_INPUT, INPUT_CHECKOUT_ID, &request,
                                  in_data->current_time, in_data->time_step, in_data->time_scale,
                                  &result);
  if (err != PF_Err_NONE) {
    return err;
  }

  PreRenderRecord frame{};
  frame.mode = mode_def.u.pd.value;
  frame.slider_value = slider_def.u.sd.value;
  StorePreRenderRecord(record, frame);
  UniteRects(result.result_rect, extra->output->result_rect);
  UniteRects(result.max_result_rect, extra->output->max_result_rect);

  // Published only once it holds the frame, and unlocked like every handle
  // the host keeps between commands; the render of this frame gives it back.
  frame_handle.Unlock();
  extra->output->pre_render_data = frame_handle.Release();
  return PF_Err_NONE;
}

}  // namespace timepiece
