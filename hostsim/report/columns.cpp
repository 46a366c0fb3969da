/*
 * Turns a Reading into the figures shown in the CSV, the timeline, a scenario's table and a run's
 * summary. COLUMNS is the constant table behind them: a row holds a figure's names, the flags and
 * places that say where it appears, and a function that makes its Cell from a Reading. An output
 * walks the rows it shows, in array order for the CSV and the timeline and in place order for the
 * table, and hands the Cells to its own formatter. The formatters part ways on a missing value:
 * the CSV leaves the field empty, the table shows a dash and the timeline writes null.
 */
#include "hostsim/report/columns.h"

#include <algorithm>
#include <array>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

// An absent value is kept as absent instead of becoming 0, so that a formatter can tell "no
// figure" from a measured zero.
Cell Ms(std::optional<double> value) {
  return Cell{.kind = Cell::Kind::Ms, .ms = value};
}

// Absent stays apart from 0 here too: a count of 0 is printed as "0", an absent one as an empty
// field, "-" or null.
Cell Count(std::optional<long> value) {
  return Cell{.kind = Cell::Kind::Count, .count = value};
}

// The kind is left at its default, Text; the formatters then read the text and ignore the two
// optionals.
Cell Text(std::string text) {
  return Cell{.text = std::move(text)};
}

// A reading without Info text gives an empty string, so its row still has both fields and the
// later columns keep their positions.
std::string Line(const Reading& reading, bool second) {
  if (!reading.info) {
    return {};
  }
  return second ? reading.info->second : reading.info->first;
}

// Every column; the CSV's come first, in the order of its header.
constexpr std::array<Column, 17> COLUMNS{{
    {.name = "frame",
     .meaning = "the frame's number, from 1",
     .in_csv = true,
     .in_trace = true,
     .cell = [](const Reading& r) { return Count(r.frame); }},
    {.name = "line1",
     .meaning = "the Info panel's first line as the Stop instance drew it",
     .in_csv = true,
     .cell = [](const Reading& r) { return Text(Line(r, false)); }},
    {.name = "line2",
     .meaning = "the Info panel's second line as the Stop instance drew it",
     .in_csv = true,
     .cell = [](const Reading& r) { return Text(Line(r, true)); }},
    {.name = "module_ms",
     .meaning = "the module's reading: the milliseconds of `line2`; for a number that is no "
                "finite one (`nan`, `1e309`), its text as `line2` writes it",
     .in_csv = true,
     .in_trace = true,
     .heading = "module ms",
     .table_place = 3,
     .summary = "module (Info panel)",
     .summary_place = 1,
     .cell =
         [](const Reading& r) {
           // The cell stays of kind Ms even when the number is not finite; the text is a fallback
           // that the formatters read only when ms is absent. For `nan` the CSV and the table show
           // "nan", and the timeline gets null with the text beside it.
           Cell cell = Ms(r.judgement.module_ms);
           cell.text = r.judgement.non_finite.value_or(std::string());
           return cell;
         }},
    {.name = "host_ms",
     .meaning = "the host's own measure of what the module measured: from the Start the module "
                "used (the last one before the reading, when its number fits none) to the return "
                "of the Stop render's `checkout_output`",
     .in_csv = true,
     .heading = "host ms",
     .table_place = 4,
     .summary = "host measure",
     .summary_place = 4,
     .cell = [](const Reading& r) { return Ms(r.judgement.host_ms); }},
    {.name = "difference_ms",
     .meaning = "`module_ms` - `host_ms`: what the stopwatch adds to the host's measure of what "
                "it measured",
     .in_csv = true,
     .summary = "stopwatch: module - host",
     .summary_place = 5,
     .cell = [](const Reading& r) { return Ms(r.difference_ms()); }},
    {.name = "outer_ms",
     .meaning = "from the host's call of the frame's own Start render to the return of the Stop "
                "render: an upper bound of what a reading from its own Start could include",
     .in_csv = true,
     .cell = [](const Reading& r) { return Ms(r.outer_ms); }},
    {.name = "effect_ms",
     .meaning = "the effect's own work between the two instances (the blur, the copy and "
                "busy-wait, or nothing), as the host timed it",
     .in_csv = true,
     .cell = [](const Reading& r) { return Ms(r.effect_ms); }},
    {.name = "verdict",
     .meaning = "what the reading measured, as the verdicts above name it",
     .in_csv = true,
     .in_trace = true,
     .heading = "verdict",
     .table_place = 6,
     .cell = [](const Reading& r) { return Text(std::string(VerdictName(r.judgement.verdict))); }},
    {.name = "thread",
     .meaning = "the render thread that rendered the frame, from 1",
     .in_csv = true,
     .cell = [](const Reading& r) { return Count(static_cast<long>(r.thread + 1)); }},
    {.name = "start_frame",
     .meaning = "the frame whose Start the reading measured from; empty when it measured from "
                "set-up or its number fits no Start",
     .in_csv = true,
     .in_trace = true,
     .cell = [](const Reading& r) { return Count(r.start_frame); }},
    {.name = "own_span_ms",
     .meaning = "the frame's own span: from its own Start's stamp to its Stop's reading, less the "
                "other work on the Stop's thread in that time; what the reading should show",
     .in_csv = true,
     .in_trace = true,
     .heading = "should ms",
     .table_place = 5,
     .summary = "own span (what it should be)",
     .summary_place = 2,
     .cell = [](const Reading& r) { return Ms(r.judgement.own_span_ms); }},
    {.name = "error_ms",
     .meaning = "`module_ms` - `own_span_ms`: what the reading got wrong",
     .in_csv = true,
     .in_trace = true,
     .summary = "error: module - own span",
     .summary_place = 3,
     .cell = [](const Reading& r) { return Ms(r.error_ms()); }},
    {.name = "step",
     .meaning = "the scenario's step",
     .heading = "step",
     .table_place = 1,
     .cell = [](const Reading& r) { return Text(r.step); }},
    {.name = "rendered",
     .meaning = "what the host rendered in the step",
     .heading = "host rendered",
     .table_place = 2,
     .cell = [](const Reading& r) { return Text(r.rendered); }},
    {.name = "held",
     .meaning = "the pre-render data the host holds after the step",
     .heading = "held",
     .table_place = 7,
     .cell = [](const Reading& r) { return Count(static_cast<long>(r.handles_held)); }},
    {.name = "note",
     .meaning = "what the reading covers",
     .in_trace = true,
     .heading = "note",
     .table_place = 8,
     .cell = [](const Reading& r) { return Text(r.judgement.note); }},
}};

