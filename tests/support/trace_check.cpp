// trace-check: holds a timeline that timepiece-host wrote (--trace) to what
// it must be: valid JSON in the Trace Event Format (no NaN, no Infinity);
// slices that nest properly on each thread; every reading's flow starting at
// the stamp of the Start its verdict names; and, given the run's CSV, a
// header and rows of as many fields each, and the readings' figures and
// times the CSV's (a number that is no finite one: null in the trace, its
// text in both). Given the run's chart (--svg), every coordinate and length
// of it a plain number. With --multi-frame, the order of renders that the
// manual describes for each lock rule of --scenario multi-frame. With
// --frames-traced N, a timing run's bound: the readings of its first N
// frames, each once, nothing of any later frame, and otherData saying so.
//
//   trace-check TRACE [--csv CSV] [--svg SVG] [--multi-frame] [--frames-traced N]
//
// Exits 0 when everything holds, 1 with a line for each thing that does not.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/record/vocabulary.h"
#include "hostsim/report/columns.h"
#include "support/csv_rows.h"
#include "support/multi_frame_order.h"

namespace {

// ---- A small JSON reader: enough for a trace ----------------------------------

struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;  // String; a Number's digits too
  std::vector<Value> items;
  // An object's members: their names, and their values in the same order.
  std::vector<std::string> names;
  std::vector<Value> members;

  [[nodiscard]] const Value* Get(std::string_view key) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == key) {
        return &members[i];
      }
    }
    return nullptr;
  }
};

class Reader {
 public:
  explicit Reader(std::string_view source) : text(source) {}

  Value Document() {
    Value value = Parse();
    Space();
    if (at != text.size()) {
      Fail("text after the document");
    }
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    std::fprintf(stderr, "trace-check: not JSON at byte %zu: %s\n", at, why.c_str());
    std::exit(1);
  }
  void Space() {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) {
      ++at;
    }
  }
  void Expect(char c) {
    Space();
    if (at >= text.size() || text[at] != c) {
      Fail(std::string("expected '") + c + "'");
    }
    ++at;
  }
  std::string Quoted() {
    Expect('"');
    std::string out;
    while (at < text.size() && text[at] != '"') {
      if (static_cast<unsigned char>(text[at]) < 0x20) {
        Fail("a control character in a string");
      }
      if (text[at] == '\\') {
        ++at;
        if (at >= text.size()) {
          Fail("a string cut short");
        }
        const char escaped = text[at];
        if (escaped == 'u') {
          if (at + 4 >= text.size()) {
            Fail("a \\u escape cut short");
          }
          out += static_cast<char>(
              std::strtol(std::string(text.substr(at + 1, 4)).c_str(), nullptr, 16));
          at += 4;
        } else if (std::string_view("\"\\/bfnrt").find(escaped) != std::string_view::npos) {
          out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
          Fail("an unknown escape");
        }
        ++at;
        continue;
      }
      out += text[at++];
    }
    Expect('"');
    return out;
  }
  Value Parse() {
    Space();
    if (at >= text.size()) {
      Fail("the document ends early");
    }
    Value value;
    const char c = text[at];
    if (c == '{') {
      value.kind = Value::Object;
      ++at;
      Space();
      if (at < text.size() && text[at] == '}') {
        ++at;
        return value;
      }
      for (;;) {
        value.names.push_back(Quoted());
        Expect(':');
        value.members.push_back(Parse());
        Space();
        if (at < text.size() && text[at] == ',') {
          ++at;
          continue;
        }
        Expect('}');
        return value;
      }
    }
    if (c == '[') {
      value.kind = Value::Array;
      ++at;
      Space();
      if (at < text.size() && text[at] == ']') {
        ++at;
        return value;
      }
      for (;;) {
        value.items.push_back(Parse());
        Space();
        if (at < text.size() && text[at] == ',') {
          ++at;
          continue;
        }
        Expect(']');
        return value;
      }
    }
    if (c == '"') {
      value.kind = Value::String;
      value.text = Quoted();
      return value;
    }
    for (const auto& [word, kind, truth] :
         {std::tuple{"true", Value::Bool, true}, std::tuple{"false", Value::Bool, false},
          std::tuple{"null", Value::Null, false}}) {
      if (text.substr(at, std::string_view(word).size()) == word) {
        at += std::string_view(word).size();
        value.kind = kind;
        value.boolean = truth;
        return value;
      }
    }
    const std::size_t begin = at;
    while (at < text.size() &&
           std::string_view("+-0123456789.eE").find(text[at]) != std::string_view::npos) {
      ++at;
    }
    if (at == begin) {
      Fail("no value");
    }
    value.kind = Value::Number;
    value.text = std::string(text.substr(begin, at - begin));
    value.number = std::strtod(value.text.c_str(), nullptr);
    return value;
  }

  std::string_view text;
  std::size_t at = 0;
};

