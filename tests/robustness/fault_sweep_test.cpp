// Every host call of every command, failed in turn.
//
// For each command the host sends, a successful run is recorded first; then
// the command runs again on a fresh host once for every call in that record
// and every way the host can fail that call. The cases come from the recorded
// lists, so a host call the module starts to make is swept without a new
// test. Each run is held to rules stated over its own call list: the result
// the failure calls for, nothing after the failure that could fail (or that
// depends on what failed), suites given back once each in the reverse order
// of first use, handles accounted for, and the host's records left alone
// where the module has nothing to write.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/module_fixture.h"

namespace timepiece_test {
namespace {

using hostsim::CallRecord;
using hostsim::Failure;
using hostsim::Fault;
using hostsim::Host;
using hostsim::HostCall;
using ::testing::IsEmpty;

// What the host has in its records before each command; none is a handle of its.
constexpr PF_OutFlags HOST_OUT_FLAGS = (1L << 3) | (1L << 30);
constexpr PF_OutFlags2 HOST_OUT_FLAGS2 = (1L << 0) | (1L << 20);
constexpr A_u_long HOST_VERSION = 0x1234;
constexpr A_long HOST_NUM_PARAMS = 77;
constexpr char HOST_MESSAGE[] = "the host's own text";
void* host_global_cell = nullptr;
const PF_Handle HOST_GLOBAL_DATA = &host_global_cell;
int host_pre_render_block = 0;
void* const HOST_PRE_RENDER_DATA = &host_pre_render_block;

// Set by the host as the pre-render output's disposal function; the module never sets it.
void HostDeletesPreRenderData(void* /*pre_render_data*/) {}

// The effect's version and flags as set-up declares them.
constexpr A_u_long EFFECT_VERSION = 0x80601;
constexpr PF_OutFlags EFFECT_FLAGS = 1L << 25;
constexpr PF_OutFlags2 EFFECT_FLAGS2 = 0x1400;

constexpr char HANDLE_SUITE[] = "PF Handle Suite";
constexpr char UTILITY_SUITE[] = "AEGP Utility Suite";
constexpr char ADV_APP_SUITE[] = "PF AE Adv App Suite";

constexpr A_long START = 1;
constexpr A_long STOP = 2;
constexpr A_long NOT_A_MODE = 0;
constexpr A_long START_SLIDER = 3;
constexpr A_long STOP_SLIDER = 7;

constexpr A_long WIDTH = 8;
constexpr A_long HEIGHT = 4;

// Rounding to nine decimals moves a reading by at most half a nanosecond.
constexpr double FORMAT_SLACK_MS = 1e-6;

// ---- Commands ------------------------------------------------------------------

struct Scenario {
  const char* name;
  PF_Cmd cmd;
  A_long mode = NOT_A_MODE;  // the instance's mode, for the frame commands
};

const Scenario SCENARIOS[] = {
    {.name = "About", .cmd = PF_Cmd_ABOUT},
    {.name = "GlobalSetup", .cmd = PF_Cmd_GLOBAL_SETUP},
    {.name = "GlobalSetdown", .cmd = PF_Cmd_GLOBAL_SETDOWN},
    {.name = "ParamsSetup", .cmd = PF_Cmd_PARAMS_SETUP},
    {.name = "SmartPreRenderStart", .cmd = PF_Cmd_SMART_PRE_RENDER, .mode = START},
    {.name = "SmartPreRenderStop", .cmd = PF_Cmd_SMART_PRE_RENDER, .mode = STOP},
    {.name = "SmartRenderStart", .cmd = PF_Cmd_SMART_RENDER, .mode = START},
    {.name = "SmartRenderStop", .cmd = PF_Cmd_SMART_RENDER, .mode = STOP},
};

std::string FailureLabel(Failure failure) {
  switch (failure) {
    case Failure::ErrorCode:
      return "ErrorCode";
    case Failure::NullResult:
      return "NullResult";
    case Failure::SuiteMissing:
      return "SuiteMissing";
    case Failure::ErrorWithPointer:
      return "ErrorWithPointer";
    case Failure::NullWithNoError:
      return "NullWithNoError";
    case Failure::ReleaseError:
      return "ReleaseError";
  }
  return "Unknown";
}

// Calls that hand something back to the host. When one of them fails there is
// nothing left for the module to do about it: the command goes on as if it
// had not failed.
bool GivesBack(HostCall call) {
  return call == HostCall::ReleaseSuite || call == HostCall::CheckinParam ||
         call == HostCall::UnlockHandle || call == HostCall::DisposeHandle;
}

bool CanFail(HostCall call) {
  return !hostsim::FailuresOf(call).empty();
}

// The suite a suite function belongs to; empty for the callbacks in the records.
std::string SuiteOf(HostCall call) {
  switch (call) {
    case HostCall::NewHandle:
    case HostCall::LockHandle:
    case HostCall::UnlockHandle:
    case HostCall::DisposeHandle:
      return HANDLE_SUITE;
    case HostCall::RegisterWithAEGP:
      return UTILITY_SUITE;
    case HostCall::InfoDrawText:
      return ADV_APP_SUITE;
    default:
      return {};
  }
}

bool Acquired(const CallRecord& record) {
  return record.call == HostCall::AcquireSuite && record.result == kSPNoError &&
         !record.null_result;
}

bool Succeeded(const CallRecord& record) {
  return record.result == PF_Err_NONE && !record.null_result;
}

std::vector<std::string> Described(const std::vector<CallRecord>& calls) {
  std::vector<std::string> described;
  described.reserve(calls.size());
  for (const CallRecord& record : calls) {
    described.push_back(hostsim::Describe(record));
  }
  return described;
}

// The calls as they are the same in every run: a Stop render's text holds a
// reading of the time, so of its lines only the formats count.
std::vector<std::string> Repeatable(const std::vector<CallRecord>& calls) {
  std::vector<std::string> described;
  for (const CallRecord& record : calls) {
    std::string text;
    if (record.call == HostCall::Sprintf) {
      text = "sprintf(format \"" + record.format + "\")";
    } else if (record.call == HostCall::InfoDrawText) {
      text = "PF_InfoDrawText(\"" + record.line1 + "\", a reading) -> " +
             std::to_string(record.result) + (record.injected ? " [made to fail]" : "");
    } else {
      text = hostsim::Describe(record);
    }
    described.push_back(text);
  }
  return described;
}

std::vector<HostCall> KindsOf(const std::vector<CallRecord>& calls) {
  std::vector<HostCall> kinds;
  kinds.reserve(calls.size());
  for (const CallRecord& record : calls) {
    kinds.push_back(record.call);
  }
  return kinds;
}

std::int64_t Int64At(const std::vector<unsigned char>& bytes, std::size_t offset) {
  std::int64_t value = 0;
  if (bytes.size() >= offset + sizeof value) {
    std::memcpy(&value, bytes.data() + offset, sizeof value);
  }
  return value;
}

double Milliseconds(std::int64_t counts) {
  return static_cast<double>(counts) / static_cast<double>(CounterFrequency()) * 1000.0;
}

// ---- One command on a fresh host -------------------------------------------------

// The host sends what comes before the command (set-up, parameters, the
// frame's pre-render), then the command itself; everything the module did
// and left behind is kept for the checks.
class CommandRun {
 public:
  explicit CommandRun(const Scenario& command) : scenario(command) {
    PF_OutData& preset = host.out_data_template();
    preset.my_version = HOST_VERSION;
    preset.num_params = HOST_NUM_PARAMS;
    preset.out_flags = HOST_OUT_FLAGS;
    preset.out_flags2 = HOST_OUT_FLAGS2;
    preset.global_data = HOST_GLOBAL_DATA;
    std::memset(preset.return_msg, 0, sizeof preset.return_msg);
    std::memcpy(preset.return_msg, HOST_MESSAGE, sizeof HOST_MESSAGE);
    host.SetTime(48, 2, 24);
    input.FillPattern(7);
    output.Fill(0);

    if (scenario.cmd != PF_Cmd_GLOBAL_SETUP) {
      EXPECT_EQ(host.GlobalSetup().err, PF_Err_NONE) << "set-up before the command";
      if (scenario.cmd != PF_Cmd_PARAMS_SETUP) {
        EXPECT_EQ(host.ParamsSetup().err, PF_Err_NONE) << "parameters before the command";
      }
    }
    instance = &host.AddInstance(scenario.mode, scenario.mode == STOP ? STOP_SLIDER : START_SLIDER);
    if (scenario.cmd == PF_Cmd_SMART_RENDER) {
      const hostsim::PreRenderResult pre = host.PreRender(*instance, FramePreRender());
      EXPECT_EQ(pre.err, PF_Err_NONE) << "the frame's pre-render";
      frame_handle = static_cast<PF_Handle>(pre.output.pre_render_data);
      frame_serial = host.HandleSerial(frame_handle);
      // A second ago, so that a Stop reading has something to measure.
      stamp = CounterNow() - CounterFrequency();
      SetStartCount(host, stamp);
    }
    out_data_sent = host.out_data_template();
    global_before = host.global_data();
    const std::span<unsigned char> record = host.GlobalRecord();
    global_record_before.assign(record.begin(), record.end());
    host.ClearCalls();
    host.ClearInfoText();
  }

