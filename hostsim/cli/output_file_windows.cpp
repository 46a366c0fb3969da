/*
 * Does the same work through Win32 handles, where a temporary file has its name from the start and
 * is marked for deletion instead. Keep takes that mark away, and Replace then moves the file over
 * the target while its handle is still open. The vanishes flag records whether the mark is set,
 * and so whether closing the handle is enough to remove the file or the caller must delete it by
 * name.
 */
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
  // On success the descriptor owns the handle, and the stream then owns the descriptor, so each
  // failure below closes only the outermost owner; closing the handle as well would close it
  // twice.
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

namespace {

HANDLE HandleOf(const TemporaryFile& file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle's value, kept as a number
  return reinterpret_cast<HANDLE>(file.handle);
}

// Whether the system deletes the file as its last handle closes.
bool DeleteOnClose(const TemporaryFile& file, bool deleted) {
  // Setting this needs DELETE access on the handle, which MakeTemporary asks for along with
  // GENERIC_WRITE.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(HandleOf(file), FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

}  // namespace

TemporaryFile MakeTemporary(const std::filesystem::path& /*folder*/,
                            const std::filesystem::path& name) {
  // Others may open, and a crash report may delete, it while it is open.
  const HANDLE made = CreateFileW(name.wstring().c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  TemporaryFile file;
  if (made == INVALID_HANDLE_VALUE) {
    // Only a taken name becomes EEXIST, on which the OutputFile constructor tries the next number;
    // any other error becomes EACCES and ends its loop at once.
    errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
    return file;
  }
  file.handle = reinterpret_cast<std::intptr_t>(made);
  file.named = true;
  // If the mark cannot be set, the file is still usable: vanishes stays false, and Discard then
  // removes it by name.
  file.vanishes = DeleteOnClose(file, true);
  return file;
}

std::FILE* WriteStream(const TemporaryFile& file) {
  // The stream gets a handle of its own, so that closing it leaves the one in `file` open. The
  // mark acts only when the last handle closes, so the written file survives until Commit.
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (DuplicateHandle(GetCurrentProcess(), HandleOf(file), GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    return nullptr;
  }
  return StreamOf(copy);
}

std::string Keep(TemporaryFile& file, const std::filesystem::path& /*name*/) {
  // Once the mark is gone, or was never set, a further call changes nothing and succeeds. If the
  // rename after it fails, the cleared flag tells Discard to delete the file by name.
  if (file.vanishes) {
    if (!DeleteOnClose(file, false)) {
      return "Windows error " + std::to_string(GetLastError());
    }
    file.vanishes = false;
  }
  return {};
}

void Close(TemporaryFile& file) noexcept {
  if (file.handle != -1) {
    CloseHandle(HandleOf(file));
    file.handle = -1;
  }
}

std::string Replace(const std::filesystem::path& source, const std::filesystem::path& target) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turning into a copy;
  // the temporary file lies beside its target, so none is needed.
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
  // A taken name is reported without trying a copy, and KeepOldFile goes on to its next number.
  if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) {
    return false;
  }
  // TRUE makes the copy fail if the name exists by now, so no other file is overwritten.
  return CopyFileW(path.wstring().c_str(), kept.wstring().c_str(), TRUE) != 0;
}

long ProcessId() {
  return _getpid();
}

}  // namespace hostsim::internal
