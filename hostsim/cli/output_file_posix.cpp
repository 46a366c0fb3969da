/*
 * Makes, reopens and renames the temporary file with POSIX calls, handing each descriptor on as a
 * stdio stream.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "hostsim/base/text.h"
#include "hostsim/cli/output_file_platform.h"

namespace hostsim::internal {

std::FILE* CreateNew(const std::filesystem::path& path) {
  // O_EXCL refuses a name that is taken, even by a dangling link; the umask narrows 0666.
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  std::FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  // Once fdopen succeeds the stream owns the descriptor; until then it must be closed here.
  if (fd >= 0 && stream == nullptr) {
    close(fd);
  }
  return stream;
}

std::FILE* OpenExisting(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  std::FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (fd >= 0 && stream == nullptr) {
    close(fd);
  }
  return stream;
}

std::string Replace(const std::filesystem::path& source, const std::filesystem::path& target) {
  if (std::rename(source.c_str(), target.c_str()) != 0) {
    return ErrnoText(errno);
  }
  return {};
}

long ProcessId() {
  return static_cast<long>(getpid());
}

}  // namespace hostsim::internal
