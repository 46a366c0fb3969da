/*
 * Keeps threads out of the module with a lock chosen by the current rule: none, one shared lock,
 * or one per instance. Enter and Leave bracket a command, while Call and Return bracket a host
 * call inside it and act only under LockRule::Call. Leave picks its lock from the rule in force at
 * that moment, so the rule must not change while a command is running.
 */
#include "hostsim/host/host_gate.h"

#include <utility>

namespace hostsim::internal {

void HostGate::Set(LockRule rule, WaitSink on_wait) {
  lock_rule = rule;
  wait_sink = std::move(on_wait);
}

template <typename Mutex>
void HostGate::Take(Lock<Mutex>& lock) {
  // Trying first means an uncontended take is not reported as a wait. After a wait, the sink runs
  // with the lock already held.
  if (!lock.mutex.try_lock()) {
    const Clock::time_point began = Clock::now();
    ++threads_waiting;
    lock.mutex.lock();
    --threads_waiting;
    if (wait_sink) {
      wait_sink(began, Clock::now());
    }
  }
  // Only the outermost take stamps the time, so nested takes by one thread are not added twice.
  if (lock.depth++ == 0) {
    lock.since = Clock::now();
  }
}

template <typename Mutex>
void HostGate::Give(Lock<Mutex>& lock) {
  if (--lock.depth == 0) {
    held_for += (Clock::now() - lock.since).count();
  }
  lock.mutex.unlock();
}

HostGate::Lock<std::recursive_mutex>& HostGate::InstanceLock(const void* instance) {
  // Guards just the map lookup. The lock itself is taken after this is released, so waiting on one
  // instance does not hold up another; the unique_ptr keeps its address fixed as the map grows.
  const std::lock_guard guard(instances_guard);
  std::unique_ptr<Lock<std::recursive_mutex>>& lock = instance_locks[instance];
  if (lock == nullptr) {
    lock = std::make_unique<Lock<std::recursive_mutex>>();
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
      Give(module_span);
      break;
    case LockRule::Call:
      Give(module_call);
      break;
    case LockRule::Instance:
      Give(InstanceLock(instance));
      break;
  }
}

void HostGate::Call(const void* /*instance*/) {
  if (lock_rule == LockRule::Call) {
    Give(module_call);
  }
}

void HostGate::Return(const void* /*instance*/) {
  if (lock_rule == LockRule::Call) {
    Take(module_call);
  }
}

}  // namespace hostsim::internal
