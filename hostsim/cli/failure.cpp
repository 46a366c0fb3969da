/*
 * Turns the exception that ended a run into a status and one line: usage and output errors are
 * mapped here, any other type falls through to EndingOf.
 */
#include "hostsim/cli/failure.h"

#include <string>

#include "hostsim/base/streams.h"
#include "hostsim/cli/output_file.h"

namespace hostsim {

namespace {

// The program's own errors first, then the run's.
Ending ProgramEndingOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UsageError& error) {
    return {EXIT_USAGE, std::string(error.what()) + " (see --help)"};
  } catch (const OutputError& error) {
    return {EXIT_OUTPUT, error.what()};
  } catch (...) {
    // The pointer still holds the exception, so EndingOf receives it whole.
    return EndingOf(failure);
  }
}

}  // namespace

int Leave(const std::exception_ptr& failure) {
  const Ending ending = ProgramEndingOf(failure);
  Message(ending.message);
  return ending.status;
}

}  // namespace hostsim