  static hostsim::PreRenderSetup FramePreRender() {
    hostsim::PreRenderSetup setup;
    setup.request.rect = PF_LRect{1, 0, WIDTH, HEIGHT};
    setup.request.channel_mask = PF_ChannelMask_ARGB;
    setup.request.field = 3;
    setup.output.result_rect = PF_LRect{2, 1, 5, 3};
    setup.output.max_result_rect = PF_LRect{5, 5, 5, 9};  // empty: no width
    setup.output.pre_render_data = HOST_PRE_RENDER_DATA;
    setup.output.delete_pre_render_data_func = HostDeletesPreRenderData;
    setup.layer.result_rect = PF_LRect{0, 0, WIDTH, HEIGHT};
    setup.layer.max_result_rect = PF_LRect{-4, -4, 12, 8};
    return setup;
  }

  void Execute() {
    counter_before = CounterNow();
    switch (scenario.cmd) {
      case PF_Cmd_ABOUT:
        Take(host.About());
        break;
      case PF_Cmd_GLOBAL_SETUP:
        Take(host.GlobalSetup());
        break;
      case PF_Cmd_PARAMS_SETUP:
        Take(host.ParamsSetup());
        break;
      case PF_Cmd_GLOBAL_SETDOWN: {
        // Sent by hand, to keep the records the host passed.
        in_data = host.MakeInData();
        out_data = host.out_data_template();
        err = host.Send(PF_Cmd_GLOBAL_SETDOWN, in_data, out_data);
        // Whatever the result, the host is done with the module's global data.
        host.set_global_data(nullptr);
        break;
      }
      case PF_Cmd_SMART_PRE_RENDER:
        pre_setup = FramePreRender();
        pre_result = host.PreRender(*instance, pre_setup);
        err = pre_result.err;
        in_data = pre_result.in_data;
        out_data = pre_result.out_data;
        break;
      case PF_Cmd_SMART_RENDER: {
        const hostsim::RenderSetup setup{
            .pre_render_data = frame_handle, .input = &input.world(), .output = &output.world()};
        const hostsim::RenderResult result = host.Render(*instance, setup);
        err = result.err;
        in_data = result.in_data;
        out_data = result.out_data;
        break;
      }
      default:
        ADD_FAILURE() << "no way to send command " << scenario.cmd;
        break;
    }
    counter_after = CounterNow();
    calls = host.calls();
    const std::span<unsigned char> record = host.GlobalRecord();
    global_record_after.assign(record.begin(), record.end());
    if (scenario.cmd == PF_Cmd_SMART_PRE_RENDER && err == PF_Err_NONE) {
      const std::span<unsigned char> block =
          host.HandleBlock(static_cast<PF_Handle>(pre_result.output.pre_render_data));
      published_block.assign(block.begin(), block.end());
    }
  }

