#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "hostsim/base/streams_platform.h"

namespace hostsim::internal {

bool OpenNullIfClosed(int fd) {
  const DWORD which = fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const HANDLE standard = GetStdHandle(which);
  if (standard != nullptr && standard != INVALID_HANDLE_VALUE && _get_osfhandle(fd) != -1) {
    return false;
  }
  const HANDLE null_device =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (null_device == INVALID_HANDLE_VALUE) {
    return true;
  }
  SetStdHandle(which, null_device);
  const int opened =
      _open_osfhandle(reinterpret_cast<intptr_t>(null_device), fd == 0 ? _O_RDONLY : _O_WRONLY);
  if (opened >= 0 && opened != fd) {
    _dup2(opened, fd);
    _close(opened);
  }
  return true;
}

std::FILE* OwnStream(int fd) {
  auto* const standard =
      reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
  HANDLE own = nullptr;
  if (standard == INVALID_HANDLE_VALUE ||
      DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &own, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    return nullptr;
  }
  const int own_fd = _open_osfhandle(reinterpret_cast<intptr_t>(own), _O_WRONLY | _O_TEXT);
  if (own_fd < 0) {
    CloseHandle(own);
    return nullptr;
  }
  std::FILE* stream = _fdopen(own_fd, "w");
  if (stream == nullptr) {
    _close(own_fd);
  }
  return stream;
}

void WriteLineByLine(std::FILE* stream) {
  // The C library here buffers a "line-buffered" stream fully: unbuffered it is.
  std::setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace hostsim::internal
