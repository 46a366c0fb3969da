// Sending commands: the records the host builds for each command, the
// command frames that callbacks find the running command in, and the checks
// made when a command returns.
#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "hostsim/base/module_code.h"
#include "hostsim/host/host.h"
#include "hostsim/host/host_internal.h"

namespace hostsim {

namespace internal {

namespace {

// This thread's innermost command; callbacks carry no context of their own.
thread_local CommandFrame* innermost = nullptr;

// This thread's command for as long as it runs.
class InnermostCommand {
 public:
  // Puts `frame` in front and remembers the one it displaces; the destructor puts that one back,
  // on an exception too. A command sent from inside a callback hides the outer command only until
  // it ends.
  explicit InnermostCommand(CommandFrame& frame) : previous(innermost) { innermost = &frame; }
  ~InnermostCommand() { innermost = previous; }
  InnermostCommand(const InnermostCommand&) = delete;
  InnermostCommand& operator=(const InnermostCommand&) = delete;
  InnermostCommand(InnermostCommand&&) = delete;
  InnermostCommand& operator=(InnermostCommand&&) = delete;

 private:
  CommandFrame* previous;
};

// The module's code runs this command, through the host's gate.
class GateEntered {
 public:
  GateEntered(HostGate& host_gate, const void* command_instance)
      : gate(host_gate), instance(command_instance) {
    // May block until another thread lets go. The destructor passes the same instance, so that
    // under a per-instance rule the lock given back is the one taken here.
    gate.Enter(instance);
  }
  ~GateEntered() { gate.Leave(instance); }
  GateEntered(const GateEntered&) = delete;
  GateEntered& operator=(const GateEntered&) = delete;
  GateEntered(GateEntered&&) = delete;
  GateEntered& operator=(GateEntered&&) = delete;