  const Scenario& scenario;
  Host host{Module().entry_point()};
  hostsim::Image input{WIDTH, HEIGHT, hostsim::Depth::Bits8};
  hostsim::Image output{WIDTH, HEIGHT, hostsim::Depth::Bits8};
  hostsim::Instance* instance = nullptr;

  // Before the command.
  PF_OutData out_data_sent{};
  PF_Handle global_before = nullptr;
  std::vector<unsigned char> global_record_before;
  PF_Handle frame_handle = nullptr;  // a render's pre-render data
  std::uint64_t frame_serial = 0;
  std::int64_t stamp = 0;  // a render's start_count
  std::int64_t counter_before = 0;
  std::int64_t counter_after = 0;

  // What the command did and left.
  PF_Err err = PF_Err_NONE;
  PF_InData in_data{};
  PF_OutData out_data{};
  hostsim::PreRenderSetup pre_setup{};
  hostsim::PreRenderResult pre_result{};
  std::vector<CallRecord> calls;
  std::vector<unsigned char> global_record_after;
  std::vector<unsigned char> published_block;  // a pre-render's published record

 private:
  void Take(const Host::CommandResult& result) {
    err = result.err;
    in_data = result.in_data;
    out_data = result.out_data;
  }
};

// ---- The cases -----------------------------------------------------------------

struct SweepCase {
  std::size_t scenario = 0;
  std::size_t index = 0;  // the call's position in the successful run
  HostCall call{};
  std::size_t occurrence = 0;  // calls of the same kind before it, in that run
  Failure failure{};
  PF_Err code = 0;        // the error code the failing call returns
  std::string described;  // the call as the successful run made it
  std::string name;
};

// The successful run of each command, once.
const std::vector<CallRecord>& SuccessfulCalls(std::size_t scenario) {
  static std::map<std::size_t, std::vector<CallRecord>> recorded;
  const auto found = recorded.find(scenario);
  if (found != recorded.end()) {
    return found->second;
  }
  CommandRun run(SCENARIOS[scenario]);
  run.Execute();
  return recorded[scenario] = run.calls;
}

std::string NamePart(const std::string& text) {
  std::string part;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      part += c;
    } else if (!part.empty() && part.back() != '_') {
      part += '_';
    }
  }
  while (!part.empty() && part.back() == '_') {
    part.pop_back();
  }
  return part;
}

