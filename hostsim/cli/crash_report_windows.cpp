// A crash under Windows: an unhandled-exception filter, and Ctrl-C through the
// console's control handler.
#include <windows.h>

#include <array>
#include <cstring>

#include "hostsim/cli/crash_report_internal.h"

namespace hostsim::internal {

namespace {

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  std::array<char, 64> cause{};
  // The text is put into a buffer on this stack, as nothing may be allocated here. Its 64
  // characters are enough: the access violation's text has 46.
  ReportCrash(CrashCauseText(info->ExceptionRecord->ExceptionCode, cause.data(), cause.size()));
  RemoveRegisteredFiles();
  // Ends the process at once, without destructors or atexit handlers, which could touch what the
  // crash left broken. So the files must be removed before it.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(CrashExitCode()));
  return EXCEPTION_EXECUTE_HANDLER;
}

// The event is not looked at, so closing the console removes the files as Ctrl-C does. Windows
// calls this on a thread of its own, while the run's threads go on.
BOOL WINAPI OnConsoleControl(DWORD /*event*/) {
  RemoveRegisteredFiles();
  return FALSE;  // and on to the default: the process ends
}

}  // namespace

const char* CrashCauseText(unsigned long code, char* text, std::size_t size) noexcept {
  const char* what = "an exception";
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
      what = "an invalid memory access";
      break;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      what = "an illegal instruction";
      break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
      what = "an arithmetic fault";
      break;
    case EXCEPTION_STACK_OVERFLOW:
      what = "a stack overflow";
      break;
    default:
      break;
  }
  constexpr char DIGITS[] = "0123456789ABCDEF";
  // Filled from the right, four bits a round: for 0xC0000005 round 0 puts 5 at index 9 and round 7
  // puts C at index 2.
  char hex[11] = "0x00000000";
  for (int i = 0; i < 8; ++i) {
    hex[9 - i] = DIGITS[(code >> (4 * i)) & 0xFU];
  }
  const char* parts[] = {"exception ", hex, ", ", what};
  std::size_t at = 0;
  for (const char* part : parts) {
    // Text that does not fit is cut off, with one place kept for the closing null; size must be at
    // least 1.
    for (; *part != '\0' && at + 1 < size; ++part) {
      text[at++] = *part;
    }
  }
  text[at] = '\0';
  return text;
}

void WriteStandardError(const char* text) {
  std::size_t left = std::strlen(text);
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  while (left > 0 && WriteFile(error, text, static_cast<DWORD>(left), &written, nullptr) != 0 &&
         written > 0) {
    text += written;
    left -= written;
  }
}

void RemoveFileNow(const wchar_t* path) {
  DeleteFileW(path);
}

void InstallPlatformHandlers() {
  SetUnhandledExceptionFilter(OnUnhandledException);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace hostsim::internal
