/*
 * Makes, names and replaces output files through POSIX and Linux calls. Where O_TMPFILE works, a
 * temporary file starts without a name, is written through a duplicate descriptor, gets a name
 * from Keep, and takes the target's place in Replace. Its own descriptor must stay open until Keep
 * has run, since the link is made through it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "hostsim/base/text.h"
#include "hostsim/cli/output_file_platform.h"

namespace hostsim::internal {

namespace {

// The name through which an open file can be linked into a folder.
std::string DescriptorPath(std::intptr_t fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

TemporaryFile MakeTemporary(const std::filesystem::path& folder,
                            const std::filesystem::path& name) {
  TemporaryFile file;
  // An unnamed file is given its name through /proc at the end; without
  // /proc, or on a file system that makes no unnamed file, a named one.
  if (access("/proc/self/fd", F_OK) == 0) {
    file.handle = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.handle >= 0) {
      file.vanishes = true;
      return file;
    }
  }
  // O_EXCL refuses a name that exists, so EEXIST sends the caller on to its next number:
  // .a.csv.tmp-7-0, then .a.csv.tmp-7-1.
  file.handle = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  file.named = file.handle >= 0;
  return file;
}

std::FILE* WriteStream(const TemporaryFile& file) {
  // A duplicate lets fclose end the stream while the file's own descriptor stays open for Keep.
  const int fd = fcntl(static_cast<int>(file.handle), F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (fd >= 0 && stream == nullptr) {
    close(fd);
  }
  return stream;
}

std::string Keep(TemporaryFile& file, const std::filesystem::path& name) {
  if (file.named) {
    return {};
  }
  // Without AT_SYMLINK_FOLLOW the link would be tried on the /proc entry itself, not on the open
  // file behind it.
  if (linkat(AT_FDCWD, DescriptorPath(file.handle).c_str(), AT_FDCWD, name.c_str(),
             AT_SYMLINK_FOLLOW) != 0) {
    // ErrnoText may change errno, which Commit tests for EEXIST to choose between another name and
    // giving up.
    const int error = errno;
    std::string why = ErrnoText(error);
    errno = error;
    return why;
  }
  file.named = true;
  file.vanishes = false;
  return {};
}

void Close(TemporaryFile& file) noexcept {
  if (file.handle >= 0) {
    close(static_cast<int>(file.handle));
    file.handle = -1;
  }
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
    // Under O_NONBLOCK a FIFO without a reader gives ENXIO, which is no matter of permission.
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
