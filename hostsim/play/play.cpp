// The module's run in its own process: loading, About, global and parameter
// set-up, then the frames or a scenario, and set-down, each recorded.
#include "hostsim/play/play.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "hostsim/base/process_info.h"
#include "hostsim/base/text.h"
#include "hostsim/module/module_checks.h"
#include "hostsim/module/module_file.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/supervise/crash.h"
#include "hostsim/supervise/exit_status.h"

namespace hostsim {

namespace {

static_assert(PROPERTY_LIST_MAX_SIZE <= PROPERTY_LIST_BYTES,
              "every property list the reader takes fits its record");

void RecordModule(const PluginModule& module, Recorder& recorder) {
  const std::vector<std::uint8_t>& bytes = module.property_list_bytes();
  // Built from iterators, the string keeps the zero bytes inside the list.
  recorder.Put(ModuleRecord{.path = Utf8(module.path()),
                            .property_list = std::string(bytes.begin(), bytes.end())});
  recorder.Flush();
}

// About, then global set-up: what it declared.
PF_OutData GlobalSetUp(Host& host, Recorder& recorder) {
  const Host::CommandResult about = host.About();
  const char* text = about.out_data.return_msg;
  // The record is put before the error is looked at, so a failed About still leaves its code and
  // text. strnlen stops at the buffer's end should the module have written no terminating zero.
  recorder.Put(
      AboutRecord{.err = about.err,
                  .text = std::string(text, strnlen(text, sizeof about.out_data.return_msg))});
  recorder.Flush();
  if (about.err != PF_Err_NONE) {
    throw SetupError("the module's PF_Cmd_ABOUT failed with error " + std::to_string(about.err));
  }
  const Host::CommandResult setup = host.GlobalSetup();
  const std::optional<Window> ran = host.set_up_window();
  // As with About, recorded first and judged after. When the host has no window for the call, both
  // times are the clock's default time point.
  recorder.Put(SetupRecord{.err = setup.err,
                           .version = static_cast<std::uint32_t>(setup.out_data.my_version),
                           .out_flags = static_cast<std::uint32_t>(setup.out_data.out_flags),
                           .out_flags2 = static_cast<std::uint32_t>(setup.out_data.out_flags2),
                           .called = ran ? ran->from : Clock::time_point{},
                           .returned = ran ? ran->to : Clock::time_point{}});
  recorder.Flush();
  // Throwing here leaves PlayModule before its SetDown exists, so a failed global set-up is not
  // followed by a set-down.
  if (setup.err != PF_Err_NONE) {
    throw SetupError("the module's global set-up failed with error " + std::to_string(setup.err));
  }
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

// `index` counts from 1, as SetUpParameters passes it. The union `u` is read only for the types
// checked below; other types are recorded by type, flags and name alone.
ParameterRecord RecordOf(std::size_t index, const PF_ParamDef& def) {
  ParameterRecord record{.index = static_cast<std::uint32_t>(index),
                         .type = def.param_type,
                         .flags = def.flags,
                         .name = std::string(def.name, strnlen(def.name, sizeof def.name))};
  if (def.param_type == PF_Param_POPUP) {
    // A std::string must not be made from a null pointer, so missing choices become an empty text.
    record.choices = def.u.pd.u.namesptr != nullptr ? def.u.pd.u.namesptr : "";
    record.popup_default = def.u.pd.dephault;
  } else if (def.param_type == PF_Param_SLIDER) {
    record.valid_min = def.u.sd.valid_min;
    record.valid_max = def.u.sd.valid_max;
    record.slider_min = def.u.sd.slider_min;
    record.slider_max = def.u.sd.slider_max;
    record.slider_default = def.u.sd.dephault;
  }
  return record;
}

void SetUpParameters(Host& host, Recorder& recorder) {
  const Host::CommandResult params = host.ParamsSetup();
  if (params.err != PF_Err_NONE) {
    throw SetupError("the module's parameter set-up failed with error " +
                     std::to_string(params.err));
  }
  // The number the module reports in its out data is held against the parameters the host actually
  // collected, before any of them is recorded.
  if (const std::string problem =
          ParameterCountProblem(params.out_data.num_params, host.declared_params().size());
      !problem.empty()) {
    throw SetupError("the module's " + problem);
  }
  const std::vector<PF_ParamDef>& declared = host.declared_params();
  recorder.Put(ParametersRecord{.count = static_cast<std::uint32_t>(declared.size())});
  for (std::size_t i = 0; i < declared.size(); ++i) {
    recorder.Put(RecordOf(i + 1, declared[i]));
  }
  recorder.Flush();
}

// Everything the module is part of; whether the module left threads running.
Played PlayModule(const PlayOptions& options, Recorder& recorder) {
  // Taken before the load, because the module's start-up code may already start threads.
  const std::optional<std::size_t> threads_before = ThreadsBeforeTheModule();
  SetActivity("while loading the module");
  // The order of these locals matters. They are destroyed in reverse: `set_down` first, then
  // `host`, then `module`, so a set-down sent while leaving still finds the host alive and the
  // module's code loaded.
  PluginModule module(options.module);
  SetActivity("outside any command");
  RecordModule(module, recorder);
  Host host(module.entry_point());
  const PF_OutData declared = GlobalSetUp(host, recorder);
  // Made only once global set-up has succeeded. From here on an exception still sends the
  // set-down, through this object's destructor.
  SetDown set_down(host, threads_before, recorder);
  // Checked after `set_down` exists, so that a module whose flags disagree is still set down.
  CheckSetupAgrees(module, declared);
  SetUpParameters(host, recorder);
  // Both kinds of run call set_down.Now() as their last step, which is what makes the thread count
  // below meaningful.
  const bool clean = options.scenario ? PlayScenario(host, set_down, options, recorder)
                                      : PlayFrames(host, set_down, options, recorder);
  Played played{.status = clean ? EXIT_DONE : EXIT_FAILED};
  // This must happen before the return, since the module's destructor would otherwise unload the
  // code.
  if (set_down.threads_left() > 0) {
    // A thread of the module's still runs its code: the code stays, and the
    // process ends with no clean-up that could pull it away beneath it.
    module.KeepLoaded();
    played.threads_left = true;
  }
  return played;
}

}  // namespace

// The end record is put after the try block, on success and failure alike. By then PlayModule's
// locals are gone, so the set-down and any unloading lie before it.
Played PlayRun(const PlayOptions& options, Recorder& recorder, std::int64_t process) {
  Played played;
  // Stays empty unless an exception ended the run: a run that finished but was not clean has
  // EXIT_FAILED and no line.
  std::string line;
  try {
    recorder.Put(HelloRecord{.process = process, .counter_read_ns = CounterReadNanoseconds()});
    recorder.Flush();
    played = PlayModule(options, recorder);
  } catch (...) {
    // Catching everything lets one function turn each kind of exception into a status and a
    // message.
    const Ending ending = EndingOf(std::current_exception());
    played.status = ending.status;
    line = ending.message;
  }
  recorder.Put(EndRecord{.status = played.status, .line = line});
  recorder.Flush();
  return played;
}

}  // namespace hostsim
