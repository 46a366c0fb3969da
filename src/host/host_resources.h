// Owners for what a handler borrows from the host within one command: a
// handle the module has made or been handed, and a checked-out parameter.
// Each gives its resource back when it ends, on every way out of the handler.
#pragma once

#include <cstring>
#include <type_traits>

#include "host/host_interface.h"
#include "host/suite_cache.h"

namespace timepiece {

// Sets every byte of a record the module hands to the host to zero, padding
// included, so that no field it does not name carries anything.
template <typename Record>
void ClearRecord(Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>);
  std::memset(&record, 0, sizeof record);
}

// A host handle the module is responsible for: it is unlocked (if this owner
// locked it) and disposed of when the owner ends, unless it was handed on.
//
// Build it only once the "PF Handle Suite" is in the cache (the handle was
// made or locked through it), so that giving the handle back never needs a
// new suite and cannot throw.
class OwnedHandle {
 public:
  OwnedHandle(SuiteCache& cache, PF_Handle pf_handle, void* locked_block = nullptr) noexcept;
  ~OwnedHandle();

  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle(OwnedHandle&&) = delete;
  OwnedHandle& operator=(OwnedHandle&&) = delete;

  // host_lock_handle; the block, or null.
  void* Lock();
  // host_unlock_handle, once, whether or not a lock succeeded.
  void Unlock();
  // Unlocks what this owner locked and disposes of the handle now.
  void Dispose() noexcept;
  // Hands the handle on (to the host); the owner no longer gives it back.
  PF_Handle Release() noexcept;

 private:
  SuiteCache& suites;
  PF_Handle handle;
  bool locked;
};

// A parameter definition filled by checkout_param and handed back with
// checkin_param when the owner ends.
class CheckedOutParam {
 public:
  explicit CheckedOutParam(const PF_InData* command_in_data) noexcept;
  ~CheckedOutParam();

  CheckedOutParam(const CheckedOutParam&) = delete;
  CheckedOutParam& operator=(const CheckedOutParam&) = delete;
  CheckedOutParam(CheckedOutParam&&) = delete;
  CheckedOutParam& operator=(CheckedOutParam&&) = delete;

  // checkout_param at the command's time; the host's result.
  PF_Err Checkout(PF_ParamIndex index);
  [[nodiscard]] const PF_ParamDef& Def() const noexcept { return def; }

 private:
  const PF_InData* in_data;
  PF_ParamDef def;
  bool checked_out = false;
};

}  // namespace timepiece
