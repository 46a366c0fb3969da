// One Stop render, judged: the one record of a reading, from the judge to
// every output (a timing run's lines, CSV rows, chart, trace and summary,
// and a scenario's table; report/columns.h names its figures). A scenario's
// step that renders no Stop is a Reading without one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/judge/events.h"
#include "hostsim/judge/verdict.h"

namespace hostsim {

struct Reading {
  std::optional<std::string> stop{};  // the Stop's label; none for a step that renders no Stop
  std::string step;                   // the pass's step, and the Stop's label where a chain has two
  std::string rendered;               // what the host rendered in the pass
  long frame = 0;                     // the frame its pass renders
  std::size_t thread = 0;             // the render thread's lane, from 0
  PF_Err err = PF_Err_NONE;           // the render's result
  std::string failure{};              // a timing run's frame: its first command that failed
  std::optional<InfoText> info{};     // the lines this render drew
  Judgement judgement{};
  std::optional<long> start_frame{};  // the frame whose Start the module measured from
  double outer_ms = 0.0;         // from its own Start's render call to its return; 0 without one
  double effect_ms = 0.0;        // the effects of its chain in its pass, as the host timed them
  std::size_t handles_held = 0;  // pre-render data the host holds after it
  // With a timeline kept, the renders of its pass, in the order they ended:
  // all of them with the pass's first reading, what came after with a later one.
  std::vector<TimelineEntry> timeline{};

  // The module's reading less the host's measure: what the stopwatch adds.
  [[nodiscard]] std::optional<double> difference_ms() const {
    if (!judgement.module_ms || !judgement.host_ms) {
      return std::nullopt;
    }
    return *judgement.module_ms - *judgement.host_ms;
  }
  // The module's reading less its own span: what the reading got wrong.
  [[nodiscard]] std::optional<double> error_ms() const {
    if (!judgement.module_ms || !judgement.own_span_ms) {
      return std::nullopt;
    }
    return *judgement.module_ms - *judgement.own_span_ms;
  }
  // Whether the Stop showed a number at all, finite or not.
  [[nodiscard]] bool shows_a_number() const {
    return judgement.module_ms.has_value() || judgement.non_finite.has_value();
  }
};

}  // namespace hostsim
