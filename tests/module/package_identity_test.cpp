// The build reads the module's name, category and version from its identity
// header to name the package and fill in the user's guide
// (cmake/ModuleIdentity.cmake). Those readings must be what the built module
// itself declares: in its property list, and at global set-up through its
// entry point.
#include <string>

#include "support/module_fixture.h"

namespace timepiece_test {
namespace {

class PackageIdentityTest : public ModuleTest {
 protected:
  static const hostsim::PropertyList& List() { return Module().property_list(); }

  // The version the module declares at global set-up, as major.minor.fix.
  std::string DeclaredVersion() {
    const auto setup = host.GlobalSetup();
    EXPECT_EQ(setup.err, PF_Err_NONE);
    EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
    const A_u_long version = setup.out_data.my_version;
    return std::to_string(version >> 19U) + "." + std::to_string((version >> 15U) & 0xFU) + "." +
           std::to_string((version >> 11U) & 0xFU);
  }
};

TEST_F(PackageIdentityTest, PackageVersionIsTheOneTheModuleDeclares) {
  EXPECT_EQ(DeclaredVersion(), TIMEPIECE_PACKAGE_VERSION);
}

TEST_F(PackageIdentityTest, PackageIsNamedAfterTheModulesNameAndVersion) {
  EXPECT_EQ(std::string(TIMEPIECE_PACKAGE_FILE_NAME),
            hostsim::ValuePascalString(*List().Find("name")) + "-" + DeclaredVersion() + "-win64");
}

TEST_F(PackageIdentityTest, GuideNamesTheEffectAndCategoryOfThePropertyList) {
  EXPECT_EQ(hostsim::ValuePascalString(*List().Find("name")), TIMEPIECE_PACKAGE_EFFECT_NAME);
  EXPECT_EQ(hostsim::ValuePascalString(*List().Find("catg")), TIMEPIECE_PACKAGE_EFFECT_CATEGORY);
}

}  // namespace
}  // namespace timepiece_test
