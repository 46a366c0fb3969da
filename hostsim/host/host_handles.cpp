// Handle memory: real blocks behind real handles, each with a serial number
// and a lock count, kept for a while after disposal so that a use of a
// disposed handle is caught rather than reaching freed memory.
#include <algorithm>
#include <utility>

#include "hostsim/host/host.h"
#include "hostsim/host/host_internal.h"

namespace hostsim {

namespace internal {

namespace {

// How many disposed handles the host remembers, to catch their use after disposal.
constexpr std::size_t DISPOSED_HANDLES_REMEMBERED = 4096;
// What a new handle's block holds before the module writes it.
constexpr unsigned char FRESH_BLOCK_BYTE = 0xA5;

}  // namespace

std::string HandleName(std::uint64_t serial) {
  return serial == 0 ? std::string("null") : "#" + std::to_string(serial);
}

PF_Handle HostState::NewHandle(A_HandleSize size) {
  const StateLock lock(*this);
  void** cell = nullptr;
  // A reused cell gives a new handle the address of a long-forgotten one; the serial tells them
  // apart. Otherwise the deque grows, which leaves the addresses of existing cells, and so
  // existing handles, valid.
  if (!free_cells.empty()) {
    cell = free_cells.back();
    free_cells.pop_back();
  } else {
    cell = &handle_cells.emplace_back(nullptr);
  }
  HandleSlot& slot = handles[cell];
  // Serials start at 1, which leaves 0 to mean no handle.
  slot.info = HandleInfo{.serial = ++handle_serials, .size = size};
  // A handle of size 0 still gets a one-byte block, so that locking it gives a real address. Its
  // recorded size stays 0, so it adds nothing to live_bytes.
  slot.block.assign(std::max<std::size_t>(size, 1), FRESH_BLOCK_BYTE);
  *cell = slot.block.data();
  ++live_handles;
  live_bytes += size;
  return cell;
}

void* HostState::LockHandle(PF_Handle handle, CallRecord& record) {
  if (handle == nullptr) {
    return nullptr;
  }
  const StateLock lock(*this);
  const auto found = handles.find(handle);
  if (found == handles.end()) {
    Violation("host_lock_handle of a handle this host never made");
    return nullptr;
  }
  HandleSlot& slot = found->second;
  if (slot.info.disposed) {
    Violation("host_lock_handle of handle " + HandleName(slot.info.serial) +
              " after it was disposed of");
    return nullptr;
  }
  // Asked only once the handle has proved good, so a call with a bad handle does not use up an
  // armed fault. `injected` tells this null from the others.
  if (TakeFault(HostCall::LockHandle)) {
    record.injected = true;
    return nullptr;
  }
  // Only the first lock notes the tree. Locked twice and unlocked once, the handle keeps its
  // entry; the second unlock removes it.
  if (slot.info.locks++ == 0) {
    handles_locked[handle] = frame().tree;
  }
  return slot.block.data();
}

void HostState::UnlockHandle(PF_Handle handle) {
  const StateLock lock(*this);
  // Null counts as a handle never made and is a violation here, while LockHandle quietly returns
  // null for it.
  const auto found = handle != nullptr ? handles.find(handle) : handles.end();
  if (found == handles.end()) {
    Violation("host_unlock_handle of a handle this host never made");
    return;
  }
  HandleSlot& slot = found->second;
  if (slot.info.disposed) {
    Violation("host_unlock_handle of handle " + HandleName(slot.info.serial) +
              " after it was disposed of");
    return;
  }
  // Unlocking a handle that holds no lock does nothing.
  if (slot.info.locks > 0 && --slot.info.locks == 0) {
    handles_locked.erase(handle);
  }
}

void HostState::DisposeHandle(PF_Handle handle) {
  const StateLock lock(*this);
  const auto found = handle != nullptr ? handles.find(handle) : handles.end();
  if (found == handles.end()) {
    Violation("host_dispose_handle of a handle this host never made");
    return;
  }
  HandleSlot& slot = found->second;
  if (slot.info.disposed) {
    Violation("host_dispose_handle of handle " + HandleName(slot.info.serial) + " a second time");
    return;
  }
  if (slot.info.locks > 0) {
    Violation("host_dispose_handle of handle " + HandleName(slot.info.serial) +
              " while it is locked");
    // The disposal still goes through. Without its entry here, the handle is not reported a second
    // time as left locked when the command returns.
    handles_locked.erase(handle);
  }
  slot.info.disposed = true;
  pre_render_data_held.erase(handle);
  slot.info.locks = 0;
  --live_handles;
  live_bytes -= slot.info.size;
  // The block goes back to the system at once, so that a use of it shows.
  std::vector<unsigned char>().swap(slot.block);
  *handle = nullptr;
  // The slot stays in `handles`, marked disposed, so a later use is recognised. The 4097th
  // disposal pushes out the first: its slot goes, its cell may be reused, and the old pointer is
  // then unknown or names a newer handle.
  disposed_recently.push_back(handle);
  if (disposed_recently.size() > DISPOSED_HANDLES_REMEMBERED) {
    void** forgotten = disposed_recently.front();
    disposed_recently.pop_front();
    handles.erase(forgotten);
    free_cells.push_back(forgotten);
  }
}

std::span<unsigned char> HostState::HandleBlock(PF_Handle handle) {
  const StateLock lock(*this);
  const auto found = handles.find(handle);
  if (found == handles.end() || found->second.info.disposed) {
    return {};
  }
  // The span covers the size asked for, not the block's, which differ for size 0. It outlives the
  // lock taken here and holds only until the handle is disposed of.
  return {found->second.block.data(), found->second.info.size};
}

std::optional<std::pair<std::uint64_t, std::size_t>> HostState::Locate(const void* address) const {
  const StateLock lock(*this);
  const auto* byte = static_cast<const unsigned char*>(address);
  for (const auto& [cell, slot] : handles) {
    if (slot.info.disposed || slot.block.empty()) {
      continue;
    }
    const unsigned char* first = slot.block.data();
    // The end is exclusive: in a 16-byte block, offsets 0 to 15 match and the address just past it
    // does not.
    if (byte >= first && byte < first + slot.block.size()) {
      return std::make_pair(slot.info.serial, static_cast<std::size_t>(byte - first));
    }
  }
  return std::nullopt;
}

std::optional<HandleInfo> HostState::HandleState(PF_Handle handle) const {
  const StateLock lock(*this);
  const auto found = handles.find(handle);
  if (found == handles.end()) {
    // Empty means never made or already forgotten; a handle disposed of recently still gives its
    // info, with `disposed` set.
    return std::nullopt;
  }
  return found->second.info;
}

std::uint64_t HostState::HandleSerial(PF_Handle handle) const {
  const StateLock lock(*this);
  const auto found = handle != nullptr ? handles.find(handle) : handles.end();
  return found == handles.end() ? 0 : found->second.info.serial;
}

}  // namespace internal

void Host::DiscardHandle(PF_Handle handle) {
  state->DisposeHandle(handle);
}

std::size_t Host::PreRenderDataHeldCount() const {
  const internal::StateLock lock(*state);
  return state->pre_render_data_held.size();
}

void Host::DiscardPreRenderData(void* data) {
  auto* handle = static_cast<PF_Handle>(data);
  {
    const internal::StateLock lock(*state);
    // The erase is both the test and the claim: if two render threads discard the same data, only
    // one sees it removed and goes on to dispose of the handle.
    if (state->pre_render_data_held.erase(handle) == 0) {
      return;  // not the host's to give back
    }
  }
  DiscardHandle(handle);
}

std::span<unsigned char> Host::GlobalRecord() {
  // With no global data the handle is null, which matches no slot, so the span is empty.
  return state->HandleBlock(state->global_handle);
}

std::span<unsigned char> Host::HandleBlock(PF_Handle handle) {
  return state->HandleBlock(handle);
}

std::optional<HandleInfo> Host::HandleState(PF_Handle handle) const {
  return state->HandleState(handle);
}

std::uint64_t Host::HandleSerial(PF_Handle handle) const {
  return state->HandleSerial(handle);
}

std::size_t Host::LiveHandleCount() const {
  return state->live_handles;
}

std::size_t Host::LiveHandleBytes() const {
  return state->live_bytes;
}

}  // namespace hostsim
