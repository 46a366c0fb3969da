// One render model's records, rebuilt: its stages, its passes, the events a
// verdict may still need, and the Stop renders waiting to be judged. Each
// Stop render is judged once nothing that could change its verdict still
// runs: its own lane's outermost render has returned, and no other lane runs
// a render that began before its reading (a Start of another frame that
// stamped before the reading may not have ended yet).
//
// What it keeps does not grow with the run: once a pass ends, only what a
// later verdict can still need is kept. What a module can make the host do
// within one frame has bounds of its own (a pre-render asked for over and
// over, in a loop): beyond them the ledger keeps counting but keeps no more,
// and the readings judged meanwhile say so.
//
// A reading waits at most until MAX_WAITING others wait behind it: then it
// is judged without the render it waited for, and its note says so.
//
// A record that cannot be (a stage never named, a pass not open, a lane the
// run has not) is a breach: RecordBreach.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/judge/events.h"
#include "hostsim/judge/reading.h"
#include "hostsim/record/records.h"

namespace hostsim {

// How much one ledger keeps at most.
inline constexpr std::size_t MAX_STAGES = 4096;
inline constexpr std::size_t MAX_OPEN_PASSES = 4096;
inline constexpr std::size_t MAX_EVENTS_KEPT = 200'000;
inline constexpr std::size_t MAX_WAITING = 4096;
inline constexpr std::size_t MAX_TIMELINE_ENTRIES = 10'000;

class Ledger {
 public:
  struct Sinks {
    // Every Stop render, judged, one at a time, in the order they are judged.
    std::function<void(Reading&&)> reading;
    // What a pass's timeline holds that no reading took, as the pass ends.
    std::function<void(std::vector<TimelineEntry>&&)> rest;
  };

  // `lanes`: the model's render threads; `set_up`: from global set-up's call
  // to its return, which took the module's first stamp.
  Ledger(std::size_t lanes, std::optional<Window> set_up, Sinks sinks);

  void Take(const StageRecord& record);
  void Take(const PassBeginsRecord& record);
  void Take(const CachedRecord& record);
  void Take(EventRecord&& record);
  void Take(const LaneRecord& record);
  void Take(const PassEndsRecord& record);

  // A pass that is open or kept; RecordBreach for one it does not know.
  [[nodiscard]] const PassFacts& Pass(PassId pass) const;
  // The timeline a pass kept that no reading took.
  [[nodiscard]] std::vector<TimelineEntry> TakeTimeline(PassId pass);
  [[nodiscard]] std::size_t lanes() const { return lane_states.size(); }
  // How many events and passes it keeps: flat however long the run.
  [[nodiscard]] std::size_t events_kept() const { return events.size(); }
  [[nodiscard]] std::size_t passes_kept() const { return passes.size(); }

 private:
  struct PassRecord {
    PassFacts facts;
    bool open = true;
    std::size_t stops = 0;     // Stop renders
    std::size_t unjudged = 0;  // of them, not yet judged
    std::vector<TimelineEntry> timeline{};
    std::size_t timeline_left_out = 0;
  };
  // A Stop render to judge, once nothing that could change its verdict runs.
  struct Waiting {
    RenderEvent event{};
    PF_Err err = PF_Err_NONE;
    std::optional<InfoText> info{};
    [[nodiscard]] Clock::time_point read_at() const {
      return event.reading ? event.reading->to : event.end;
    }
  };
  struct LaneState {
    std::optional<Clock::time_point> outermost_began{};
  };

  PassRecord& Open(PassId pass, const char* what);
  [[nodiscard]] std::size_t LaneOf(std::uint32_t lane) const;
  void AddToTimeline(const RenderEvent& event, std::vector<CallEntry>&& calls);
  void JudgeWhatCanBe(std::size_t held);
  void JudgeOldestNow();
  [[nodiscard]] Reading JudgeStop(const Waiting& done, std::size_t held) const;
  void Prune();

  std::optional<Window> set_up_window;
  Sinks sinks;
  std::deque<StageInfo> stages;  // stable: events point to them
  std::map<int, const StageInfo*> chain_starts;
  std::map<int, int> chain_stops;  // how many Stops each chain has
  std::vector<LaneState> lane_states;
  std::map<PassId, PassRecord> passes;  // open ones, and closed ones a kept event names
  PassId next_pass = 1;
  std::vector<RenderEvent> events;  // what a verdict may still need, in the order they ended
  std::size_t events_left_out = 0;  // pre-renders beyond MAX_EVENTS_KEPT
  Clock::time_point latest{};       // the latest moment the records have told of
  std::vector<Waiting> waiting;     // Stop renders not yet judged
};

}  // namespace hostsim
