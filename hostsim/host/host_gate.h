// How the host lets render threads into a module that does not declare
// thread-safe rendering: the locks of a lock rule, taken and let go as its
// entry in LOCK_RULES (record/vocabulary.h) says, and the time a thread
// waits at the gate, told to whoever asks.
//
// That such a host lets the threads in one at a time is a rule of the host's
// (src/host/host_interface.h, at PF_OutFlags2); how far it reaches, the host
// does not say. [ours] As far as LockRule::Call, timepiece-host's default
// (--lock call); the other rules --lock offers are other ways a host might
// hold it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "hostsim/base/clock.h"
#include "hostsim/host/host.h"

namespace hostsim::internal {

class HostGate {
 public:
  // Told of each wait at the gate, from the thread that waited.
  using WaitSink = std::function<void(Clock::time_point began, Clock::time_point ended)>;

  void Set(LockRule rule, WaitSink on_wait);
  [[nodiscard]] const LockRuleEntry& rule() const { return *lock_rule; }
  // How long its locks have been held, added over all of them.
  [[nodiscard]] Clock::duration held() const { return Clock::duration(held_for.load()); }
  // How many threads wait at its locks right now.
  [[nodiscard]] int waiting() const { return threads_waiting.load(); }

  // A thread's module code begins and ends running a command for `instance`.
  void Enter(const void* instance);
  void Leave(const void* instance);
  // The module calls the host, which returns to it.
  void Call(const void* instance);
  void Return(const void* instance);

 private:
  // A lock, and since when and how deep the thread that holds it holds it
  // (a lock held over what renders inside a command, and an instance's, is
  // re-entrant for its thread). Only the
  // holder touches `since` and `depth`, under the lock itself, so no thread
  // keeps state of its own: objects a thread owns until it ends are what
  // MinGW-w64's runtime may destroy after their storage is gone.
  template <typename Mutex>
  struct Lock {
    Mutex mutex;
    Clock::time_point since{};
    int depth = 0;
  };

  template <typename Mutex>
  void Take(Lock<Mutex>& lock);
  template <typename Mutex>
  void Give(Lock<Mutex>& lock);
  Lock<std::recursive_mutex>& InstanceLock(const void* instance);
  // `act` on the lock the rule has a command of `instance` hold, if any.
  template <typename Act>
  void OnTheLock(const void* instance, Act act);

  const LockRuleEntry* lock_rule = &LockRuleOf(LockRule::None);
  WaitSink wait_sink;
  // The module's one lock: re-entrant for its thread where it is held over
  // what renders inside a command; where it is let go in callbacks, never
  // held twice by one thread.
  Lock<std::recursive_mutex> module_held_over;
  Lock<std::mutex> module_let_go;
  std::atomic<Clock::rep> held_for{0};
  std::atomic<int> threads_waiting{0};
  std::mutex instances_guard;
  std::map<const void*, std::unique_ptr<Lock<std::recursive_mutex>>> instance_locks;
};

}  // namespace hostsim::internal
