// Supervision natively: the page is a memory file the child inherits, the
// child is this program started again through its own file (the path
// /proc/self/exe names, resolved, so that valgrind and rr, which follow a
// program into what it starts, follow it too), and it ends with its parent.
// Both processes are subreapers: whatever the module starts stays below the
// child, however its own parents end, and below the supervising process once
// the child has ended, and is ended with the run. Should the supervising
// process end first (a SIGKILL), a thread of the child's own, its keeper,
// ends all of it and then the child; where the keeper cannot run, the child
// ends with its parent all the same (PR_SET_PDEATHSIG).
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "hostsim/base/module_code.h"
#include "hostsim/base/process_info.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/supervise/crash_internal.h"
#include "hostsim/supervise/supervision_platform.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace hostsim {

namespace {

// The environment variable that tells the child where its page is: the
// number of the file descriptor it inherits.
constexpr char PAGE_VARIABLE[] = "TIMEPIECE_HOST_SUPERVISOR";

// This program's own file, as the system names it.
std::string ProgramFile() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size() - 1 ||
      access(path.data(), X_OK) != 0) {
    return "/proc/self/exe";  // a file replaced since it started: the one that runs
  }
  return {path.data(), static_cast<std::size_t>(length)};
}

bool fork_copy = false;
// What pthread_atfork calls in the copy, with the C linkage it expects.
extern "C" void OnForked();
extern "C" void OnForked() {
  fork_copy = true;
}

// The processes whose parent is this one, with whether each still runs (a
// zombie does not): the child, and what the module started that became
// this process's once its own parent was gone.
std::vector<std::pair<pid_t, bool>> OwnChildren() {
  std::vector<std::pair<pid_t, bool>> children;
  const pid_t self = getpid();
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) == 0) {
      continue;
    }
    // "STATE PPID ...", after the name.
    const std::optional<std::vector<std::string>> fields = StatFields(entry->path() / "stat");
    if (!fields || fields->size() < 2) {
      continue;
    }
    const std::string& parent_text = (*fields)[1];
    long parent = 0;
    const bool parsed =
        std::from_chars(parent_text.data(), parent_text.data() + parent_text.size(), parent).ec ==
        std::errc();
    if (parsed && parent == self) {
      children.emplace_back(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10)),
                            (*fields)[0] != "Z");
    }
  }
  return children;
}

// A sanitizer's symbolizer, which the sanitizers' runtime starts in the
// module's process to name the frames of a report: no process of the
// module's, though it is ended with the rest.
bool IsSymbolizer(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.find("symbolizer") != std::string::npos;
}

