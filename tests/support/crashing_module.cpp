// A module that crashes the host on purpose, for the tests of the host's
// crash report. It carries the real module's property list and declares the
// same version and flags at global set-up; otherwise it does nothing.
//
// TIMEPIECE_CRASH=WHEN:HOW picks the crash: WHEN is a command selector
// (1 global set-up, 24 render, ...) or "load" (while the module is loaded);
// HOW is "segv" (an invalid memory access), "trap" (an illegal instruction)
// or "abort".
//
// TIMEPIECE_RETURN=WHEN:ERR makes the command WHEN (a selector) return the
// error ERR (decimal) at once, without doing its work.
// TIMEPIECE_NUM_PARAMS=N makes parameter set-up declare N parameters
// (num_params) while it adds none.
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

}  // namespace

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                        PF_OutData* out_data, PF_ParamList params,
                                                        PF_LayerDef* output, void* extra);

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* /*in_data*/,
                                                        PF_OutData* out_data,
                                                        PF_ParamList /*params*/,
                                                        PF_LayerDef* /*output*/, void* /*extra*/) {
  CrashAt(std::to_string(cmd));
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
