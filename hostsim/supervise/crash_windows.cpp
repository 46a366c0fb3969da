// A crash under Windows: one unhandled-exception filter for either process,
// with a first look at a stack overflow while there is stack left to say it,
// an abort's signal, and in the supervising process Ctrl-C through the
// console's control handler.
#include <windows.h>

#include <array>
#include <csignal>
#include <cstring>
#include <string_view>

#include "hostsim/supervise/crash_internal.h"
#include "hostsim/supervise/supervision.h"

namespace hostsim::internal {

namespace {

// The exit status of an abort.
constexpr UINT ABORT_STATUS = 3;

void EndAsCrashed(const char* cause, UINT code) {
  Crashed(cause);
  // The module's process: ended as the crash would have ended it.
  TerminateProcess(GetCurrentProcess(), code);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  std::array<char, 64> what{};
  CrashCauseText(code, what.data(), what.size());
  // A fault on an image's memory says what it did to which image.
  const void* address =
      code == EXCEPTION_ACCESS_VIOLATION && info->ExceptionRecord->NumberParameters >= 2
          ? reinterpret_cast<const void*>(  // NOLINT(performance-no-int-to-ptr)
                info->ExceptionRecord->ExceptionInformation[1])
          : nullptr;
  std::array<char, sizeof(SupervisedPage::cause)> cause{};
  CauseWithFault(what.data(), address, cause.data(), cause.size());
  EndAsCrashed(cause.data(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

// A stack overflow leaves too little stack for the unhandled-exception filter:
// it is said first, before any handler of the module's runs.
LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  std::array<char, 64> cause{};
  EndAsCrashed(CrashCauseText(EXCEPTION_STACK_OVERFLOW, cause.data(), cause.size()),
               EXCEPTION_STACK_OVERFLOW);
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int /*signal*/) {
  EndAsCrashed("abort", ABORT_STATUS);
}

// Which signal an interruption stands for: under Wine, whose runner passes
// SIGTERM and SIGHUP on as Ctrl-C (cmake/wine-run), the one its file names.
int SignalOf(DWORD event) {
  std::array<wchar_t, MAX_PATH> file{};
  const DWORD length = GetEnvironmentVariableW(L"WINE_RUN_SIGNAL_FILE", file.data(),
                                               static_cast<DWORD>(file.size()));
  std::array<char, 8> name{};
  if (length > 0 && length < file.size()) {
    const HANDLE named = CreateFileW(file.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD read = 0;
    if (named != INVALID_HANDLE_VALUE) {
      ReadFile(named, name.data(), static_cast<DWORD>(name.size() - 1), &read, nullptr);
      CloseHandle(named);
    }
  }
  const std::string_view given(name.data());
  if (given.rfind("TERM", 0) == 0 || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    return 15;
  }
  if (given.rfind("HUP", 0) == 0 || event == CTRL_CLOSE_EVENT) {
    return 1;
  }
  return 2;
}

// Ctrl-C (Ctrl-Break) as SIGINT, a console closed as SIGHUP, a log-off or
// shut-down as SIGTERM: the statuses and lines of the interruptions natively.
BOOL WINAPI OnConsoleControl(DWORD event) {
  const int signal = SignalOf(event);
  RemoveRegisteredFiles();
  ReportInterruption(signal == 15 ? "SIGTERM" : signal == 1 ? "SIGHUP" : "SIGINT");
  EndProcessNow(128 + signal);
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
  char hex[11] = "0x00000000";
  for (int i = 0; i < 8; ++i) {
    hex[9 - i] = DIGITS[(code >> (4 * i)) & 0xFU];
  }
  const char* parts[] = {"exception ", hex, ", ", what};
  std::size_t at = 0;
  for (const char* part : parts) {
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

void EndProcessNow(int code) noexcept {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

void InstallPlatformHandlers(bool module_process) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Room for the handlers to run when the stack has overflowed.
  ULONG guarantee = 64 * 1024;
  SetThreadStackGuarantee(&guarantee);
  AddVectoredExceptionHandler(1, OnStackOverflow);
  SetUnhandledExceptionFilter(OnUnhandledException);
  std::signal(SIGABRT, OnAbort);
  if (module_process) {
    // Ctrl-C reaches every process of the console: the supervising one takes
    // it, and this one ends with it.
    SetConsoleCtrlHandler(nullptr, TRUE);
    return;
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace hostsim::internal
