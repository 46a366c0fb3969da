// Sends one kind of command a given number of times through the module's
// entry point, against the minimal host, for bench/count-instructions to run
// under callgrind.
//
//   timepiece_instruction_driver start|stop|pre-render COUNT
//
// The module is loaded and set up first and set down last, whatever the
// count, so that the cost of COUNT commands is the difference between two
// runs with different counts. The program fails unless every command
// succeeded and the host saw what each had to do.
#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string_view>
#include <system_error>

#include "effect/records.h"
#include "hostsim/module/plugin_module.h"
#include "minimal_host.h"

namespace timepiece_bench {

namespace {

enum class Command : std::uint8_t { StartRender, StopRender, PreRender };

bool ParseCommand(std::string_view text, Command& command) {
  if (text == "start") {
    command = Command::StartRender;
  } else if (text == "stop") {
    command = Command::StopRender;
  } else if (text == "pre-render") {
    command = Command::PreRender;
  } else {
    return false;
  }
  return true;
}

bool ParseCount(std::string_view text, std::uint64_t& count) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc{} && end == text.data() + text.size();
}

// Renders `count` frames of the instance; false at the first failure.
bool Renders(MinimalHost& host, Instance& instance, std::uint64_t count) {
  for (std::uint64_t frame = 0; frame < count; ++frame) {
    if (host.Render(instance, MinimalHost::NewFrameRecord(instance.mode)) != PF_Err_NONE) {
      return false;
    }
  }
  return true;
}

bool PreRenders(MinimalHost& host, Instance& instance, std::uint64_t count) {
  for (std::uint64_t frame = 0; frame < count; ++frame) {
    void* published = nullptr;
    if (host.PreRender(instance, published) != PF_Err_NONE || published == nullptr) {
      return false;
    }
    MinimalHost::DiscardFrameRecord(published);
  }
  return true;
}

// What the host must have seen after `count` commands of the kind.
bool HostSawTheWork(Command command, std::uint64_t count) {
  const Tally& seen = HostTally();
  const std::uint64_t copies = command == Command::PreRender ? 0 : count;
  const std::uint64_t info_draws = command == Command::StopRender ? count : 0;
  return seen.bad_calls == 0 && seen.suites_acquired == seen.suites_released &&
         LiveHandles() == 1 && seen.copies == copies && seen.info_draws == info_draws;
}

int Run(Command command, std::uint64_t count) {
  const hostsim::PluginModule module{hostsim::DefaultModulePath()};
  MinimalHost host{module.entry_point()};
  Instance instance{command == Command::StopRender ? timepiece::MODE_STOP : timepiece::MODE_START};
  ResetTally();
  const bool done = command == Command::PreRender ? PreRenders(host, instance, count)
                                                  : Renders(host, instance, count);
  if (!done) {
    std::cerr << "a command failed\n";
    return 1;
  }
  if (!HostSawTheWork(command, count)) {
    std::cerr << "the host did not see the work the commands had to do\n";
    return 1;
  }
  std::cout << count << " commands done\n";
  return 0;
}

int Main(int argc, char** argv) {
  Command command{};
  std::uint64_t count = 0;
  if (argc != 3 || !ParseCommand(argv[1], command) || !ParseCount(argv[2], count)) {
    std::cerr << "usage: " << argv[0] << " start|stop|pre-render COUNT\n";
    return 2;
  }
  try {
    return Run(command, count);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
}

}  // namespace

}  // namespace timepiece_bench

int main(int argc, char** argv) {
  return timepiece_bench::Main(argc, argv);
}