// ---- What a trace holds ------------------------------------------------------------

std::vector<std::string> problems;

void Problem(const std::string& what) {
  problems.push_back(what);
}

std::string Str(const Value& event, std::string_view key) {
  const Value* value = event.Get(key);
  return value != nullptr && value->kind == Value::String ? value->text : std::string();
}

double Num(const Value& event, std::string_view key,
           double otherwise = std::numeric_limits<double>::quiet_NaN()) {
  const Value* value = event.Get(key);
  return value != nullptr && value->kind == Value::Number ? value->number : otherwise;
}

const Value* Args(const Value& event) {
  const Value* args = event.Get("args");
  return args != nullptr && args->kind == Value::Object ? args : nullptr;
}

// Times are printed to the nanosecond: slices may touch, not cross.
constexpr double SLACK_US = 0.002;

// On each thread, every slice lies inside the one it began in, or after it.
void CheckNesting(const std::vector<const Value*>& events) {
  std::map<double, std::vector<std::pair<double, double>>> by_thread;
  for (const Value* event : events) {
    if (Str(*event, "ph") == "X") {
      by_thread[Num(*event, "tid")].emplace_back(Num(*event, "ts"), Num(*event, "dur"));
    }
  }
  for (auto& [thread, slices] : by_thread) {
    std::sort(slices.begin(), slices.end(), [](const auto& left, const auto& right) {
      return left.first != right.first ? left.first < right.first : left.second > right.second;
    });
    std::vector<double> open_ends;
    for (const auto& [begin, length] : slices) {
      while (!open_ends.empty() && begin >= open_ends.back() - SLACK_US) {
        open_ends.pop_back();
      }
      const double end = begin + length;
      if (!open_ends.empty() && end > open_ends.back() + SLACK_US) {
        std::ostringstream what;
        what.precision(15);
        what << "on thread " << thread << " the slice at " << begin << " us ends at " << end
             << ", after the slice it began in, which ends at " << open_ends.back();
        Problem(what.str());
      }
      open_ends.push_back(end);
    }
  }
}

// The instants of one name, by the step and frame they belong to.
struct Instant {
  double ts = 0;
  double tid = 0;
  std::string step;
  double frame = 0;
};

std::vector<Instant> Instants(const std::vector<const Value*>& events, std::string_view name) {
  std::vector<Instant> found;
  for (const Value* event : events) {
    if (Str(*event, "ph") == "i" && Str(*event, "name") == name) {
      const Value* args = Args(*event);
      found.push_back(Instant{Num(*event, "ts"), Num(*event, "tid"),
                              args != nullptr ? Str(*args, "step") : std::string(),
                              args != nullptr ? Num(*args, "frame", 0) : 0});
    }
  }
  return found;
}

// Every reading's flow starts at a Start's stamp: the stamp of the frame
// its verdict names, on that Start's thread.
void CheckFlows(const std::vector<const Value*>& events) {
  std::map<double, const Value*> starts;
  for (const Value* event : events) {
    if (Str(*event, "ph") == "s") {
      starts[Num(*event, "id")] = event;
    }
  }
  const std::vector<Instant> stamps = Instants(events, "stamp");
  std::size_t flows = 0;
  for (const Value* event : events) {
    if (Str(*event, "ph") != "f") {
      continue;
    }
    ++flows;
    const auto start = starts.find(Num(*event, "id"));
    const Value* args = Args(*event);
    if (start == starts.end() || args == nullptr) {
      Problem("a reading's flow has no start, or no figures");
      continue;
    }
    const double from = Num(*args, "start_frame");
    const double ts = Num(*start->second, "ts");
    const double tid = Num(*start->second, "tid");
    const bool at_its_stamp = std::any_of(stamps.begin(), stamps.end(), [&](const Instant& s) {
      return s.frame == from && std::fabs(s.ts - ts) <= SLACK_US && s.tid == tid;
    });
    if (!at_its_stamp) {
      Problem("the flow of frame " + std::to_string(static_cast<long>(Num(*args, "frame"))) +
              "'s reading (" + Str(*args, "verdict") + ") starts at no stamp of frame " +
              std::to_string(static_cast<long>(from)) + "'s Start");
    }
  }
  const bool judged_apart = std::any_of(events.begin(), events.end(), [](const Value* event) {
    return Str(*event, "ph") == "i" && Str(*event, "name") == "judged";
  });
  if (flows == 0 && !judged_apart) {
    Problem("no reading has a flow, nor an instant of its own");
  }
}

