#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "hostsim/cli/output_file_platform.h"

namespace hostsim::internal {

namespace {

// A stream on a file handle; on failure the handle is closed.
std::FILE* StreamOf(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    _close(fd);
  }
  return stream;
}

}  // namespace

std::FILE* CreateNew(const std::filesystem::path& path) {
  return StreamOf(CreateFileW(path.wstring().c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::FILE* OpenExisting(const std::filesystem::path& path) {
  return StreamOf(CreateFileW(
      path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::string Replace(const std::filesystem::path& source, const std::filesystem::path& target) {
  if (MoveFileExW(source.wstring().c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING) ==
      0) {
    return "Windows error " + std::to_string(GetLastError());
  }
  return {};
}

std::string WriteRefusal(const std::filesystem::path& path) {
  // A read-only file's attribute is what Windows's own refusal reads.
  const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return "it is read-only";
  }
  const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return "Windows error " + std::to_string(GetLastError());
  }
  CloseHandle(file);
  return {};
}

bool KeepCopy(const std::filesystem::path& path, const std::filesystem::path& kept) {
  if (CreateHardLinkW(kept.wstring().c_str(), path.wstring().c_str(), nullptr) != 0) {
    return true;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) {
    return false;
  }
  return CopyFileW(path.wstring().c_str(), kept.wstring().c_str(), TRUE) != 0;
}

long ProcessId() {
  return _getpid();
}

}  // namespace hostsim::internal
