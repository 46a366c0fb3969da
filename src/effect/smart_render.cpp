// Render: every instance passes its input through. A Start instance then
// stamps the counter into the GlobalTimingRecord; a Stop instance reads the
// counter as soon as it holds its images and shows the time since the last
// Start stamp in the Info panel.
#include <array>

#include "effect/elapsed_time.h"
#include "effect/handlers.h"
#include "effect/performance_counter.h"
#include "effect/records.h"
#include "host/host_resources.h"
#include "host/suite_cache.h"

namespace timepiece {

namespace {
constexpr std::size_t INFO_LINE_SIZE = 256;
using InfoLine = std::array<A_char, INFO_LINE_SIZE>;

PF_Err CopyInputToOutput(const PF_InData* in_data, PF_EffectWorld* input, PF_EffectWorld* output) {
  return in_data->utils->copy(in_data->effect_ref, input, output, nullptr, nullptr);
}
}  // namespace

PF_Err SmartRender(PF_InData* in_data, [[maybe_unused]] PF_OutData* out_data,
                   PF_SmartRenderExtra* extra) {
  PF_Err err = PF_Err_NONE;

  SuiteCache suites{in_data->pica_basicP};

  // The frame's record, made by pre-render; this render is its last user and gives it back.
  auto* const handle = static_cast<PF_Handle>(extra->input->pre_render_data);
  // A host renders a frame whose pre-render failed with no data, and a lock
  // of null is not safe on every host: the host is not asked.
  if (handle == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  void* const record = suites.HandleSuite()->host_lock_handle(handle);
  // A handle that cannot be locked is most likely no live handle at all, and
  // disposing of it could free something twice inside the host: it is left
  // alone. Eight bytes lost in a case that should never happen are the safer
  // failure.
  if (record == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  OwnedHandle frame_handle{*suites.HandleSuite(), handle, record};
  // Without the global record of a successful set-up the render has nothing
  // to go on; the frame's record still goes back.
  if (in_data->global_data == nullptr || *in_data->global_data == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }

  // The host keeps both images until this render returns.
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  err = extra->cb->checkout_layer_pixels(in_data->effect_ref, INPUT_CHECKOUT_ID, &input);
  if (err == PF_Err_NONE) {
    err = extra->cb->checkout_output(in_data->effect_ref, &output);
  }

  const A_long mode = LoadPreRenderRecord(record).mode;

  // The Stop reading comes first, and the Start stamp last, so that giving the
  // frame's record back falls outside the measured interval. The Stop takes
  // the stamp it measures from together with its reading: right before it,
  // and before any further call to the host. A host that runs another
  // thread's commands while this one is inside a callback, or beside it,
  // could have a Start stamp after the reading; measured from that stamp,
  // the difference would be of two unrelated moments, and could fall below
  // zero.
  std::int64_t now = 0;
  std::int64_t frequency = 0;
  std::int64_t start_count = 0;
  if (mode == MODE_STOP) {
    start_count = LoadStartCount(*in_data->global_data);
    now = ReadPerformanceCounter();
    frequency = ReadPerformanceFrequency();
  }
  frame_handle.Dispose();

  // The host passes the global handle back unlocked; its block does not move.
  if (mode == MODE_START) {
    if (err == PF_Err_NONE) {
      err = CopyInputToOutput(in_data, input, output);
    }
    StoreStartCount(*in_data->global_data, ReadPerformanceCounter());
  } else if (mode == MODE_STOP) {
    // The host's sprintf fills them; clearing all 512 bytes would cost more
    // than the rest of the render, so only the terminators are set up front.
    InfoLine line1;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    InfoLine line2;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    line1.front() = '\0';
    line2.front() = '\0';
    static_cast<void>(in_data->utils->ansi.sprintf(line1.data(), PROCESSING_TIME_TEXT));
    const double elapsed = ElapsedMilliseconds(now, start_count, frequency);
    static_cast<void>(in_data->utils->ansi.sprintf(line2.data(), ELAPSED_FORMAT, elapsed));

    if (err == PF_Err_NONE) {
      err = suites.AdvAppSuite()->PF_InfoDrawText(line1.data(), line2.data());
    }
    if (err == PF_Err_NONE) {
      err = CopyInputToOutput(in_data, input, output);
    }
  }
  // Any other mode: the output stays as the host handed it over.
  return err;
}

}  // namespace timepiece
