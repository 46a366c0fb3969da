// A host for effect modules, for tests and for `timepiece-host`.
//
// It sends commands through a module's entry point with real records, serves
// every callback and suite the module may use, and keeps real handle memory
// and real images. Everything the module asks of it is recorded in order, and
// any call can be made to fail in the ways a host can fail it. It also holds
// the module to the host's rules, which src/host/host_interface.h notes on
// what each governs: suites given back once each, handles unlocked before
// they are disposed of and never used afterwards, checked-out parameters
// checked back in, images used only while they are checked out. A broken
// rule is recorded as a violation.
//
// This header is the host's face. How it serves the module lives behind it
// (host_internal.h), in files of their own: sending commands, the C callbacks,
// the suites, handle memory, fault injection, and the audit of what the
// module did and left behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_interface.h"
#include "hostsim/base/clock.h"
#include "hostsim/base/named.h"
#include "hostsim/record/vocabulary.h"

namespace hostsim {

namespace internal {
class HostState;
}  // namespace internal

// One call the module made, with what matters of its arguments and result.
// Each field means one thing; the calls that set it are named beside it, and
// it keeps its default for every other call.
struct CallRecord {
  HostCall call{};
  PF_Cmd command = -1;    // the innermost command running when it came
  std::size_t depth = 0;  // how many commands were running (1: a top-level one)

  // AcquireSuite, ReleaseSuite.
  std::string suite{};
  std::int32_t suite_version = 0;
  // Handle calls: the handle's serial number (1, 2, ...), 0 for null or for
  // one the host never made. RegisterWithAEGP: the handle whose block holds
  // the plug-in id's place.
  std::uint64_t handle = 0;
  // NewHandle.
  A_HandleSize size = 0;
  // AddParam, CheckoutParam, CheckoutLayer.
  PF_ParamIndex param_index = 0;
  // CheckoutLayer, CheckoutLayerPixels.
  A_long checkout_id = 0;
  // CheckoutParam, CheckoutLayer: the time arguments.
  A_long what_time = 0;
  A_long time_step = 0;
  A_u_long time_scale = 0;
  // AddParam: the definition's bytes. CheckoutLayer: the request's bytes.
  std::vector<unsigned char> bytes{};
  // Sprintf: the format and the text it made. Strcpy: the text copied.
  std::string format{};
  std::string text{};
  // InfoDrawText.
  std::string line1{};
  std::string line2{};
  // Copy: the images, and whether both rectangles were null.
  const void* source = nullptr;
  const void* destination = nullptr;
  bool null_rects = false;
  // RegisterWithAEGP: the name, the refcon, and the offset of the plug-in
  // id's place in its handle's block.
  std::string plugin_name{};
  const void* refcon = nullptr;
  std::size_t plugin_id_offset = 0;

  PF_Err result = PF_Err_NONE;  // the error code or SPErr returned
  bool null_result = false;     // NewHandle, LockHandle, AcquireSuite: nothing came back
  bool injected = false;        // the call failed because a test asked it to
};

std::string Describe(const CallRecord& record);

// The ways a host call can fail.
enum class Failure : std::uint8_t {
  ErrorCode,         // the call returns an error code and does nothing
  NullResult,        // host_new_handle or host_lock_handle return null
  SuiteMissing,      // AcquireSuite: not found, no table
  ErrorWithPointer,  // AcquireSuite: an error code, together with a table
  NullWithNoError,   // AcquireSuite: success, but no table
  ReleaseError,      // ReleaseSuite: takes the suite back but reports an error
};

std::string_view FailureName(Failure failure);

// Which failures a call can have; empty for calls that cannot fail.
std::vector<Failure> FailuresOf(HostCall call);

// An error code no module function returns of its own accord.
inline constexpr PF_Err INJECTED_ERROR = 0x7E57;

// Makes one call fail: the `occurrence`-th call (from 0) of this kind, counted
// from when the fault is armed, and for suite calls only those of `suite` if
// it is given.
struct Fault {
  HostCall call{};
  std::size_t occurrence = 0;
  Failure failure = Failure::ErrorCode;
  PF_Err code = INJECTED_ERROR;
  std::string suite{};
};

// The time a command is for, as the host passes it in PF_InData.
struct FrameTime {
  A_long current_time = 0;
  A_long time_step = 1;
  A_u_long time_scale = 24;
};

// One effect instance: its parameter values.
struct Instance {
  std::string label;
  A_long mode = 1;
  A_long slider = 0;
};

// What checkout_layer and checkout_layer_pixels ask of the layer below an
// instance, when the host renders effects on demand.
class LayerProvider {
 public:
  LayerProvider() = default;
  virtual ~LayerProvider() = default;
  LayerProvider(const LayerProvider&) = delete;
  LayerProvider& operator=(const LayerProvider&) = delete;
  LayerProvider(LayerProvider&&) = delete;
  LayerProvider& operator=(LayerProvider&&) = delete;

