#include <windows.h>

#include <optional>
#include <string_view>

#include "hostsim/base/text.h"
#include "hostsim/base/windows_handle.h"
#include "hostsim/base/windows_names.h"
#include "hostsim/cli/output_path.h"

namespace hostsim::internal {

namespace {

// The path made absolute as Windows reads it: / as \, "." and ".." gone,
// trailing dots and spaces of each name dropped.
std::optional<std::wstring> FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      return std::nullopt;
    }
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// The path of a file or folder that exists, as the system names it: links
// followed, long names for short ones, each name in its own case. `device`
// tells whether it is something other than a file on a disk (a console, a
// pipe, a device behind a name that is no device name: Wine's Z:\dev\null).
std::optional<std::filesystem::path> FinalPath(const std::filesystem::path& path,
                                               bool* device = nullptr) {
  const FileHandle file(CreateFileW(path.wstring().c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  if (device != nullptr) {
    *device = GetFileType(file.get()) != FILE_TYPE_DISK;
  }
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      return std::nullopt;
    }
    if (length < final.size()) {
      final.resize(length);
      break;
    }
    final.resize(length);
  }
  // The system answers in the \\?\ form; the plain form is what users give.
  constexpr std::wstring_view UNC = L"\\\\?\\UNC\\";
  constexpr std::wstring_view RAW = L"\\\\?\\";
  if (final.starts_with(UNC)) {
    return L"\\\\" + final.substr(UNC.size());
  }
  if (final.starts_with(RAW)) {
    return final.substr(RAW.size());
  }
  return final;
}

std::optional<FileIdentity> IdentityOfStream(DWORD which) {
  HANDLE stream = GetStdHandle(which);
  BY_HANDLE_FILE_INFORMATION info{};
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE ||
      GetFileInformationByHandle(stream, &info) == 0) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow};
}

}  // namespace

OutputPlace PlaceOf(const std::filesystem::path& given) {
  if (const std::string problem = WindowsNameProblem(Utf8(given)); !problem.empty()) {
    return {given, problem};
  }
  const std::optional<std::wstring> full = FullPath(given.wstring());
  if (!full) {
    return {given, WindowsError(GetLastError())};
  }
  const std::filesystem::path path(*full);
  bool device = false;
  if (std::optional<std::filesystem::path> existing = FinalPath(path, &device)) {
    if (device) {
      return {path, "it is a device, not a file"};
    }
    return {std::move(*existing), {}};
  }
  // A new file: its folder as the system names it, then its own name.
  if (const std::optional<std::filesystem::path> folder = FinalPath(path.parent_path())) {
    return {*folder / path.filename(), {}};
  }
  return {path, {}};
}

bool SamePlace(const std::filesystem::path& one, const std::filesystem::path& other) {
  // The file system's own comparison: ordinal, without regard to case.
  return CompareStringOrdinal(one.c_str(), -1, other.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string StandardStreamOf(const FileIdentity& identity) {
  if (IdentityOfStream(STD_OUTPUT_HANDLE) == identity) {
    return "standard output";
  }
  if (IdentityOfStream(STD_ERROR_HANDLE) == identity) {
    return "standard error";
  }
  return {};
}

}  // namespace hostsim::internal