// Ends every process below this one, which is their subreaper; how many of
// them still ran (the symbolizer left out). Each round ends what is this
// process's now; what those leave behind is this process's in the next. A
// bounded number of rounds: a module that forks faster than they end would
// otherwise hold the run up for ever.
std::size_t EndEveryProcessBelow() {
  std::size_t running = 0;
  for (int round = 0; round < 1000; ++round) {
    const std::vector<std::pair<pid_t, bool>> children = OwnChildren();
    if (children.empty()) {
      break;
    }
    for (const auto& [pid, runs] : children) {
      if (runs) {
        running += IsSymbolizer(pid) ? 0U : 1U;
        kill(pid, SIGKILL);
      }
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  return running;
}

// The child's keeper, a thread of its own: once the supervising process
// `parent` has ended, however it ended, it ends what the module started and
// then the child. It looks at its parent every few milliseconds rather than
// waiting on a descriptor, which the module's code could close or take over,
// and it ends with the child's own end, so that no thread of the host's
// outlives it.
class Keeper {
 public:
  explicit Keeper(pid_t parent) : thread([this, parent] { Keep(parent); }) {}
  ~Keeper() {
    {
      const std::lock_guard lock(mutex);
      done = true;
    }
    woken.notify_all();
    // A copy the module forked has no keeper of its own to wait for.
    if (fork_copy) {
      thread.detach();
    } else {
      thread.join();
    }
  }
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;
  Keeper(Keeper&&) = delete;
  Keeper& operator=(Keeper&&) = delete;

 private:
  void Keep(pid_t parent) {
    ThisThreadIsTheHosts();
    std::unique_lock lock(mutex);
    while (!woken.wait_for(lock, std::chrono::milliseconds(20), [this] { return done; })) {
      if (getppid() != parent) {
        EndEveryProcessBelow();
        _exit(1);
      }
    }
  }

  std::mutex mutex;
  std::condition_variable woken;
  bool done = false;
  std::thread thread;  // last: it starts once the rest is there
};

// Starts the keeper, which lasts until the process ends; whether it runs.
bool StartKeeper(pid_t parent) {
  try {
    static const Keeper keeper(parent);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

struct Supervisor::Platform::Handles {
  int page_fd = -1;
  pid_t child = -1;
  std::string program = ProgramFile();
  bool file_size_signal_ignored = false;  // here, where it was not before
};

Supervisor::Platform::Platform() : handles(std::make_unique<Handles>()) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // A write past the file-size limit (the report, an output) fails with
  // EFBIG rather than ending this process, so that the run can say so; the
  // module's process gets the default back.
  struct sigaction before {};
  if (sigaction(SIGXFSZ, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) {
    std::signal(SIGXFSZ, SIG_IGN);
    handles->file_size_signal_ignored = true;
  }
  if (const std::string problem = MemoryFileLimitProblem(sizeof(SupervisedPage));
      !problem.empty()) {
    throw ResourceShortage(std::string(internal::PAGE_PROBLEM) + problem);
  }
  handles->page_fd = memfd_create("timepiece-host-page", 0);
  if (handles->page_fd < 0 || ftruncate(handles->page_fd, sizeof(SupervisedPage)) != 0) {
    throw ResourceShortage(std::string(internal::PAGE_PROBLEM) + ErrnoText(errno));
  }
  void* memory = mmap(nullptr, sizeof(SupervisedPage), PROT_READ | PROT_WRITE, MAP_SHARED,
                      handles->page_fd, 0);
  if (memory == MAP_FAILED) {
    throw ResourceShortage(std::string(internal::PAGE_PROBLEM) + ErrnoText(errno));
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

std::int64_t Supervisor::Platform::Start(std::span<char*> args) {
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
  posix_spawnattr_t attributes{};
  posix_spawnattr_init(&attributes);
  if (handles->file_size_signal_ignored) {
    sigset_t defaults{};
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  const int error =
      posix_spawn(&child, handles->program.c_str(), nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    throw std::runtime_error("cannot start the module's process: " + ErrnoText(error));
  }
  handles->child = child;
  return child;
}

void Supervisor::Platform::Resume() {
  // The child waits on the page for its id, which the caller has put there.
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): Windows's uses the job
std::size_t Supervisor::Platform::EndDescendants() {
  return EndEveryProcessBelow();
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
  // A parent gone before the signal was set up is no longer the parent.
  if (memory == MAP_FAILED ||
      static_cast<SupervisedPage*>(memory)->parent_pid.load() != getppid()) {
    Message("the page of the supervising process cannot be used");
    std::_Exit(1);
  }
  // What the module starts inherits nothing of it.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  // What the module starts stays below this process, and ends with it,
  // when its parent ends first too: the keeper ends it, and the parent's
  // end only wakes this process, were it stopped, for the keeper to run.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const auto parent = static_cast<pid_t>(static_cast<SupervisedPage*>(memory)->parent_pid.load());
  if (StartKeeper(parent)) {
    prctl(PR_SET_PDEATHSIG, SIGCONT);
  }
  return static_cast<SupervisedPage*>(memory);
}

}  // namespace internal

std::int64_t ThisProcessId() noexcept {
  return getpid();
}

bool IsAForkedCopy() noexcept {
  return fork_copy;
}

namespace internal {

void WatchForks() {
  pthread_atfork(nullptr, nullptr, OnForked);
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

std::string OutsideEnding(bool exited, int code) {
  // The one signal no handler can take, so the process cannot say who sent it.
  if (!exited && code == SIGKILL) {
    return "SIGKILL is what the system's out-of-memory killer and kill -9 send";
  }
  return {};
}

}  // namespace internal

}  // namespace hostsim
