/*
 * Turns one render model's records into judged Stop renders. A stage or pass must be known before
 * a render may name it; an event is then checked, kept, added to its pass's timeline and, for a
 * Stop's render, queued in waiting. The queue moves when a lane falls idle or when it is full, and
 * each judged Stop leaves through sinks.reading. The end of a pass closes it and prunes, where the
 * open flag and the unjudged count decide which passes must stay. Records have to be taken in the
 * order they were written, since the checks lean on state left by earlier ones.
 */
#include "hostsim/judge/ledger.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "hostsim/record/record_reader.h"

namespace hostsim {

namespace {

// The two times count only when present says so; otherwise they are dropped, not read as a window.
std::optional<Window> WindowOf(bool present, Clock::time_point from, Clock::time_point to) {
  return present ? std::optional<Window>(Window{from, to}) : std::nullopt;
}

}  // namespace

Ledger::Ledger(std::size_t lanes, std::optional<Window> set_up, Sinks ledger_sinks)
    : set_up_window(set_up), sinks(std::move(ledger_sinks)), lane_states(lanes) {
  events.reserve(256);
}

// Lanes count from 0: in a model of 4 lanes, 3 is accepted and 4 is a breach. The result may index
// lane_states without another check.
std::size_t Ledger::LaneOf(std::uint32_t lane) const {
  if (lane >= lane_states.size()) {
    throw RecordBreach("lane " + std::to_string(lane) + " of a render model of " +
                       std::to_string(lane_states.size()) + " lane(s)");
  }
  return lane;
}

// Finding the pass is not enough, because an ended pass stays in the map while a verdict may need
// it. One already pruned is reported as not open, just like one that never began. The text in what
// only words the breach.
Ledger::PassRecord& Ledger::Open(PassId pass, const char* what) {
  const auto found = passes.find(pass);
  if (found == passes.end() || !found->second.open) {
    throw RecordBreach(std::string(what) + " of pass " + std::to_string(pass) + ", which " +
                       (found == passes.end() ? "is not open" : "has ended"));
  }
  return found->second;
}

const PassFacts& Ledger::Pass(PassId pass) const {
  const auto found = passes.find(pass);
  if (found == passes.end()) {
    throw RecordBreach("pass " + std::to_string(pass) + ", which the judge does not know");
  }
  return found->second.facts;
}

// Leaves an empty timeline behind, so no entry is handed out twice. An unknown pass gives an empty
// timeline here, not a breach.
std::vector<TimelineEntry> Ledger::TakeTimeline(PassId pass) {
  const auto found = passes.find(pass);
  return found != passes.end() ? std::exchange(found->second.timeline, {})
                               : std::vector<TimelineEntry>{};
}

void Ledger::Take(const StageRecord& record) {
  // Stages are numbered from 0 without gaps, so a stage's number is also its position in the
  // deque: after stages 0 and 1, only 2 is accepted.
  if (record.stage != stages.size()) {
    throw RecordBreach("stage " + std::to_string(record.stage) + " named where stage " +
                       std::to_string(stages.size()) + " was due");
  }
  if (stages.size() >= MAX_STAGES) {
    throw RecordBreach("more than " + std::to_string(MAX_STAGES) + " stages in one render model");
  }
  StageInfo& stage = stages.emplace_back(StageInfo{
      .label = record.label, .kind = record.kind, .chain = record.chain, .index = record.stage});
  if (stage.kind == StageKind::Start) {
    // When a chain names several Starts, the last one named counts as its own. Stops are counted
    // instead, because JudgeStop adds the Stop's label to the step when a chain has more than one.
    chain_starts[stage.chain] = &stage;
  } else if (stage.kind == StageKind::Stop) {
    ++chain_stops[stage.chain];
  }
}

void Ledger::Take(const PassBeginsRecord& record) {
  // Passes count up from 1 and no number is accepted twice, so a pass that was pruned cannot come
  // back.
  if (record.pass != next_pass) {
    throw RecordBreach("pass " + std::to_string(record.pass) + " begun where pass " +
                       std::to_string(next_pass) + " was due");
  }
  // Ended passes may still be in the map, so its size would overstate how many are open.
  const auto open = static_cast<std::size_t>(std::count_if(
      passes.begin(), passes.end(), [](const auto& kept) { return kept.second.open; }));
  if (open >= MAX_OPEN_PASSES) {
    throw RecordBreach("more than " + std::to_string(MAX_OPEN_PASSES) + " passes open at once");
  }
  ++next_pass;
  // Checked before the cast below: long has only 32 bits on some platforms, Windows among them,
  // and a larger frame number would be changed by it.
  if (record.frame < 0 || record.frame > std::numeric_limits<long>::max()) {
    throw RecordBreach("pass " + std::to_string(record.pass) + " of frame " +
                       std::to_string(record.frame) + ", which no run renders");
  }
  passes.emplace(record.pass, PassRecord{PassFacts{record.step, record.rendered,
                                                   static_cast<long>(record.frame)}});
}

void Ledger::Take(const CachedRecord& record) {
  PassRecord& pass = Open(record.pass, "a cached stage");
  if (record.stage >= stages.size()) {
    throw RecordBreach("stage " + std::to_string(record.stage) + " cached, of " +
                       std::to_string(stages.size()) + " named");
  }
  // JudgeStop looks for the chain's own Start in this set, to tell Judge whether that Start was
  // cached in the pass.
  pass.facts.cached.insert(record.stage);
}

// All checks come before the first change of state, so a breach leaves the events, timelines and
// queue as they were. The calls and the info lines are moved out of the record only after that.
void Ledger::Take(EventRecord&& record) {
  RenderEvent event{
      .pass = record.pass,
      .lane = LaneOf(record.lane),
      .pre_render = record.pre_render,
      .lock_wait = record.lock_wait,
      .begin = record.begin,
      .end = record.end,
      .stamp = Window{record.stamp_from, record.stamp_to},
      .reading = WindowOf(record.has_reading, record.reading_from, record.reading_to)};
  // Equal times are accepted: a render may begin and end on the same tick.
  if (event.end < event.begin || event.stamp.to < event.stamp.from ||
      (event.reading && event.reading->to < event.reading->from)) {
    throw RecordBreach("an event whose times run backwards");
  }
  if (record.lock_wait) {
    // A wait belongs to the render its thread was in; it names no stage.
    if (record.pre_render || record.has_info || record.has_reading) {
      throw RecordBreach("a wait at the lock that says it rendered");
    }
  } else {
    if (record.stage >= stages.size()) {
      throw RecordBreach("an event of stage " + std::to_string(record.stage) + ", of " +
                         std::to_string(stages.size()) + " named");
    }
    event.stage = &stages[record.stage];
    const bool module =
        event.stage->kind == StageKind::Start || event.stage->kind == StageKind::Stop;
    const bool stop_render = event.stage->kind == StageKind::Stop && !record.pre_render;
    // Only a Start or a Stop can pre-render, and only a Stop's render proper can carry info lines.
    // An effect marked as a pre-render is a breach, and so is a Stop's pre-render with info.
    if ((record.pre_render && !module) || (record.has_info && !stop_render)) {
      throw RecordBreach("an event of " + event.stage->label + " that no such stage makes");
    }
    Open(record.pass, "an event");
  }
  latest = std::max(latest, event.end);
  // Only pre-renders are left out at the bound. A render proper or a lock wait is kept even then,
  // since leaving one out would not be counted in the note that JudgeStop writes.
  if (!record.pre_render || events.size() < MAX_EVENTS_KEPT) {
    events.push_back(event);
  } else {
    ++events_left_out;
  }
  AddToTimeline(event, std::move(record.calls));
  if (event.stage != nullptr && event.stage->kind == StageKind::Stop && !event.pre_render) {
    // Room is made before the new Stop is queued, so waiting holds at most MAX_WAITING. The new
    // event is already in events, so the oldest Stop is judged with it in view.
    if (waiting.size() >= MAX_WAITING) {
      JudgeOldestNow();
    }
    PassRecord& pass = Open(record.pass, "a Stop render");
    ++pass.stops;
    ++pass.unjudged;
    Waiting stop{.event = event, .err = record.err};
    if (record.has_info) {
      stop.info = InfoText{std::move(record.line1), std::move(record.line2)};
    }
    waiting.push_back(std::move(stop));
  }
}

void Ledger::AddToTimeline(const RenderEvent& event, std::vector<CallEntry>&& calls) {
  const auto found = passes.find(event.pass);
  // Only a lock wait can arrive here with an unknown pass, since Take does not check the pass of a
  // wait. It stays in events but goes on no timeline.
  if (found == passes.end()) {
    return;
  }
  PassRecord& pass = found->second;
  if (pass.timeline.size() >= MAX_TIMELINE_ENTRIES) {
    ++pass.timeline_left_out;
    return;
  }
  // A lock wait has no stage, so it must be tested for before any label is read.
  std::string name = event.lock_wait ? std::string("wait for the module's lock")
                     : event.stage->kind == StageKind::Start || event.stage->kind == StageKind::Stop
                         ? event.stage->label + (event.pre_render ? " pre-render" : " render")
                         : event.stage->label;
  const bool start =
      event.stage != nullptr && event.stage->kind == StageKind::Start && !event.pre_render;
  const bool stop =
      event.stage != nullptr && event.stage->kind == StageKind::Stop && !event.pre_render;
  pass.timeline.push_back(
      TimelineEntry{.name = std::move(name),
                    .lane = event.lane,
                    .begin = event.begin,
                    .end = event.end,
                    .stamp = start ? std::optional<Window>(event.stamp) : std::nullopt,
                    .reading = stop ? event.reading : std::nullopt,
                    .calls = std::move(calls)});
}

void Ledger::Take(const LaneRecord& record) {
  LaneState& lane = lane_states[LaneOf(record.lane)];
  latest = std::max(latest, record.at);
  // Busy and idle must alternate on a lane, starting with busy. The two sides are equal just when
  // the record repeats the lane's present state.
  if (record.busy == lane.outermost_began.has_value()) {
    throw RecordBreach("lane " + std::to_string(record.lane) + " said to be " +
                       (record.busy ? "busy" : "idle") + " twice");
  }
  if (record.busy) {
    lane.outermost_began = record.at;
    return;
  }
  // Reset before judging, because a lane still marked busy holds back its own Stops. Only an idle
  // record starts the judging: a lane that turns busy can release nothing.
  lane.outermost_began.reset();
  JudgeWhatCanBe(record.held);
}

void Ledger::Take(const PassEndsRecord& record) {
  PassRecord& pass = Open(record.pass, "the end");
  // Called for its check alone; the lane is not used further.
  static_cast<void>(LaneOf(record.lane));
  pass.open = false;
  // What rendered after the pass's last reading; a reading still to be
  // judged takes the pass's timeline itself.
  if (pass.unjudged == 0 && !pass.timeline.empty() && sinks.rest) {
    sinks.rest(std::exchange(pass.timeline, {}));
  }
  // Comes last, since it may erase this very pass and leave the reference to it dangling.
  Prune();
}

// Readings wait for a render of another thread that began before them; one
// that has not returned while MAX_WAITING others came (a module that holds
// one thread in a loop while the others render on) would make them wait for
// ever. The oldest is judged without it, and says so.
void Ledger::JudgeOldestNow() {
  Waiting stop = std::move(waiting.front());
  waiting.erase(waiting.begin());
  // The pass is sure to be there: its unjudged count is above 0 until the line below lowers it,
  // and Prune keeps such passes.
  PassRecord& record = passes.at(stop.event.pass);
  // The count of held handles comes with a lane's idle record, and there is none at this point, so
  // 0 is passed.
  Reading reading = JudgeStop(stop, 0);
  reading.judgement.note +=
      "; judged while a render of another thread that began before its "
      "reading had not returned (" +
      std::to_string(MAX_WAITING) + " readings waited for it)";
  reading.timeline = std::exchange(record.timeline, {});
  --record.unjudged;
  sinks.reading(std::move(reading));
}

// A Stop render is judged once its own lane's outermost render has returned
// and no other lane runs a render that began before its reading.
void Ledger::JudgeWhatCanBe(std::size_t held) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    Waiting& stop = waiting[i];
    bool ready = true;
    for (std::size_t lane = 0; lane < lane_states.size() && ready; ++lane) {
      const auto& began = lane_states[lane].outermost_began;
      // For a reading taken at 50 on lane 0, a render on lane 1 that began at 40, or at 50
      // exactly, makes it wait; one that began at 60 does not. Any render still running on lane 0
      // makes it wait.
      ready = !began || (lane != stop.event.lane && *began > stop.read_at());
    }
    if (!ready) {
      // Stops that must wait close up towards the front in their order: of A, B and C with only B
      // ready, C moves to place 1 and the resize leaves two. The test avoids moving an element
      // onto itself.
      if (kept != i) {
        waiting[kept] = std::move(stop);
      }
      ++kept;
      continue;
    }
    PassRecord& record = passes.at(stop.event.pass);
    Reading reading = JudgeStop(stop, held);
    reading.timeline = std::exchange(record.timeline, {});
    --record.unjudged;
    sinks.reading(std::move(reading));
  }
  waiting.resize(kept);
}

