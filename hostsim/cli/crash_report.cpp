#include "hostsim/cli/crash_report.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>

#include "hostsim/host/host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#include <csignal>
#endif

namespace hostsim {

namespace {

// Everything the report reads is set up beforehand, in fixed storage: the
// report itself allocates nothing and calls only what a crashed process may.
constexpr std::size_t FILES_KEPT = 8;
#if defined(_WIN32)
using PathChar = wchar_t;
constexpr std::size_t PATH_ROOM = 1024;
#else
using PathChar = char;
constexpr std::size_t PATH_ROOM = 4096;
#endif

struct FileSlot {
  std::atomic<bool> used{false};
  std::array<PathChar, PATH_ROOM> path{};
};

std::array<FileSlot, FILES_KEPT> files_to_remove;
std::atomic<const char*> current_activity{"outside any command"};
std::atomic<const char*> program_name{"program"};
std::atomic<int> crash_exit_code{1};

void WriteError(const char* text) {
  std::size_t left = std::strlen(text);
#if defined(_WIN32)
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  while (left > 0 && WriteFile(error, text, static_cast<DWORD>(left), &written, nullptr) != 0 &&
         written > 0) {
    text += written;
    left -= written;
  }
#else
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) {
      return;
    }
    text += written;
    left -= static_cast<std::size_t>(written);
  }
#endif
}

void RemoveFiles() {
  for (FileSlot& slot : files_to_remove) {
    if (slot.used.load()) {
#if defined(_WIN32)
      DeleteFileW(slot.path.data());
#else
      unlink(slot.path.data());
#endif
    }
  }
}

// One line: who crashed, during what, and how.
void Report(const char* cause) {
  WriteError(program_name.load());
  WriteError(": ");
  if (const std::optional<RunningCommand> running = CommandRunning()) {
    WriteError("the module crashed during ");
    WriteError(running->name);
    if (running->instance != nullptr) {
      WriteError(" of instance '");
      WriteError(running->instance);
      WriteError("'");
    }
  } else {
    WriteError("crashed ");
    WriteError(current_activity.load());
  }
  WriteError(" (");
  WriteError(cause);
  WriteError(")\n");
}

#if defined(_WIN32)

const char* ExceptionCause(DWORD code, std::array<char, 64>& text) {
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
  text.fill('\0');
  const char* parts[] = {"exception ", hex, ", ", what};
  std::size_t at = 0;
  for (const char* part : parts) {
    for (; *part != '\0' && at + 1 < text.size(); ++part) {
      text[at++] = *part;
    }
  }
  return text.data();
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  std::array<char, 64> cause{};
  Report(ExceptionCause(info->ExceptionRecord->ExceptionCode, cause));
  RemoveFiles();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(crash_exit_code.load()));
  return EXCEPTION_EXECUTE_HANDLER;
}

BOOL WINAPI OnConsoleControl(DWORD /*event*/) {
  RemoveFiles();
  return FALSE;  // and on to the default: the process ends
}

#else

const char* SignalCause(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV, an invalid memory access";
    case SIGBUS:
      return "SIGBUS, an access to memory that is not there";
    case SIGILL:
      return "SIGILL, an illegal instruction";
    case SIGFPE:
      return "SIGFPE, an arithmetic fault";
    case SIGABRT:
      return "SIGABRT, an abort";
    default:
      return "a fatal signal";
  }
}

extern "C" void OnCrashSignal(int signal) {
  Report(SignalCause(signal));
  RemoveFiles();
  _exit(crash_exit_code.load());
}

extern "C" void OnInterrupt(int signal) {
  RemoveFiles();
  // The default action of the signal ends the process as the shell expects.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// The handler runs on a stack of its own, so that a stack overflow is reported too.
alignas(16) std::array<char, std::size_t{64} * 1024> alternate_stack;

#endif

}  // namespace

void InstallCrashReport(const char* program, int exit_code) {
  program_name.store(program);
  crash_exit_code.store(exit_code);
#if defined(_WIN32)
  SetUnhandledExceptionFilter(OnUnhandledException);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  sigaltstack(&stack, nullptr);
  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  crash.sa_flags = static_cast<int>(SA_ONSTACK | SA_RESETHAND);
  sigemptyset(&crash.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    sigaction(signal, &crash, nullptr);
  }
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &interrupt, nullptr);
  }
#endif
}

void SetActivity(const char* activity) {
  current_activity.store(activity);
}

const char* Activity() {
  return current_activity.load();
}

void RemoveOnCrash(const std::filesystem::path& path) {
  const std::filesystem::path::string_type& text = path.native();
  if (text.size() >= PATH_ROOM) {
    return;
  }
  for (FileSlot& slot : files_to_remove) {
    if (!slot.used.load()) {
      slot.path.fill(PathChar{});
      std::copy(text.begin(), text.end(), slot.path.begin());
      slot.used.store(true);
      return;
    }
  }
}

void KeepOnCrash(const std::filesystem::path& path) {
  const std::filesystem::path::string_type& text = path.native();
  for (FileSlot& slot : files_to_remove) {
    if (slot.used.load() && text.size() < PATH_ROOM &&
        std::equal(text.begin(), text.end(), slot.path.begin()) &&
        slot.path[text.size()] == PathChar{}) {
      slot.used.store(false);
    }
  }
}

}  // namespace hostsim
