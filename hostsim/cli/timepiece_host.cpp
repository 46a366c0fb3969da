// timepiece-host: loads an effect module as the host does, sets it up, and
// renders a composition that brackets an effect of the host's own between a
// Start and a Stop instance, printing what the Stop instance shows in the
// Info panel beside the host's own measure of the same interval; or renders
// one of the patterns of real hosts and judges every reading.
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "hostsim/base/text.h"
#include "hostsim/cli/arguments.h"
#include "hostsim/cli/failure.h"
#include "hostsim/cli/options.h"
#include "hostsim/cli/play.h"
#include "hostsim/cli/set_down.h"
#include "hostsim/host/host.h"
#include "hostsim/module/module_checks.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/module/property_list_reader.h"
#include "hostsim/render/scenarios.h"
#include "hostsim/report/module_report.h"
#include "hostsim/supervise/crash.h"
#include "hostsim/supervise/supervision.h"

namespace hostsim {

namespace {

// About, then global set-up: what it declared.
PF_OutData GlobalSetUp(Host& host) {
  PrintAbout(host.About().out_data);
  const Host::CommandResult setup = host.GlobalSetup();
  if (setup.err != PF_Err_NONE) {
    throw SetupError("the module's global set-up failed with error " + std::to_string(setup.err));
  }
  PrintGlobalSetup(setup.out_data);
  return setup.out_data;
}

// The host reads the version and flags twice, and they must agree.
void CheckSetupAgrees(const PluginModule& module, const PF_OutData& declared) {
  if (const std::vector<std::string> disagreements =
          SetupDisagreements(module.property_list(), declared);
      !disagreements.empty()) {
    throw SetupError(
        Quoted(module.path()) +
        " declares otherwise at set-up than in its property list: " + JoinProblems(disagreements));
  }
}

void SetUpParameters(Host& host) {
  const Host::CommandResult params = host.ParamsSetup();
  if (params.err != PF_Err_NONE) {
    throw SetupError("the module's parameter set-up failed with error " +
                     std::to_string(params.err));
  }
  if (const std::string problem =
          ParameterCountProblem(params.out_data.num_params, host.declared_params().size());
      !problem.empty()) {
    throw SetupError("the module's " + problem);
  }
  PrintParameters(host.declared_params());
}

// "PravonTimepiece.so 1.0.0": the module's file and the version its list declares.
std::string ModuleLabel(const PluginModule& module) {
  std::string label = Utf8(module.path().filename());
  if (const Property* version = module.property_list().Find("eVER")) {
    label += " " + VersionText(ValueUint32(*version));
  }
  return PrintableText(label);
}

// What the module's process does: everything the module is part of.
int RunModule(const Options& options, Writers& writers) {
  const std::filesystem::path module_path = options.module.value_or(DefaultModulePath());
  SetActivity("while loading the module");
  const PluginModule module(module_path);
  SetActivity("outside any command");
  PrintModule(module);
  Host host(module.entry_point());
  const PF_OutData declared = GlobalSetUp(host);
  SetDown set_down(host);
  CheckSetupAgrees(module, declared);
  SetUpParameters(host);
  return options.scenario ? PlayScenario(host, set_down, options, writers, ModuleLabel(module))
                          : PlayFrames(host, set_down, options, writers, ModuleLabel(module));
}

// The module's process: it writes the output files the supervising process
// made, and says on their shared page how its run ended.
int RunAsChild(const Options& options, SupervisedPage& page) {
  int status = EXIT_FAILED;
  try {
    Writers writers;
    if (page.csv_temporary[0] != '\0') {
      writers.csv.emplace("--csv", PathFromUtf8(page.csv_temporary), PathFromUtf8(page.csv_target));
    }
    if (page.svg_temporary[0] != '\0') {
      writers.svg.emplace("--svg", PathFromUtf8(page.svg_temporary), PathFromUtf8(page.svg_target));
    }
    if (page.trace_temporary[0] != '\0') {
      writers.trace.emplace("--trace", PathFromUtf8(page.trace_temporary),
                            PathFromUtf8(page.trace_target));
    }
    status = RunModule(options, writers);
    page.outputs_written.store(status == EXIT_DONE || status == EXIT_FAILED ? 1 : 0);
  } catch (...) {
    status = Leave(std::current_exception());
  }
  FinishSupervisedChild(status);
  return status;
}

// The supervising process: it checks the outputs, runs the module in a child
// of its own, says how that ended, and puts the outputs in place.
int Supervise(const Options& options, std::span<char*> args) {
  const std::filesystem::path module_path = options.module.value_or(DefaultModulePath());
  // Every output is checked before the module is touched.
  Outputs outputs;
  CheckOutputs(options, module_path, outputs);
  Supervisor supervisor(options.timeout_seconds);
  for (const std::optional<OutputFile>* output : {&outputs.csv, &outputs.svg, &outputs.trace}) {
    if (*output) {
      supervisor.ShareOutput((*output)->option_name().c_str(), (*output)->temporary_file(),
                             (*output)->target());
    }
  }
  SetActivity("while the module's process runs");
  const RunEnding ending = supervisor.Run(args);
  SetActivity("outside any command");
  if (!ending.line.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", PROGRAM, ending.line.c_str());
  }
  if (ending.outputs_written) {
    CommitOutputs(outputs);
  }
  return ending.status;
}

void ListScenarios() {
  for (const ScenarioInfo& info : Scenarios()) {
    std::printf("%-14s %s\n", std::string(info.name).c_str(), std::string(info.summary).c_str());
  }
}

}  // namespace

}  // namespace hostsim

int main(int argc, char** argv) {
  using namespace hostsim;
  const bool child = BecomeSupervisedChild();
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  try {
    const Options options = ParseOptions(ProgramArguments(argc, argv));
    if (child) {
      return RunAsChild(options, *SupervisingPage());
    }
    if (options.help) {
      std::fputs(UsageText().c_str(), stdout);
      return EXIT_DONE;
    }
    if (options.scenario == "list") {
      ListScenarios();
      return EXIT_DONE;
    }
    InstallCrashReport(PROGRAM, EXIT_CRASH);
    return Supervise(options, args);
  } catch (...) {
    const int status = Leave(std::current_exception());
    if (child) {
      FinishSupervisedChild(status);
    }
    return status;
  }
}
