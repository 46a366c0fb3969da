// The one way out of a run that fails: the errors a run can end with, and
// Leave, which prints one line and maps what went wrong to its status of the
// table (supervise/exit_status.h).
#pragma once

#include <exception>
#include <stdexcept>

#include "hostsim/supervise/exit_status.h"

namespace hostsim {

// A bad option: status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one way out of a failed run: flushes what was printed, writes one line
// on standard error naming what went wrong (a module error, an output error,
// out of memory, ... as exit_status.cpp maps them), and returns its status.
int Leave(const std::exception_ptr& failure);

}  // namespace hostsim
