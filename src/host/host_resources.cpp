#include "host/host_resources.h"

namespace timepiece {

OwnedHandle::OwnedHandle(SuiteCache& cache, PF_Handle pf_handle, void* locked_block) noexcept
    : suites(cache), handle(pf_handle), locked(locked_block != nullptr) {}

OwnedHandle::~OwnedHandle() {
  Dispose();
}

void* OwnedHandle::Lock() {
  void* block = suites.HandleSuite()->host_lock_handle(handle);
  locked = block != nullptr;
  return block;
}

void OwnedHandle::Unlock() {
  suites.HandleSuite()->host_unlock_handle(handle);
  locked = false;
}

void OwnedHandle::Dispose() noexcept {
  if (handle == nullptr) {
    return;
  }
  // The handle suite is in the cache already, so these getters make no host call.
  if (locked) {
    Unlock();
  }
  suites.HandleSuite()->host_dispose_handle(handle);
  handle = nullptr;
}

PF_Handle OwnedHandle::Release() noexcept {
  const PF_Handle released = handle;
  handle = nullptr;
  return released;
}

CheckedOutParam::CheckedOutParam(const PF_InData* command_in_data) noexcept
    : in_data(command_in_data), def{} {
  ClearRecord(def);
}

CheckedOutParam::~CheckedOutParam() {
  if (checked_out) {
    // Nothing is left to do if the host refuses the definition back.
    static_cast<void>(in_data->inter.checkin_param(in_data->effect_ref, &def));
  }
}

PF_Err CheckedOutParam::Checkout(PF_ParamIndex index) {
  const PF_Err err =
      in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                    in_data->time_step, in_data->time_scale, &def);
  checked_out = err == PF_Err_NONE;
  return err;
}

}  // namespace timepiece