 private:
  HostGate& gate;
  const void* instance;
};

// No host serves a call on a thread that runs no command: a callback finds
// its host through the thread's command. It is counted and refused.
[[noreturn]] void OutsideAnyCommand(std::optional<HostCall> call) {
  // Counted first, since the throw ends the callback: Guarded catches the exception and returns
  // RefusedCall to the module.
  CountCallOutsideAnyCommand(call);
  throw CalledOutsideAnyCommand();
}

}  // namespace

void NoteHostFailure() noexcept {
  // Must be called from inside a catch handler, where std::current_exception() has something to
  // return. Only a command's first failure is kept; later ones may merely follow from it.
  if (innermost != nullptr && !innermost->host_failure) {
    innermost->host_failure = std::current_exception();
  }
}

namespace {

// The host's own failure in a call it served during `command`, now that the
// module has returned from it: an exception of the host's.
void ThrowHostFailure(const CommandFrame& command) {
  // Rethrown so that its type can be told. A HostOutOfMemory passes unchanged, a std::bad_alloc
  // becomes one that names the command, and any other exception matches no handler and leaves as
  // it was.
  try {
    std::rethrow_exception(command.host_failure);
  } catch (const HostOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw HostOutOfMemory(std::string("out of memory in the host itself, as it served a call of "
                                      "the module's during ") +
                          CommandName(command.cmd));
  }
}

}  // namespace

HostState::HostState(PF_EntryPointFunc entry_point)
    : entry(entry_point), calls_outside_before(CallsOutsideSoFar()) {
  setup_instance.label = "host";
  for (std::size_t i = 0; i < std::size(param_list); ++i) {
    // The module is given an array of pointers, so each entry points into this object's own
    // param_defs and holds as long as the host state does.
    param_list[i] = &param_defs[i];
  }
}

HostState& HostState::Current(std::optional<HostCall> call) {
  if (innermost == nullptr) {
    OutsideAnyCommand(call);
  }
  // Every callback starts here: the time the module last handed control back.
  const Clock::time_point now = Clock::now();
  // GateOpen overwrites last_call_returned when this call ends, so its value is moved aside first.
  // If control came back at 10 and this call begins at 14, the command ends up with
  // call_before_last_returned 10 and last_call_began 14: 4 of the module's own time, even after
  // this call has returned.
  innermost->call_before_last_returned = innermost->last_call_returned;
  innermost->last_call_began = now;
  if (innermost->output_checked_out && !innermost->first_call_after_output) {
    innermost->first_call_after_output = now;
  }
  return *innermost->host;
}

CommandFrame& HostState::frame() {
  // Unlike Current(), this notes no time, so it can be called repeatedly while one callback is
  // served without disturbing the timestamps.
  if (innermost == nullptr) {
    OutsideAnyCommand(std::nullopt);
  }
  return *innermost;
}

Instance* HostState::InstanceOf(PF_ProgPtr effect_ref) {
  void* ref = effect_ref;
  // The reference is only compared as an address, never followed, so any value the module passes
  // can be looked up. setup_instance is not in the list, so its token gives null here.
  for (Instance& instance : instances) {
    if (ref == &instance) {
      return &instance;
    }
  }
  return nullptr;
}

PF_InData HostState::MakeInData(Instance* instance, const std::optional<FrameTime>& time) const {
  PF_InData in_data{};
  in_data.inter = InteractCallbacks();
  in_data.utils = UtilCallbacks();
  // Commands sent for no instance carry setup_instance's address, so effect_ref is not null for
  // them either.
  const Instance* target = instance != nullptr ? instance : &setup_instance;
  // The instance's address is its token; the host never hands out its innards.
  in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(const_cast<Instance*>(target));
  // A time given for this one command wins over the host's own, which SetTime changes and which
  // starts at time 0, step 1, scale 24.
  const FrameTime at = time.value_or(FrameTime{frame_time, frame_step, frame_scale});
  in_data.current_time = at.current_time;
  in_data.time_step = at.time_step;
  in_data.time_scale = at.time_scale;
  in_data.global_data = global_handle;
  in_data.pica_basicP = basic_suite_available ? BasicSuite() : nullptr;
  return in_data;
}

PF_Err HostState::Run(CommandFrame& command, PF_InData& in_data, PF_OutData& out_data, void* extra,
                      PF_ParamList params, PF_LayerDef* output) {
  const PF_Cmd cmd = command.cmd;
  command.host = this;
  // Read before InnermostCommand below replaces it, or the frame would link to itself. A nested
  // command takes over its outer command's tree: inside tree 7 it is also 7, while the next
  // outermost command draws a new serial.
  command.outer = innermost;
  if (command.outer != nullptr) {
    command.tree = command.outer->tree;
  } else {
    const StateLock lock(*this);
    command.tree = ++trees;
  }
  PF_Err err = PF_Err_NONE;
  {
    const Instance* instance = InstanceOf(command.effect_ref);
    // The order of these three matters. The frame is innermost before the gate is tried, and a
    // wait at the gate is over before ModuleCodeRuns begins. They end in reverse, and the block
    // closes before the checks below, so the gate is not held by this command during them.
    const InnermostCommand running_here(command);
    const GateEntered entered(gate, command.effect_ref);
    const ModuleCodeRuns running(DuringCommand(cmd),
                                 instance != nullptr ? instance->label.c_str() : nullptr);
    // Taken after the gate, so that waiting for the lock does not count as the module's time. It
    // stands as the previous return when the command makes its first call.
    command.last_call_returned = Clock::now();
    try {
      err = entry(cmd, &in_data, &out_data, params != nullptr ? params : param_list,
                  output != nullptr ? output : &command_output, extra);
      command.returned = Clock::now();
    } catch (...) {
      // The exception ends here and becomes an error code, so the checks below still run for a
      // command that threw.
      command.returned = Clock::now();
      if (ModuleCodeWatch* watch = ModuleCodeWatcher()) {
        watch->ExceptionLeft();
      }
      Violation(std::string("an exception left the module during ") + CommandName(cmd));
      err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
  }
  const char* name = CommandName(cmd);
  const StateLock lock(*this);
  // One violation for each suite, but the leak total grows by the count: a suite left acquired
  // twice gives one line and adds 2.
  for (const auto& [suite, count] : command.suites) {
    Violation(std::string(name) + " left '" + suite + "' acquired " + std::to_string(count) +
              " time(s)");
    suites_leaked += static_cast<std::size_t>(count);
  }
  if (!command.params.empty()) {
    Violation(std::string(name) + " left " + std::to_string(command.params.size()) +
              " parameter(s) checked out");
  }
  // Once a thread's outermost command returns, nothing it locked may stay locked.
  if (command.outer == nullptr) {
    // Other render threads may have handles locked at this moment; comparing trees picks out those
    // locked under this command. A nested command skips the check, since its outer command may
    // still be using a lock; what the nested one leaves locked is reported under the outermost
    // command's name.
    for (const auto& [handle, tree] : handles_locked) {
      if (tree == command.tree) {
        Violation(std::string(name) + " left handle " + HandleName(HandleSerial(handle)) +
                  " locked");
      }
    }
  }
  // Left until last, so that the breaches found above are recorded before the exception takes the
  // place of `err`.
  if (command.host_failure) {
    ThrowHostFailure(command);
  }
  return err;
}

}  // namespace internal

Host::Host(PF_EntryPointFunc entry_point)
    : state(std::make_unique<internal::HostState>(entry_point)) {}

Host::~Host() = default;

Instance& Host::AddInstance(A_long mode, A_long slider, std::string label) {
  // The deque keeps its elements in place as it grows. That matters twice: callers hold the
  // returned reference, and the address is the token the module gets as effect_ref.
  Instance& instance = state->instances.emplace_back();
  instance.mode = mode;
  instance.slider = slider;
  // The new instance is already in the list, so the first one without a label becomes "instance
  // 1".
  instance.label =
      label.empty() ? "instance " + std::to_string(state->instances.size()) : std::move(label);
  return instance;
}

void Host::SetBasicSuiteAvailable(bool available) {
  state->basic_suite_available = available;
}

void Host::SetTime(A_long current_time, A_long time_step, A_u_long time_scale) {
  state->frame_time = current_time;
  state->frame_step = time_step;
  state->frame_scale = time_scale;
}

PF_OutData& Host::out_data_template() {
  return state->out_template;
}

void Host::SetRecording(bool on) {
  state->recording = on;
}

PF_InData Host::MakeInData(Instance* instance) const {
  return state->MakeInData(instance);
}

PF_Err Host::Send(PF_Cmd cmd, PF_InData& in_data, PF_OutData& out_data, void* extra,
                  PF_ParamList params, PF_LayerDef* output) {
  // The instance is taken from `in_data` as the caller passes it, so a changed effect_ref also
  // changes which instance's lock the gate uses.
  internal::CommandFrame frame{.cmd = cmd, .effect_ref = in_data.effect_ref};
  return state->Run(frame, in_data, out_data, extra, params, output);
}

Clock::duration Host::LockHeld() const {
  return state->gate.held();
}

int Host::WaitingAtTheLock() const {
  return state->gate.waiting();
}

void Host::SetLockRule(LockRule rule,
                       std::function<void(Clock::time_point, Clock::time_point)> on_wait) {
  // Call this only while no command runs: a command must leave the gate under the rule it entered
  // by, and neither the rule nor `threaded` is guarded by a lock.
  state->gate.Set(rule, std::move(on_wait));
  state->threaded = LockRuleOf(rule).Locks();
}

Host::CommandResult Host::About() {
  CommandResult result{.out_data = state->out_template};
  PF_InData in_data = MakeInData();
  result.err = Send(PF_Cmd_ABOUT, in_data, result.out_data);
  result.in_data = in_data;
  internal::HoldReturnMsg(*state, PF_Cmd_ABOUT, result.out_data.return_msg);
  return result;
}

Host::CommandResult Host::GlobalSetup() {
  CommandResult result{.out_data = state->out_template};
  PF_InData in_data = MakeInData();
  const Clock::time_point called = Clock::now();
  result.err = Send(PF_Cmd_GLOBAL_SETUP, in_data, result.out_data);
  result.in_data = in_data;
  // After a failed set-up the earlier handle and window stay as they were.
  if (result.err == PF_Err_NONE) {
    state->global_handle = result.out_data.global_data;
    state->setup_ran = Window{called, Clock::now()};
  }
  return result;
}

Host::CommandResult Host::ParamsSetup() {
  state->params_declared.clear();
  CommandResult result{.out_data = state->out_template};
  PF_InData in_data = MakeInData();
  result.err = Send(PF_Cmd_PARAMS_SETUP, in_data, result.out_data);
  result.in_data = in_data;
  return result;
}

PF_Err Host::GlobalSetdown() {
  PF_OutData out_data = state->out_template;
  PF_InData in_data = MakeInData();
  const PF_Err err = Send(PF_Cmd_GLOBAL_SETDOWN, in_data, out_data);
  // Whatever the result, the host is done with the module's global data.
  state->global_handle = nullptr;
  return err;
}

PreRenderResult Host::PreRender(Instance& instance, const PreRenderSetup& setup) {
  PF_PreRenderInput input{setup.request, setup.bitdepth};
  PreRenderResult result;
  // The module writes straight into this copy, through the pointer in `extra`. What it leaves
  // alone keeps the caller's value, which the check after the command relies on.
  result.output = setup.output;
  PF_PreRenderCallbacks callbacks = internal::PreRenderCallbacks();
  PF_PreRenderExtra extra{&input, &result.output, &callbacks};
  PF_InData in_data = state->MakeInData(&instance, setup.time);
  PF_OutData out_data = state->out_template;

  internal::CommandFrame frame{.cmd = PF_Cmd_SMART_PRE_RENDER,
                               .effect_ref = in_data.effect_ref,
                               .pre_render = &setup,
                               .timings = setup.call_timings};
  result.err = state->Run(frame, in_data, out_data, &extra);
  // Read back after the command, so it shows the request as the module left it.
  result.host_request = input.output_request;
  result.checkout_ids = std::move(frame.requested_ids);
  result.in_data = in_data;
  result.out_data = out_data;
  // What a successful pre-render published is the host's until it hands it
  // to the render of the same frame.
  auto* published = static_cast<PF_Handle>(result.output.pre_render_data);
  const internal::StateLock lock(*state);
  // Held only if the command succeeded, the pointer differs from the one the caller put in, and it
  // is a handle of this host's not yet disposed of. HandleState looks the pointer up without
  // following it, so a pointer that is no handle is just not found.
  if (result.err == PF_Err_NONE && published != setup.output.pre_render_data &&
      HandleState(published).has_value() && !HandleState(published)->disposed) {
    state->pre_render_data_held.insert(published);
  }
  return result;
}

RenderResult Host::Render(Instance& instance, const RenderSetup& setup) {
  PF_SmartRenderInput input{PF_RenderRequest{}, setup.bitdepth, setup.pre_render_data};
  PF_SmartRenderCallbacks callbacks = internal::SmartRenderCallbacks();
  PF_SmartRenderExtra extra{&input, &callbacks};
  PF_InData in_data = state->MakeInData(&instance, setup.time);
  PF_OutData out_data = state->out_template;
  // From here on the render owns the frame's data.
  {
    const internal::StateLock lock(*state);
    // Done before the module runs, so it stands even if the render fails: a later
    // DiscardPreRenderData for this data finds nothing held and disposes of nothing. Erasing null
    // or an unheld pointer has no effect.
    state->pre_render_data_held.erase(static_cast<PF_Handle>(setup.pre_render_data));
  }

  RenderResult result;
  internal::CommandFrame frame{.cmd = PF_Cmd_SMART_RENDER,
                               .effect_ref = in_data.effect_ref,
                               .render = &setup,
                               .timings = setup.call_timings};
  result.err = state->Run(frame, in_data, out_data, &extra);
  result.output_checked_out = frame.output_checked_out;
  if (frame.output_checked_out) {
    // If the module made no further call after checking out the output, the command's own return
    // ends that stretch.
    result.next_call_after_output = frame.first_call_after_output.value_or(frame.returned);
  }
  result.last_call_began = frame.last_call_began;
  result.call_before_last_returned = frame.call_before_last_returned;
  result.info = std::move(frame.info);
  result.in_data = in_data;
  result.out_data = out_data;
  return result;
}

PF_Handle Host::global_data() const {
  return state->global_handle;
}

std::optional<Window> Host::set_up_window() const {
  return state->setup_ran;
}

void Host::set_global_data(PF_Handle handle) {
  state->global_handle = handle;
}

const std::vector<PF_ParamDef>& Host::declared_params() const {
  // A reference to the live list, which the next ParamsSetup empties; copy it to keep it.
  return state->params_declared;
}

std::optional<InfoText> Host::info_text() const {
  const internal::StateLock lock(*state);
  return state->info_lines;
}

void Host::ClearInfoText() {
  const internal::StateLock lock(*state);
  state->info_lines.reset();
}

}  // namespace hostsim