  virtual PF_Err PreRenderLayer(const PF_RenderRequest& request, PF_CheckoutResult& result) = 0;
  virtual PF_Err RenderLayer(PF_EffectWorld*& pixels) = 0;
};

// One host callback as the host's clock saw it, for a timeline of a command:
// when the module called, when the host asked for the module's lock back
// (under a rule that let go of it for the call), and when the module had
// control again.
struct CallTiming {
  HostCall call{};
  Clock::time_point began{};
  Clock::time_point lock_wanted{};
  Clock::time_point returned{};
  bool lock_let_go = false;  // the module's lock was let go for the call
};

struct PreRenderSetup {
  std::optional<FrameTime> time{};  // the host's time (SetTime) unless given
  PF_RenderRequest request{};       // the host's output request
  PF_PreRenderOutput output{};      // the output record as the host hands it over
  PF_CheckoutResult layer{};        // what checkout_layer reports, without a provider
  LayerProvider* upstream = nullptr;
  A_short bitdepth = 8;
  // Where the command's callbacks go, for a timeline: as many as the vector
  // has room for. None: no timeline.
  std::vector<CallTiming>* call_timings = nullptr;
};

struct PreRenderResult {
  PF_Err err = PF_Err_NONE;
  PF_PreRenderOutput output{};       // as the module left it
  PF_RenderRequest host_request{};   // the host's own request after the call
  std::vector<A_long> checkout_ids;  // layers the module requested
  PF_InData in_data{};               // the host's records as the module left them
  PF_OutData out_data{};
};

struct RenderSetup {
  std::optional<FrameTime> time{};  // the host's time (SetTime) unless given
  void* pre_render_data = nullptr;
  std::vector<A_long> checkout_ids{0};  // what the pre-render requested
  PF_EffectWorld* input = nullptr;      // checkout_layer_pixels answers with this,
  LayerProvider* upstream = nullptr;    // or asks this
  PF_EffectWorld* output = nullptr;     // checkout_output answers with this
  A_short bitdepth = 8;
  std::vector<CallTiming>* call_timings = nullptr;  // as PreRenderSetup's
};

// The host cannot see the moments the module reads its counter, only when
// the module's own code ran: between the return of one host call and the
// next call. A Start stamps between its last two calls (after its copy has
// returned, before its suites go back); a Stop reads between the return of
// its checkout_output and its next call (or its own return).
struct RenderResult {
  PF_Err err = PF_Err_NONE;
  std::optional<Clock::time_point> output_checked_out;      // when checkout_output returned
  std::optional<Clock::time_point> next_call_after_output;  // the module's next call after it,
                                                            // or the render's return
  Clock::time_point last_call_began{};            // when the render's last host call was made
  Clock::time_point call_before_last_returned{};  // when the call before that one returned
  std::optional<InfoText> info;  // what this render itself drew into the Info panel, last
  PF_InData in_data{};           // the host's records as the module left them
  PF_OutData out_data{};
};

struct HandleInfo {
  std::uint64_t serial = 0;
  A_HandleSize size = 0;
  int locks = 0;
  bool disposed = false;
};

// The host itself ran out of memory while it served a call of the module's.
// The call returned an error to the module, as a host's calls do, and once
// the command has returned the host ends the run with this.
class HostOutOfMemory : public std::bad_alloc {
 public:
  explicit HostOutOfMemory(std::string what_happened) : text(std::move(what_happened)) {}
  [[nodiscard]] const char* what() const noexcept override { return text.c_str(); }

 private:
  std::string text;
};

class Host {
 public:
  explicit Host(PF_EntryPointFunc entry_point);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  Host(Host&&) = delete;
  Host& operator=(Host&&) = delete;

  // ---- How the host is set up -------------------------------------------