std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  for (std::size_t scenario = 0; scenario < std::size(SCENARIOS); ++scenario) {
    const std::vector<CallRecord>& calls = SuccessfulCalls(scenario);
    std::map<HostCall, std::size_t> seen;
    for (std::size_t index = 0; index < calls.size(); ++index) {
      const CallRecord& record = calls[index];
      const std::size_t occurrence = seen[record.call]++;
      for (const Failure failure : hostsim::FailuresOf(record.call)) {
        SweepCase sweep;
        sweep.scenario = scenario;
        sweep.index = index;
        sweep.call = record.call;
        sweep.occurrence = occurrence;
        sweep.failure = failure;
        // A code of the case's own, so that the one that comes back is shown to be this call's.
        sweep.code = hostsim::INJECTED_ERROR + static_cast<PF_Err>(cases.size());
        sweep.described = hostsim::Describe(record);
        std::string name = std::string(SCENARIOS[scenario].name) + "_" + (index < 10 ? "0" : "") +
                           std::to_string(index) + "_" +
                           std::string(hostsim::HostCallName(record.call));
        if (!record.suite.empty()) {
          name += "_" + record.suite;
        }
        sweep.name = NamePart(name + "_" + FailureLabel(failure));
        cases.push_back(std::move(sweep));
      }
    }
  }
  return cases;
}

// gtest names the case when it fails.
void PrintTo(const SweepCase& sweep, std::ostream* out) {
  *out << sweep.name;
}

const std::vector<SweepCase>& AllCases() {
  static const std::vector<SweepCase> cases = SweepCases();
  return cases;
}

// ---- Rules over a run ------------------------------------------------------------

// The result a failure calls for: a host error code comes back unchanged; a
// null handle or block is the code of the command that met it; a suite the
// host cannot supply is PF_Err_BAD_CALLBACK_PARAM; a failure to take something
// back changes nothing.
std::optional<PF_Err> ExpectedResult(const SweepCase& sweep, PF_Err without_failure) {
  if (GivesBack(sweep.call)) {
    return without_failure;
  }
  switch (sweep.failure) {
    case Failure::ErrorCode:
      return sweep.code;
    case Failure::SuiteMissing:
    case Failure::ErrorWithPointer:
    case Failure::NullWithNoError:
      return PF_Err_BAD_CALLBACK_PARAM;
    case Failure::NullResult:
      switch (SCENARIOS[sweep.scenario].cmd) {
        case PF_Cmd_GLOBAL_SETUP:
          return PF_Err_INTERNAL_STRUCT_DAMAGED;
        case PF_Cmd_SMART_PRE_RENDER:
          return PF_Err_OUT_OF_MEMORY;
        case PF_Cmd_SMART_RENDER:
          return PF_Err_BAD_CALLBACK_PARAM;
        default:
          return std::nullopt;
      }
    case Failure::ReleaseError:
      return without_failure;
  }
  return std::nullopt;
}

// Suites: each acquired once, given back once, in the reverse order of first
// use, after everything else; suite functions called only while their suite
// is held; no table given back that came with a failure.
void CheckSuites(const std::vector<CallRecord>& calls) {
  std::vector<std::string> acquired;
  std::vector<std::string> released;
  std::set<std::string> held;
  bool releasing = false;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const CallRecord& record = calls[i];
    SCOPED_TRACE("call " + std::to_string(i) + ": " + hostsim::Describe(record));
    if (releasing) {
      EXPECT_EQ(record.call, HostCall::ReleaseSuite) << "a call after the suites went back";
    }
    if (record.call == HostCall::AcquireSuite) {
      EXPECT_EQ(std::count(acquired.begin(), acquired.end(), record.suite), 0)
          << "a suite acquired again in the same command";
      if (Acquired(record)) {
        acquired.push_back(record.suite);
        held.insert(record.suite);
      }
    } else if (record.call == HostCall::ReleaseSuite) {
      releasing = true;
      released.push_back(record.suite);
      EXPECT_EQ(held.erase(record.suite), 1U) << "a suite given back that is not held";
    } else if (const std::string suite = SuiteOf(record.call); !suite.empty()) {
      EXPECT_EQ(held.count(suite), 1U) << "a suite function called without its suite";
    }
  }
  EXPECT_THAT(held, IsEmpty()) << "suites not given back";
  std::reverse(acquired.begin(), acquired.end());
  EXPECT_EQ(released, acquired) << "releases are not the reverse of first use";
}