// The CSV's rows, by frame; none, and a problem, when it cannot be read.
// Every row has as many fields as the header.
std::map<long, timepiece_test::CsvRow> ReadCsv(const std::string& path) {
  std::vector<std::string> ragged;
  std::optional<std::map<long, timepiece_test::CsvRow>> rows =
      timepiece_test::ReadCsvRows(path, &ragged);
  if (!rows) {
    Problem("cannot read the CSV " + path);
    return {};
  }
  for (const std::string& problem : ragged) {
    Problem(problem);
  }
  return *rows;
}

// A CSV field that holds a plain decimal number, as the trace's figures are
// written: digits and one point, and a sign.
bool PlainNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("-0123456789.") == std::string::npos &&
         std::count(text.begin(), text.end(), '.') <= 1;
}

// The readings' figures are the CSV's, and the flow's length is its host
// measure; every row is traced, or those of the first `traced` frames.
void CheckAgainstCsv(const std::vector<const Value*>& events, const std::string& path,
                     long frames_traced) {
  auto rows = ReadCsv(path);
  if (frames_traced > 0) {
    rows.erase(rows.upper_bound(frames_traced), rows.end());
  }
  std::map<double, const Value*> starts;
  for (const Value* event : events) {
    if (Str(*event, "ph") == "s") {
      starts[Num(*event, "id")] = event;
    }
  }
  std::size_t matched = 0;
  for (const Value* event : events) {
    const Value* args = Args(*event);
    const bool judged = Str(*event, "ph") == "i" && Str(*event, "name") == "judged";
    if ((Str(*event, "ph") != "f" && !judged) || args == nullptr) {
      continue;
    }
    const long frame = static_cast<long>(Num(*args, "frame"));
    if (frames_traced > 0 && frame > frames_traced) {
      continue;  // CheckBound says so
    }
    const auto row = rows.find(frame);
    if (row == rows.end()) {
      Problem("frame " + std::to_string(frame) + " is in the trace, not in the CSV");
      continue;
    }
    auto& csv = row->second;
    // Every figure the CSV and the timeline both show, by the one table of
    // them: a number the trace holds is the CSV's; a null is empty there, or
    // (a reading that is no finite number) the text it holds beside.
    for (const hostsim::Column& column : hostsim::Columns()) {
      if (!column.in_trace || !column.in_csv) {
        continue;
      }
      const std::string name(column.name);
      const Value* traced = args->Get(name);
      const hostsim::Cell::Kind kind = column.cell(hostsim::Reading{}).kind;
      const std::string where = "frame " + std::to_string(frame) + ": " + name;
      if (traced == nullptr) {
        Problem(where + " is not in the trace");
      } else if (kind == hostsim::Cell::Kind::Text) {
        if (traced->kind != Value::String || csv[name] != traced->text) {
          Problem(where + " is '" + csv[name] + "' in the CSV, '" + traced->text +
                  "' in the trace");
        }
      } else if (traced->kind == Value::Number) {
        if (!PlainNumber(csv[name]) ||
            std::fabs(std::strtod(csv[name].c_str(), nullptr) - traced->number) > 1e-9) {
          Problem(where + " is " + csv[name] + " in the CSV, " + traced->text + " in the trace");
        }
      } else {
        const std::string text = Str(*args, name.substr(0, name.rfind("_ms")) + "_text");
        if (traced->kind != Value::Null || csv[name] != text) {
          Problem(where + " is '" + csv[name] + "' in the CSV, '" + text +
                  "' beside null in the trace");
        }
      }
    }
    // From the stamp to the reading is the host's measure, to the nanosecond.
    const auto start = starts.find(Num(*event, "id"));
    if (!judged && start != starts.end()) {
      const double traced_ms = (Num(*event, "ts") - Num(*start->second, "ts")) / 1000.0;
      if (std::fabs(traced_ms - std::strtod(csv["host_ms"].c_str(), nullptr)) > 1e-5) {
        Problem("frame " + std::to_string(frame) + ": from the stamp to the reading is " +
                std::to_string(traced_ms) + " ms in the trace, host_ms " + csv["host_ms"] +
                " in the CSV");
      }
    }
    ++matched;
  }
  if (matched != rows.size()) {
    Problem("the trace has " + std::to_string(matched) + " readings, the CSV " +
            std::to_string(rows.size()));
  }
}

