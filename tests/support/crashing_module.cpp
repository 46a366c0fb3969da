// A module that crashes the host on purpose, for the tests of the host's
// crash report. It carries the real module's property list and declares the
// same version and flags at global set-up; otherwise it does nothing.
//
// "write-past-output" and "write-input" (in a render only) write one byte
// past the end of the render's output image, or into its input image.
//
// TIMEPIECE_CRASH=WHEN:HOW picks the crash: WHEN is a command selector
// (1 global set-up, 24 render, ...) or "load" (while the module is loaded);
// HOW is "segv" (an invalid memory access), "trap" (an illegal instruction),
// "abort", "stack" (a stack overflow), "throw" (a C++ exception out of the
// entry point), "exit" (exit(5)), "quick-exit" (_exit(6)), "raise" (SIGTERM
// raised), "end-process" and "terminate-process" (Windows: ExitProcess(5),
// TerminateProcess(6)), "loop" (spinning for ever) or "call-loop" (calling
// the host's sprintf for ever; in a command only).
//
// TIMEPIECE_RETURN=WHEN:ERR makes the command WHEN (a selector) return the
// error ERR (decimal) at once, without doing its work.
// TIMEPIECE_NUM_PARAMS=N makes parameter set-up declare N parameters
// (num_params) while it adds none.
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "host/host_interface.h"
#include "host/module_identity.h"

#if defined(_WIN32)
#define CRASHING_MODULE_EXPORT __declspec(dllexport)
#else
#define CRASHING_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Deeper and deeper, each call with a page of its own, until the stack ends.
volatile int deepest = INT_MAX;
int Deeper(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  if (depth >= deepest) {
    return page[0];
  }
  return Deeper(depth + 1) + page[0];
}

void Spin() {
  volatile int spinning = 1;
  while (spinning != 0) {
  }
}

void Crash(const std::string& how) {
  if (how == "trap") {
    __builtin_trap();
  }
  if (how == "abort") {
    std::abort();
  }
  if (how == "stack") {
    static_cast<void>(Deeper(0));
  }
  if (how == "throw") {
    throw std::runtime_error("out of the module");
  }
  if (how == "exit") {
    std::exit(5);
  }
  if (how == "quick-exit") {
    _exit(6);
  }
  if (how == "raise") {
    std::raise(SIGTERM);
  }
#if defined(_WIN32)
  if (how == "end-process") {
    ExitProcess(5);
  }
  if (how == "terminate-process") {
    TerminateProcess(GetCurrentProcess(), 6);
  }
#endif
  if (how == "loop") {
    Spin();
  }
  if (how == "segv") {
    // Not null, so that no sanitizer stops it first: a plain invalid access.
    volatile std::uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
  }
}

// Crashes if TIMEPIECE_CRASH names `when`; "call-loop" calls the host for
// ever, through `in_data`.
void CrashAt(const std::string& when, const PF_InData* in_data = nullptr) {
  const char* setting = std::getenv("TIMEPIECE_CRASH");
  if (setting == nullptr) {
    return;
  }
  const std::string text(setting);
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.substr(0, colon) != when) {
    return;
  }
  const std::string how = text.substr(colon + 1);
  if (how == "call-loop" && in_data != nullptr) {
    char line[256];
    for (volatile int calling = 1; calling != 0;) {
      in_data->utils->ansi.sprintf(line, "%d", calling);
    }
  }
  Crash(how);
}

// ---- Chosen errors and counts -------------------------------------------------

// Whether TIMEPIECE_RETURN chooses an error for command `cmd`, and which, in `err`.
bool ReturnsError(PF_Cmd cmd, PF_Err& err) {
  const char* setting = std::getenv("TIMEPIECE_RETURN");
  if (setting == nullptr) {
    return false;
  }
  const std::string text(setting);
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.substr(0, colon) != std::to_string(cmd)) {
    return false;
  }
  err = static_cast<PF_Err>(std::strtol(text.c_str() + colon + 1, nullptr, 10));
  return true;
}

void DeclareParameterCount(PF_OutData& out_data) {
  if (const char* setting = std::getenv("TIMEPIECE_NUM_PARAMS")) {
    out_data.num_params = static_cast<A_long>(std::strtol(setting, nullptr, 10));
  }
}

// ---------------------------------------------------------------------------------

struct CrashOnLoad {
  CrashOnLoad() { CrashAt("load"); }
};
const CrashOnLoad crash_on_load;

// The render's images, checked out as a module checks them out; the
// pre-render asks for the input layer first.
void WriteIntoImages(PF_Cmd cmd, const PF_InData* in_data, void* extra) {
  const char* setting = std::getenv("TIMEPIECE_CRASH");
  const std::string how = setting != nullptr ? std::string(setting) : std::string();
  const bool past_output = how == "24:write-past-output";
  const bool into_input = how == "24:write-input";
  if (!past_output && !into_input) {
    return;
  }
  if (cmd == PF_Cmd_SMART_PRE_RENDER) {
    auto* pre_render = static_cast<PF_PreRenderExtra*>(extra);
    PF_CheckoutResult layer{};
    pre_render->cb->checkout_layer(in_data->effect_ref, 0, 0, &pre_render->input->output_request,
                                   in_data->current_time, in_data->time_step, in_data->time_scale,
                                   &layer);
    return;
  }
  if (cmd != PF_Cmd_SMART_RENDER) {
    return;
  }
  auto* render = static_cast<PF_SmartRenderExtra*>(extra);
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  if (render->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input) != PF_Err_NONE ||
      render->cb->checkout_output(in_data->effect_ref, &output) != PF_Err_NONE) {
    return;
  }
  if (into_input) {
    *static_cast<volatile char*>(input->data) = 1;
    return;
  }
  // The byte after the last pixel of the last row, at 8 bits a channel.
  auto* const last_row = static_cast<volatile char*>(output->data) +
                         static_cast<std::ptrdiff_t>(output->rowbytes) * (output->height - 1);
  last_row[static_cast<std::ptrdiff_t>(output->width) * 4] = 1;
}

}  // namespace

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                        PF_OutData* out_data, PF_ParamList params,
                                                        PF_LayerDef* output, void* extra);

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                        PF_OutData* out_data,
                                                        PF_ParamList /*params*/,
                                                        PF_LayerDef* /*output*/, void* extra) {
  CrashAt(std::to_string(cmd), in_data);
  WriteIntoImages(cmd, in_data, extra);
  if (PF_Err err = PF_Err_NONE; ReturnsError(cmd, err)) {
    return err;
  }
  if (cmd == PF_Cmd_PARAMS_SETUP) {
    DeclareParameterCount(*out_data);
  }
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    out_data->my_version = timepiece::EFFECT_VERSION_PACKED;
    out_data->out_flags |= timepiece::EFFECT_OUT_FLAGS;
    out_data->out_flags2 |= timepiece::EFFECT_OUT_FLAGS2;
  }
  return PF_Err_NONE;
}
