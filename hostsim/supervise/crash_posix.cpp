// A crash natively: one signal handler on a stack of its own, for either
// process; the interruptions of the supervising process.
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

#include "hostsim/supervise/crash_internal.h"
#include "hostsim/supervise/supervision.h"

namespace hostsim::internal {

namespace {

// Signal handlers, with the C linkage sigaction expects.
extern "C" void OnCrashSignal(int signal, siginfo_t* info, void* context);
extern "C" void OnInterrupt(int signal);

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

extern "C" void OnCrashSignal(int signal, siginfo_t* info, void* /*context*/) {
  // A fault on an image's memory says what it did to which image.
  const bool memory = signal == SIGSEGV || signal == SIGBUS;
  std::array<char, sizeof(SupervisedPage::cause)> cause{};
  CauseWithFault(CrashCauseText(static_cast<unsigned long>(signal), nullptr, 0),
                 memory && info != nullptr ? info->si_addr : nullptr, cause.data(), cause.size());
  Crashed(cause.data());
  // The module's process: on to the signal's own end of the process, which
  // the supervising one sees. The handler was reset on entry (SA_RESETHAND):
  // a fault strikes again as the handler returns, anything else is raised.
  raise(signal);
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

// The handler runs on a stack of its own, so that a stack overflow is said too.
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

void EndProcessNow(int code) noexcept {
  _exit(code);
}

void InstallPlatformHandlers(bool module_process) {
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  sigaltstack(&stack, nullptr);
  struct sigaction crash {};
  crash.sa_sigaction = OnCrashSignal;
  crash.sa_flags = static_cast<int>(SA_ONSTACK | SA_SIGINFO | SA_RESETHAND);
  sigemptyset(&crash.sa_mask);
  for (const int signal : CRASH_SIGNALS) {
    sigaction(signal, &crash, nullptr);
  }
  if (module_process) {
    // A terminal's interruption goes to the whole process group: the
    // supervising process takes it, removes the temporary files and ends,
    // and this process ends with it. Were this process to end of it first,
    // the supervising one could read that as the module's own doing.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    return;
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
