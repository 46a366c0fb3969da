// The Windows module file as the loader sees it: a 64-bit DLL with one
// export, EntryPointFunc at ordinal 1, that needs no DLL but the system's.
#include "support/module_fixture.h"

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#include <cctype>

namespace timepiece_test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Maps the module for the length of one test and reads its headers and tables straight from
// memory. The offsets they hold count from the load address, which is also the module handle's
// value, so At adds one to base(). The object owes one FreeLibrary for its load, hence no copies.
class LoadedImage {
 public:
  // A failed load leaves a null handle, so each test asserts get() before it calls headers(),
  // which would read through it.
  LoadedImage() : module(LoadLibraryW(Module().path().wstring().c_str())) {}
  ~LoadedImage() { FreeLibrary(module); }
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;

  [[nodiscard]] HMODULE get() const { return module; }
  [[nodiscard]] const unsigned char* base() const {
    return reinterpret_cast<const unsigned char*>(module);
  }
  [[nodiscard]] const IMAGE_NT_HEADERS64* headers() const {
    // The DOS header at offset 0 says where the NT headers begin.
    return At<IMAGE_NT_HEADERS64>(static_cast<DWORD>(At<IMAGE_DOS_HEADER>(0)->e_lfanew));
  }
  // The loader maps the image at a page boundary and lays out its headers
  // and tables at their own alignment, so what lies at an offset the image
  // names may be read in place.
  template <typename T>
  [[nodiscard]] const T* At(DWORD rva) const {
    return static_cast<const T*>(static_cast<const void*>(base() + rva));
  }

 private:
  HMODULE module;
};

TEST(ModuleFileTest, IsA64BitDll) {
  const LoadedImage image;
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(image.headers()->Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(image.headers()->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(image.headers()->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_NE(image.headers()->FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
  EXPECT_EQ(Module().path().extension(), ".aex");
}

TEST(ModuleFileTest, ExportsEntryPointFuncAloneAtOrdinalOne) {
  const LoadedImage image;
  ASSERT_NE(image.get(), nullptr);
  const IMAGE_DATA_DIRECTORY& directory =
      image.headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // Zero means no export table, and At(0) would then read the DOS header as one.
  ASSERT_NE(directory.VirtualAddress, 0U);
  const auto* exports = image.At<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
  EXPECT_EQ(exports->Base, 1U);
  EXPECT_EQ(exports->NumberOfFunctions, 1U);
  ASSERT_EQ(exports->NumberOfNames, 1U);
  // AddressOfNames leads to an array of offsets, each of which leads to a string, hence the two
  // steps.
  EXPECT_STREQ(image.At<char>(*image.At<DWORD>(exports->AddressOfNames)), "EntryPointFunc");
  // Name ordinals are indexes that leave Base out: index 0 plus Base 1 is ordinal 1.
  EXPECT_EQ(*image.At<WORD>(exports->AddressOfNameOrdinals), 0) << "the name maps to ordinal 1";

  const FARPROC by_name = GetProcAddress(image.get(), "EntryPointFunc");
  EXPECT_NE(by_name, nullptr);
  // MAKEINTRESOURCEA passes the number in place of a name pointer, so this lookup goes by ordinal.
  EXPECT_EQ(GetProcAddress(image.get(), MAKEINTRESOURCEA(1)), by_name);
  EXPECT_EQ(reinterpret_cast<void*>(by_name), reinterpret_cast<void*>(Module().entry_point()));
}

TEST(ModuleFileTest, ImportsOnlyWindowsSystemDlls) {
  const LoadedImage image;
  ASSERT_NE(image.get(), nullptr);
  const IMAGE_DATA_DIRECTORY& directory =
      image.headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> dlls;
  // The table carries no count; a descriptor whose Name is zero ends it.
  for (const auto* entry = image.At<IMAGE_IMPORT_DESCRIPTOR>(directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    std::string name = image.At<char>(entry->Name);
    // Import names come in either case: "KERNEL32.dll" becomes "kernel32.dll". The unsigned
    // parameter keeps negative values from tolower.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    dlls.push_back(name);
  }
  // Each also passes on an empty list, so this keeps the next check from passing with nothing
  // read.
  EXPECT_THAT(dlls, ::testing::Not(IsEmpty()));
  EXPECT_THAT(dlls, Each(::testing::AnyOf("kernel32.dll", "msvcrt.dll", "user32.dll",
                                          "advapi32.dll", "ucrtbase.dll")));
}

}  // namespace
}  // namespace timepiece_test
#endif
