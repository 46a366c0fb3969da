// The watching process's judge of a run: it takes the records of the
// module's process in the order they came, checks that each can be where it
// stands (in its place in the run, within the run's frames and threads, of a
// stage and a pass the render model named), rebuilds each render model in a
// ledger, judges every reading, and hands on what it found to whoever words
// it (report/). A record that cannot be is a breach: RecordBreach, and the
// judge takes nothing more.
//
// The order of a run's records:
//   hello, module, about, setup, parameters (and a parameter each),
//   render begins, the render models' records (and a timing run's frames,
//   a scenario's setting and rows), render ends, set-down, end
// where end may come at any point after hello: a run that ends early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "hostsim/judge/reading.h"
#include "hostsim/judge/render_judge.h"
#include "hostsim/judge/scenario_rows.h"
#include "hostsim/record/records.h"

namespace hostsim {

class JudgeListener {
 public:
  JudgeListener() = default;
  virtual ~JudgeListener() = default;
  JudgeListener(const JudgeListener&) = delete;
  JudgeListener& operator=(const JudgeListener&) = delete;
  JudgeListener(JudgeListener&&) = delete;
  JudgeListener& operator=(JudgeListener&&) = delete;

  // A record of the run's own facts, checked, in its place: every record
  // but the render models' own, which become readings.
  virtual void Fact(const Record& record) = 0;
  // A timing run's frame, judged, in frame order (from 0).
  virtual void Frame(long frame, Reading&& reading) = 0;
  // A scenario's rows, once it is through (before its render ends).
  virtual void Scenario(ScenarioResult&& result) = 0;
};

class RunJudge {
 public:
  RunJudge(const RunShape& shape, JudgeListener& listener);
  ~RunJudge();
  RunJudge(const RunJudge&) = delete;
  RunJudge& operator=(const RunJudge&) = delete;
  RunJudge(RunJudge&&) = delete;
  RunJudge& operator=(RunJudge&&) = delete;

  // One record, in order. Throws RecordBreach.
  void Take(Record&& record);
  // How the run ended, as its last record said; none before it came.
  [[nodiscard]] const std::optional<EndRecord>& end() const { return ending; }

 private:
  // Where the run stands: the records it has had, in their order.
  enum class Phase {
    Start,       // nothing yet: hello is due
    Hello,       // the module is due
    Module,      // About is due
    About,       // global set-up is due
    Setup,       // parameter set-up is due
    Parameters,  // parameters, then render begins
    Rendering,   // the render models' records, until render ends
    Rendered,    // set-down is due
    SetDown,     // the end is due
    Ended,       // nothing more
  };

  struct Place;
  template <typename Kind>
  friend constexpr Place PlaceOf(Phase in, Phase next);
  static const Place PLACES[];

  void Expect(Phase expected, const Record& record) const;
  void Fact(Phase next, Record&& record);
  // What a record of the run's own must hold besides its place.
  static void Check(const HelloRecord& hello);
  void Check(const SetupRecord& setup);
  void Check(const ParametersRecord& parameters);
  void Check(const ParameterRecord& parameter);
  void Check(const RenderBeginsRecord& begins) const;
  void Check(const RenderEndsRecord& ends);
  template <typename Kind>
  void Check(const Kind& /*fact*/) const {}

  RunShape run;
  JudgeListener& listener;
  Phase phase = Phase::Start;
  std::uint32_t parameters_due = 0;
  std::uint32_t parameters_seen = 0;
  RenderJudge renders;
  std::optional<EndRecord> ending;
};

}  // namespace hostsim
