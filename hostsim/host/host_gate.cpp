#include "hostsim/host/host_gate.h"

#include <utility>

namespace hostsim::internal {

void HostGate::Set(LockRule rule, WaitSink on_wait) {
  lock_rule = rule;
  wait_sink = std::move(on_wait);
}

template <typename Mutex>
void HostGate::Take(Mutex& mutex) {
  if (mutex.try_lock()) {
    return;
  }
  const Clock::time_point began = Clock::now();
  mutex.lock();
  if (wait_sink) {
    wait_sink(began, Clock::now());
  }
}

std::recursive_mutex& HostGate::InstanceLock(const void* instance) {
  const std::lock_guard guard(instances_guard);
  std::unique_ptr<std::recursive_mutex>& lock = instance_locks[instance];
  if (lock == nullptr) {
    lock = std::make_unique<std::recursive_mutex>();
  }
  return *lock;
}

void HostGate::Enter(const void* instance) {
  switch (lock_rule) {
    case LockRule::None:
      break;
    case LockRule::Span:
      Take(module_span);
      break;
    case LockRule::Call:
      Take(module_call);
      break;
    case LockRule::Instance:
      Take(InstanceLock(instance));
      break;
  }
}

void HostGate::Leave(const void* instance) {
  switch (lock_rule) {
    case LockRule::None:
      break;
    case LockRule::Span:
      module_span.unlock();
      break;
    case LockRule::Call:
      module_call.unlock();
      break;
    case LockRule::Instance:
      InstanceLock(instance).unlock();
      break;
  }
}

void HostGate::Call(const void* /*instance*/) {
  if (lock_rule == LockRule::Call) {
    module_call.unlock();
  }
}

void HostGate::Return(const void* /*instance*/) {
  if (lock_rule == LockRule::Call) {
    Take(module_call);
  }
}

}  // namespace hostsim::internal
