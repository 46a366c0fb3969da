/*
 * Opens the path and reads the volume serial number and file index from the handle; a failure of
 * either step yields no identity.
 */
#include <windows.h>

#include <memory>
#include <type_traits>

#include "hostsim/base/file_identity.h"
#include "hostsim/base/windows_handle.h"

namespace hostsim {

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  // Asking for attributes only and sharing everything avoids conflicts with other users of the
  // file. Backup semantics let directories open too.
  const FileHandle file(CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file.get(), &info) == 0) {
    return std::nullopt;
  }
  // The index comes in two halves: high 1 and low 2 give 0x100000002.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow};
}

}  // namespace hostsim
