// Making host calls fail: which failures each call can have, and the faults
// armed for the calls to come.
#include <algorithm>
#include <stdexcept>

#include "hostsim/host/host.h"
#include "hostsim/host/host_internal.h"

namespace hostsim {

// Inject puts this text after "cannot fail with", so each name has to read on from those words.
std::string_view FailureName(Failure failure) {
  switch (failure) {
    case Failure::ErrorCode:
      return "an error code";
    case Failure::NullResult:
      return "a null result";
    case Failure::SuiteMissing:
      return "a missing suite";
    case Failure::ErrorWithPointer:
      return "an error code with a table";
    case Failure::NullWithNoError:
      return "success without a table";
    case Failure::ReleaseError:
      return "a failed release";
  }
  return "?";
}

// An empty list means Inject refuses every fault for that call. Calls without a case of their own
// can fail only with an error code.
std::vector<Failure> FailuresOf(HostCall call) {
  switch (call) {
    case HostCall::AcquireSuite:
      return {Failure::SuiteMissing, Failure::ErrorWithPointer, Failure::NullWithNoError};
    case HostCall::ReleaseSuite:
      return {Failure::ReleaseError};
    case HostCall::NewHandle:
    case HostCall::LockHandle:
      return {Failure::NullResult};
    case HostCall::UnlockHandle:
    case HostCall::DisposeHandle:
    case HostCall::Sprintf:
    case HostCall::Strcpy:
      return {};
    default:
      return {Failure::ErrorCode};
  }
}

// Throws std::logic_error before anything is armed if the call cannot have that failure: Sprintf
// with ErrorCode throws, ReleaseSuite with ReleaseError is accepted.
void Host::Inject(const Fault& fault) {
  const std::vector<Failure> possible = FailuresOf(fault.call);
  if (std::find(possible.begin(), possible.end(), fault.failure) == possible.end()) {
    throw std::logic_error(std::string(HostCallName(fault.call)) + " cannot fail with " +
                           std::string(FailureName(fault.failure)));
  }
  // The count starts at zero here, so occurrences are numbered from the moment of arming, not from
  // the start of the run.
  state->faults.emplace_back(fault, 0);
}

void Host::ClearFaults() {
  state->faults.clear();
}

std::optional<Fault> internal::HostState::TakeFault(HostCall call, std::string_view suite) {
  const StateLock lock(*this);
  for (auto armed = faults.begin(); armed != faults.end(); ++armed) {
    auto& [fault, seen] = *armed;
    // A fault with an empty suite matches the call whatever suite it names.
    if (fault.call != call || (!fault.suite.empty() && fault.suite != suite)) {
      continue;
    }
    // With occurrence 2, the first two matching calls see 0 and 1 and pass, and the third fires.
    // Returning at once means faults later in the list do not count the call that fired.
    if (seen++ == fault.occurrence) {
      // Copied first, because `fault` refers into the element that erase destroys.
      Fault fired = fault;
      faults.erase(armed);
      return fired;
    }
  }
  return std::nullopt;
}

}  // namespace hostsim