// Leaves the timeline and the unjudged count to its callers, as it changes nothing in the ledger.
Reading Ledger::JudgeStop(const Waiting& done, std::size_t held) const {
  const RenderEvent& stop = done.event;
  const PassFacts& pass = passes.at(stop.pass).facts;
  Reading reading{.stop = stop.stage->label,
                  .step = pass.step,
                  .rendered = pass.rendered,
                  .frame = pass.frame,
                  .thread = stop.lane,
                  .err = done.err};
  if (chain_stops.at(stop.stage->chain) > 1) {
    reading.step += ", " + stop.stage->label;
  }
  const auto chain_start = chain_starts.find(stop.stage->chain);
  const StageInfo* own_start = chain_start != chain_starts.end() ? chain_start->second : nullptr;
  // Only a render that succeeded and has a reading window gets a full verdict. Otherwise just the
  // number its info lines show is kept, with no host measure beside it.
  if (done.err == PF_Err_NONE && stop.reading) {
    const StopRender judged{
        .event = &stop,
        .own_start = own_start,
        .own_start_cached = own_start != nullptr && pass.cached.contains(own_start->index),
        .set_up = set_up_window,
        .info = done.info};
    reading.judgement = Judge(judged, events, [this](PassId id) {
      const auto found = passes.find(id);
      // The pass that was measured from may have been pruned, so its step can be unknown;
      // start_frame below then stays empty.
      return found != passes.end() ? found->second.facts.step : std::string("an earlier pass");
    });
    if (reading.judgement.used_pass) {
      if (const auto used = passes.find(*reading.judgement.used_pass); used != passes.end()) {
        reading.start_frame = used->second.facts.frame;
      }
    }
    if (events_left_out > 0) {
      reading.judgement.note += "; " + std::to_string(events_left_out) +
                                " pre-renders were left out of the host's record (more than " +
                                std::to_string(MAX_EVENTS_KEPT) + " renders at once)";
    }
  } else {
    const ShownNumber shown = ReadingOf(done.info);
    if (shown.finite()) {
      reading.judgement.module_ms = shown.value;
    } else if (shown.value) {
      reading.judgement.non_finite = shown.text;
    }
  }
  for (const RenderEvent& event : events) {
    if (event.lock_wait || event.pass != stop.pass || event.stage->chain != stop.stage->chain) {
      continue;
    }
    // Should the own Start have rendered more than once in the pass, the last one in events sets
    // outer_ms. With a Start begun at 0 ms, an effect from 2 to 10 and a Stop ended at 12,
    // outer_ms is 12 and effect_ms is 8.
    if (event.stage == own_start && !event.pre_render) {
      reading.outer_ms = MillisecondsBetween(event.begin, stop.end);
    }
    if (event.stage->kind == StageKind::Effect) {
      reading.effect_ms += MillisecondsBetween(event.begin, event.end);
    }
  }
  reading.info = done.info;
  reading.handles_held = held;
  return reading;
}

