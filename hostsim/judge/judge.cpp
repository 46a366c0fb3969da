#include "hostsim/judge/judge.h"

#include <string>
#include <string_view>
#include <utility>

#include "hostsim/base/text.h"
#include "hostsim/record/record_reader.h"

namespace hostsim {

namespace {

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

}  // namespace

RunJudge::RunJudge(const RunShape& shape, JudgeListener& run_listener)
    : run(shape), listener(run_listener), renders(shape, [this](long frame, Reading&& reading) {
        listener.Frame(frame, std::move(reading));
      }) {}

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

// The run's own records: the phase each comes in, and the phase after it.
// Any record not here is a render model's (or a timing run's pace and
// memory), taken while the render goes on; the end may come at any point
// after hello.
struct RunJudge::Place {
  std::size_t type;
  Phase in;
  Phase next;
};

template <typename Kind>
constexpr RunJudge::Place PlaceOf(RunJudge::Phase in, RunJudge::Phase next) {
  return {TypeOf<Kind>(), in, next};
}

const RunJudge::Place RunJudge::PLACES[] = {
    PlaceOf<HelloRecord>(Phase::Start, Phase::Hello),
    PlaceOf<ModuleRecord>(Phase::Hello, Phase::Module),
    PlaceOf<AboutRecord>(Phase::Module, Phase::About),
    PlaceOf<SetupRecord>(Phase::About, Phase::Setup),
    PlaceOf<ParametersRecord>(Phase::Setup, Phase::Parameters),
    PlaceOf<ParameterRecord>(Phase::Parameters, Phase::Parameters),
    PlaceOf<RenderBeginsRecord>(Phase::Parameters, Phase::Rendering),
    PlaceOf<RenderEndsRecord>(Phase::Rendering, Phase::Rendered),
    PlaceOf<SetDownRecord>(Phase::Rendered, Phase::SetDown),
};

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
    // The line is said as the run's one line on standard error: one line,
    // whatever bytes the records gave it.
    ending->line = PrintableText(ending->line);
    Fact(Phase::Ended, std::move(record));
    return;
  }
  for (const Place& place : PLACES) {
    if (place.type == record.index()) {
      Expect(place.in, record);
      std::visit([this](const auto& fact) { this->Check(fact); }, record);
      Fact(place.next, std::move(record));
      return;
    }
  }
  if (Is<ResidentRecord>(record) || Is<PaceRecord>(record)) {
    Expect(Phase::Rendering, record);
    if (run.scenario) {
      throw RecordBreach(ARecord(record) + " in a scenario");
    }
    listener.Fact(record);
    return;
  }
  // The composition's render models are made before the render begins.
  if (phase == Phase::Parameters && parameters_seen != parameters_due) {
    throw RecordBreach(ARecord(record) + " where parameter " + std::to_string(parameters_seen + 1) +
                       " of the " + std::to_string(parameters_due) + " set-up declared was due");
  }
  if (phase != Phase::Parameters) {
    Expect(Phase::Rendering, record);
  }
  if (!renders.Take(record)) {
    throw RecordBreach(ARecord(record) + " where " + Due(static_cast<int>(phase)) + " was due");
  }
}

void RunJudge::Check(const HelloRecord& hello) {
  if (hello.format != FORMAT_VERSION) {
    throw RecordBreach("records of form " + std::to_string(hello.format) + ", not " +
                       std::to_string(FORMAT_VERSION));
  }
}

void RunJudge::Check(const SetupRecord& setup) {
  if (setup.returned < setup.called) {
    throw RecordBreach("global set-up returned before it was called");
  }
  if (setup.err == PF_Err_NONE) {
    renders.SetUp(Window{setup.called, setup.returned});
  }
}

void RunJudge::Check(const ParametersRecord& parameters) {
  parameters_due = parameters.count;
}

void RunJudge::Check(const ParameterRecord& parameter) {
  if (parameters_seen >= parameters_due || parameter.index != parameters_seen + 1) {
    throw RecordBreach("parameter " + std::to_string(parameter.index) + " where " +
                       (parameters_seen >= parameters_due
                            ? "set-up declared " + std::to_string(parameters_due)
                            : "parameter " + std::to_string(parameters_seen + 1) + " was due"));
  }
  ++parameters_seen;
}

void RunJudge::Check(const RenderBeginsRecord& begins) const {
  if (parameters_seen != parameters_due) {
    throw RecordBreach("the render began after " + std::to_string(parameters_seen) + " of the " +
                       std::to_string(parameters_due) + " parameters set-up declared");
  }
  if (begins.lanes != (run.scenario ? 1 : run.threads)) {
    throw RecordBreach("the render began with " + std::to_string(begins.lanes) +
                       " render threads, not the run's");
  }
}

void RunJudge::Check(const RenderEndsRecord& /*ends*/) {
  if (renders.models_open() > 0) {
    throw RecordBreach("the render ended with a render model still open");
  }
  // The module's process ends a timing run's render only once every frame
  // has rendered, and each frame is told of once its readings are judged: a
  // frame still untold (a reading that never came, a frame record that never
  // did) would leave the run's report short of it, passing.
  if (!run.scenario && renders.frames_reported() != run.frames) {
    throw RecordBreach("the render ended with " + std::to_string(renders.frames_reported()) +
                       " of the run's " + std::to_string(run.frames) +
                       " frames judged and told of");
  }
  if (run.scenario) {
    listener.Scenario(renders.Finish());
  }
}

}  // namespace hostsim
