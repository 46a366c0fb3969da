// The one table of a reading's columns against what it makes: the CSV's
// header and rows, a scenario's table, and the manual's table of CSV columns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/report/columns.h"
#include "support/csv_fields.h"

namespace timepiece_test {
namespace {

using hostsim::Column;
using hostsim::Reading;

// The CSV's fields of one line, unquoted as RFC 4180 says.
std::vector<std::string> Fields(const std::string& line) {
  return CsvFields(line);
}

Reading Sample() {
  Reading reading;
  reading.frame = 7;
  reading.thread = 2;
  reading.info = hostsim::InfoText{"Processing time", "1.250000000(msec)"};
  reading.judgement.module_ms = 1.25;
  reading.judgement.host_ms = 1.0;
  reading.judgement.own_span_ms = 2.0;
  reading.judgement.verdict = hostsim::Verdict::LaterStart;
  reading.start_frame = 9;
  return reading;
}

TEST(Columns, MakeTheCsvHeaderAndRowsInOneOrder) {
  const std::vector<std::string> header = Fields(hostsim::CsvHeader());
  const std::vector<std::string> row = Fields(hostsim::CsvRow(Sample()));
  ASSERT_EQ(row.size(), header.size());
  // The columns a reader by position relies on keep their places.
  const std::vector<std::string> first{"frame",   "line1",         "line2",      "module_ms",
                                       "host_ms", "difference_ms", "outer_ms",   "effect_ms",
                                       "verdict", "thread",        "start_frame"};
  ASSERT_GE(header.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 11), first);
  const auto at = [&](const std::string& name) {
    return row[static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin())];
  };
  EXPECT_EQ(at("frame"), "7");
  EXPECT_EQ(at("thread"), "3") << "threads count from 1";
  EXPECT_EQ(at("start_frame"), "9") << "the frame whose Start it used, not its own";
  EXPECT_EQ(at("verdict"), "later Start");
  EXPECT_EQ(at("difference_ms"), "0.250000000");
  EXPECT_EQ(at("error_ms"), "-0.750000000");
  EXPECT_EQ(at("own_span_ms"), "2.000000000");
}

// A module's Info text is the module's: a comma or a quote in it stays inside
// its field.
TEST(Columns, QuoteTheModulesText) {
  Reading reading = Sample();
  reading.info = hostsim::InfoText{"a, \"b\"", "1.250000000(msec)\nmore"};
  const std::vector<std::string> row = Fields(hostsim::CsvRow(reading));
  EXPECT_EQ(row.size(), Fields(hostsim::CsvHeader()).size());
  EXPECT_EQ(row[1], "a, \"b\"");
  EXPECT_EQ(row[2], "1.250000000(msec)\nmore");
}

TEST(Columns, MakeTheScenarioTable) {
  Reading step;
  step.step = "frame 1 again";
  step.rendered = "nothing";
  step.judgement.note = "the whole frame came from the cache";
  const std::vector<Reading> rows{Sample(), step};
  const std::vector<std::string> table = hostsim::ReadingTable(rows);
  ASSERT_EQ(table.size(), 3U);
  EXPECT_TRUE(std::regex_match(
      table[0],
      std::regex("step +host rendered +module ms +host ms +should ms +verdict +held +note")))
      << table[0];
  EXPECT_THAT(table[1], ::testing::HasSubstr("1.250    1.000      2.000  later Start"));
  EXPECT_THAT(table[2], ::testing::HasSubstr("-        -          -  no reading"));
}

// The manual's table of CSV columns: a row a column, in the CSV's order,
// with the meaning the simulator's table gives.
TEST(Columns, AreTheManualsTable) {
  std::ifstream manual(TIMEPIECE_SOURCE_DIR "/docs/timepiece-host.md");
  ASSERT_TRUE(manual) << "cannot read the manual";
  std::vector<std::pair<std::string, std::string>> documented;
  bool in_section = false;
  for (std::string line; std::getline(manual, line);) {
    if (line.rfind("### ", 0) == 0) {
      in_section = line == "### The CSV file";
      continue;
    }
    std::smatch row;
    if (in_section && std::regex_match(line, row, std::regex(R"(\| `([a-z_0-9]+)` \| (.*) \|)"))) {
      documented.emplace_back(row[1], row[2]);
    }
  }
  std::vector<std::pair<std::string, std::string>> made;
  for (const Column& column : hostsim::Columns()) {
    if (column.in_csv) {
      made.emplace_back(column.name, column.meaning);
    }
  }
  EXPECT_EQ(documented, made);
}

}  // namespace
}  // namespace timepiece_test
