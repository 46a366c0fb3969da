// Windows only: a kernel handle closed when its owner goes, and the text of a
// Windows error code.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace hostsim {

struct HandleClose {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

// "Windows error 998: Invalid access to memory location".
std::string WindowsError(unsigned long code);

}  // namespace hostsim
