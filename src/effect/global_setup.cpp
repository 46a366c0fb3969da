// Global set-up and set-down: the version and flags, and the one
// GlobalTimingRecord that every instance shares through PF_InData::global_data.
#include "effect/handlers.h"
#include "effect/performance_counter.h"
#include "effect/records.h"
#include "host/host_resources.h"
#include "host/module_identity.h"
#include "host/suite_cache.h"

namespace timepiece {

namespace {
// The name under which the module registers with the host.
constexpr char REGISTRATION_NAME[] = "Error!";
}  // namespace

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, [[maybe_unused]] PF_ParamDef* params[],
                   [[maybe_unused]] PF_EffectWorld* output) {
  PF_Err err = PF_Err_NONE;

  // Declared before anything can fail, so the host has them whatever the result.
  out_data->my_version = EFFECT_VERSION_PACKED;
  out_data->out_flags |= EFFECT_OUT_FLAGS;
  out_data->out_flags2 |= EFFECT_OUT_FLAGS2;

  SuiteCache suites{in_data->pica_basicP};

  const PF_Handle handle = suites.HandleSuite()->host_new_handle(sizeof(GlobalTimingRecord));
  if (handle == nullptr) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  // Disposed of on every path that does not publish it, a thrown one included.
  OwnedHandle global_handle{*suites.HandleSuite(), handle};

  void* const record = global_handle.Lock();
  if (record == nullptr) {
    err = PF_Err_INTERNAL_STRUCT_DAMAGED;
  } else {
    // Until the first Start render, a Stop render measures from set-up.
    StoreStartCount(record, ReadPerformanceCounter());
    err = suites.UtilitySuite()->AEGP_RegisterWithAEGP(nullptr, REGISTRATION_NAME,
                                                       PluginIdOf(record));
  }
  // Only a lock that succeeded is given back: a lock that returned null holds nothing.
  global_handle.Unlock();

  if (err == PF_Err_NONE) {
    out_data->global_data = global_handle.Release();
  }
  return err;
}

PF_Err GlobalSetdown(PF_InData* in_data) {
  SuiteCache suites{in_data->pica_basicP};
  // Unlocked since set-up; nothing refers to it after this.
  if (in_data->global_data != nullptr) {
    suites.HandleSuite()->host_dispose_handle(in_data->global_data);
  }
  return PF_Err_NONE;
}

}  // namespace timepiece