// The columns whose `place` is set, in its order.
std::vector<const Column*> InPlaceOrder(int Column::*place) {
  // The pointers lead into COLUMNS, which lives as long as the program, so callers may keep them.
  // Passing the member to sort by lets the table and the summary share this code.
  std::vector<const Column*> shown;
  for (const Column& column : COLUMNS) {
    if (column.*place > 0) {
      shown.push_back(&column);
    }
  }
  // Array order is the CSV's and differs from the places: `verdict` comes before `own_span_ms` in
  // the array, but their table places are 6 and 5. The places in use are distinct within the table
  // and within the summary, so it does not matter that std::sort is not stable.
  std::sort(shown.begin(), shown.end(), [place](const Column* left, const Column* right) {
    return left->*place < right->*place;
  });
  return shown;
}

// An Ms cell without a value falls through to the text path below, which writes its text (`nan`)
// or, when that is empty too, an empty field.
std::string CsvField(const Cell& cell) {
  if (cell.kind == Cell::Kind::Ms && cell.ms) {
    return Fixed(*cell.ms, 9);
  }
  if (cell.kind == Cell::Kind::Count) {
    return cell.count ? std::to_string(*cell.count) : std::string();
  }
  // Quotes are added only where the text would otherwise break the row; plain text is written as
  // it is.
  if (cell.text.find_first_of(",\"\r\n") == std::string::npos) {
    return cell.text;
  }
  std::string quoted = "\"";
  // A quote inside a quoted field is doubled: a"b,c becomes "a""b,c".
  for (const char c : cell.text) {
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return quoted + '"';
}

// For people to read: milliseconds get 3 decimals where the CSV and the timeline get 9, and text
// passes through PrintableText, which CsvField does not do.
std::string TableField(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::Ms:
      if (cell.ms) {
        return Fixed(*cell.ms, 3);
      }
      // A number that is not finite shows its own text, so the dash is left to mean that there is
      // no figure at all.
      return cell.text.empty() ? std::string("-") : PrintableText(cell.text);
    case Cell::Kind::Count:
      return cell.count ? std::to_string(*cell.count) : std::string("-");
    case Cell::Kind::Text:
      break;
  }
  return PrintableText(cell.text);
}