// Handles, by serial number: none used after it was disposed of, none disposed
// of twice or while locked, and every handle made in the command either handed
// to the host or disposed of. Only a lock that succeeded is unlocked, and a
// handle the host handed over that could not be locked is left alone: it is
// most likely no live handle.
void CheckHandleCalls(const std::vector<CallRecord>& calls, std::uint64_t published) {
  std::map<std::uint64_t, int> locks;
  std::set<std::uint64_t> made;
  std::set<std::uint64_t> disposed;
  std::set<std::uint64_t> unlockable;  // handed over by the host, and its lock failed
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const CallRecord& record = calls[i];
    SCOPED_TRACE("call " + std::to_string(i) + ": " + hostsim::Describe(record));
    const bool on_handle =
        record.call == HostCall::LockHandle || record.call == HostCall::UnlockHandle ||
        record.call == HostCall::DisposeHandle || record.call == HostCall::RegisterWithAEGP;
    if (on_handle) {
      EXPECT_NE(record.handle, 0U) << "a handle call on no handle of the host's";
      EXPECT_EQ(disposed.count(record.handle), 0U) << "a handle used after it was disposed of";
      EXPECT_EQ(unlockable.count(record.handle), 0U)
          << "a handle of the host's used after its lock failed";
    }
    switch (record.call) {
      case HostCall::NewHandle:
        if (!record.null_result) {
          made.insert(record.handle);
        }
        break;
      case HostCall::LockHandle:
        if (!record.null_result) {
          ++locks[record.handle];
        } else if (!made.contains(record.handle)) {
          unlockable.insert(record.handle);
        }
        break;
      case HostCall::UnlockHandle:
        EXPECT_GT(locks[record.handle], 0) << "an unlock without a lock that succeeded";
        locks[record.handle] = std::max(locks[record.handle] - 1, 0);
        break;
      case HostCall::DisposeHandle:
        EXPECT_EQ(locks[record.handle], 0) << "a handle disposed of while locked";
        disposed.insert(record.handle);
        break;
      default:
        break;
    }
  }
  for (const auto& [serial, count] : locks) {
    if (!disposed.contains(serial)) {
      EXPECT_EQ(count, 0) << "handle #" << serial << " left locked";
    }
  }
  for (const std::uint64_t serial : made) {
    EXPECT_NE(disposed.count(serial) == 1, serial == published)
        << "handle #" << serial << " made in the command must be either disposed of or handed on";
  }
}

// After a failed call the module makes no call that could fail, save those
// that give something back: the first failure ends the command's work.
void CheckNothingAfterFailure(const std::vector<CallRecord>& calls, std::size_t failed) {
  for (std::size_t i = failed + 1; i < calls.size(); ++i) {
    EXPECT_TRUE(GivesBack(calls[i].call) || !CanFail(calls[i].call))
        << "call " << i << ", " << hostsim::Describe(calls[i]) << ", made after the failure";
  }
}

