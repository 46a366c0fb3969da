// The property list the module carries, read out of the module file the way
// the host reads it, and its agreement with what the code declares.
#include <cstring>

#include "hostsim/module/property_list_reader.h"
#include "support/module_fixture.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace timepiece_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Every byte, property by property: vendor "8BIM" and key stored reversed, id 0,
// declared length, value, fill.
const std::vector<std::uint8_t> EXPECTED_LIST = {
    // header: 1, container version 0, 12 properties
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,
    // kind: eFKT
    0x4D, 0x49, 0x42, 0x38, 0x64, 0x6E, 0x69, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x54, 0x4B, 0x46, 0x65,
    // name: Pascal "PravonTimepiece"
    0x4D, 0x49, 0x42, 0x38, 0x65, 0x6D, 0x61, 0x6E, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
    0x0F, 'P', 'r', 'a', 'v', 'o', 'n', 'T', 'i', 'm', 'e', 'p', 'i', 'e', 'c', 'e',
    // catg: Pascal "PravonUtility", two zero bytes
    0x4D, 0x49, 0x42, 0x38, 0x67, 0x74, 0x61, 0x63, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
    0x0D, 'P', 'r', 'a', 'v', 'o', 'n', 'U', 't', 'i', 'l', 'i', 't', 'y', 0x00, 0x00,
    // 8664: C string "EntryPointFunc", terminator and one zero byte
    0x4D, 0x49, 0x42, 0x38, 0x34, 0x36, 0x36, 0x38, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
    'E', 'n', 't', 'r', 'y', 'P', 'o', 'i', 'n', 't', 'F', 'u', 'n', 'c', 0x00, 0x00,
    // ePVR: 2.0
    0x4D, 0x49, 0x42, 0x38, 0x52, 0x56, 0x50, 0x65, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00,
    // eSVR: 13.0
    0x4D, 0x49, 0x42, 0x38, 0x52, 0x56, 0x53, 0x65, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x0D, 0x00, 0x00, 0x00,
    // eVER: 0x00080601
    0x4D, 0x49, 0x42, 0x38, 0x52, 0x45, 0x56, 0x65, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x01, 0x06, 0x08, 0x00,
    // eINF: 16-bit 0, declared length 2, two fill bytes
    0x4D, 0x49, 0x42, 0x38, 0x46, 0x4E, 0x49, 0x65, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    // eGLO: 0x02000000
    0x4D, 0x49, 0x42, 0x38, 0x4F, 0x4C, 0x47, 0x65, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x02,
    // eGL2: 0x00001400
    0x4D, 0x49, 0x42, 0x38, 0x32, 0x4C, 0x47, 0x65, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x00, 0x14, 0x00, 0x00,
    // eMNA: Pascal "PravonTimepiece"
    0x4D, 0x49, 0x42, 0x38, 0x41, 0x4E, 0x4D, 0x65, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
    0x0F, 'P', 'r', 'a', 'v', 'o', 'n', 'T', 'i', 'm', 'e', 'p', 'i', 'e', 'c', 'e',
    // aeFL: 8
    0x4D, 0x49, 0x42, 0x38, 0x4C, 0x46, 0x65, 0x61, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x00, 0x00};

const hostsim::PropertyList& List() {
  return Module().property_list();
}

std::uint32_t Value(std::string_view key) {
  const hostsim::Property* property = List().Find(key);
  EXPECT_NE(property, nullptr) << key;
  return property != nullptr ? hostsim::ValueUint32(*property) : 0;
}

TEST(PropertyListTest, IsExactlyTheHostsBytes) {
  ASSERT_EQ(EXPECTED_LIST.size(), 298U);
  EXPECT_THAT(Module().property_list_bytes(), ElementsAreArray(EXPECTED_LIST));
}

