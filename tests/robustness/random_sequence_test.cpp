// A long, seeded run of random commands on one host: every selector (handled
// ones, unhandled ones, negative and very large ones), commands out of the
// host's usual order, and random failures of host calls. The host keeps its
// side of the contract (it passes back the global handle it holds and hands
// each successful pre-render's data to one later render), and after every
// command the module has broken no rule, holds no suite, and left alive
// exactly the global handle plus the pre-render data the host still holds.
//
// TIMEPIECE_RANDOM_SEED replays a run, TIMEPIECE_RANDOM_COMMANDS sets its
// length, and TIMEPIECE_RANDOM_TRACE=1 prints every command as it is sent.
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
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

constexpr std::uint64_t DEFAULT_SEED = 0x7173E5EED;
constexpr std::uint64_t DEFAULT_COMMANDS = 100'000;
constexpr std::size_t HISTORY_KEPT = 8;
// Pre-render data beyond this many frames is dropped by the host, oldest first.
constexpr std::size_t PENDING_KEPT = 16;

constexpr A_long WIDTH = 8;
constexpr A_long HEIGHT = 4;

const PF_Cmd UNHANDLED_SELECTORS[] = {2,  5,  6,  7,   10,      15,      20, 21,  22,
                                      25, 26, 30, 100, 0x10000, INT_MAX, -1, -24, INT_MIN};
const PF_Err NOTABLE_CODES[] = {hostsim::INJECTED_ERROR,
                                1,
                                -1,
                                PF_Err_OUT_OF_MEMORY,
                                PF_Err_INTERNAL_STRUCT_DAMAGED,
                                PF_Err_BAD_CALLBACK_PARAM,
                                INT_MIN,
                                INT_MAX};
struct SuiteName {
  const char* name;
  std::int32_t version;
};
const SuiteName SUITES[] = {{kPFHandleSuite, kPFHandleSuiteVersion2},
                            {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7},
                            {kPFAdvAppSuite, kPFAdvAppSuiteVersion2}};

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  // The tests run on one thread, and nothing sets the environment.
  const char* text = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  return std::strtoull(text, nullptr, 0);
}

bool IsHandled(PF_Cmd cmd) {
  return cmd == PF_Cmd_ABOUT || cmd == PF_Cmd_GLOBAL_SETUP || cmd == PF_Cmd_GLOBAL_SETDOWN ||
         cmd == PF_Cmd_PARAMS_SETUP || cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER;
}

std::vector<HostCall> CallsThatCanFail() {
  std::vector<HostCall> calls;
  for (int kind = 0; kind <= static_cast<int>(HostCall::Strcpy); ++kind) {
    const auto call = static_cast<HostCall>(kind);
    if (!hostsim::FailuresOf(call).empty()) {
      calls.push_back(call);
    }
  }
  return calls;
}

// A frame the host has pre-rendered and not yet rendered: its data is the host's.
struct PendingFrame {
  PF_Handle handle;
  hostsim::Instance* instance;
};

class RandomSequence {
 public:
  RandomSequence(std::uint64_t run_seed, bool trace_commands)
      : seed(run_seed), trace(trace_commands), random(run_seed) {
    input.FillPattern(11);
    // Start and Stop instances, and two whose mode the module does not know.
    for (const A_long mode : {1, 2, 1, 2, 0, 3}) {
      instances.push_back(&host.AddInstance(mode, static_cast<A_long>(Below(11))));
    }
  }

  // Sends one random command under random conditions and checks what it left;
  // a description of the problem, if there is one.
  std::optional<std::string> Step(std::uint64_t index) {
    host.ClearCalls();
    // Each command's name goes in front of the conditions it ran under.
    command_index = index;
    std::string description = Arrange();
    std::optional<std::string> problem = SendOne(description);
    description = "#" + std::to_string(index) + " " + description;
    Restore();
    history.push_back(description);
    if (history.size() > HISTORY_KEPT) {
      history.pop_front();
    }
    if (!problem) {
      problem = Invariants();
    }
    return problem;
  }