// Every coordinate and length of the chart is a plain number ("90.0"), and
// a list of points pairs of them ("90.0,12.5 174.0,8.0"): no locale's comma,
// no nan, no inf.
void CheckChart(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const std::string svg = text.str();
  if (svg.rfind("<svg ", 0) != 0 || svg.find("</svg>") == std::string::npos) {
    Problem("the chart " + path + " is no whole SVG document");
    return;
  }
  std::size_t checked = 0;
  for (const char* name : {" x=", " y=", " x1=", " x2=", " y1=", " y2=", " cx=", " cy=", " r=",
                           " width=", " height=", " points="}) {
    for (std::size_t at = svg.find(name); at != std::string::npos; at = svg.find(name, at + 1)) {
      const std::size_t open = at + std::strlen(name) + 1;
      const std::size_t close = svg.find('"', open);
      const std::string value = svg.substr(open, close - open);
      if (std::string(name) == " width=" || std::string(name) == " height=") {
        if (value == "100%") {
          continue;
        }
      }
      std::stringstream parts(value);
      for (std::string pair; parts >> pair;) {
        const std::size_t comma = pair.find(',');
        const bool paired = std::string(name) == " points=";
        const bool plain = paired
                               ? comma != std::string::npos && PlainNumber(pair.substr(0, comma)) &&
                                     PlainNumber(pair.substr(comma + 1))
                               : PlainNumber(pair);
        if (!plain) {
          Problem("the chart's" + std::string(name) + "\"" + value.substr(0, 60) +
                  "\" holds what is no plain number: " + pair);
          return;
        }
        ++checked;
      }
    }
  }
  if (checked == 0) {
    Problem("the chart " + path + " has no coordinate at all");
  }
}

// The frame a step names ("frame 12" is 12), or 0.
long FrameOfStep(const std::string& step) {
  constexpr std::string_view FRAME = "frame ";
  return step.rfind(FRAME, 0) == 0 ? std::strtol(step.c_str() + FRAME.size(), nullptr, 10) : 0;
}

// A timing run bounded to its first `traced` frames: their readings each
// once, no event of a later frame, and otherData saying what was left out.
void CheckBound(const std::vector<const Value*>& events, const Value& other, long traced) {
  std::map<long, int> readings;
  long latest = 0;
  for (const Value* event : events) {
    const Value* args = Args(*event);
    if (args == nullptr) {
      continue;
    }
    latest = std::max(latest, FrameOfStep(Str(*args, "step")));
    const std::string phase = Str(*event, "ph");
    if (phase == "f" || (phase == "i" && Str(*event, "name") == "judged")) {
      ++readings[static_cast<long>(Num(*args, "frame"))];
    }
  }
  if (latest > traced) {
    Problem("an event of frame " + std::to_string(latest) + " is traced, beyond the first " +
            std::to_string(traced));
  }
  for (long frame = 1; frame <= traced; ++frame) {
    if (readings[frame] != 1) {
      Problem("frame " + std::to_string(frame) + "'s reading is traced " +
              std::to_string(readings[frame]) + " times, not once");
    }
  }
  if (readings.size() != static_cast<std::size_t>(traced)) {
    Problem(std::to_string(readings.size()) + " frames' readings are traced, not " +
            std::to_string(traced));
  }
  const long frames = static_cast<long>(Num(other, "frames", 0));
  const std::string bound = "the first " + std::to_string(traced) + " frames of " +
                            std::to_string(frames) + " are traced, the later " +
                            std::to_string(frames - traced) + " left out (a trace holds " +
                            std::to_string(traced) + " frames at most)";
  if (frames <= traced || Num(other, "frames_traced", 0) != static_cast<double>(traced) ||
      Str(other, "bound") != bound) {
    Problem("otherData says " + std::to_string(frames) + " frames, " +
            std::to_string(static_cast<long>(Num(other, "frames_traced", 0))) +
            " traced, and the bound '" + Str(other, "bound") + "', not '" + bound + "'");
  }
}

