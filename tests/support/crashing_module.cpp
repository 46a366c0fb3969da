// A module that crashes the host on purpose, for the tests of the host's
// crash report. It carries the real module's property list and declares the
// same version and flags at global set-up; otherwise it does nothing.
//
// TIMEPIECE_CRASH=WHEN:HOW picks the crash: WHEN is a command selector
// (1 global set-up, 24 render, ...) or "load" (while the module is loaded);
// HOW is "segv" (an invalid memory access), "trap" (an illegal instruction)
// or "abort".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_interface.h"
#include "host/module_identity.h"

#if defined(_WIN32)
#define CRASHING_MODULE_EXPORT __declspec(dllexport)
#else
#define CRASHING_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

void Crash(const std::string& how) {
  if (how == "trap") {
    __builtin_trap();
  }
  if (how == "abort") {
    std::abort();
  }
  // Not null, so that no sanitizer stops it first: a plain invalid access.
  volatile std::uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

// Crashes if TIMEPIECE_CRASH names `when`.
void CrashAt(const std::string& when) {
  const char* setting = std::getenv("TIMEPIECE_CRASH");
  if (setting == nullptr) {
    return;
  }
  const std::string text(setting);
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos && text.substr(0, colon) == when) {
    Crash(text.substr(colon + 1));
  }
}

struct CrashOnLoad {
  CrashOnLoad() { CrashAt("load"); }
};
const CrashOnLoad crash_on_load;

}  // namespace

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                        PF_OutData* out_data, PF_ParamList params,
                                                        PF_LayerDef* output, void* extra);

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* /*in_data*/,
                                                        PF_OutData* out_data,
                                                        PF_ParamList /*params*/,
                                                        PF_LayerDef* /*output*/, void* /*extra*/) {
  CrashAt(std::to_string(cmd));
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    out_data->my_version = timepiece::EFFECT_VERSION_PACKED;
    out_data->out_flags |= timepiece::EFFECT_OUT_FLAGS;
    out_data->out_flags2 |= timepiece::EFFECT_OUT_FLAGS2;
  }
  return PF_Err_NONE;
}
