// A line of a CSV file read back as RFC 4180 writes it: fields apart by
// commas, a quoted field holding commas, line breaks and doubled quotes. For
// the tests that read what timepiece-host wrote.
#pragma once

#include <string>
#include <vector>

namespace timepiece_test {

// The fields of `line` (a row of the file, which may run over several lines
// where a quoted field holds a line break); `whole` says whether its quotes
// close, so that a reader line by line knows to read on. A line end outside
// quotes is no part of a field.
inline std::vector<std::string> CsvFields(const std::string& line, bool& whole) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if ((c != '\r' && c != '\n') || quoted) {
      fields.back() += c;
    }
  }
  whole = !quoted;
  return fields;
}

inline std::vector<std::string> CsvFields(const std::string& line) {
  bool whole = true;
  return CsvFields(line, whole);
}

}  // namespace timepiece_test
