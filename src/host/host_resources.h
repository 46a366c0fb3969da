// Owners for what a handler borrows from the host within one command: a
// handle the module has made or been handed, and a checked-out parameter.
// Each gives its resource back when it ends, on every way out of the handler.
//
// They are small and sit on every frame's path, so they are defined here,
// where the handlers can inline them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "host/interface.h"

namespace timepiece {

// Sets every byte of a record the module hands to the host to zero, padding
// included, so that no field it does not name carries anything.
//
// It clears the record in pieces of at most CLEAR_PIECE bytes, each of which a
// compiler clears with a few wide stores; cleared whole, a record as large as
// a PF_ParamDef gets a string instruction that takes a step per 8 bytes,
// which would be the largest single cost of a pre-render.
inline constexpr std::size_t CLEAR_PIECE = 64;

template <typename Record>
void ClearRecord(Record& record) noexcept {
  static_assert(std::is_trivially_copyable_v<Record>);
  auto* const bytes = static_cast<unsigned char*>(static_cast<void*>(&record));
  for (std::size_t offset = 0; offset < sizeof record; offset += CLEAR_PIECE) {
    std::memset(bytes + offset, 0, std::min(CLEAR_PIECE, sizeof record - offset));
  }
}

// A host handle the module is responsible for: it is unlocked (if this owner
// locked it) and disposed of when the owner ends, unless it was handed on.
//
// The owner keeps the "PF Handle Suite" table that the handle was made or
// locked through and makes every call on the handle through that table. So it
// can only be built once the suite is in hand, and giving the handle back
// looks nothing up: it can neither fail nor throw, also while an error code
// thrown by the suite cache leaves the handler.
class OwnedHandle {
 public:
  // `locked_block` is what a lock of the handle made before returned, or null.
  OwnedHandle(const PF_HandleSuite2& handle_suite, PF_Handle pf_handle,
              const void* locked_block = nullptr) noexcept
      : suite(handle_suite), handle(pf_handle), locked(locked_block != nullptr) {}
  ~OwnedHandle() { Dispose(); }

  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle(OwnedHandle&&) = delete;
  OwnedHandle& operator=(OwnedHandle&&) = delete;

  // host_lock_handle; the block, or null. Called at most once per owner.
  void* Lock() noexcept {
    void* const block = suite.host_lock_handle(handle);
    locked = block != nullptr;
    return block;
  }
  // host_unlock_handle, only if this owner holds the handle locked.
  void Unlock() noexcept {
    if (locked) {
      suite.host_unlock_handle(handle);
      locked = false;
    }
  }
  // Unlocks what this owner locked and disposes of the handle now.
  void Dispose() noexcept {
    if (handle != nullptr) {
      Unlock();
      suite.host_dispose_handle(handle);
      handle = nullptr;
    }
  }
  // Hands the handle on (to the host); the owner no longer gives it back.
  PF_Handle Release() noexcept {
    const PF_Handle released = handle;
    handle = nullptr;
    return released;
  }

 private:
  const PF_HandleSuite2& suite;  // the host's table, held for this command only
  PF_Handle handle;
  bool locked;
};

// A parameter definition filled by checkout_param and handed back with
// checkin_param when the owner ends. The definition is the handler's own
// record; the owner clears it and keeps apart from it what it needs to know,
// so that the host, which is handed the definition, is handed nothing else.
class CheckedOutParam {
 public:
  CheckedOutParam(const PF_InData* command_in_data, PF_ParamDef& cleared_def) noexcept
      : in_data(command_in_data), def(cleared_def) {
    ClearRecord(def);
  }
  ~CheckedOutParam() {
    if (checked_out) {
      // Nothing is left to do if the host refuses the definition back.
      static_cast<void>(in_data->inter.checkin_param(in_data->effect_ref, &def));
    }
  }

  CheckedOutParam(const CheckedOutParam&) = delete;
  CheckedOutParam& operator=(const CheckedOutParam&) = delete;
  CheckedOutParam(CheckedOutParam&&) = delete;
  CheckedOutParam& operator=(CheckedOutParam&&) = delete;

  // checkout_param at the command's time; the host's result.
  PF_Err Checkout(A_long index) noexcept {
    const PF_Err err =
        in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                      in_data->time_step, in_data->time_scale, &def);
    checked_out = err == PF_Err_NONE;
    return err;
  }

 private:
  const PF_InData* in_data;
  PF_ParamDef& def;
  bool checked_out = false;
};

}  // namespace timepiece