// A figure of the timeline, as JSON members.
std::string TraceField(const Column& column, const Cell& cell) {
  const std::string name(column.name);
  switch (cell.kind) {
    case Cell::Kind::Ms: {
      // JSON has no way to write NaN or infinity, so a missing number is null and the member is
      // still there for a reader that expects it.
      std::string field =
          JsonText(name) + ":" + (cell.ms ? Fixed(*cell.ms, 9) : std::string("null"));
      if (!cell.ms && !cell.text.empty()) {
        // The suffix is cut off before "_text" is added: "module_ms" gives "module", then
        // "module_text". With `nan` the result is "module_ms":null,"module_text":"nan".
        field +=
            "," + JsonText(name.substr(0, name.rfind("_ms")) + "_text") + ":" + JsonText(cell.text);
      }
      return field;
    }
    case Cell::Kind::Count:
      return JsonText(name) + ":" +
             (cell.count ? std::to_string(*cell.count) : std::string("null"));
    case Cell::Kind::Text:
      break;
  }
  return JsonText(name) + ":" + JsonText(cell.text);
}

// The width counts bytes, as ReadingTable's measuring does; the two must agree for the columns to
// line up.
std::string Padded(const std::string& text, std::size_t width, bool right) {
  // This test must come before the subtraction below: sizes are unsigned, so a text longer than
  // the width would ask for an enormous padding.
  if (text.size() >= width) {
    return text;
  }
  const std::string padding(width - text.size(), ' ');
  return right ? padding + text : text + padding;
}

}  // namespace

// The span refers to the constant table itself, so it stays valid after the call and nothing is
// copied.
std::span<const Column> Columns() {
  return COLUMNS;
}

std::vector<const Column*> TableColumns() {
  return InPlaceOrder(&Column::table_place);
}

std::vector<const Column*> SummaryColumns() {
  return InPlaceOrder(&Column::summary_place);
}

// Returns bare members without the enclosing braces, so the caller can set them among members of
// its own.
std::string TraceFigures(const Reading& reading) {
  std::string figures;
  for (const Column& column : COLUMNS) {
    if (column.in_trace) {
      // Testing for an empty string is enough to place the commas, as a member has at least its
      // quoted name and a colon.
      figures += (figures.empty() ? "" : ",") + TraceField(column, column.cell(reading));
    }
  }
  return figures;
}

// Walks the same rows with the same `in_csv` test as CsvRow; the two must keep to one order, or
// values would stand under the wrong names.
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
  // A flag is used instead of testing whether the line is empty, as CsvHeader does: a field may be
  // empty, and a comma skipped after an empty first one would shift the rest of the row to the
  // left.
  bool first = true;
  for (const Column& column : COLUMNS) {
    if (column.in_csv) {
      line += (first ? "" : ",") + CsvField(column.cell(reading));
      first = false;
    }
  }
  return line + '\n';
}

// Works in two passes, since a column's width is known only once its cells are formatted: the
// first builds the cells and measures them, the second pads and joins them. With no readings the
// result is the header line alone.
std::vector<std::string> ReadingTable(std::span<const Reading> readings) {
  const std::vector<const Column*> shown = TableColumns();
  std::vector<std::vector<std::string>> lines(1);
  std::vector<bool> numeric;
  for (const Column* column : shown) {
    lines.front().emplace_back(column->heading);
    // An empty Reading is used to learn the column's kind before there is any row, so a cell
    // function must cope with a Reading that has nothing filled in. Ms columns are set to the
    // right; counts, such as `held`, stay on the left like text.
    numeric.push_back(column->cell(Reading{}).kind == Cell::Kind::Ms);
  }
  for (const Reading& reading : readings) {
    std::vector<std::string>& line = lines.emplace_back();
    for (const Column* column : shown) {
      line.push_back(TableField(column->cell(reading)));
    }
  }
  // The heading is measured along with the values. Under "host ms", 7 wide, a value "1.234" is
  // padded to "  1.234" if nothing in the column is longer.
  std::vector<std::size_t> widths(shown.size(), 0);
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
      // The two-space gap belongs to the padded branch, so the last column gets neither padding
      // nor gap and lines do not end in spaces.
      text += last ? line[i] : Padded(line[i], widths[i], numeric[i]) + "  ";
    }
    table.push_back(std::move(text));
  }
  return table;
}

}  // namespace hostsim
