#include "hostsim/judge/judge.h"

#include <string>
#include <utility>

#include "hostsim/record/record_reader.h"

namespace hostsim {

namespace {

// How deep the render models of a run nest: a scenario's own, and one of
// its steps rendered by a model of its own.
constexpr std::size_t MAX_MODELS_OPEN = 4;

// What the judge is waiting for, as a breach names it.
const char* Due(int phase) {
  static constexpr const char* DUE[] = {
      "the first record, hello",
      "the module loaded",
      "PF_Cmd_ABOUT",
      "PF_Cmd_GLOBAL_SETUP",
      "PF_Cmd_PARAMS_SETUP",
      "the parameters, then the render's beginning",
      "the render's records, until its end",
      "set-down",
      "the run's end",
      "nothing more",
  };
  return DUE[phase];
}

template <typename Kind>
bool Is(const Record& record) {
  return std::holds_alternative<Kind>(record);
}

// "an event record", "a stage record".
std::string ARecord(const Record& record) {
  const std::string_view name = RecordName(record);
  return (std::string_view("aeiou").find(name.front()) != std::string_view::npos ? "an " : "a ") +
         std::string(name) + " record";
}

}  // namespace

RunJudge::RunJudge(const RunShape& shape, JudgeListener& run_listener)
    : run(shape), listener(run_listener) {
  if (!run.scenario) {
    frames.emplace(run.frames, run.threads, [this](long frame, Reading&& reading) {
      listener.Frame(frame, std::move(reading));
    });
  }
}

RunJudge::~RunJudge() = default;

void RunJudge::Expect(Phase expected, const Record& record) const {
  if (phase != expected) {
    throw RecordBreach(ARecord(record) + " where " + Due(static_cast<int>(phase)) + " was due");
  }
}

void RunJudge::Fact(Phase next, Record&& record) {
  phase = next;
  listener.Fact(record);
}

void RunJudge::Take(Record&& record) {
  if (phase == Phase::Ended) {
    throw RecordBreach(ARecord(record) + " after the run's end");
  }
  if (const auto* end = std::get_if<EndRecord>(&record)) {
    if (phase == Phase::Start) {
      Expect(Phase::Hello, record);
    }
    if (end->status < 0 || end->status > 9) {
      throw RecordBreach("the run's end with status " + std::to_string(end->status) +
                         ", which the exit statuses do not have");
    }
    ending = *end;
    Fact(Phase::Ended, std::move(record));
    return;
  }
  if (const auto* hello = std::get_if<HelloRecord>(&record)) {
    Expect(Phase::Start, record);
    if (hello->format != FORMAT_VERSION) {
      throw RecordBreach("records of form " + std::to_string(hello->format) + ", not " +
                         std::to_string(FORMAT_VERSION));
    }
    Fact(Phase::Hello, std::move(record));
  } else if (Is<ModuleRecord>(record)) {
    Expect(Phase::Hello, record);
    Fact(Phase::Module, std::move(record));
  } else if (Is<AboutRecord>(record)) {
    Expect(Phase::Module, record);
    Fact(Phase::About, std::move(record));
  } else if (const auto* setup = std::get_if<SetupRecord>(&record)) {
    Expect(Phase::About, record);
    if (setup->returned < setup->called) {
      throw RecordBreach("global set-up returned before it was called");
    }
    if (setup->err == PF_Err_NONE) {
      set_up = Window{setup->called, setup->returned};
    }
    Fact(Phase::Setup, std::move(record));
  } else if (const auto* parameters = std::get_if<ParametersRecord>(&record)) {
    Expect(Phase::Setup, record);
    parameters_due = parameters->count;
    Fact(Phase::Parameters, std::move(record));
  } else if (const auto* parameter = std::get_if<ParameterRecord>(&record)) {
    Expect(Phase::Parameters, record);
    if (parameters_seen >= parameters_due || parameter->index != parameters_seen + 1) {
      throw RecordBreach("parameter " + std::to_string(parameter->index) + " where " +
                         (parameters_seen >= parameters_due
                              ? "set-up declared " + std::to_string(parameters_due)
                              : "parameter " + std::to_string(parameters_seen + 1) + " was due"));
    }
    ++parameters_seen;
    Fact(Phase::Parameters, std::move(record));
  } else if (const auto* begins = std::get_if<RenderBeginsRecord>(&record)) {
    Expect(Phase::Parameters, record);
    if (parameters_seen != parameters_due) {
      throw RecordBreach("the render began after " + std::to_string(parameters_seen) + " of the " +
                         std::to_string(parameters_due) + " parameters set-up declared");
    }
    if (begins->lanes != (run.scenario ? 1 : run.threads)) {
      throw RecordBreach("the render began with " + std::to_string(begins->lanes) +
                         " render threads, not the run's");
    }
    Fact(Phase::Rendering, std::move(record));
  } else if (Is<RenderEndsRecord>(record)) {
    Expect(Phase::Rendering, record);
    if (!ledgers.empty()) {
      throw RecordBreach("the render ended with a render model still open");
    }
    if (run.scenario) {
      listener.Scenario(rows.Finish());
    }
    Fact(Phase::Rendered, std::move(record));
  } else if (Is<SetDownRecord>(record)) {
    Expect(Phase::Rendered, record);
    Fact(Phase::SetDown, std::move(record));
  } else {
    // The composition's render models are made before the render begins.
    if (phase != Phase::Parameters || parameters_seen != parameters_due) {
      Expect(Phase::Rendering, record);
    }
    RenderRecord(std::move(record));
  }
}

Ledger& RunJudge::Top(const Record& record) {
  if (ledgers.empty()) {
    throw RecordBreach(ARecord(record) + " outside any render model");
  }
  return *ledgers.back();
}

void RunJudge::BeginModel(const EngineBeginsRecord& record) {
  if (ledgers.size() >= MAX_MODELS_OPEN) {
    throw RecordBreach("more than " + std::to_string(MAX_MODELS_OPEN) +
                       " render models open at once");
  }
  if (record.lanes == 0 || record.lanes > MAX_RENDER_THREADS ||
      (!run.scenario && record.lanes != run.threads)) {
    throw RecordBreach("a render model of " + std::to_string(record.lanes) + " lanes");
  }
  if (run.scenario && !ledgers.empty()) {
    rows.GroupBegins();
  }
  ledgers.push_back(std::make_unique<Ledger>(
      record.lanes, set_up,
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

void RunJudge::EndModel(const EngineEndsRecord& record) {
  if (ledgers.empty()) {
    throw RecordBreach("a render model ended that never began");
  }
  ledgers.pop_back();
  if (run.scenario && !ledgers.empty()) {
    rows.GroupEnds(record.held);
  }
}

void RunJudge::NoRender(const NoRenderRecord& record) {
  Ledger& ledger = Top(record);
  const PassFacts& pass = ledger.Pass(record.pass);
  Reading row{.step = pass.step, .rendered = pass.rendered};
  row.judgement.note = record.note;
  row.timeline = ledger.TakeTimeline(record.pass);
  row.handles_held = record.held;
  rows.NoRender(std::move(row));
}

void RunJudge::RenderRecord(Record&& record) {
  const bool scenario_only = Is<SettingRecord>(record) || Is<NoRenderRecord>(record);
  const bool timing_only =
      Is<FrameRecord>(record) || Is<ResidentRecord>(record) || Is<PaceRecord>(record);
  if ((scenario_only && !run.scenario) || (timing_only && run.scenario)) {
    throw RecordBreach(ARecord(record) + " in " + (run.scenario ? "a scenario" : "a timing run"));
  }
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
        } else if constexpr (std::is_same_v<Kind, ResidentRecord> ||
                             std::is_same_v<Kind, PaceRecord>) {
          listener.Fact(record);
        } else {
          throw RecordBreach(ARecord(record) + " where " + Due(static_cast<int>(phase)) +
                             " was due");
        }
      },
      record);
}

}  // namespace hostsim
