// timepiece-host: loads an effect module as the host does, sets it up, and
// renders a composition that brackets an effect of the host's own between a
// Start and a Stop instance, printing what the Stop instance shows in the
// Info panel beside the host's own measure of the same interval; or renders
// one of the patterns of real hosts and judges every reading.
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/base/module_code.h"
#include "hostsim/base/process_info.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/cli/arguments.h"
#include "hostsim/cli/failure.h"
#include "hostsim/cli/options.h"
#include "hostsim/cli/play.h"
#include "hostsim/cli/set_down.h"
#include "hostsim/host/host.h"
#include "hostsim/module/module_checks.h"
#include "hostsim/module/module_file.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/module/property_list_reader.h"
#include "hostsim/render/scenarios.h"
#include "hostsim/report/module_report.h"
#include "hostsim/supervise/crash.h"
#include "hostsim/supervise/supervision.h"

namespace hostsim {

namespace {

// The module left threads of its own running: the process ends at once.
bool threads_left_running = false;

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
  const std::optional<std::size_t> threads_before = ThreadsBeforeTheModule();
  SetActivity("while loading the module");
  PluginModule module(module_path);
  SetActivity("outside any command");
  PrintModule(module);
  Host host(module.entry_point());
  const PF_OutData declared = GlobalSetUp(host);
  SetDown set_down(host, threads_before);
  CheckSetupAgrees(module, declared);
  SetUpParameters(host);
  const int status = options.scenario
                         ? PlayScenario(host, set_down, options, writers, ModuleLabel(module))
                         : PlayFrames(host, set_down, options, writers, ModuleLabel(module));
  if (set_down.threads_left() > 0) {
    // A thread of the module's still runs its code: the code stays, and the
    // process ends with no clean-up that could pull it away beneath it.
    module.KeepLoaded();
    threads_left_running = true;
  }
  return status;
}

// A report cut short (its reader went away, its device is full) fails the
// run: what was asked for did not happen.
void CheckReport() {
  if (!FlushReport()) {
    throw OutputError("cannot write the report to standard output (" + ReportFailure() +
                      "); the run was stopped");
  }
}

// The outputs' writers, on the temporary files the supervising process made.
void OpenWriters(const SupervisedPage& page, Writers& writers) {
  for (const SharedOutput& output : page.outputs) {
    const std::string_view option(output.option);
    std::optional<OutputWriter>* writer = option == "--csv"     ? &writers.csv
                                          : option == "--svg"   ? &writers.svg
                                          : option == "--trace" ? &writers.trace
                                                                : nullptr;
    if (writer != nullptr) {
      writer->emplace(std::string(option), PathFromUtf8(output.temporary),
                      PathFromUtf8(output.target));
    }
  }
}

// The module's process: it writes the output files the supervising process
// made, and says on their shared page how its run ended.
int RunAsChild(const Options& options, SupervisedPage& page) {
  int status = EXIT_FAILED;
  try {
    Writers writers;
    OpenWriters(page, writers);
    status = RunModule(options, writers);
    CheckReport();
    page.outputs_written.store(status == EXIT_DONE || status == EXIT_FAILED ? 1 : 0);
  } catch (...) {
    status = Leave(std::current_exception());
  }
  FinishSupervisedChild(status);
  if (threads_left_running) {
    EndSupervisedChildNow(status);
  }
  return status;
}

// The outputs' files, checked and made, with the lines of each for the report.
void ShareOutputs(Supervisor& supervisor, const Outputs& outputs) {
  for (const std::optional<OutputFile>* output : {&outputs.csv, &outputs.svg, &outputs.trace}) {
    if (*output) {
      supervisor.ShareOutput((*output)->option_name().c_str(), (*output)->temporary_file(),
                             (*output)->target());
    }
  }
}

// The supervising process: it checks the outputs, runs the module in a child
// of its own, says how that ended, and puts the outputs in place.
int Supervise(const Options& options, std::span<char*> args) {
  const std::filesystem::path module_path = options.module.value_or(DefaultModulePath());
  // Every output is checked before the module is touched.
  Outputs outputs;
  CheckOutputs(options, module_path, outputs);
  Supervisor supervisor(WatchLimits{.own_seconds = options.timeout_seconds,
                                    .command_seconds = options.command_timeout_seconds});
  ShareOutputs(supervisor, outputs);
  SetActivity("while the module's process runs");
  RunEnding ending = supervisor.Run(args);
  SetActivity("outside any command");
  if (!ending.line.empty()) {
    Message(ending.line);
  }
  if (ending.processes_left > 0 && ending.line.empty()) {
    Print("the module left %zu process%s of its own running after its run; %s ended with it\n",
          ending.processes_left, ending.processes_left == 1 ? "" : "es",
          ending.processes_left == 1 ? "it was" : "they were");
    ending.status = ending.status == EXIT_DONE ? EXIT_FAILED : ending.status;
  }
  if (ending.outputs_written) {
    CommitOutputs(outputs);
  }
  return ending.status;
}

// The module in this very process, for a debugger: no crash line, no time
// limit; the outputs are put in place as after a supervised run.
int RunInProcess(const Options& options) {
  const std::filesystem::path module_path = options.module.value_or(DefaultModulePath());
  Outputs outputs;
  CheckOutputs(options, module_path, outputs);
  InstallInProcessCrashReport(PROGRAM);
  WriteReportLineByLine();
  Writers writers;
  for (auto [output, writer] : {std::pair{&outputs.csv, &writers.csv},
                                {&outputs.svg, &writers.svg},
                                {&outputs.trace, &writers.trace}}) {
    if (*output) {
      writer->emplace((*output)->option_name(), (*output)->temporary_file(), (*output)->target());
    }
  }
  const int status = RunModule(options, writers);
  CheckReport();
  if (status == EXIT_DONE || status == EXIT_FAILED) {
    CommitOutputs(outputs);
  }
  return status;
}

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
  return Supervise(options, args);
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
      FinishSupervisedChild(status);
    }
    return status;
  }
}
