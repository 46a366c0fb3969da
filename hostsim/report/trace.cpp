/*
 * Builds the timeline's JSON as text and leaves the writing to the caller. Begin() opens the event
 * list, each Add() returns one reading's events, and End() closes the list and says what it holds,
 * so the pieces must be written once each and in that order. Between calls the object remembers
 * whether a comma is due, which threads are named, the last flow number and how many frames were
 * taken or left out.
 */
#include "hostsim/report/trace.h"

#include <chrono>
#include <cstdio>

#include "hostsim/base/text.h"
#include "hostsim/report/columns.h"

namespace hostsim {

namespace {

// The render thread a lane is: threads count from 1.
std::string Thread(std::size_t lane) {
  return std::to_string(lane + 1);
}

}  // namespace

std::string Trace::Begin() {
  return "{\"traceEvents\":[\n";
}

std::string Trace::Microseconds(Clock::time_point time) const {
  // A time 1.5 ms after the run's start gives 1500.000.
  return Fixed(std::chrono::duration<double, std::micro>(time - start).count(), 3);
}

// The name is escaped here, but category and args go in as they are: args has to be finished JSON
// members without the outer braces.
std::string Trace::Slice(const std::string& name, const char* category, std::size_t lane,
                         Clock::time_point begin, Clock::time_point end,
                         const std::string& args) const {
  return "{\"ph\":\"X\",\"name\":" + JsonText(name) + ",\"cat\":\"" + category +
         "\",\"pid\":1,\"tid\":" + Thread(lane) + ",\"ts\":" + Microseconds(begin) +
         ",\"dur\":" + Fixed(std::chrono::duration<double, std::micro>(end - begin).count(), 3) +
         (args.empty() ? std::string() : ",\"args\":{" + args + "}") + "}";
}

std::string Trace::Add(const Reading& reading) {
  if (frames_traced >= TRACE_FRAMES) {
    // Readings of the same frame in a row count once. With 1200 frames of one reading each, 1000
    // are traced and 200 are counted here.
    frames_left_out += reading.frame != last_frame ? 1 : 0;
    last_frame = reading.frame;
    return {};
  }
  // last_frame starts at 0, so a first reading of frame 0 would look like a repeat; readings of
  // frame 0 are therefore each counted.
  frames_traced += reading.frame != last_frame || reading.frame == 0 ? 1 : 0;
  last_frame = reading.frame;
  std::string events;
  const auto add = [&](const std::string& event) {
    // The comma goes before an event, so the last one in the file leaves none behind, which JSON
    // would not allow. first_event outlives the call, so this holds across readings.
    events += (first_event ? "" : ",\n") + event;
    first_event = false;
  };
  const std::string step = "\"step\":" + JsonText(reading.step);
  for (const TimelineEntry& entry : reading.timeline) {
    // The insertion succeeds only the first time a lane is seen, so each thread is named once in
    // the file.
    if (lanes_named.insert(entry.lane).second) {
      add("{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":1,\"tid\":" + Thread(entry.lane) +
          ",\"args\":{\"name\":\"render thread " + Thread(entry.lane) + "\"}}");
    }
    // A wait is told by its exact name, so a change of that name where entries are recorded must
    // be made here too.
    const bool wait = entry.calls.empty() && entry.name == "wait for the module's lock";
    add(Slice(entry.name, wait ? "lock" : "render", entry.lane, entry.begin, entry.end, step));
    for (const CallEntry& call : entry.calls) {
      add(Slice(std::string(HostCallName(call.call)), "callback", entry.lane, call.began,
                call.returned));
      if (call.lock_let_go) {
        add(Slice("lock let go", "lock", entry.lane, call.began, call.lock_wanted));
      }
    }
    const auto window = [this](const Window& in) {
      return "\"window_from_us\":" + Microseconds(in.from) +
             ",\"window_to_us\":" + Microseconds(in.to);
    };
    // A stamp is drawn at the end of its window and a reading at the start of its own; the flow
    // below uses the same ends.
    if (entry.stamp) {
      add("{\"ph\":\"i\",\"s\":\"t\",\"name\":\"stamp\",\"cat\":\"stopwatch\",\"pid\":1,\"tid\":" +
          Thread(entry.lane) + ",\"ts\":" + Microseconds(entry.stamp->to) + ",\"args\":{" + step +
          ",\"frame\":" + std::to_string(reading.frame) + "," + window(*entry.stamp) + "}}");
    }
    if (entry.reading) {
      add("{\"ph\":\"i\",\"s\":\"t\",\"name\":\"reading\",\"cat\":\"stopwatch\",\"pid\":1,"
          "\"tid\":" +
          Thread(entry.lane) + ",\"ts\":" + Microseconds(entry.reading->from) + ",\"args\":{" +
          step + "," + window(*entry.reading) + "}}");
    }
  }
  const Judgement& judged = reading.judgement;
  if (reading.stop && judged.reading_window) {
    const std::string figures = step + "," + TraceFigures(reading);
    // The flow's two ends are paired by a shared id. Without both a stamp and its thread there is
    // no place to start one, and a single instant carries the figures instead.
    if (judged.used_stamp && judged.used_thread) {
      ++flows;
      const std::string id = std::to_string(flows);
      add("{\"ph\":\"s\",\"id\":" + id +
          ",\"name\":\"measured from\",\"cat\":\"stopwatch\",\"pid\":1,\"tid\":" +
          Thread(*judged.used_thread) + ",\"ts\":" + Microseconds(judged.used_stamp->to) + "}");
      add("{\"ph\":\"f\",\"bp\":\"e\",\"id\":" + id +
          ",\"name\":\"measured from\",\"cat\":\"stopwatch\",\"pid\":1,\"tid\":" +
          Thread(reading.thread) + ",\"ts\":" + Microseconds(judged.reading_window->from) +
          ",\"args\":{" + figures + "}}");
    } else {
      add("{\"ph\":\"i\",\"s\":\"t\",\"name\":\"judged\",\"cat\":\"stopwatch\",\"pid\":1,\"tid\":" +
          Thread(reading.thread) + ",\"ts\":" + Microseconds(judged.reading_window->from) +
          ",\"args\":{" + figures + "}}");
    }
  }
  return events;
}

std::string Trace::End(long frames, const std::string& what,
                       const std::string& module_label) const {
  const std::string bound =
      frames_left_out > 0
          ? "the first " + std::to_string(frames_traced) + " frames of " + std::to_string(frames) +
                " are traced, the later " + std::to_string(frames_left_out) +
                " left out (a trace holds " + std::to_string(TRACE_FRAMES) + " frames at most)"
          : "every frame is traced (a trace holds " + std::to_string(TRACE_FRAMES) +
                " frames at most)";
  return "\n],\n\"displayTimeUnit\":\"ms\",\n\"otherData\":{\"program\":\"timepiece-host\","
         "\"run\":" +
         JsonText(what) + ",\"module\":" + JsonText(module_label) +
         ",\"time\":\"microseconds from the start of the run\",\"frames\":" +
         std::to_string(frames) + ",\"frames_traced\":" + std::to_string(frames_traced) +
         ",\"bound\":" + JsonText(bound) + "}}\n";
}

}  // namespace hostsim
