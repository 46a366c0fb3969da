// How timepiece-host ends: its exit statuses, what each means (the help text
// shows this table), and the one way out of a run that fails, which prints
// one line and maps what went wrong to its status.
#pragma once

#include <exception>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace hostsim {

enum ExitStatus : int {
  EXIT_DONE = 0,
  EXIT_FAILED = 1,  // a frame failed, a host rule broken, something left behind
  EXIT_USAGE = 2,
  EXIT_MODULE = 3,
  EXIT_SETUP = 4,
  EXIT_OUTPUT = 5,
  EXIT_MEMORY = 6,
  EXIT_CRASH = 7,
  EXIT_ENDED = 8,    // the module ended the process itself
  EXIT_TIMEOUT = 9,  // the module's own code ran longer than the time limit
};

struct StatusMeaning {
  int status;  // one of ExitStatus, or what a signal's default action ends the process with
  std::vector<std::string_view> lines;  // as the help text shows them
};

// Every status, in order: the program's own, then those of an interrupted run.
std::span<const StatusMeaning> ExitStatuses();

// "timepiece-host": how every line on standard error begins.
inline constexpr char PROGRAM[] = "timepiece-host";

// A bad option: status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The module's set-up failed, or declared otherwise than its property list:
// status 4.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one way out of a failed run: flushes what was printed, writes one line
// on standard error naming what went wrong (a module error, an output error,
// out of memory, ... as exit_status.cpp maps them), and returns its status.
int Leave(const std::exception_ptr& failure);

}  // namespace hostsim
