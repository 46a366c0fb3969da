// The figures of a reading (engine.h's Reading), one column each: the one
// table that makes a timing run's CSV header and rows and a scenario's table,
// and that the manual's table of CSV columns is held to.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/judge/reading.h"

namespace hostsim {

// One cell of a reading: milliseconds (none where the reading has no such
// figure; a number that is no finite one keeps its text) or text.
struct Cell {
  std::optional<double> ms{};
  std::string text{};
  bool is_ms = false;
};

struct Column {
  std::string_view name;     // the CSV's header ("module_ms")
  std::string_view heading;  // the scenario table's ("module ms"); empty: not shown there
  std::string_view meaning;  // what it holds, as the manual's table of CSV columns says
  bool in_csv;               // a column of the CSV
  Cell (*cell)(const Reading& reading);
};

// Every column, the CSV's in the order of its header: a reader of the
// columns by position (bench/measure-accuracy) reads what it read before, so
// a new one goes after them.
std::span<const Column> Columns();

// The CSV's header line and a reading's row, each ending in a newline. Text
// with a comma, a quote or a line break is quoted as RFC 4180 says.
std::string CsvHeader();
std::string CsvRow(const Reading& reading);

// A scenario's table: the header, then a line a reading.
std::vector<std::string> ReadingTable(std::span<const Reading> readings);

}  // namespace hostsim
