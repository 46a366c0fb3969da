// The figures of a reading (judge/reading.h's Reading), one column each: the
// one table that makes a timing run's CSV header and rows, a scenario's
// table, the figures a timeline's reading carries and the rows of a timing
// run's summary, and that the manual's table of CSV columns is held to. A
// new figure is a row here, shown in each place its row says.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/judge/reading.h"

namespace hostsim {

// One cell of a reading: milliseconds (none where the reading has no such
// figure; a number that is no finite one keeps its text), a count (none
// where it has none), or text.
struct Cell {
  enum class Kind : std::uint8_t { Text, Count, Ms };
  Kind kind = Kind::Text;
  std::string text{};
  std::optional<long> count{};
  std::optional<double> ms{};
};

struct Column {
  std::string_view name{};     // the CSV's header and the timeline's figure ("module_ms")
  std::string_view meaning{};  // what it holds, as the manual's table of CSV columns says
  bool in_csv = false;         // a column of the CSV
  bool in_trace = false;       // a figure of each reading in the timeline
  std::string_view heading{};  // the scenario table's ("module ms"); empty: not shown there
  int table_place = 0;         // its place in the scenario table, from 1; 0: none
  std::string_view summary{};  // the summary's row of it ("module (Info panel)"); empty: none
  int summary_place = 0;       // that row's place among the summary's, from 1; 0: none
  Cell (*cell)(const Reading& reading) = nullptr;
};

// Every column, the CSV's in the order of its header: a reader of the
// columns by position (bench/measure-accuracy) reads what it read before, so
// a new one goes after them.
std::span<const Column> Columns();
// The columns a place shows, in its order: the scenario table's, the summary's.
std::vector<const Column*> TableColumns();
std::vector<const Column*> SummaryColumns();

// The CSV's header line and a reading's row, each ending in a newline. Text
// with a comma, a quote or a line break is quoted as RFC 4180 says.
std::string CsvHeader();
std::string CsvRow(const Reading& reading);

// A reading's figures as the timeline's JSON members ("\"frame\":3,..."):
// a number that is no finite one is null, with its text beside it as
// NAME_text (module_ms's as module_text).
std::string TraceFigures(const Reading& reading);

// A scenario's table: the header, then a line a reading.
std::vector<std::string> ReadingTable(std::span<const Reading> readings);

}  // namespace hostsim
