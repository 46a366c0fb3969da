#include "hostsim/render/verdict.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

// Its own Start: the chain's Start rendered in the same pass. The Start the
// module used: the one that stamped last before the reading.
struct Starts {
  const RenderEvent* own = nullptr;
  const RenderEvent* used = nullptr;
};

Starts FindStarts(const StopRender& stop, std::span<const RenderEvent> events) {
  const Clock::time_point reading = *stop.event->reading;
  Starts starts;
  for (const RenderEvent& event : events) {
    if (event.lock_wait || event.pre_render || event.stage->kind != StageKind::Start ||
        event.stamp > reading) {
      continue;
    }
    if (starts.used == nullptr || event.stamp >= starts.used->stamp) {
      starts.used = &event;
    }
    if (event.stage == stop.own_start && event.pass == stop.event->pass) {
      starts.own = &event;
    }
  }
  return starts;
}

// The host's measure of what the module measured.
std::optional<double> HostMeasure(const StopRender& stop, const RenderEvent* used) {
  const Clock::time_point reading = *stop.event->reading;
  if (used != nullptr) {
    return MillisecondsBetween(used->stamp, reading);
  }
  if (stop.set_up) {
    return MillisecondsBetween(*stop.set_up, reading);  // set-up took the first stamp
  }
  return std::nullopt;
}

std::string FromWhichStart(const RenderEvent* used, const PassNames& pass_name) {
  return used != nullptr ? "the " + used->stage->label + " of " + pass_name(used->pass)
                         : std::string("set-up, as no Start has rendered");
}

// A reading without its own Start.
void JudgeStale(const StopRender& stop, const RenderEvent* used, const PassNames& pass_name,
                Judgement& judgement) {
  judgement.verdict = Verdict::Stale;
  if (stop.own_start_cached) {
    judgement.span_ms = 0.0;
  }
  const std::string why = stop.own_start_cached       ? "its Start came from the cache"
                          : stop.own_start == nullptr ? "there is no Start below it"
                                                      : "its Start renders after it";
  judgement.note = why + "; from " + FromWhichStart(used, pass_name);
}

// Work in a reading's span that is not the effects between its Start and it:
// what the Stop's own render thread did for other passes, other chains or the
// host's compositing, and that thread's waits at the module's lock. What other
// threads did meanwhile ran beside it, not in it. Overlapping work (a render
// and the renders nested in it) counts once.
struct OtherWork {
  double ms = 0.0;
  std::vector<std::string> names;
};

OtherWork FindOtherWork(const RenderEvent& own, const RenderEvent& stop,
                        std::span<const RenderEvent> events, const PassNames& pass_name) {
  const Clock::time_point reading = *stop.reading;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;
  OtherWork other;
  for (const RenderEvent& event : events) {
    if (&event == &own || &event == &stop || event.lane != stop.lane) {
      continue;
    }
    const bool foreign = event.lock_wait || event.pass != stop.pass ||
                         event.stage->chain != stop.stage->chain ||
                         event.stage->kind == StageKind::Composite;
    const Clock::time_point from = std::max(event.begin, own.stamp);
    const Clock::time_point to = std::min(event.end, reading);
    if (!foreign || to <= from) {
      continue;
    }
    spans.emplace_back(from, to);
    std::string what = event.lock_wait ? std::string("the wait for the module's lock")
                       : event.stage->kind == StageKind::Composite
                           ? std::string("the host's compositing")
                           : pass_name(event.pass) + "'s " + event.stage->label +
                                 (event.pre_render ? " pre-render" : "");
    if (std::find(other.names.begin(), other.names.end(), what) == other.names.end()) {
      other.names.push_back(std::move(what));
    }
  }
  std::sort(spans.begin(), spans.end());
  std::optional<std::pair<Clock::time_point, Clock::time_point>> run;
  for (const auto& span : spans) {
    if (run && span.first <= run->second) {
      run->second = std::max(run->second, span.second);
      continue;
    }
    if (run) {
      other.ms += MillisecondsBetween(run->first, run->second);
    }
    run = span;
  }
  if (run) {
    other.ms += MillisecondsBetween(run->first, run->second);
  }
  return other;
}

// A reading from its own Start: exact, with other work, or from a later Start.
void JudgeFromOwnStart(const Starts& starts, const OtherWork& other, const PassNames& pass_name,
                       Judgement& judgement) {
  if (starts.used != starts.own) {
    judgement.verdict = Verdict::LaterStart;
    judgement.note =
        "from " + FromWhichStart(starts.used, pass_name) + ", which rendered after its own";
  } else if (!other.names.empty()) {
    judgement.verdict = Verdict::IncludesOtherWork;
    std::string list;
    for (const std::string& name : other.names) {
      list += (list.empty() ? "" : ", ") + name;
    }
    judgement.note = "from its own Start, with " + Fixed(other.ms, 3) + " ms of " + list;
  } else {
    judgement.verdict = Verdict::Exact;
    judgement.note = "from its own Start";
  }
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Exact:
      return "exact";
    case Verdict::Stale:
      return "stale";
    case Verdict::IncludesOtherWork:
      return "includes other work";
    case Verdict::LaterStart:
      return "later Start";
    case Verdict::NoReading:
      return "no reading";
  }
  return "?";
}

std::optional<double> ReadingOf(const std::optional<InfoText>& info) {
  if (!info) {
    return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(info->second.c_str(), &end);
  if (end == info->second.c_str()) {
    return std::nullopt;
  }
  return value;
}

Judgement Judge(const StopRender& stop, std::span<const RenderEvent> events,
                const PassNames& pass_name) {
  Judgement judgement;
  judgement.reading_ms = ReadingOf(stop.info);
  const Starts starts = FindStarts(stop, events);
  judgement.host_ms = HostMeasure(stop, starts.used);
  if (starts.used != nullptr) {
    judgement.used_pass = starts.used->pass;
  }
  if (starts.own == nullptr) {
    JudgeStale(stop, starts.used, pass_name, judgement);
    return judgement;
  }
  const OtherWork other = FindOtherWork(*starts.own, *stop.event, events, pass_name);
  judgement.span_ms = MillisecondsBetween(starts.own->stamp, *stop.event->reading) - other.ms;
  JudgeFromOwnStart(starts, other, pass_name, judgement);
  return judgement;
}

}  // namespace hostsim
