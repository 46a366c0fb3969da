#include "hostsim/judge/verdict.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

bool IsStart(const RenderEvent& event) {
  return !event.lock_wait && !event.pre_render && event.stage->kind == StageKind::Start;
}

// The Starts a reading is set beside: its own (the chain's Start rendered in
// the same pass, before the reading), the one the module used (the latest
// stamped before the reading that its number fits), and the last one stamped
// before the reading by the order of events alone, which a sound module
// measures from.
struct Starts {
  const RenderEvent* own = nullptr;
  const RenderEvent* used = nullptr;
  const RenderEvent* last = nullptr;
  bool used_set_up = false;  // no Start fits, set-up's stamp does
};

Starts FindStarts(const StopRender& stop, std::span<const RenderEvent> events,
                  std::optional<double> module_ms) {
  const Window& reading = *stop.event->reading;
  const bool measurable = module_ms && *module_ms >= 0.0;
  Starts starts;
  for (const RenderEvent& event : events) {
    // A stamp that began after the reading's window ended cannot be its start.
    if (!IsStart(event) || event.stamp.from > reading.to) {
      continue;
    }
    if (event.stamp.to <= reading.from &&
        (starts.last == nullptr || event.stamp.to >= starts.last->stamp.to)) {
      starts.last = &event;
    }
    if (event.stage == stop.own_start && event.pass == stop.event->pass &&
        event.stamp.to <= reading.to) {
      starts.own = &event;
    }
    if (measurable && Fits(*module_ms, event.stamp, reading) &&
        (starts.used == nullptr || event.stamp.to >= starts.used->stamp.to)) {
      starts.used = &event;
    }
  }
  starts.used_set_up = starts.used == nullptr && measurable && stop.set_up &&
                       Fits(*module_ms, *stop.set_up, reading);
  return starts;
}

// The host's measure of what a module measuring from `from` shows: from the
// end of its stamp's window to the start of the reading's.
std::optional<double> HostMeasure(const StopRender& stop, const RenderEvent* from,
                                  bool from_set_up) {
  const Clock::time_point reading = stop.event->reading->from;
  if (from != nullptr) {
    return MillisecondsBetween(from->stamp.to, reading);
  }
  if (from_set_up && stop.set_up) {
    return MillisecondsBetween(stop.set_up->to, reading);
  }
  return std::nullopt;
}

// A Start, or set-up when there is none.
std::string NameOfStart(const RenderEvent* start, const PassNames& pass_name) {
  return start != nullptr ? "the " + start->stage->label + " of " + pass_name(start->pass)
                          : std::string("set-up, as no Start has rendered");
}