TEST(PropertyListTest, WalkingTheFillRuleEndsAtTheLastByte) {
  const hostsim::PropertyList& list = List();
  EXPECT_EQ(list.marker, 1);
  EXPECT_EQ(list.version, 0U);
  ASSERT_EQ(list.properties.size(), 12U);
  EXPECT_EQ(list.size, Module().property_list_bytes().size());

  std::vector<std::string> keys;
  std::vector<std::size_t> lengths;
  std::vector<std::size_t> offsets;
  for (const hostsim::Property& property : list.properties) {
    EXPECT_EQ(hostsim::CodeToText(property.vendor), "8BIM");
    EXPECT_EQ(property.id, 0U);
    keys.push_back(hostsim::CodeToText(property.key));
    lengths.push_back(property.value.size());
    offsets.push_back(property.offset);
  }
  EXPECT_THAT(keys, ElementsAre("kind", "name", "catg", "8664", "ePVR", "eSVR", "eVER", "eINF",
                                "eGLO", "eGL2", "eMNA", "aeFL"));
  // Strings declare 16 (their fill counted), the info flags 2 (fill outside).
  EXPECT_THAT(lengths, ElementsAre(4, 16, 16, 16, 4, 4, 4, 2, 4, 4, 16, 4));
  EXPECT_THAT(offsets, ElementsAre(10, 30, 62, 94, 126, 146, 166, 186, 206, 226, 246, 278));
}

TEST(PropertyListTest, DeclaresAnEffectAndItsNames) {
  EXPECT_EQ(hostsim::CodeToText(Value("kind")), "eFKT");
  EXPECT_EQ(hostsim::ValuePascalString(*List().Find("name")), "PravonTimepiece");
  EXPECT_EQ(hostsim::ValuePascalString(*List().Find("catg")), "PravonUtility");
  EXPECT_EQ(List().Find("name")->value, List().Find("eMNA")->value);
  EXPECT_EQ(Value("eVER"), 0x00080601U);
  EXPECT_EQ(Value("eGLO"), 0x02000000U);
  EXPECT_EQ(Value("eGL2"), 0x00001400U);
  EXPECT_EQ(Value("aeFL"), 8U);
}

// The host found the entry point through the list; it must be the one export.
TEST(PropertyListTest, NamesTheEntryPointTheHostCalls) {
  EXPECT_EQ(hostsim::ValueCString(*List().Find("8664")), "EntryPointFunc");
  EXPECT_EQ(Module().entry_point_name(), "EntryPointFunc");
  EXPECT_NE(Module().entry_point(), nullptr);
}

#if defined(_WIN32)
TEST(PropertyListTest, IsUnderPiplId16000InUsEnglishOnly) {
  EXPECT_THAT(Module().property_list_languages(), ElementsAre(1033));
}
#endif

class PropertyListAgreementTest : public ModuleTest {};

// The host reads the version and flags twice: from the list and at set-up.
TEST_F(PropertyListAgreementTest, SetUpDeclaresWhatTheListDeclares) {
  const auto setup = host.GlobalSetup();
  ASSERT_EQ(setup.err, PF_Err_NONE);
  EXPECT_EQ(setup.out_data.my_version, Value("eVER"));
  EXPECT_EQ(static_cast<std::uint32_t>(setup.out_data.out_flags), Value("eGLO"));
  EXPECT_EQ(static_cast<std::uint32_t>(setup.out_data.out_flags2), Value("eGL2"));
  EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
}

TEST_F(PropertyListAgreementTest, AboutShowsTheListsNameAndVersion) {
  const std::uint32_t version = Value("eVER");
  const std::string expected = hostsim::ValuePascalString(*List().Find("name")) + ", v" +
                               std::to_string(version >> 19U) + "." +
                               std::to_string((version >> 15U) & 0xFU) +
                               std::to_string((version >> 11U) & 0xFU) + "\r";
  EXPECT_THAT(std::string(host.About().out_data.return_msg), ::testing::StartsWith(expected));
}

}  // namespace
}  // namespace timepiece_test
