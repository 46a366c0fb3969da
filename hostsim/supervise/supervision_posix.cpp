// Supervision natively: the page is a memory file the child inherits, the
// child is this program started again through /proc/self/exe, and it ends
// with its parent (PR_SET_PDEATHSIG).
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/base/text.h"
#include "hostsim/supervise/crash_internal.h"
#include "hostsim/supervise/supervision_platform.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace hostsim {

namespace {

// The environment variable that tells the child where its page is: the
// number of the file descriptor it inherits.
constexpr char PAGE_VARIABLE[] = "TIMEPIECE_HOST_SUPERVISOR";

}  // namespace

struct Supervisor::Platform::Handles {
  int page_fd = -1;
  pid_t child = -1;
};

Supervisor::Platform::Platform() : handles(std::make_unique<Handles>()) {
  handles->page_fd = memfd_create("timepiece-host-page", 0);
  if (handles->page_fd < 0 || ftruncate(handles->page_fd, sizeof(SupervisedPage)) != 0) {
    throw std::runtime_error("cannot make the page shared with the module's process: " +
                             ErrnoText(errno));
  }
  void* memory = mmap(nullptr, sizeof(SupervisedPage), PROT_READ | PROT_WRITE, MAP_SHARED,
                      handles->page_fd, 0);
  if (memory == MAP_FAILED) {
    throw std::runtime_error("cannot map the page shared with the module's process: " +
                             ErrnoText(errno));
  }
  shared = new (memory) SupervisedPage();
}

Supervisor::Platform::~Platform() {
  if (handles->child > 0) {
    Stop();
  }
  munmap(shared, sizeof(SupervisedPage));
  close(handles->page_fd);
}

void Supervisor::Platform::Start(std::span<char*> args) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, PAGE_VARIABLE, sizeof PAGE_VARIABLE - 1) != 0) {
      environment.emplace_back(*variable);
    }
  }
  environment.push_back(std::string(PAGE_VARIABLE) + "=" + std::to_string(handles->page_fd));
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  std::vector<char*> argv(args.begin(), args.end());
  argv.push_back(nullptr);
  pid_t child = -1;
  const int error =
      posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data());
  if (error != 0) {
    throw std::runtime_error("cannot start the module's process: " + ErrnoText(error));
  }
  handles->child = child;
}

std::optional<internal::ChildExit> Supervisor::Platform::Poll(std::chrono::milliseconds wait) {
  int status = 0;
  pid_t ended = 0;
  do {
    ended = waitpid(handles->child, &status, WNOHANG);
  } while (ended < 0 && errno == EINTR);
  if (ended == 0) {
    std::this_thread::sleep_for(wait);
    return std::nullopt;
  }
  handles->child = -1;
  if (ended < 0) {
    return internal::ChildExit{true, -1};
  }
  if (WIFSIGNALED(status)) {
    return internal::ChildExit{false, WTERMSIG(status)};
  }
  return internal::ChildExit{true, WEXITSTATUS(status)};
}

void Supervisor::Platform::Stop() {
  if (handles->child <= 0) {
    return;
  }
  kill(handles->child, SIGKILL);
  int status = 0;
  while (waitpid(handles->child, &status, 0) < 0 && errno == EINTR) {
  }
  handles->child = -1;
}

namespace internal {

SupervisedPage* AttachSupervisingPage() {
  const char* value = std::getenv(PAGE_VARIABLE);
  if (value == nullptr) {
    return nullptr;
  }
  const int fd = static_cast<int>(std::strtol(value, nullptr, 10));
  unsetenv(PAGE_VARIABLE);
  // The child ends with its parent, even when the parent is killed.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  void* memory =
      fd > 2 ? mmap(nullptr, sizeof(SupervisedPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
             : MAP_FAILED;
  if (memory == MAP_FAILED || getppid() == 1) {
    std::fputs("timepiece-host: the page of the supervising process cannot be used\n", stderr);
    std::_Exit(1);
  }
  // What the module starts inherits nothing of it.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return static_cast<SupervisedPage*>(memory);
}

void WriteOutputLineByLine() {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

std::string CrashCause(bool exited, int code) {
  if (exited) {
    return {};
  }
  const char* cause = CrashCauseText(static_cast<unsigned long>(code), nullptr, 0);
  return cause != nullptr ? cause : std::string();
}

std::string ExitDescription(bool exited, int code) {
  if (exited) {
    return "exit status " + std::to_string(code);
  }
  const char* name = sigabbrev_np(code);
  return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(code);
}

}  // namespace internal

}  // namespace hostsim
