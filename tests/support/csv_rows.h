// The CSV timepiece-host writes (--csv), as the checkers of its other
// outputs read it (trace-check, chart-check): its rows by frame, each row's
// fields by the header's names.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/csv_fields.h"

namespace timepiece_test {

using CsvRow = std::map<std::string, std::string>;

// The rows by frame; none when the file holds no header. Each row of more
// or fewer fields than the header is also told in `ragged`, when given.
inline std::optional<std::map<long, CsvRow>> ReadCsvRows(
    const std::string& path, std::vector<std::string>* ragged = nullptr) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) {
    return std::nullopt;
  }
  const std::vector<std::string> header = CsvFields(line);
  std::map<long, CsvRow> rows;
  std::string row_text;
  while (std::getline(file, line)) {
    row_text += line;
    bool whole = true;
    const std::vector<std::string> fields = CsvFields(row_text, whole);
    if (!whole) {
      row_text += '\n';  // a quoted field runs on to the next line
      continue;
    }
    row_text.clear();
    if (ragged != nullptr && fields.size() != header.size()) {
      ragged->push_back("a row of the CSV has " + std::to_string(fields.size()) +
                        " fields, its header " + std::to_string(header.size()));
    }
    CsvRow row;
    for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) {
      row[header[i]] = fields[i];
    }
    rows[std::strtol(row["frame"].c_str(), nullptr, 10)] = row;
  }
  return rows;
}

}  // namespace timepiece_test
