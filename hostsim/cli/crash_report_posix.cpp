// A crash natively: a signal handler on a stack of its own.
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

#include "hostsim/cli/crash_report_internal.h"

namespace hostsim::internal {

namespace {

// Signal handlers, with the C linkage sigaction expects.
extern "C" void OnCrashSignal(int signal);
extern "C" void OnInterrupt(int signal);

extern "C" void OnCrashSignal(int signal) {
  const char* cause = CrashCauseText(static_cast<unsigned long>(signal), nullptr, 0);
  ReportCrash(cause != nullptr ? cause : "a fatal signal");
  RemoveRegisteredFiles();
  _exit(CrashExitCode());
}

extern "C" void OnInterrupt(int signal) {
  RemoveRegisteredFiles();
  ReportInterruption(signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM");
  // The default action of the signal ends the process as the shell expects.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// The handler runs on a stack of its own, so that a stack overflow is reported too.
alignas(16) std::array<char, std::size_t{64} * 1024> alternate_stack;

}  // namespace

const char* CrashCauseText(unsigned long signal, char* /*text*/, std::size_t /*size*/) noexcept {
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
      return nullptr;
  }
}

void WriteStandardError(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) {
      return;
    }
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

void RemoveFileNow(const char* path) {
  unlink(path);
}

void InstallPlatformHandlers() {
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
    // A signal the caller had ignored stays ignored (nohup, a background
    // job of a shell without job control).
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal, &interrupt, nullptr);
  }
}

}  // namespace hostsim::internal
