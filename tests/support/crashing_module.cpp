// A module that crashes the host on purpose, for the tests of the host's
// crash report. It carries the real module's property list and declares the
// same version and flags at global set-up; otherwise it does nothing.
//
// TIMEPIECE_CRASH=WHEN:HOW picks the crash: WHEN is a command selector
// (1 global set-up, 24 render, ...) or "load" (while the module is loaded);
// HOW is "segv" (an invalid memory access), "trap" (an illegal instruction),
// "abort", "stack" (a stack overflow), "throw" (a C++ exception out of the
// entry point), "exit" (exit(5)), "quick-exit" (_exit(6)), "raise" (SIGTERM
// raised), "end-process" and "terminate-process" (Windows: ExitProcess(5),
// TerminateProcess(6)), "loop" (spinning for ever) or "call-loop" (calling
// the host's sprintf for ever; in a command only).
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
  // Not null, so that no sanitizer stops it first: a plain invalid access.
  volatile std::uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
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

struct CrashOnLoad {
  CrashOnLoad() { CrashAt("load"); }
};
const CrashOnLoad crash_on_load;

}  // namespace

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                        PF_OutData* out_data, PF_ParamList params,
                                                        PF_LayerDef* output, void* extra);

extern "C" CRASHING_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                        PF_OutData* out_data,
                                                        PF_ParamList /*params*/,
                                                        PF_LayerDef* /*output*/, void* /*extra*/) {
  CrashAt(std::to_string(cmd), in_data);
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    out_data->my_version = timepiece::EFFECT_VERSION_PACKED;
    out_data->out_flags |= timepiece::EFFECT_OUT_FLAGS;
    out_data->out_flags2 |= timepiece::EFFECT_OUT_FLAGS2;
  }
  return PF_Err_NONE;
}