// Images: no copy unless both images are checked out, the Info panel only for
// a Stop render that holds both, and what the host shows and holds agrees
// with the calls that succeeded.
void CheckFrameCalls(const CommandRun& run) {
  bool input = false;
  bool output = false;
  bool copied = false;
  bool drawn = false;
  for (const CallRecord& record : run.calls) {
    switch (record.call) {
      case HostCall::CheckoutLayerPixels:
        input = input || Succeeded(record);
        break;
      case HostCall::CheckoutOutput:
        output = output || Succeeded(record);
        break;
      case HostCall::Copy:
        EXPECT_TRUE(input && output) << "a copy without both images";
        copied = copied || Succeeded(record);
        break;
      case HostCall::InfoDrawText:
        EXPECT_EQ(run.scenario.mode, STOP) << "Info panel text from a Start render";
        EXPECT_TRUE(input && output) << "Info panel text without both images";
        drawn = drawn || Succeeded(record);
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(run.output.SamePixels(run.input), copied)
      << "the output holds the input iff a copy succeeded";
  EXPECT_EQ(run.host.info_text().has_value(), drawn) << "Info panel text iff its call succeeded";
}

// The render's record: everything that depends on the frame's mode (the
// lines, the Info panel, the copy, the stamp) happens only once the record
// was read, and then the counter-dependent parts hold readings of the time.
void CheckRenderRecord(const CommandRun& run) {
  bool record_read = false;
  for (const CallRecord& record : run.calls) {
    if (record.call == HostCall::LockHandle && record.handle == run.frame_serial &&
        !record.null_result) {
      record_read = true;
    }
  }
  std::vector<CallRecord> lines;
  for (const CallRecord& record : run.calls) {
    if (record.call == HostCall::Sprintf) {
      lines.push_back(record);
    }
    if (!record_read) {
      EXPECT_TRUE(GivesBack(record.call) || record.call == HostCall::AcquireSuite ||
                  record.call == HostCall::LockHandle)
          << hostsim::Describe(record) << " without the frame's record";
    }
  }

  // The Stop render formats both lines whenever it read its record, whatever failed after.
  const bool stop_read = run.scenario.mode == STOP && record_read;
  ASSERT_EQ(lines.size(), stop_read ? 2U : 0U);
  if (stop_read) {
    EXPECT_EQ(lines[0].text, "Processing time");
    EXPECT_EQ(lines[1].format, "%.9f(msec)");
    EXPECT_TRUE(std::regex_match(lines[1].text, std::regex(R"(-?[0-9]+\.[0-9]{9}\(msec\))")))
        << lines[1].text;
    const double reading = std::strtod(lines[1].text.c_str(), nullptr);
    EXPECT_GE(reading, Milliseconds(run.counter_before - run.stamp) - FORMAT_SLACK_MS);
    EXPECT_LE(reading, Milliseconds(run.counter_after - run.stamp) + FORMAT_SLACK_MS);
    if (const auto shown = run.host.info_text()) {
      EXPECT_EQ(shown->first, lines[0].text);
      EXPECT_EQ(shown->second, lines[1].text);
    }
  }

  // The identifier is the host's; only a Start render that read its record stamps.
  ASSERT_EQ(run.global_record_after.size(), 12U);
  EXPECT_TRUE(std::equal(run.global_record_before.begin(), run.global_record_before.begin() + 4,
                         run.global_record_after.begin()))
      << "plugin_id changed";
  const std::int64_t start_count = Int64At(run.global_record_after, 4);
  if (run.scenario.mode == START && record_read) {
    EXPECT_GE(start_count, run.counter_before) << "the Start stamp is a reading of this render";
    EXPECT_LE(start_count, run.counter_after) << "the Start stamp is a reading of this render";
  } else {
    EXPECT_EQ(start_count, run.stamp) << "start_count changed without a Start render's stamp";
  }
}

// Field by field: padding is no part of a record.
void ExpectSameOutData(const PF_OutData& actual, const PF_OutData& expected) {
  EXPECT_EQ(actual.my_version, expected.my_version);
  EXPECT_EQ(actual.global_data, expected.global_data);
  EXPECT_EQ(actual.num_params, expected.num_params);
  EXPECT_EQ(actual.out_flags, expected.out_flags);
  EXPECT_EQ(actual.out_flags2, expected.out_flags2);
  EXPECT_EQ(Bytes(actual.return_msg), Bytes(expected.return_msg));
}

// The host's records: only the fields a handler writes change, and what it
// publishes is published only on success.
void CheckRecords(const CommandRun& run) {
  PF_OutData expected = run.out_data_sent;
  EXPECT_EQ(run.in_data.global_data, run.global_before) << "in_data.global_data was written";
  const bool ok = run.err == PF_Err_NONE;

  switch (run.scenario.cmd) {
    case PF_Cmd_ABOUT:
      std::memcpy(expected.return_msg, run.out_data.return_msg, sizeof expected.return_msg);
      EXPECT_EQ(std::string(run.out_data.return_msg).rfind("PravonTimepiece, v1.00\r", 0), 0U);
      break;
    case PF_Cmd_GLOBAL_SETUP: {
      // Declared whatever the result.
      expected.my_version = EFFECT_VERSION;
      expected.out_flags |= EFFECT_FLAGS;
      expected.out_flags2 |= EFFECT_FLAGS2;
      if (ok) {
        expected.global_data = run.out_data.global_data;
        const auto state = run.host.HandleState(run.out_data.global_data);
        ASSERT_TRUE(state.has_value()) << "published no handle of the host's";
        EXPECT_FALSE(state->disposed);
        EXPECT_EQ(state->size, 12U);
        EXPECT_EQ(state->locks, 0);
        EXPECT_EQ(run.host.global_data(), run.out_data.global_data);
        ASSERT_EQ(run.global_record_after.size(), 12U);
        AEGP_PluginID plugin_id = 0;
        std::memcpy(&plugin_id, run.global_record_after.data(), sizeof plugin_id);
        EXPECT_EQ(plugin_id, run.host.last_plugin_id());
        // Set-up takes a reading, so a Stop before any Start measures from it.
        EXPECT_GE(Int64At(run.global_record_after, 4), run.counter_before);
        EXPECT_LE(Int64At(run.global_record_after, 4), run.counter_after);
      } else {
        EXPECT_EQ(run.out_data.global_data, HOST_GLOBAL_DATA) << "global_data written on failure";
        EXPECT_EQ(run.host.global_data(), nullptr);
      }
      break;
    }
    case PF_Cmd_PARAMS_SETUP:
      if (ok) {
        expected.num_params = 3;
      }
      break;
    case PF_Cmd_SMART_PRE_RENDER: {
      const PF_PreRenderOutput& out = run.pre_result.output;
      EXPECT_EQ(Bytes(run.pre_result.host_request), Bytes(run.pre_setup.request))
          << "the host's request was written";
      EXPECT_EQ(out.delete_pre_render_data_func, run.pre_setup.output.delete_pre_render_data_func);
      EXPECT_EQ(out.solid, run.pre_setup.output.solid);
      EXPECT_EQ(out.flags, run.pre_setup.output.flags);
      if (ok) {
        const auto state = run.host.HandleState(static_cast<PF_Handle>(out.pre_render_data));
        ASSERT_TRUE(state.has_value()) << "published no handle of the host's";
        EXPECT_FALSE(state->disposed);
        EXPECT_EQ(state->size, 8U);
        EXPECT_EQ(state->locks, 0) << "published locked";
        A_long fields[2] = {};
        ASSERT_GE(run.published_block.size(), sizeof fields);
        std::memcpy(fields, run.published_block.data(), sizeof fields);
        EXPECT_EQ(fields[0], run.scenario.mode);
        EXPECT_EQ(fields[1], run.scenario.mode == STOP ? STOP_SLIDER : START_SLIDER);
      } else {
        EXPECT_EQ(out.pre_render_data, HOST_PRE_RENDER_DATA)
            << "pre_render_data written on failure";
        EXPECT_EQ(Bytes(out.result_rect), Bytes(run.pre_setup.output.result_rect));
        EXPECT_EQ(Bytes(out.max_result_rect), Bytes(run.pre_setup.output.max_result_rect));
      }
      break;
    }
    default:
      break;
  }
  {
    SCOPED_TRACE("out_data fields the handler does not write must keep the host's values");
    ExpectSameOutData(run.out_data, expected);
  }

  // Only set-up and the render write the global record; only set-down disposes of it.
  if (run.scenario.cmd != PF_Cmd_GLOBAL_SETUP && run.scenario.cmd != PF_Cmd_SMART_RENDER &&
      run.scenario.cmd != PF_Cmd_GLOBAL_SETDOWN) {
    EXPECT_EQ(run.global_record_after, run.global_record_before) << "the global record changed";
  }
}

// What lives with the host afterwards: the global handle and anything
// published, and a handle the command was to give back only when it could not
// get the suite to give it back with, or could not lock it.
void CheckLiveHandles(const CommandRun& run) {
  bool handle_suite = false;
  bool frame_lock_failed = false;
  for (const CallRecord& record : run.calls) {
    handle_suite = handle_suite || (Acquired(record) && record.suite == HANDLE_SUITE);
    frame_lock_failed =
        frame_lock_failed || (record.call == HostCall::LockHandle && record.null_result &&
                              record.handle != 0 && record.handle == run.frame_serial);
  }
  const bool ok = run.err == PF_Err_NONE;
  std::vector<PF_Handle> alive;
  std::optional<PF_Handle> left_over;
  switch (run.scenario.cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      if (ok) {
        alive.push_back(run.out_data.global_data);
      }
      break;
    case PF_Cmd_GLOBAL_SETDOWN:
      if (!handle_suite) {
        left_over = run.global_before;
      }
      break;
    case PF_Cmd_SMART_PRE_RENDER:
      alive.push_back(run.global_before);
      if (ok) {
        alive.push_back(static_cast<PF_Handle>(run.pre_result.output.pre_render_data));
      }
      break;
    case PF_Cmd_SMART_RENDER:
      alive.push_back(run.global_before);
      // A handle that could not be locked is not disposed of: freeing what may
      // be no live handle is worse than losing its 8 bytes.
      if (!handle_suite || frame_lock_failed) {
        left_over = run.frame_handle;
      }
      break;
    default:
      alive.push_back(run.global_before);
      break;
  }
  // The Audit takes any handle but the global one for left over.
  const bool audit_applies = !left_over && alive.size() <= 1;
  if (left_over) {
    alive.push_back(*left_over);
  }
  EXPECT_EQ(run.host.LiveHandleCount(), alive.size());
  for (const PF_Handle handle : alive) {
    const auto state = run.host.HandleState(handle);
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(state->disposed) << "handle #" << state->serial << " should live";
    EXPECT_EQ(state->locks, 0) << "handle #" << state->serial << " left locked";
  }
  if (run.scenario.cmd == PF_Cmd_SMART_RENDER || run.scenario.cmd == PF_Cmd_GLOBAL_SETDOWN) {
    const PF_Handle given_back =
        run.scenario.cmd == PF_Cmd_SMART_RENDER ? run.frame_handle : run.global_before;
    const std::uint64_t serial = run.host.HandleSerial(given_back);
    const auto disposals =
        std::count_if(run.calls.begin(), run.calls.end(), [serial](const CallRecord& record) {
          return record.call == HostCall::DisposeHandle && record.handle == serial;
        });
    EXPECT_EQ(disposals, left_over ? 0 : 1) << "the handle the command owns is given back once";
  }

  EXPECT_THAT(run.host.violations(), IsEmpty());
  EXPECT_EQ(run.host.OutstandingSuites(), 0U);
  if (audit_applies) {
    EXPECT_THAT(run.host.Audit(), IsEmpty());
  }
}

// Every rule that holds for a run, failed or not.
void CheckRun(const CommandRun& run) {
  const std::uint64_t published =
      run.err != PF_Err_NONE                    ? 0
      : run.scenario.cmd == PF_Cmd_GLOBAL_SETUP ? run.host.HandleSerial(run.out_data.global_data)
      : run.scenario.cmd == PF_Cmd_SMART_PRE_RENDER
          ? run.host.HandleSerial(static_cast<PF_Handle>(run.pre_result.output.pre_render_data))
          : 0;
  {
    SCOPED_TRACE("suites");
    CheckSuites(run.calls);
  }
  {
    SCOPED_TRACE("handles");
    CheckHandleCalls(run.calls, published);
    CheckLiveHandles(run);
  }
  {
    SCOPED_TRACE("records");
    CheckRecords(run);
  }
  if (run.scenario.cmd == PF_Cmd_SMART_RENDER) {
    SCOPED_TRACE("render");
    CheckFrameCalls(run);
    CheckRenderRecord(run);
  } else {
    for (const CallRecord& record : run.calls) {
      EXPECT_TRUE(record.call != HostCall::Copy && record.call != HostCall::InfoDrawText &&
                  record.call != HostCall::CheckoutLayerPixels &&
                  record.call != HostCall::CheckoutOutput)
          << hostsim::Describe(record) << " outside a render";
    }
    EXPECT_FALSE(run.host.info_text().has_value());
  }
}

// ---- The successful runs ---------------------------------------------------------

class SuccessfulRunTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SuccessfulRunTest, SucceedsWithinTheRules) {
  CommandRun run(SCENARIOS[GetParam()]);
  run.Execute();
  SCOPED_TRACE(::testing::PrintToString(Described(run.calls)));

  EXPECT_EQ(run.err, PF_Err_NONE);
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(Repeatable(run.calls), Repeatable(SuccessfulCalls(GetParam())))
      << "the command does the same on every fresh host";
  CheckRun(run);
  if (run.scenario.cmd == PF_Cmd_SMART_RENDER) {
    EXPECT_TRUE(run.output.SamePixels(run.input));
    EXPECT_EQ(run.host.info_text().has_value(), run.scenario.mode == STOP);
  }

  std::size_t cases = 0;
  for (const SweepCase& sweep : AllCases()) {
    cases += sweep.scenario == GetParam() ? std::size_t{1} : std::size_t{0};
  }
  std::size_t failable = 0;
  for (const CallRecord& record : run.calls) {
    failable += hostsim::FailuresOf(record.call).size();
  }
  EXPECT_EQ(cases, failable) << "every failure of every call is swept";
  std::cout << "[ sweep    ] " << run.scenario.name << ": " << run.calls.size() << " host calls, "
            << cases << " failure cases (" << AllCases().size() << " in all)\n";
}

INSTANTIATE_TEST_SUITE_P(Commands, SuccessfulRunTest,
                         ::testing::Range(std::size_t{0}, std::size(SCENARIOS)),
                         [](const auto& command) {
                           return std::string(SCENARIOS[command.param].name);
                         });

// ---- The failed runs ---------------------------------------------------------------

class FaultSweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweepTest, FailsWithinTheRules) {
  const SweepCase& sweep = GetParam();
  const Scenario& scenario = SCENARIOS[sweep.scenario];
  const std::vector<CallRecord>& successful = SuccessfulCalls(sweep.scenario);
  CommandRun reference(scenario);
  reference.Execute();

