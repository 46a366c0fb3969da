// A scenario's rows as the judge finds them: one a Stop render, and one for
// each step that renders no Stop ("frame 1 again"), with the commands that
// failed and the readings that should not be (none drawn, or one no Start
// explains).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hostsim/judge/reading.h"

namespace hostsim {

struct ScenarioResult {
  std::vector<std::string> setting;  // the compositions, one line each
  std::vector<Reading> rows;
  std::vector<std::string> failures;  // commands that failed, one line each
};

class ScenarioRows {
 public:
  void Setting(std::string line) { result.setting.push_back(std::move(line)); }
  // A Stop render, judged. Within a group (a render model of its own inside
  // the scenario's, several threads at once), kept apart until the group ends.
  void Add(Reading&& reading);
  // A step that renders nothing the Stop reads.
  void NoRender(Reading&& row) { result.rows.push_back(std::move(row)); }
  // What rendered after a pass's last reading (a Start below a Stop that
  // rendered first) goes into the timeline of that reading.
  void Rest(std::vector<TimelineEntry>&& timeline);
  // A command that failed: within a group, said after the group's readings.
  void Failure(std::string what);

  // A group's readings are one step: in frame order, each with what the
  // host holds once the whole group is through.
  void GroupBegins();
  void GroupEnds(std::size_t held);

  [[nodiscard]] ScenarioResult Finish();

 private:
  void AddRow(Reading&& reading);

  ScenarioResult result;
  std::vector<std::string> extra_failures;
  std::vector<Reading> group;
  std::vector<std::string> group_failures;
  int groups_open = 0;
};

}  // namespace hostsim