// The multi-frame scenario's order, as the manual describes it for each rule
// --lock offers and MultiFrameOrderUnder derives from the rule's entry:
// thread 2's Start stamps after frame 2's reading where one lock for the
// module is held over what renders inside a command (span), inside frame 2's
// span otherwise; where each instance's lock is held so (instance), thread
// 2's Stop then waits.
void CheckMultiFrame(const std::vector<const Value*>& events) {
  const std::vector<Instant> stamps = Instants(events, "stamp");
  const std::vector<Instant> readings = Instants(events, "reading");
  const auto find = [](const std::vector<Instant>& in, const std::string& step) -> const Instant* {
    const auto found =
        std::find_if(in.begin(), in.end(), [&](const Instant& i) { return i.step == step; });
    return found != in.end() ? &*found : nullptr;
  };
  for (const hostsim::LockRuleEntry& entry : hostsim::LOCK_RULES) {
    if (!entry.offered) {
      continue;
    }
    const std::string rule(entry.name);
    const timepiece_test::MultiFrameOrder order = timepiece_test::MultiFrameOrderUnder(entry);
    const Instant* own = find(stamps, rule + ": frame 2");
    const Instant* reading = find(readings, rule + ": frame 2");
    const Instant* other = find(stamps, rule + ": frame 3");
    const Instant* other_reading = find(readings, rule + ": frame 3");
    if (own == nullptr || reading == nullptr || other == nullptr || other_reading == nullptr) {
      Problem(rule + ": the stamps and readings of frames 2 and 3 are not all there");
      continue;
    }
    const bool inside = other->ts > own->ts && other->ts < reading->ts;
    if (order.start_kept_out && other->ts <= reading->ts) {
      Problem(rule + ": frame 3's Start stamped before frame 2's reading");
    }
    if (!order.start_kept_out && !inside) {
      Problem(rule + ": frame 3's Start did not stamp inside frame 2's span");
    }
    const bool waited = std::any_of(events.begin(), events.end(), [&](const Value* event) {
      const Value* args = Args(*event);
      return Str(*event, "ph") == "X" && Str(*event, "name") == "wait for the module's lock" &&
             args != nullptr && Str(*args, "step") == rule + ": frame 3" &&
             Num(*event, "ts") > other->ts && Num(*event, "ts") < other_reading->ts;
    });
    if (order.stop_waits && !waited) {
      Problem(rule + ": frame 3's Stop did not wait for the lock inside its span");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string trace_path;
  std::string csv_path;
  std::string svg_path;
  bool multi_frame = false;
  long traced = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--csv" && i + 1 < argc) {
      csv_path = argv[++i];
    } else if (arg == "--svg" && i + 1 < argc) {
      svg_path = argv[++i];
    } else if (arg == "--frames-traced" && i + 1 < argc) {
      traced = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--multi-frame") {
      multi_frame = true;
    } else {
      trace_path = arg;
    }
  }
  std::ifstream file(trace_path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "trace-check: cannot read '%s'\n", trace_path.c_str());
    return 1;
  }
  file.seekg(0, std::ios::end);
  std::string text(static_cast<std::size_t>(file.tellg()), '\0');
  file.seekg(0);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  const Value document = Reader(text).Document();
  const Value* list = document.Get("traceEvents");
  const Value* other = document.Get("otherData");
  if (list == nullptr || list->kind != Value::Array || other == nullptr ||
      other->kind != Value::Object) {
    std::fputs("trace-check: no traceEvents list, or no otherData\n", stderr);
    return 1;
  }
  std::vector<const Value*> events;
  for (const Value& event : list->items) {
    events.push_back(&event);
  }
  CheckNesting(events);
  CheckFlows(events);
  if (!csv_path.empty()) {
    CheckAgainstCsv(events, csv_path, traced);
  }
  if (traced > 0) {
    CheckBound(events, *other, traced);
  }
  if (!svg_path.empty()) {
    CheckChart(svg_path);
  }
  if (multi_frame) {
    CheckMultiFrame(events);
  }
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "trace-check: %s\n", problem.c_str());
  }
  if (problems.empty()) {
    std::printf(
        "trace-check: %zu events, nested on every thread, each reading's flow from its "
        "Start's stamp%s%s%s%s\n",
        events.size(), csv_path.empty() ? "" : ", the CSV's figures",
        svg_path.empty() ? "" : ", the chart's plain numbers",
        multi_frame ? ", the multi-frame order of each rule" : "",
        traced > 0 ? ", the first frames alone" : "");
  }
  return problems.empty() ? 0 : 1;
}
