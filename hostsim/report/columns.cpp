#include "hostsim/report/columns.h"

#include <algorithm>
#include <array>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

Cell Ms(std::optional<double> value) {
  return Cell{.ms = value, .is_ms = true};
}

Cell Text(std::string text) {
  return Cell{.text = std::move(text)};
}

std::string Line(const Reading& reading, bool second) {
  if (!reading.info) {
    return {};
  }
  return second ? reading.info->second : reading.info->first;
}

// Every column; the CSV's come first, in the order of its header.
constexpr std::array<Column, 17> COLUMNS{{
    {"frame", "", "the frame's number, from 1", true,
     [](const Reading& r) { return Text(std::to_string(r.frame)); }},
    {"line1", "", "the Info panel's first line as the Stop instance drew it", true,
     [](const Reading& r) { return Text(Line(r, false)); }},
    {"line2", "", "the Info panel's second line as the Stop instance drew it", true,
     [](const Reading& r) { return Text(Line(r, true)); }},
    {"module_ms", "module ms",
     "the module's reading: the milliseconds of `line2`; for a number that is no finite one "
     "(`nan`, `1e309`), its text as `line2` writes it",
     true,
     [](const Reading& r) {
       Cell cell = Ms(r.judgement.module_ms);
       cell.text = r.judgement.non_finite.value_or(std::string());
       return cell;
     }},
    {"host_ms", "host ms",
     "the host's own measure of what the module measured: from the Start the module used (the "
     "last one before the reading, when its number fits none) to the return of the Stop render's "
     "`checkout_output`",
     true, [](const Reading& r) { return Ms(r.judgement.host_ms); }},
    {"difference_ms", "",
     "`module_ms` - `host_ms`: what the stopwatch adds to the host's measure of what it measured",
     true, [](const Reading& r) { return Ms(r.difference_ms()); }},
    {"outer_ms", "",
     "from the host's call of the frame's own Start render to the return of the Stop render: an "
     "upper bound of what a reading from its own Start could include",
     true, [](const Reading& r) { return Ms(r.outer_ms); }},
    {"effect_ms", "",
     "the effect's own work between the two instances (the blur, the copy and busy-wait, or "
     "nothing), as the host timed it",
     true, [](const Reading& r) { return Ms(r.effect_ms); }},
    {"verdict", "verdict", "what the reading measured, as the verdicts above name it", true,
     [](const Reading& r) { return Text(std::string(VerdictName(r.judgement.verdict))); }},
    {"thread", "", "the render thread that rendered the frame, from 1", true,
     [](const Reading& r) { return Text(std::to_string(r.thread + 1)); }},
    {"start_frame", "",
     "the frame whose Start the reading measured from; empty when it measured from set-up or "
     "its number fits no Start",
     true,
     [](const Reading& r) {
       return Text(r.start_frame ? std::to_string(*r.start_frame) : std::string());
     }},
    {"own_span_ms", "should ms",
     "the frame's own span: from its own Start's stamp to its Stop's reading, less the other "
     "work on the Stop's thread in that time; what the reading should show",
     true, [](const Reading& r) { return Ms(r.judgement.own_span_ms); }},
    {"error_ms", "", "`module_ms` - `own_span_ms`: what the reading got wrong", true,
     [](const Reading& r) { return Ms(r.error_ms()); }},
    {"step", "step", "the scenario's step", false, [](const Reading& r) { return Text(r.step); }},
    {"rendered", "host rendered", "what the host rendered in the step", false,
     [](const Reading& r) { return Text(r.rendered); }},
    {"held", "held", "the pre-render data the host holds after the step", false,
     [](const Reading& r) { return Text(std::to_string(r.handles_held)); }},
    {"note", "note", "what the reading covers", false,
     [](const Reading& r) { return Text(r.judgement.note); }},
}};

// The scenario table's columns, by name, in the order it shows them.
constexpr std::array<std::string_view, 8> TABLE_ORDER = {
    "step", "rendered", "module_ms", "host_ms", "own_span_ms", "verdict", "held", "note"};

const Column& ColumnNamed(std::string_view name) {
  return *std::find_if(COLUMNS.begin(), COLUMNS.end(),
                       [name](const Column& column) { return column.name == name; });
}

std::string CsvField(const Cell& cell) {
  if (cell.is_ms && cell.ms) {
    return Fixed(*cell.ms, 9);
  }
  if (cell.text.find_first_of(",\"\r\n") == std::string::npos) {
    return cell.text;
  }
  std::string quoted = "\"";
  for (const char c : cell.text) {
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return quoted + '"';
}

std::string TableField(const Cell& cell) {
  if (cell.is_ms && cell.ms) {
    return Fixed(*cell.ms, 3);
  }
  if (cell.is_ms) {
    return cell.text.empty() ? std::string("-") : PrintableText(cell.text);
  }
  return PrintableText(cell.text);
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
  if (text.size() >= width) {
    return text;
  }
  const std::string padding(width - text.size(), ' ');
  return right ? padding + text : text + padding;
}

}  // namespace

std::span<const Column> Columns() {
  return COLUMNS;
}

std::string CsvHeader() {
  std::string line;
  for (const Column& column : COLUMNS) {
    if (column.in_csv) {
      line += (line.empty() ? "" : ",") + std::string(column.name);
    }
  }
  return line + '\n';
}

std::string CsvRow(const Reading& reading) {
  std::string line;
  bool first = true;
  for (const Column& column : COLUMNS) {
    if (column.in_csv) {
      line += (first ? "" : ",") + CsvField(column.cell(reading));
      first = false;
    }
  }
  return line + '\n';
}

std::vector<std::string> ReadingTable(std::span<const Reading> readings) {
  std::vector<std::vector<std::string>> lines(1);
  std::vector<bool> numeric;
  for (const std::string_view name : TABLE_ORDER) {
    const Column& column = ColumnNamed(name);
    lines.front().emplace_back(column.heading);
    numeric.push_back(column.cell(Reading{}).is_ms);
  }
  for (const Reading& reading : readings) {
    std::vector<std::string>& line = lines.emplace_back();
    for (const std::string_view name : TABLE_ORDER) {
      line.push_back(TableField(ColumnNamed(name).cell(reading)));
    }
  }
  std::vector<std::size_t> widths(TABLE_ORDER.size(), 0);
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      widths[i] = std::max(widths[i], line[i].size());
    }
  }
  std::vector<std::string> table;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const bool last = i + 1 == line.size();
      text += last ? line[i] : Padded(line[i], widths[i], numeric[i]) + "  ";
    }
    table.push_back(std::move(text));
  }
  return table;
}

}  // namespace hostsim