  // The host's clean-up at the end: it drops the frames it holds and sets the module down.
  std::optional<std::string> Finish() {
    for (const PendingFrame& frame : pending) {
      host.DiscardHandle(frame.handle);
    }
    pending.clear();
    if (host.GlobalSetdown() != PF_Err_NONE) {
      return "the closing set-down failed";
    }
    if (const auto problems = host.Audit(); !problems.empty()) {
      return "left at the end: " + ::testing::PrintToString(problems);
    }
    return std::nullopt;
  }

  [[nodiscard]] std::string Report(const std::string& problem) const {
    std::ostringstream text;
    text << "seed " << seed << " (replay with TIMEPIECE_RANDOM_SEED=" << seed << "): " << problem
         << "\n  last commands, the failing one last:";
    for (const std::string& line : history) {
      text << "\n    " << line;
    }
    text << "\n  its host calls:";
    for (const std::string& call : CallList(host)) {
      text << "\n    " << call;
    }
    return text.str();
  }

  std::map<std::string, std::uint64_t> counts;  // what the run covered

 private:
  std::uint64_t Below(std::uint64_t bound) { return random() % bound; }

  // With tracing on, names the command before it is sent, so that a crash shows which.
  void Announce(const std::string& description) const {
    if (trace) {
      std::cout << "#" << command_index << " " << description << std::flush;
    }
  }
  bool Chance(std::uint64_t percent) { return Below(100) < percent; }

  // Faults and withdrawn suites for the next command only.
  std::string Arrange() {
    std::string conditions;
    armed_code.reset();
    if (Chance(30)) {
      Fault fault;
      fault.call = failable[Below(failable.size())];
      const std::vector<Failure> ways = hostsim::FailuresOf(fault.call);
      fault.failure = ways[Below(ways.size())];
      fault.occurrence = Below(3);
      fault.code = Chance(70) ? NOTABLE_CODES[Below(std::size(NOTABLE_CODES))]
                              : static_cast<PF_Err>(static_cast<std::uint32_t>(random()) | 1U);
      host.Inject(fault);
      armed_code = fault.code;
      ++counts["faults armed"];
      conditions += "; " + std::string(hostsim::HostCallName(fault.call)) + " #" +
                    std::to_string(fault.occurrence) + " fails with " +
                    std::string(hostsim::FailureName(fault.failure)) + " (" +
                    std::to_string(fault.code) + ")";
    }
    if (Chance(3)) {
      host.SetBasicSuiteAvailable(false);
      conditions += "; no basic suite";
    }
    if (Chance(5)) {
      withdrawn = Below(std::size(SUITES));
      const SuiteName& suite = SUITES[*withdrawn];
      host.SetSuiteAvailable(suite.name, suite.version, false);
      conditions += std::string("; no ") + suite.name + " v" + std::to_string(suite.version);
    }
    host.SetTime(static_cast<A_long>(Below(1000)), 1 + static_cast<A_long>(Below(3)), 24);
    return conditions;
  }

  void Restore() {
    host.ClearFaults();
    host.SetBasicSuiteAvailable(true);
    if (withdrawn) {
      host.SetSuiteAvailable(SUITES[*withdrawn].name, SUITES[*withdrawn].version, true);
      withdrawn.reset();
    }
  }

  [[nodiscard]] bool Allowed(PF_Err err) const {
    return err == PF_Err_NONE || err == PF_Err_OUT_OF_MEMORY ||
           err == PF_Err_INTERNAL_STRUCT_DAMAGED || err == PF_Err_BAD_CALLBACK_PARAM ||
           (armed_code && err == *armed_code);
  }