  CommandRun run(scenario);
  run.host.Inject(Fault{.call = sweep.call,
                        .occurrence = sweep.occurrence,
                        .failure = sweep.failure,
                        .code = sweep.code});
  run.Execute();
  SCOPED_TRACE(std::string(scenario.name) + ", call " + std::to_string(sweep.index) + " (" +
               sweep.described + ") fails with " +
               std::string(hostsim::FailureName(sweep.failure)) +
               "\n  calls made: " + ::testing::PrintToString(Described(run.calls)));

  // The fault struck the call it was meant for, and only that one.
  ASSERT_GT(run.calls.size(), sweep.index);
  const auto prefix = [&sweep](const std::vector<CallRecord>& calls) {
    std::vector<std::string> described = Repeatable(calls);
    described.resize(std::min(described.size(), sweep.index));
    return described;
  };
  EXPECT_EQ(prefix(run.calls), prefix(successful)) << "the calls before the failing one";
  EXPECT_EQ(run.calls[sweep.index].call, sweep.call);
  EXPECT_TRUE(run.calls[sweep.index].injected);
  EXPECT_EQ(std::count_if(run.calls.begin(), run.calls.end(),
                          [](const CallRecord& record) { return record.injected; }),
            1);

  const std::optional<PF_Err> expected = ExpectedResult(sweep, reference.err);
  ASSERT_TRUE(expected.has_value()) << "no rule says what this failure of this command returns";
  EXPECT_EQ(run.err, *expected);

  if (GivesBack(sweep.call)) {
    // Nothing to do about it: the command runs as it does without the failure.
    EXPECT_EQ(KindsOf(run.calls), KindsOf(reference.calls));
    EXPECT_EQ(run.output.SamePixels(run.input), reference.output.SamePixels(reference.input));
    EXPECT_EQ(run.host.info_text().has_value(), reference.host.info_text().has_value());
    EXPECT_EQ(run.host.LiveHandleCount(), reference.host.LiveHandleCount());
  } else {
    CheckNothingAfterFailure(run.calls, sweep.index);
  }
  CheckRun(run);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultSweepTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& sweep) { return sweep.param.name; });

}  // namespace
}  // namespace timepiece_test
