// The render models' records, judged: each model rebuilt in a ledger as it
// begins (a scenario's step may render through a model of its own, nested
// in the scenario's), every Stop render judged into a reading, a timing
// run's frames put back in frame order, a scenario's rows gathered. The
// part of the run's judge that sees renders, and what tests of the render
// model read their readings from.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "hostsim/judge/frame_order.h"
#include "hostsim/judge/ledger.h"
#include "hostsim/judge/reading.h"
#include "hostsim/judge/scenario_rows.h"
#include "hostsim/record/records.h"

namespace hostsim {

// What the run is, as the command line says: the judge holds the records to it.
struct RunShape {
  bool scenario = false;
  long frames = 0;          // a timing run's
  std::size_t threads = 1;  // a timing run's render threads
};

class RenderJudge {
 public:
  // `frame` is told of a timing run's frames, judged, in frame order (from 0).
  RenderJudge(const RunShape& shape, std::function<void(long frame, Reading&&)> frame);
  ~RenderJudge();
  RenderJudge(const RenderJudge&) = delete;
  RenderJudge& operator=(const RenderJudge&) = delete;
  RenderJudge(RenderJudge&&) = delete;
  RenderJudge& operator=(RenderJudge&&) = delete;

  // From global set-up's call to its return: the module's first stamp.
  void SetUp(std::optional<Window> window) { set_up = window; }
  // Takes a render model's record; false for a record of another kind,
  // which it leaves alone. Throws RecordBreach.
  bool Take(Record& record);
  [[nodiscard]] std::size_t models_open() const { return ledgers.size(); }
  // A timing run's frames told of so far, in frame order.
  [[nodiscard]] long frames_reported() const { return frames ? frames->reported() : 0; }
  // The innermost model's ledger, while one is open; null otherwise.
  [[nodiscard]] const Ledger* ledger() const {
    return ledgers.empty() ? nullptr : ledgers.back().get();
  }
  // A scenario's rows, once it is through.
  [[nodiscard]] ScenarioResult Finish() { return rows.Finish(); }

 private:
  [[nodiscard]] Ledger& Top(const Record& record);
  void BeginModel(const EngineBeginsRecord& record);
  void EndModel(const EngineEndsRecord& record);
  void NoRender(const NoRenderRecord& record);

  RunShape run;
  std::optional<Window> set_up;
  std::vector<std::unique_ptr<Ledger>> ledgers;  // the models open, innermost last
  std::optional<FrameOrder> frames;
  ScenarioRows rows;
};

// "an event record", "a stage record".
std::string ARecord(const Record& record);

}  // namespace hostsim