  Instance& AddInstance(A_long mode, A_long slider = 0, std::string label = {});
  void SetBasicSuiteAvailable(bool available);
  void SetSuiteAvailable(std::string_view name, std::int32_t version, bool available);
  void Inject(const Fault& fault);
  void ClearFaults();
  // Frame time passed with every command.
  void SetTime(A_long current_time, A_long time_step, A_u_long time_scale);
  // The PF_OutData the host passes with each command (flags the host sets, ...).
  PF_OutData& out_data_template();
  // Off, calls are not recorded (long runs).
  void SetRecording(bool on);
  // How render threads are let into the module from now on; `on_wait` is told,
  // from the waiting thread, of every wait at the module's lock. A rule that
  // locks (LockRuleEntry::Locks) also makes the host's own state safe from
  // any thread. Not while a command runs.
  void SetLockRule(
      LockRule rule,
      std::function<void(Clock::time_point began, Clock::time_point ended)> on_wait = {});
  // How long the lock rule's locks have been held, added over all of them.
  [[nodiscard]] Clock::duration LockHeld() const;
  // How many threads wait at the lock rule's locks right now.
  [[nodiscard]] int WaitingAtTheLock() const;

  // ---- Commands -----------------------------------------------------------

  [[nodiscard]] PF_InData MakeInData(Instance* instance = nullptr) const;
  // Sends one command with the given records; without params or output the
  // host passes its own.
  PF_Err Send(PF_Cmd cmd, PF_InData& in_data, PF_OutData& out_data, void* extra = nullptr,
              PF_ParamList params = nullptr, PF_LayerDef* output = nullptr);

  struct CommandResult {
    PF_Err err = PF_Err_NONE;
    PF_OutData out_data{};
    PF_InData in_data{};  // as the module left it
  };
  CommandResult About();
  // On success the host keeps the published global handle for later commands.
  CommandResult GlobalSetup();
  CommandResult ParamsSetup();
  PF_Err GlobalSetdown();
  PreRenderResult PreRender(Instance& instance, const PreRenderSetup& setup);
  RenderResult Render(Instance& instance, const RenderSetup& setup);

  // ---- What the host saw --------------------------------------------------

  [[nodiscard]] const std::vector<CallRecord>& calls() const;
  [[nodiscard]] std::vector<CallRecord> CallsOf(HostCall call) const;
  [[nodiscard]] std::size_t CountOf(HostCall call) const;
  void ClearCalls();
  // The first thousand word for word, then a line with how many more.
  [[nodiscard]] std::vector<std::string> violations() const;

  // What the module left behind: locked handles, handles alive other than
  // the published global one, and a published global handle that is no
  // live handle. The rules it broke are violations(), apart from these.
  [[nodiscard]] std::vector<std::string> LeftBehind() const;
  // Everything wrong: the violations, then what was left behind.
  [[nodiscard]] std::vector<std::string> Audit() const;

  [[nodiscard]] PF_Handle global_data() const;
  // From the call of the last successful global set-up to its return: the
  // module's first stamp lies in it.
  [[nodiscard]] std::optional<Window> set_up_window() const;
  void set_global_data(PF_Handle handle);
  // The host disposes of a handle it holds itself, outside any command: a
  // global handle that a later set-up replaced, pre-render data it discards
  // without a render. Not a call of the module's, so not recorded; the rules
  // still hold (a handle disposed of twice is a violation).
  void DiscardHandle(PF_Handle handle);
  // Pre-render data that a successful pre-render published and that no
  // render has been handed yet: the host holds it, in the order it was made.
  [[nodiscard]] std::vector<PF_Handle> PreRenderDataHeld() const;
  [[nodiscard]] std::size_t PreRenderDataHeldCount() const;
  // A later pre-render of the same stage in the same frame replaced this
  // data before any render took it: the host gives it back, as it gives
  // back what it holds itself.
  void DiscardPreRenderData(void* data);
  // The global record's bytes, while its handle lives.
  [[nodiscard]] std::span<unsigned char> GlobalRecord();
  [[nodiscard]] std::span<unsigned char> HandleBlock(PF_Handle handle);
  [[nodiscard]] std::optional<HandleInfo> HandleState(PF_Handle handle) const;
  [[nodiscard]] std::uint64_t HandleSerial(PF_Handle handle) const;
  [[nodiscard]] std::size_t LiveHandleCount() const;
  [[nodiscard]] std::size_t LiveHandleBytes() const;
  [[nodiscard]] std::size_t OutstandingSuites() const;
  [[nodiscard]] AEGP_PluginID last_plugin_id() const;

  [[nodiscard]] const std::vector<PF_ParamDef>& declared_params() const;
  // What the Info panel shows: the lines drawn last, by any command.
  [[nodiscard]] std::optional<InfoText> info_text() const;
  void ClearInfoText();

 private:
  std::unique_ptr<internal::HostState> state;
};

}  // namespace hostsim
