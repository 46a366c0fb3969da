// The property-list reader: a list that runs past its end is refused, a
// damaged key is named printably, four-character codes read as the host does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/module/property_list_reader.h"

namespace {

using ::testing::HasSubstr;

TEST(PropertyListReaderTest, RejectsListsThatRunPastTheirEnd) {
  std::string error;
  const std::vector<std::uint8_t> header_only = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_FALSE(hostsim::ParsePropertyList(header_only, &error).has_value());
  EXPECT_THAT(error, HasSubstr("runs past the end"));

  std::vector<std::uint8_t> long_value = header_only;
  const std::uint8_t property[] = {'M', 'I', 'B', '8', 'd', 'n', 'i', 'k',
                                   0,   0,   0,   0,   200, 0,   0,   0};
  long_value.insert(long_value.end(), std::begin(property), std::end(property));
  EXPECT_FALSE(hostsim::ParsePropertyList(long_value, &error).has_value());
  EXPECT_THAT(error, HasSubstr("'kind'"));

  EXPECT_FALSE(hostsim::ParsePropertyList({}, &error).has_value());
}

// Each value is followed by fill bytes up to a multiple of four, the last
// one too: a list that ends with all of them is read, one that ends a byte
// short of them, or with none, runs past its end.
TEST(PropertyListReaderTest, ReadsTheLastValueOnlyWithItsFillBytes) {
  const std::vector<std::uint8_t> header = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  // '8664' holding "abcde" and its zero: six bytes, two of fill.
  const std::uint8_t property[] = {'M', 'I', 'B', '8', '4', '6', '6', '8', 0,   0, 0, 0,
                                   6,   0,   0,   0,   'a', 'b', 'c', 'd', 'e', 0, 0, 0};
  std::vector<std::uint8_t> whole = header;
  whole.insert(whole.end(), std::begin(property), std::end(property));
  std::string error;
  const std::optional<hostsim::PropertyList> read = hostsim::ParsePropertyList(whole, &error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->size, whole.size());
  EXPECT_EQ(hostsim::ValueCString(read->properties.at(0)), "abcde");

  for (const std::size_t short_by : {std::size_t{1}, std::size_t{2}}) {
    const std::vector<std::uint8_t> cut(whole.begin(),
                                        whole.end() - static_cast<std::ptrdiff_t>(short_by));
    EXPECT_FALSE(hostsim::ParsePropertyList(cut, &error).has_value()) << short_by;
    EXPECT_EQ(error, "the value of property '8664' runs past the end of the list") << short_by;
  }
}

// A key is four bytes of the file: a message shows them printably, on one line.
TEST(PropertyListReaderTest, NamesADamagedKeyOnOneLine) {
  std::vector<std::uint8_t> list = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  const std::uint8_t property[] = {'M', 'I', 'B', '8', '\n', 'x', '\r', 0,
                                   0,   0,   0,   0,   200,  0,   0,    0};
  list.insert(list.end(), std::begin(property), std::end(property));
  std::string error;
  EXPECT_FALSE(hostsim::ParsePropertyList(list, &error).has_value());
  EXPECT_THAT(error, HasSubstr("'\\x00\\x0Dx\\x0A'"));
  EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
}

TEST(PropertyListReaderTest, CodesReadMostSignificantFirst) {
  EXPECT_EQ(hostsim::CodeFromText("8BIM"), 0x3842494DU);
  EXPECT_EQ(hostsim::CodeToText(0x65464B54U), "eFKT");
}

}  // namespace
