/*
 * Wires a recorder straight to a judge on one thread. The writer's callback drains the stream, and
 * the stream offers its records to the render judge. What the judge declines is kept in facts,
 * while judged frames go to the caller's function or into frames. The taking methods flush first,
 * so records still waiting in the recorder are judged before the result is read.
 */
#include "support/judged_render.h"

#include <gtest/gtest.h>

#include <utility>

#include "hostsim/render/scenarios.h"
#include "hostsim/supervise/supervision.h"

namespace timepiece_test {

JudgedRender::JudgedRender(const hostsim::RunShape& shape, const hostsim::Host& host,
                           std::function<void(long, hostsim::Reading&&)> frame)
    : memory(std::make_unique<hostsim::ChannelMemory>()),
      on_frame(std::move(frame)),
      render_judge(shape,
                   [this](long number, hostsim::Reading&& reading) {
                     // With a caller's function set, frames stays empty, so TakeFrames returns
                     // nothing and LastFrame fails the test.
                     if (on_frame) {
                       on_frame(number, std::move(reading));
                     } else {
                       frames.push_back(std::move(reading));
                     }
                   }),
      stream(*memory, hostsim::ThisProcessId(),
             [this](hostsim::Record&& record) {
               if (!render_judge.Take(record)) {
                 facts.push_back(std::move(record));
               }
             }),
      writer(*memory,
             [this] {
               stream.Drain();
               if (stream.breach()) {
                 ADD_FAILURE() << "the records broke: " << *stream.breach();
               }
             }),
      records(writer, hostsim::ThisProcessId()) {
  // Runs before the caller can reach recorder(), so the judge has the set-up window before the
  // first record arrives.
  render_judge.SetUp(host.set_up_window());
}

JudgedRender::~JudgedRender() = default;

std::vector<hostsim::Reading> JudgedRender::TakeFrames() {
  records.Flush();
  // The exchange leaves an empty vector behind, so a frame is returned by one take and not the
  // next.
  return std::exchange(frames, {});
}

hostsim::Reading JudgedRender::LastFrame() {
  std::vector<hostsim::Reading> taken = TakeFrames();
  if (taken.empty()) {
    ADD_FAILURE() << "no frame was judged";
    return {};
  }
  return std::move(taken.back());
}

std::vector<hostsim::Record> JudgedRender::TakeFacts() {
  records.Flush();
  return std::exchange(facts, {});
}

hostsim::ScenarioResult JudgedRender::Scenario() {
  records.Flush();
  return render_judge.Finish();
}

hostsim::ScenarioResult JudgedScenario(std::string_view name, hostsim::Host& host,
                                       const hostsim::ScenarioOptions& options) {
  JudgedRender judged(hostsim::RunShape{.scenario = true}, host);
  hostsim::RunScenario(name, host, options, judged.recorder());
  return judged.Scenario();
}

}  // namespace timepiece_test
