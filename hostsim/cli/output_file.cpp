#include "hostsim/cli/output_file.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "hostsim/cli/crash_report.h"
#include "hostsim/module/module_file.h"
#include "hostsim/module/property_list_reader.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace hostsim {

namespace {

std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

long ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

// A new file opened for writing, failing if the name is taken. On Windows it
// may be deleted while it is open, so that a crash report can remove it.
std::FILE* CreateNew(const std::filesystem::path& path) {
#if defined(_WIN32)
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
#else
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  std::FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (fd >= 0 && stream == nullptr) {
    close(fd);
  }
#endif
  return stream;
}

// Replaces `target` with `source` in one step; on failure, says why.
std::string Replace(const std::filesystem::path& source, const std::filesystem::path& target) {
#if defined(_WIN32)
  if (MoveFileExW(source.wstring().c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING) ==
      0) {
    return "Windows error " + std::to_string(GetLastError());
  }
#else
  if (std::rename(source.c_str(), target.c_str()) != 0) {
    return ErrorText(errno);
  }
#endif
  return {};
}

}  // namespace

OutputFile::OutputFile(std::string option_name, const std::filesystem::path& target,
                       const std::vector<RefusedFile>& refused)
    : option(std::move(option_name)) {
  std::error_code status;
  resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(target, status), status);
  if (status) {
    resolved = target;
    Fail(status.message());
  }
  const std::filesystem::file_status kind = std::filesystem::status(resolved, status);
  if (std::filesystem::is_directory(kind)) {
    Fail("it is a folder");
  }
  if (std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind)) {
    Fail("it is not a regular file");
  }
  const std::optional<FileIdentity> identity = IdentityOf(resolved);
  for (const RefusedFile& other : refused) {
    const std::filesystem::path other_resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(other.path, status), status);
    const bool same_path = !status && other_resolved == resolved;
    if (same_path || (identity && IdentityOf(other.path) == identity)) {
      Fail("it is " + other.what);
    }
  }
  const std::filesystem::path folder = resolved.parent_path();
  if (!std::filesystem::is_directory(folder, status)) {
    Fail("its folder " + Quoted(folder) + " does not exist");
  }
  for (int attempt = 0; stream == nullptr; ++attempt) {
    temporary = folder / ("." + resolved.filename().string() + ".tmp-" +
                          std::to_string(ProcessId()) + "-" + std::to_string(attempt));
    errno = 0;
    stream = CreateNew(temporary);
    if (stream == nullptr && (errno != EEXIST || attempt >= 100)) {
      const int error = errno;
      temporary.clear();
      Fail("no file can be made in its folder (" + ErrorText(error) + ")");
    }
  }
  RemoveOnCrash(temporary);
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Write(std::string_view text) {
  if (stream == nullptr) {
    Fail("it is closed");
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    const int error = errno;
    Discard();
    Fail(ErrorText(error));
  }
}

void OutputFile::Commit() {
  if (stream == nullptr) {
    Fail("it is closed");
  }
  errno = 0;
  const bool flushed = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  int error = errno;
  const bool closed = std::fclose(stream) == 0;
  stream = nullptr;
  if (!flushed || !closed) {
    error = error != 0 ? error : errno;
    Discard();
    Fail(ErrorText(error));
  }
  if (const std::string why = Replace(temporary, resolved); !why.empty()) {
    Discard();
    Fail("the finished file cannot take its name (" + why + ")");
  }
  KeepOnCrash(temporary);
  committed = true;
}

void OutputFile::Fail(const std::string& why) const {
  throw OutputError("cannot write " + option + " " + Quoted(resolved) + ": " + why);
}

void OutputFile::Discard() noexcept {
  if (stream != nullptr) {
    std::fclose(stream);  // NOLINT(cert-err33-c): the file is removed at once
    stream = nullptr;
  }
  if (!committed && !temporary.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    KeepOnCrash(temporary);
    temporary.clear();
  }
}

}  // namespace hostsim
