/*
 * Gathers a scenario's judged readings into rows and adds a failure line for a reading that shows
 * no number or fits no Start. While a group is open, readings and failed commands wait apart; when
 * the outermost group ends, its readings go through the same checks in frame order. Complaints
 * about readings join the result's failures only at the end, after the commands that failed
 * outside a group.
 */
#include "hostsim/judge/scenario_rows.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "hostsim/base/text.h"

namespace hostsim {

void ScenarioRows::Add(Reading&& reading) {
  if (groups_open > 0) {
    group.push_back(std::move(reading));
    return;
  }
  AddRow(std::move(reading));
}

void ScenarioRows::AddRow(Reading&& reading) {
  if (reading.err != PF_Err_NONE) {
    return;  // among the failures
  }
  const Judgement& judged = reading.judgement;
  // Copied out before the reading is moved into the rows; a reading without a Stop name gives an
  // empty one.
  const std::string stop = PrintableText(reading.stop.value_or(std::string()));
  // A Stop that rendered without an error must have drawn its reading.
  if (!reading.shows_a_number()) {
    extra_failures.push_back("the render of " + stop + " in '" + PrintableText(reading.step) +
                             "' returned no error, but " +
                             (reading.info ? "its Info text holds no reading ('" +
                                                 PrintableText(reading.info->first) + "', '" +
                                                 PrintableText(reading.info->second) + "')"
                                           : std::string("it drew no Info text")));
  }
  // Nor may it show a time no stamp explains.
  if (judged.verdict == Verdict::FitsNoStart) {
    extra_failures.push_back("the reading of " + stop + " in '" + PrintableText(reading.step) +
                             "': " + judged.note);
  }
  result.rows.push_back(std::move(reading));
}

void ScenarioRows::Rest(std::vector<TimelineEntry>&& timeline) {
  if (timeline.empty() || result.rows.empty()) {
    return;
  }
  std::vector<TimelineEntry>& last = result.rows.back().timeline;
  last.insert(last.end(), std::make_move_iterator(timeline.begin()),
              std::make_move_iterator(timeline.end()));
}

void ScenarioRows::Failure(std::string what) {
  (groups_open > 0 ? group_failures : result.failures).push_back(std::move(what));
}

void ScenarioRows::GroupBegins() {
  ++groups_open;
}

void ScenarioRows::GroupEnds(std::size_t held) {
  if (groups_open == 0) {
    return;
  }
  // Groups may nest: with two open, the first end returns here and its held count is not used.
  if (--groups_open > 0) {
    return;
  }
  // Stable, so readings of one frame keep the order they arrived in.
  std::stable_sort(group.begin(), group.end(), [](const Reading& left, const Reading& right) {
    return left.frame < right.frame;
  });
  for (Reading& reading : group) {
    reading.handles_held = held;
    AddRow(std::move(reading));
  }
  group.clear();
  // After the loop, so that what AddRow finds wrong with the group's readings comes before its
  // failed commands.
  extra_failures.insert(extra_failures.end(), group_failures.begin(), group_failures.end());
  group_failures.clear();
}

// To be called once, last, as it moves the result out.
ScenarioResult ScenarioRows::Finish() {
  for (Reading& reading : group) {
    AddRow(std::move(reading));
  }
  group.clear();
  result.failures.insert(result.failures.end(), extra_failures.begin(), extra_failures.end());
  extra_failures.clear();
  return std::move(result);
}

}  // namespace hostsim