  // Whether the command's lock of the handle failed.
  [[nodiscard]] bool LockFailed(PF_Handle handle) const {
    const std::uint64_t serial = host.HandleSerial(handle);
    for (const CallRecord& record : host.calls()) {
      if (record.call == HostCall::LockHandle && record.handle == serial && record.null_result) {
        return true;
      }
    }
    return false;
  }

  [[nodiscard]] bool HandleSuiteAcquired() const {
    for (const CallRecord& record : host.calls()) {
      if (record.call == HostCall::AcquireSuite && record.suite == kPFHandleSuite &&
          record.result == kSPNoError && !record.null_result) {
        return true;
      }
    }
    return false;
  }

  std::optional<std::string> SendOne(std::string& description) {
    const std::uint64_t pick = Below(100);
    std::optional<std::string> problem;
    PF_Err err = PF_Err_NONE;
    if (pick < 4) {
      description = "ABOUT" + description;
      Announce(description);
      err = host.About().err;
      if (err != PF_Err_NONE) {
        problem = "About failed";
      }
    } else if (pick < 10) {
      description = "GLOBAL_SETUP" + description;
      Announce(description);
      err = GlobalSetup(problem);
    } else if (pick < 14) {
      description = "GLOBAL_SETDOWN" + description;
      Announce(description);
      err = GlobalSetdown(problem);
    } else if (pick < 19) {
      description = "PARAMS_SETUP" + description;
      Announce(description);
      err = host.ParamsSetup().err;
    } else if (pick < 54) {
      err = PreRender(description, problem);
    } else if (pick < 90) {
      err = Render(description, problem);
    } else {
      err = Unhandled(description, problem);
    }
    description += " -> " + std::to_string(err);
    if (trace) {
      std::cout << " -> " << err << std::endl;
    }
    if (!problem && !Allowed(err)) {
      problem = "result " + std::to_string(err) + " is no code of the module's nor the host's";
    }
    ++counts[err == PF_Err_NONE ? "succeeded" : "failed"];
    return problem;
  }

  PF_Err GlobalSetup(std::optional<std::string>& problem) {
    const PF_Handle old = host.global_data();
    const Host::CommandResult result = host.GlobalSetup();
    if (result.err != PF_Err_NONE) {
      if (result.out_data.global_data != host.out_data_template().global_data) {
        problem = "a failed set-up wrote global_data";
      }
      if (host.global_data() != old) {
        problem = "the host lost its global handle";
      }
      return result.err;
    }
    start_since_setup = false;
    if (old != nullptr) {
      // The new handle replaces the old one, which is the host's to dispose of.
      ++counts["second set-ups"];
      host.DiscardHandle(old);
    }
    return result.err;
  }

  PF_Err GlobalSetdown(std::optional<std::string>& problem) {
    const PF_Handle old = host.global_data();
    if (old == nullptr) {
      ++counts["set-downs without set-up"];
    }
    const PF_Err err = host.GlobalSetdown();
    if (old != nullptr) {
      const auto state = host.HandleState(old);
      if (!state) {
        problem = "the global handle vanished";
      } else if (state->disposed != (err == PF_Err_NONE)) {
        problem = err == PF_Err_NONE ? "a successful set-down left the global handle"
                                     : "a failed set-down disposed of the global handle";
      } else if (!state->disposed) {
        // It could not be given back; the host is done with it all the same.
        host.DiscardHandle(old);
      }
    }
    return err;
  }

