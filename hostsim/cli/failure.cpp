#include "hostsim/cli/failure.h"

#include <cstdio>
#include <new>
#include <string>

#include "hostsim/base/streams.h"
#include "hostsim/cli/output_file.h"
#include "hostsim/host/host.h"
#include "hostsim/module/module_file.h"
#include "hostsim/supervise/crash.h"

namespace hostsim {

namespace {

struct Ending {
  int status;
  std::string message;
};

Ending EndingOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UsageError& error) {
    return {EXIT_USAGE, std::string(error.what()) + " (see --help)"};
  } catch (const ModuleError& error) {
    return {EXIT_MODULE, error.what()};
  } catch (const SetupError& error) {
    return {EXIT_SETUP, error.what()};
  } catch (const OutputError& error) {
    return {EXIT_OUTPUT, error.what()};
  } catch (const HostOutOfMemory& error) {
    return {EXIT_MEMORY, error.what()};
  } catch (const std::bad_alloc&) {
    return {EXIT_MEMORY, std::string("out of memory ") + Activity()};
  } catch (const std::exception& error) {
    return {EXIT_FAILED, std::string(error.what()) + " (" + Activity() + ")"};
  } catch (...) {
    return {EXIT_FAILED, std::string("an unknown error (") + Activity() + ")"};
  }
}

}  // namespace

int Leave(const std::exception_ptr& failure) {
  const Ending ending = EndingOf(failure);
  Message(ending.message);
  return ending.status;
}

}  // namespace hostsim
