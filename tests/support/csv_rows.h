// The CSV timepiece-host writes (--csv), as the checkers of its other
// outputs read it (trace-check, chart-check): its rows by frame, each row's
// fields by the header's names. The runs they check put no comma in a field.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace timepiece_test {

using CsvRow = std::map<std::string, std::string>;

// The rows by frame; none when the file holds no header.
inline std::optional<std::map<long, CsvRow>> ReadCsvRows(const std::string& path) {
  const auto split = [](const std::string& text) {
    std::vector<std::string> fields(1);
    for (const char c : text) {
      if (c == ',') {
        fields.emplace_back();
      } else if (c != '\r') {
        fields.back() += c;
      }
    }
    return fields;
  };
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) {
    return std::nullopt;
  }
  const std::vector<std::string> header = split(line);
  std::map<long, CsvRow> rows;
  while (std::getline(file, line)) {
    const std::vector<std::string> fields = split(line);
    CsvRow row;
    for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) {
      row[header[i]] = fields[i];
    }
    rows[std::strtol(row["frame"].c_str(), nullptr, 10)] = row;
  }
  return rows;
}

}  // namespace timepiece_test
