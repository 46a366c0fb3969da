/*
 * Lets threads into module code as the chosen lock rule allows. Enter and Leave enclose a command,
 * Call and Return a callback within it; OnTheLock picks the lock, if any, on which they run Take
 * or Give. Each Take needs its Give from the same thread for the same instance. Under a rule that
 * lets go in callbacks, Call gives up what Enter took and Return takes it back.
 */
#include "hostsim/host/host_gate.h"

#include <utility>

namespace hostsim::internal {

void HostGate::Set(LockRule rule, WaitSink on_wait) {
  lock_rule = &LockRuleOf(rule);
  wait_sink = std::move(on_wait);
}

template <typename Mutex>
void HostGate::Take(Lock<Mutex>& lock) {
  if (!lock.mutex.try_lock()) {
    const Clock::time_point began = Clock::now();
    ++threads_waiting;
    lock.mutex.lock();
    --threads_waiting;
    if (wait_sink) {
      wait_sink(began, Clock::now());
    }
  }
  if (lock.depth++ == 0) {
    lock.since = Clock::now();
  }
}

template <typename Mutex>
void HostGate::Give(Lock<Mutex>& lock) {
  // Only the outermost hold is timed: holds from 0 to 10 and, inside it, 2 to 6 add 10, not 14.
  if (--lock.depth == 0) {
    held_for += (Clock::now() - lock.since).count();
  }
  lock.mutex.unlock();
}

HostGate::Lock<std::recursive_mutex>& HostGate::InstanceLock(const void* instance) {
  const std::lock_guard guard(instances_guard);
  std::unique_ptr<Lock<std::recursive_mutex>>& lock = instance_locks[instance];
  if (lock == nullptr) {
    lock = std::make_unique<Lock<std::recursive_mutex>>();
  }
  return *lock;
}

template <typename Act>
void HostGate::OnTheLock(const void* instance, Act act) {
  if (!lock_rule->Locks()) {
    return;
  }
  if (lock_rule->per_instance) {
    act(InstanceLock(instance));
  } else if (lock_rule->HeldOverRenders()) {
    act(module_held_over);
  } else {
    act(module_let_go);
  }
}

void HostGate::Enter(const void* instance) {
  OnTheLock(instance, [this](auto& lock) { Take(lock); });
}

void HostGate::Leave(const void* instance) {
  OnTheLock(instance, [this](auto& lock) { Give(lock); });
}

void HostGate::Call(const void* instance) {
  if (lock_rule->LetsGoInCallbacks()) {
    OnTheLock(instance, [this](auto& lock) { Give(lock); });
  }
}

void HostGate::Return(const void* instance) {
  if (lock_rule->LetsGoInCallbacks()) {
    OnTheLock(instance, [this](auto& lock) { Take(lock); });
  }
}

}  // namespace hostsim::internal