  PF_Err PreRender(std::string& description, std::optional<std::string>& problem) {
    hostsim::Instance* instance = instances[Below(instances.size())];
    description = "SMART_PRE_RENDER mode " + std::to_string(instance->mode) + description;
    Announce(description);
    hostsim::PreRenderSetup setup;
    setup.request.rect = PF_LRect{0, 0, WIDTH, HEIGHT};
    setup.request.channel_mask = PF_ChannelMask_ARGB;
    setup.layer.result_rect = PF_LRect{0, 0, WIDTH, HEIGHT};
    setup.layer.max_result_rect = PF_LRect{0, 0, WIDTH, HEIGHT};
    const hostsim::PreRenderResult result = host.PreRender(*instance, setup);
    void* data = result.output.pre_render_data;
    if (result.err != PF_Err_NONE) {
      if (data != nullptr) {
        problem = "a failed pre-render published data";
      }
      return result.err;
    }
    const auto state = host.HandleState(static_cast<PF_Handle>(data));
    if (!state || state->disposed) {
      problem = "a successful pre-render published no live handle";
      return result.err;
    }
    description += " (frame #" + std::to_string(state->serial) + ")";
    pending.push_back(PendingFrame{static_cast<PF_Handle>(data), instance});
    if (pending.size() > PENDING_KEPT) {
      // A frame the host decided not to render after all.
      host.DiscardHandle(pending.front().handle);
      pending.erase(pending.begin());
      ++counts["frames dropped by the host"];
    }
    return result.err;
  }

  PF_Err Render(std::string& description, std::optional<std::string>& problem) {
    PendingFrame frame{nullptr, instances[Below(instances.size())]};
    if (!pending.empty() && Chance(90)) {
      const std::size_t which = Below(pending.size());
      frame = pending[which];
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(which));
    } else {
      ++counts["renders without a pre-render"];
    }
    description =
        "SMART_RENDER mode " + std::to_string(frame.instance->mode) +
        (frame.handle != nullptr ? " of frame #" + std::to_string(host.HandleSerial(frame.handle))
                                 : std::string(" without pre-render data")) +
        (host.global_data() == nullptr ? " without global data" : "") + description;
    if (frame.handle != nullptr && host.global_data() != nullptr && frame.instance->mode == 2 &&
        !start_since_setup) {
      ++counts["Stop renders before any Start"];
    }
    Announce(description);
    output.Fill(0);
    const hostsim::RenderSetup setup{
        .pre_render_data = frame.handle, .input = &input.world(), .output = &output.world()};
    const PF_Err err = host.Render(*frame.instance, setup).err;
    if (err == PF_Err_NONE && frame.instance->mode == 1) {
      start_since_setup = true;
    }
    if (frame.handle != nullptr) {
      // The render owns the frame's data: it gives it back unless it never had
      // the suite to, or could not lock it (then it leaves it alone, as most
      // likely no live handle).
      const auto state = host.HandleState(frame.handle);
      const bool lock_failed = LockFailed(frame.handle);
      if (!state) {
        problem = "the frame's handle vanished";
      } else if (state->disposed && lock_failed) {
        problem = "the render disposed of a handle it could not lock";
      } else if (!state->disposed) {
        if (HandleSuiteAcquired() && !lock_failed) {
          problem = "the render kept its frame's handle";
        } else {
          host.DiscardHandle(frame.handle);
          ++counts["frames left alone by the render"];
        }
      }
    } else if (!host.calls().empty()) {
      problem = "a render without pre-render data called the host";
    }
    return err;
  }

  PF_Err Unhandled(std::string& description, std::optional<std::string>& problem) {
    PF_Cmd cmd = UNHANDLED_SELECTORS[Below(std::size(UNHANDLED_SELECTORS))];
    if (Chance(50)) {
      do {
        cmd = static_cast<PF_Cmd>(static_cast<std::uint32_t>(random()));
      } while (IsHandled(cmd));
    }
    description = "selector " + std::to_string(cmd) + description;
    Announce(description);
    ++counts["unhandled selectors"];
    PF_InData in_data = host.MakeInData(instances[Below(instances.size())]);
    PF_OutData out_data = host.out_data_template();
    std::memset(&out_data, 0x5C, sizeof out_data);
    // As bytes, padding included: the module must not write the record at all.
    std::array<unsigned char, sizeof out_data> before{};
    std::array<unsigned char, sizeof out_data> after{};
    std::memcpy(before.data(), &out_data, sizeof out_data);
    unsigned char extra[64];
    std::memset(extra, 0x7D, sizeof extra);
    const PF_Err err = host.Send(cmd, in_data, out_data, extra);
    std::memcpy(after.data(), &out_data, sizeof out_data);
    if (err != PF_Err_NONE || !host.calls().empty() || after != before) {
      problem = "an unhandled selector was not ignored";
    }
    return err;
  }

  // What must hold between any two commands.
  std::optional<std::string> Invariants() {
    if (!host.violations().empty()) {
      return "the module broke the host's rules: " + ::testing::PrintToString(host.violations());
    }
    if (host.OutstandingSuites() != 0) {
      return std::to_string(host.OutstandingSuites()) + " suite(s) not given back";
    }
    std::vector<PF_Handle> alive;
    if (host.global_data() != nullptr) {
      alive.push_back(host.global_data());
    }
    for (const PendingFrame& frame : pending) {
      alive.push_back(frame.handle);
    }
    if (host.LiveHandleCount() != alive.size()) {
      return std::to_string(host.LiveHandleCount()) + " live handle(s), where the host holds " +
             std::to_string(alive.size());
    }
    for (const PF_Handle handle : alive) {
      const auto state = host.HandleState(handle);
      if (!state || state->disposed) {
        return "a handle the host holds was disposed of";
      }
      if (state->locks != 0) {
        return "handle #" + std::to_string(state->serial) + " left locked";
      }
    }
    return std::nullopt;
  }

  std::uint64_t seed;
  bool trace;
  std::mt19937_64 random;
  Host host{Module().entry_point()};
  hostsim::Image input{WIDTH, HEIGHT, hostsim::Depth::Bits8};
  hostsim::Image output{WIDTH, HEIGHT, hostsim::Depth::Bits8};
  std::vector<hostsim::Instance*> instances;
  std::vector<PendingFrame> pending;
  std::deque<std::string> history;
  const std::vector<HostCall> failable = CallsThatCanFail();
  std::optional<PF_Err> armed_code;
  std::optional<std::size_t> withdrawn;
  bool start_since_setup = false;
  std::uint64_t command_index = 0;
};

