/*
 * Routes the records of a run's render models. The models nest as a stack of ledgers: a begin
 * pushes one, an end pops it, and stage, pass, lane and event records go to the innermost. A
 * timing run's readings go on to frames, while a scenario's readings and remaining timelines go to
 * rows. Because frames is filled only for a timing run, Take refuses records of the wrong kind of
 * run before it dispatches.
 */
#include "hostsim/judge/render_judge.h"

#include <string>
#include <string_view>
#include <utility>

#include "hostsim/record/record_reader.h"

namespace hostsim {

namespace {

// How deep the render models of a run nest: a scenario's own, and one of
// its steps rendered by a model of its own.
constexpr std::size_t MAX_MODELS_OPEN = 4;

template <typename Kind>
bool Is(const Record& record) {
  return std::holds_alternative<Kind>(record);
}

}  // namespace

// Picks the article by the first letter, so a name must not be empty: "event" would give "an event
// record".
std::string ARecord(const Record& record) {
  const std::string_view name = RecordName(record);
  return (std::string_view("aeiou").find(name.front()) != std::string_view::npos ? "an " : "a ") +
         std::string(name) + " record";
}

RenderJudge::RenderJudge(const RunShape& shape, std::function<void(long frame, Reading&&)> frame)
    : run(shape) {
  if (!run.scenario) {
    frames.emplace(run.frames, run.threads, std::move(frame));
  }
}

RenderJudge::~RenderJudge() = default;

Ledger& RenderJudge::Top(const Record& record) {
  if (ledgers.empty()) {
    throw RecordBreach(ARecord(record) + " outside any render model");
  }
  return *ledgers.back();
}

void RenderJudge::BeginModel(const EngineBeginsRecord& record) {
  if (ledgers.size() >= MAX_MODELS_OPEN) {
    throw RecordBreach("more than " + std::to_string(MAX_MODELS_OPEN) +
                       " render models open at once");
  }
  // A scenario's model may have any number of lanes from 1 to MAX_RENDER_THREADS; a timing run's
  // must match the run, so with 4 threads a model of 2 lanes is a breach.
  if (record.lanes == 0 || record.lanes > MAX_RENDER_THREADS ||
      (!run.scenario && record.lanes != run.threads)) {
    throw RecordBreach("a render model of " + std::to_string(record.lanes) + " lanes");
  }
  // Asked before the push: a ledger already open means the new model is nested, and only nested
  // models form a group of rows.
  if (run.scenario && !ledgers.empty()) {
    rows.GroupBegins();
  }
  // Both sinks hold this, so a ledger must not outlive the RenderJudge that made it.
  ledgers.push_back(
      std::make_unique<Ledger>(record.lanes, set_up,
                               Ledger::Sinks{.reading =
                                                 [this](Reading&& reading) {
                                                   if (frames) {
                                                     frames->Judged(std::move(reading));
                                                   } else {
                                                     rows.Add(std::move(reading));
                                                   }
                                                 },
                                             .rest =
                                                 [this](std::vector<TimelineEntry>&& rest) {
                                                   if (!frames) {
                                                     rows.Rest(std::move(rest));
                                                   }
                                                 }}));
}

void RenderJudge::EndModel(const EngineEndsRecord& record) {
  if (ledgers.empty()) {
    throw RecordBreach("a render model ended that never began");
  }
  ledgers.pop_back();
  // Asked after the pop, to match BeginModel: ending the inner of two models leaves one open and
  // closes its group, while ending the outer leaves none.
  if (run.scenario && !ledgers.empty()) {
    rows.GroupEnds(record.held);
  }
}

void RenderJudge::NoRender(const NoRenderRecord& record) {
  Ledger& ledger = Top(record);
  const PassFacts& pass = ledger.Pass(record.pass);
  Reading row{.step = pass.step, .rendered = pass.rendered};
  row.judgement.note = record.note;
  // Taken out of the pass, so that its end does not hand the same entries to rows again as the
  // rest.
  row.timeline = ledger.TakeTimeline(record.pass);
  row.handles_held = record.held;
  rows.NoRender(std::move(row));
}

// Returns false, with the record untouched, for a kind that is not the render models' own, so the
// caller can still use it. A record that was taken may have had its contents moved out.
bool RenderJudge::Take(Record& record) {
  const bool scenario_only = Is<SettingRecord>(record) || Is<NoRenderRecord>(record);
  const bool timing_only = Is<FrameRecord>(record);
  if ((scenario_only && !run.scenario) || (timing_only && run.scenario)) {
    throw RecordBreach(ARecord(record) + " in " + (run.scenario ? "a scenario" : "a timing run"));
  }
  bool taken = true;
  std::visit(
      [&](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, EngineBeginsRecord>) {
          BeginModel(kind);
        } else if constexpr (std::is_same_v<Kind, EngineEndsRecord>) {
          EndModel(kind);
        } else if constexpr (std::is_same_v<Kind, StageRecord> ||
                             std::is_same_v<Kind, PassBeginsRecord> ||
                             std::is_same_v<Kind, CachedRecord> ||
                             std::is_same_v<Kind, LaneRecord> ||
                             std::is_same_v<Kind, PassEndsRecord>) {
          // The whole record goes to Top only to word the breach when no model is open.
          Top(record).Take(kind);
        } else if constexpr (std::is_same_v<Kind, EventRecord>) {
          Top(record).Take(std::move(kind));
        } else if constexpr (std::is_same_v<Kind, FrameRecord>) {
          frames->Rendered(kind);
        } else if constexpr (std::is_same_v<Kind, FailureRecord>) {
          if (run.scenario) {
            rows.Failure(std::move(kind.text));
          }
        } else if constexpr (std::is_same_v<Kind, SettingRecord>) {
          rows.Setting(std::move(kind.line));
        } else if constexpr (std::is_same_v<Kind, NoRenderRecord>) {
          NoRender(kind);
        } else {
          taken = false;
        }
      },
      record);
  return taken;
}

}  // namespace hostsim
