/*
 * Copies the arguments unchanged, in order, taking argc as the length of argv.
 */
#include <span>

#include "hostsim/cli/arguments.h"

namespace hostsim {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  const std::span<char*> given(argv, static_cast<std::size_t>(argc));
  return {given.begin(), given.end()};
}

}  // namespace hostsim
