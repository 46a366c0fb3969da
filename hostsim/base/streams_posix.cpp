#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "hostsim/base/streams_platform.h"

namespace hostsim::internal {

bool OpenNullIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
    return false;
  }
  // The lowest free descriptor is `fd` itself.
  const int opened = open("/dev/null", O_RDWR);
  if (opened >= 0 && opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
  return true;
}

std::FILE* OwnStream(int fd) {
  // A write to a reader that went away fails with EPIPE, which the report
  // notes, rather than ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) {
    return nullptr;
  }
  std::FILE* stream = fdopen(own, "w");
  if (stream == nullptr) {
    close(own);
  }
  return stream;
}

void WriteLineByLine(std::FILE* stream) {
  std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
}

}  // namespace hostsim::internal