// What a later verdict can still need: events from the earliest Start stamp
// of a pass still open or not yet judged (or from now, when none has
// stamped), and the last Start render, which a later Stop may measure from.
// Passes that neither remain so nor are named by a kept event go.
void Ledger::Prune() {
  std::optional<Clock::time_point> horizon;
  const RenderEvent* last_start = nullptr;
  const auto still_needed = [this](PassId pass) {
    const auto found = passes.find(pass);
    return found != passes.end() && (found->second.open || found->second.unjudged > 0);
  };
  for (const RenderEvent& event : events) {
    if (event.lock_wait || event.pre_render || event.stage->kind != StageKind::Start) {
      continue;
    }
    if (last_start == nullptr || event.stamp.to >= last_start->stamp.to) {
      last_start = &event;
    }
    if (still_needed(event.pass)) {
      // The earliest stamp wins: needed Starts stamped at 100 and 140 give 100, so an event that
      // ended at 99 can go and one that ended at 100 stays.
      horizon = std::min(horizon.value_or(event.stamp.from), event.stamp.from);
    }
  }
  // Without a Start still needed, everything the records have told of so far.
  const Clock::time_point until = horizon.value_or(latest + Clock::duration(1));
  // Each event is looked at where it stands before any is moved.
  events.erase(std::remove_if(events.begin(), events.end(),
                              [last_start, until](const RenderEvent& event) {
                                return &event != last_start && event.end < until;
                              }),
               events.end());
  std::set<PassId> named;
  for (const RenderEvent& event : events) {
    if (!event.lock_wait) {
      named.insert(event.pass);
    }
  }
  for (auto pass = passes.begin(); pass != passes.end();) {
    pass = still_needed(pass->first) || named.contains(pass->first) ? std::next(pass)
                                                                    : passes.erase(pass);
  }
}

}  // namespace hostsim