// Where a stale reading came from: a Start, or set-up, which took the first stamp.
std::string NameOfStale(const Starts& starts, const PassNames& pass_name) {
  if (starts.used != nullptr || (starts.own == nullptr && starts.last == nullptr)) {
    return NameOfStart(starts.used, pass_name);
  }
  return "set-up's stamp, though a Start has rendered since";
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
  const Clock::time_point reading = stop.reading->from;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;
  OtherWork other;
  for (const RenderEvent& event : events) {
    if (&event == &own || &event == &stop || event.lane != stop.lane) {
      continue;
    }
    const bool foreign = event.lock_wait || event.pass != stop.pass ||
                         event.stage->chain != stop.stage->chain ||
                         event.stage->kind == StageKind::Composite;
    const Clock::time_point from = std::max(event.begin, own.stamp.to);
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

// A number that no Start explains: what the last Start before the reading
// would have given.
void JudgeFitsNoStart(const Starts& starts, const StopRender& stop, const PassNames& pass_name,
                      Judgement& judgement) {
  judgement.verdict = Verdict::FitsNoStart;
  if (judgement.non_finite) {
    judgement.note = "'" + PrintableText(*judgement.non_finite) +
                     "' is no finite number of milliseconds, and fits no Start";
  } else if (const std::string shown = Readable(*judgement.module_ms, 6) + " ms";
             *judgement.module_ms < 0.0) {
    judgement.note = "a reading below zero, " + shown + ", fits no Start stamped before it";
  } else {
    judgement.note = shown + " fits no Start stamped before the reading";
  }
  if (const std::optional<double> expected =
          HostMeasure(stop, starts.last, starts.last == nullptr)) {
    judgement.note += "; from " + NameOfStart(starts.last, pass_name) + " it would read " +
                      Fixed(*expected, 6) + " ms";
  }
}

// A reading without its own Start, or from a Start older than its own.
void JudgeStale(const StopRender& stop, const Starts& starts, const PassNames& pass_name,
                Judgement& judgement) {
  judgement.verdict = Verdict::Stale;
  const std::string from = NameOfStale(starts, pass_name);
  if (starts.own != nullptr) {
    judgement.note = "from " + from + ", older than its own Start, which rendered before it";
    return;
  }
  if (stop.own_start_cached) {
    judgement.own_span_ms = 0.0;
  }
  const std::string why = stop.own_start_cached       ? "its Start came from the cache"
                          : stop.own_start == nullptr ? "there is no Start below it"
                                                      : "its Start renders after it";
  judgement.note = why + "; from " + from;
}

// A reading from its own Start or a later one.
void JudgeFromOwnStart(const Starts& starts, const OtherWork& other, const PassNames& pass_name,
                       Judgement& judgement) {
  if (starts.used != starts.own) {
    judgement.verdict = Verdict::LaterStart;
    judgement.note =
        "from " + NameOfStart(starts.used, pass_name) + ", which rendered after its own";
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
  return VERDICTS.at(VerdictIndex(verdict)).name;
}

bool Fits(double module_ms, const Window& stamp, const Window& reading) {
  const double shortest = MillisecondsBetween(stamp.to, reading.from);
  const double longest = MillisecondsBetween(stamp.from, reading.to);
  return module_ms >= shortest - FIT_TOLERANCE_MS && module_ms <= longest + FIT_TOLERANCE_MS;
}

bool ShownNumber::finite() const {
  return value && std::isfinite(*value);
}

ShownNumber ReadingOf(const std::optional<InfoText>& info) {
  ShownNumber shown;
  if (!info) {
    return shown;
  }
  const std::string& line = info->second;
  // As strtod took it before: spaces first, and a plus sign, are passed over.
  const std::size_t begin = line.find_first_not_of(" \t\n\v\f\r");
  if (begin == std::string::npos) {
    return shown;
  }
  const std::size_t sign = line[begin] == '+' ? 1 : 0;
  // printf's %f writes a comma before the decimals under some locales: the
  // one grammar here takes a point or a comma, whatever this process's
  // locale says.
  std::string number = line.substr(begin + sign, 400);
  const std::size_t digits = number.find_first_not_of("-0123456789");
  if (digits != std::string::npos && digits > 0 && number[digits] == ',' &&
      digits + 1 < number.size() && std::isdigit(static_cast<unsigned char>(number[digits + 1]))) {
    number[digits] = '.';
  }
  double value = 0.0;
  const char* first = number.data();
  const std::from_chars_result read = std::from_chars(first, first + number.size(), value);
  if (read.ptr == first || (sign == 1 && *first == '-')) {
    return shown;
  }
  // "nan(msec)" is a NaN with a payload to from_chars; the number is what
  // comes before the parenthesis.
  const auto length = std::min(static_cast<std::size_t>(read.ptr - first), number.find('('));
  shown.text = line.substr(begin, sign + length);
  if (read.ec == std::errc::result_out_of_range) {
    // No double holds it: beyond the range on either side, or too small.
    const std::string_view taken(first, length);
    const std::size_t exponent = taken.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < taken.size() &&
                      taken[exponent + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    value = *first == '-' ? -value : value;
  }
  shown.value = value;
  return shown;
}

Judgement Judge(const StopRender& stop, std::span<const RenderEvent> events,
                const PassNames& pass_name) {
  Judgement judgement;
  const ShownNumber shown = ReadingOf(stop.info);
  if (shown.finite()) {
    judgement.module_ms = shown.value;
  } else if (shown.value) {
    judgement.non_finite = shown.text;
  }
  judgement.reading_window = stop.event->reading;
  const Starts starts = FindStarts(stop, events, judgement.module_ms);
  if (starts.own != nullptr) {
    const OtherWork other = FindOtherWork(*starts.own, *stop.event, events, pass_name);
    judgement.own_span_ms =
        MillisecondsBetween(starts.own->stamp.to, stop.event->reading->from) - other.ms;
    if (starts.used != nullptr && starts.used->stamp.to >= starts.own->stamp.to) {
      judgement.host_ms = HostMeasure(stop, starts.used, false);
      judgement.used_pass = starts.used->pass;
      judgement.used_stamp = starts.used->stamp;
      judgement.used_thread = starts.used->lane;
      JudgeFromOwnStart(starts, other, pass_name, judgement);
      return judgement;
    }
  }
  if (starts.used == nullptr && !starts.used_set_up) {
    judgement.host_ms = HostMeasure(stop, starts.last, starts.last == nullptr);
    if (judgement.module_ms || judgement.non_finite) {
      JudgeFitsNoStart(starts, stop, pass_name, judgement);
    }
    return judgement;
  }
  judgement.host_ms = HostMeasure(stop, starts.used, starts.used_set_up);
  if (starts.used != nullptr) {
    judgement.used_pass = starts.used->pass;
    judgement.used_stamp = starts.used->stamp;
    judgement.used_thread = starts.used->lane;
  } else {
    judgement.used_stamp = stop.set_up;
  }
  JudgeStale(stop, starts, pass_name, judgement);
  return judgement;
}

}  // namespace hostsim
