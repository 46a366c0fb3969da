// timepiece-host: loads an effect module as the host does, sets it up, and
// renders a composition that brackets an effect of the host's own between a
// Start and a Stop instance, printing what the Stop instance shows in the
// Info panel beside the host's own measure of the same interval; or renders
// one of the patterns of real hosts and judges every reading.
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "hostsim/base/module_code.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/cli/arguments.h"
#include "hostsim/cli/failure.h"
#include "hostsim/cli/options.h"
#include "hostsim/cli/output_file.h"
#include "hostsim/cli/runs.h"
#include "hostsim/module/module_file.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/module/property_list_reader.h"
#include "hostsim/render/scenarios.h"
#include "hostsim/supervise/crash.h"
#include "hostsim/supervise/supervision.h"

namespace hostsim {

namespace {

void ListScenarios() {
  for (const ScenarioInfo& info : Scenarios()) {
    Print("%-14s %s\n", std::string(info.name).c_str(), std::string(info.summary).c_str());
  }
}

// The simulator's version, and the module's as its property list declares it.
int PrintVersion(const Options& options) {
  Print("timepiece-host %s\n", SimulatorVersion());
  const std::filesystem::path module_path = options.module.value_or(DefaultModulePath());
  const ModuleFile file = ReadModuleFile(module_path);
  const Property* version = file.property_list.Find("eVER");
  Print("module: %s, version %s (from its property list)\n", PrintableText(Utf8(file.path)).c_str(),
        version != nullptr ? VersionText(ValueUint32(*version)).c_str() : "not declared");
  return EXIT_DONE;
}

// What the program does, once its options are read.
int Dispatch(const Options& options, const ClosedStreams& closed, std::span<char*> args) {
  if (closed.output) {
    throw OutputError("standard output is closed: the report has nowhere to go");
  }
  if (options.help) {
    PrintText(UsageText());
    return EXIT_DONE;
  }
  if (options.version) {
    return PrintVersion(options);
  }
  if (options.scenario == "list") {
    ListScenarios();
    return EXIT_DONE;
  }
  if (options.in_process) {
    return RunInProcess(options);
  }
  InstallCrashReport(PROGRAM, EXIT_CRASH);
  return RunWatched(options, args);
}

}  // namespace

}  // namespace hostsim

int main(int argc, char** argv) {
  using namespace hostsim;
  // Before anything else: descriptors of its own for the report and the
  // messages, and none of the standard ones left for a file to take.
  const ClosedStreams closed = TakeStandardStreams();
  ThisThreadIsTheHosts();
  const bool child = BecomeSupervisedChild();
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  try {
    const Options options = ParseOptions(ProgramArguments(argc, argv));
    if (child) {
      return RunAsChild(options, *SupervisingPage());
    }
    const int status = Dispatch(options, closed, args);
    FlushReport();
    return status;
  } catch (...) {
    const int status = Leave(std::current_exception());
    if (child) {
      FinishSupervisedChild();
    }
    return status;
  }
}
