// The scenario of render threads: the host's own schedule across two real
// threads, played under each lock rule --lock offers in turn.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/render/render_threads.h"
#include "hostsim/render/scenario_player.h"

namespace hostsim::internal {

namespace {

// The host's own schedule across its render threads: what one thread says
// has happened, another waits for, for a while at most.
class Turns {
 public:
  void Say(const std::string& what) {
    {
      const std::lock_guard lock(mutex);
      said.insert(what);
    }
    changed.notify_all();
  }
  // Whether `what` was said within `patience`.
  bool Await(const std::string& what, std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, patience, [this, &what] { return said.contains(what); });
  }
  // The same, but giving up as soon as `in_vain` holds, looked at every
  // tenth of a millisecond.
  bool AwaitUnless(const std::string& what, std::chrono::milliseconds patience,
                   const std::function<bool()>& in_vain) {
    const auto until = std::chrono::steady_clock::now() + patience;
    std::unique_lock lock(mutex);
    while (!said.contains(what)) {
      if (in_vain() || std::chrono::steady_clock::now() >= until) {
        return false;
      }
      changed.wait_for(lock, std::chrono::microseconds(100));
    }
    return true;
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> said;
};

// Under one lock rule: thread 1 renders frame 2 on demand; once it is inside
// that frame's span (its Start has stamped, its effect runs), thread 2
// renders frame 3 stage after stage. Thread 1's effect waits until thread
// 2's Start has stamped and thread 2 has met the Stop while thread 1 is
// still inside frame 2: its Stop rendered, or it waits at the lock, then a
// little longer. A rule that keeps thread 2 out of the module ends each wait
// as soon as thread 2 waits at the lock. (How soon thread 2 gets there after
// it said so is down to the system's scheduler, so the wait is for the
// lock's own word, not for a while.)
void RenderTwoFramesUnder(Scenario& scenario, const LockRuleEntry& rule) {
  const std::string rule_name(rule.name);
  constexpr auto PATIENCE = std::chrono::milliseconds(100);
  // Thread 2 on its way from its word to the Stop or the lock, on a loaded
  // machine; a thread that gets there ends the wait at once.
  constexpr auto MEETING_PATIENCE = std::chrono::seconds(2);
  constexpr double MEETING_MS = 5.0;
  const ScenarioOptions& options = scenario.settings();
  // A render model of its own: its two frames are one step, their readings
  // set in frame order once both threads are through.
  Engine engine(scenario.host(), FrameShape{options.width, options.height, options.depth},
                scenario.recorder(), 2);
  engine.UseLockRule(rule.value);
  engine.KeepTimeline(options.timeline);
  Turns turns;
  Stage& source = engine.Source("layer", 1);
  Stage& start = engine.Module("Start", MODE_START, 0, source);
  EffectWork work{
      .kind = EffectWork::Kind::BusyWait, .busy_ms = options.effect_ms, .doubled_on_even = true};
  work.schedule = [&](A_long frame, std::size_t /*lane*/) {
    if (frame == 2) {
      turns.Say("inside frame 2's span");
      const auto kept_out = [&] { return scenario.host().WaitingAtTheLock() > 0; };
      if (turns.AwaitUnless("frame 3 stamped", PATIENCE, kept_out) &&
          turns.AwaitUnless("frame 3's Stop next", PATIENCE, kept_out)) {
        turns.AwaitUnless("frame 3's Stop rendered", MEETING_PATIENCE, kept_out);
        BusyWait(MEETING_MS);
      }
    } else {
      turns.Say("frame 3 stamped");
    }
  };
  Stage& effect = engine.Effect("effect", work, 0, start);
  Stage& stop = engine.Module("Stop", MODE_STOP, 0, effect);
  const std::string prefix = std::string(rule_name) + ": ";
  const PassId first = engine.BeginPass(prefix + "frame 2", "thread 1, on demand", 2);
  const PassId second = engine.BeginPass(prefix + "frame 3", "thread 2, stage after stage", 3);
  {
    RenderThreads thread_two(1, [&](std::size_t /*lane*/, const RenderThreads& /*team*/) {
      turns.Await("inside frame 2's span", std::chrono::seconds(10));
      if (engine.PreRender(start, 3, second, 1) == PF_Err_NONE &&
          engine.Render(start, 3, second, 1) == PF_Err_NONE &&
          engine.Render(effect, 3, second, 1) == PF_Err_NONE) {
        turns.Say("frame 3's Stop next");
        if (engine.PreRender(stop, 3, second, 1) == PF_Err_NONE) {
          engine.Render(stop, 3, second, 1);
        }
        turns.Say("frame 3's Stop rendered");
      }
      engine.EndPass(second, 1);
    });
    engine.RenderOnDemand(stop, 2, first, 0);
    engine.EndPass(first, 0);
    thread_two.Join();
  }
}

}  // namespace

void MultiFrame(Scenario& scenario) {
  scenario.Describe(
      "one layer: Start -> effect -> Stop, rendered by two render threads under each lock rule "
      "in turn: thread 1 renders frame 2 on demand; once it is inside frame 2's span, thread 2 "
      "renders frame 3 stage after stage");
  std::string rules;
  for (const LockRuleEntry& rule : LOCK_RULES) {
    if (rule.offered) {
      rules +=
          (rules.empty() ? "" : "; ") + std::string(rule.name) + ": " + std::string(rule.words);
    }
  }
  scenario.Describe(rules);
  for (const LockRuleEntry& rule : LOCK_RULES) {
    if (rule.offered) {
      RenderTwoFramesUnder(scenario, rule);
    }
  }
}

}  // namespace hostsim::internal
