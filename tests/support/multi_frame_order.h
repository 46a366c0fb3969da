// What --scenario multi-frame (hostsim/render/scenario_threads.cpp) shows
// under a lock rule, from what the rule's entry in LOCK_RULES says of its
// lock: thread 1 is inside frame 2's Stop, rendered on demand, its Start
// done and its effect running inside the Stop's input checkout, when thread
// 2 renders frame 3's Start and then its Stop. The scenario's test and
// trace-check both hold the run to it, under each rule --lock offers.
#pragma once

#include "hostsim/record/vocabulary.h"

namespace timepiece_test {

struct MultiFrameOrder {
  // Thread 2's Start waits until frame 2 has read (frame 2 exact): one lock
  // for the module, held over what renders inside the Stop's command. Under
  // any other rule it stamps inside frame 2's span (frame 2 from a later
  // Start).
  bool start_kept_out;
  // Thread 2's Stop waits for the Stop's own lock, which thread 1 holds over
  // its effect (frame 3 includes the wait): a lock for each instance, held
  // over what renders inside the command.
  bool stop_waits;
};

constexpr MultiFrameOrder MultiFrameOrderUnder(const hostsim::LockRuleEntry& rule) {
  return {.start_kept_out = !rule.per_instance && rule.HeldOverRenders(),
          .stop_waits = rule.per_instance && rule.HeldOverRenders()};
}

}  // namespace timepiece_test
