#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "hostsim/base/text.h"
#include "hostsim/cli/output_file_platform.h"

namespace hostsim::internal {

std::FILE* CreateNew(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  std::FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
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

std::string WriteRefusal(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENXIO ? std::string() : ErrnoText(errno);
  }
  close(fd);
  return {};
}

bool KeepCopy(const std::filesystem::path& path, const std::filesystem::path& kept) {
  if (link(path.c_str(), kept.c_str()) == 0) {
    return true;
  }
  if (errno == EEXIST) {
    return false;
  }
  std::error_code error;
  return std::filesystem::copy_file(path, kept, error) && !error;
}

long ProcessId() {
  return static_cast<long>(getpid());
}

}  // namespace hostsim::internal