TEST(RandomSequenceTest, EveryCommandLeavesTheHostConsistent) {
  const std::uint64_t seed = FromEnvironment("TIMEPIECE_RANDOM_SEED", DEFAULT_SEED);
  const std::uint64_t commands = FromEnvironment("TIMEPIECE_RANDOM_COMMANDS", DEFAULT_COMMANDS);
  const bool trace = FromEnvironment("TIMEPIECE_RANDOM_TRACE", 0) != 0;
  // Printed first, so that a run the module crashes can be replayed; with
  // TIMEPIECE_RANDOM_TRACE=1 the replay names each command before it is sent.
  std::cout << "[ random   ] seed " << seed << ", " << commands
            << " commands (replay: TIMEPIECE_RANDOM_SEED=" << seed << " TIMEPIECE_RANDOM_TRACE=1)"
            << std::endl;

  RandomSequence sequence(seed, trace);
  for (std::uint64_t index = 0; index < commands; ++index) {
    if (const std::optional<std::string> problem = sequence.Step(index)) {
      FAIL() << sequence.Report(*problem);
    }
  }
  if (const std::optional<std::string> problem = sequence.Finish()) {
    FAIL() << sequence.Report(*problem);
  }

  for (const auto& [what, count] : sequence.counts) {
    std::cout << "[ random   ] " << what << ": " << count << "\n";
  }
  // A run long enough to mean anything has met every kind of disorder.
  if (commands >= 1000) {
    for (const char* what : {"faults armed", "second set-ups", "set-downs without set-up",
                             "renders without a pre-render", "Stop renders before any Start",
                             "unhandled selectors", "failed", "succeeded"}) {
      EXPECT_GT(sequence.counts[what], 0U) << what;
    }
  }
}

}  // namespace
}  // namespace timepiece_test
