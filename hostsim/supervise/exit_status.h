// How timepiece-host ends: its exit statuses and what each means, the one
// table of them (the help text shows it; cli/failure.h maps what went wrong
// in a run to them).
#pragma once

#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/base/streams.h"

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
  EXIT_ENDED = 8,     // the module ended the process itself
  EXIT_TIMEOUT = 9,   // the module's own code ran longer than the time limit
  EXIT_RECORDS = 10,  // the records of the module's process do not hold together
  EXIT_KILLED = 11,   // the module's process was ended in a way that may have come from outside it
};

struct StatusMeaning {
  int status;  // one of ExitStatus, or what a signal's default action ends the process with
  std::vector<std::string_view> lines;  // as the help text shows them
};

// Every status, in order: the program's own, then those of an interrupted run.
std::span<const StatusMeaning> ExitStatuses();

// The module's set-up failed, or declared otherwise than its property list:
// status 4.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a run that went wrong ends: its status, and the one line that says why.
struct Ending {
  int status = EXIT_FAILED;
  std::string message;
};

// What went wrong in the module's run, as its status and line: a module file
// it cannot use, a set-up that failed, the host's own lack of memory, or
// anything else (status 1, with what the program was doing).
Ending EndingOf(const std::exception_ptr& failure);

}  // namespace hostsim
