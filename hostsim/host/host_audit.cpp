// What the host saw: the record of every call the module made, the rules it
// broke (calls on a thread that runs no command among them), and what it
// left behind.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <optional>
#include <tuple>
#include <utility>

#include "hostsim/host/host.h"
#include "hostsim/host/host_internal.h"

namespace hostsim {

// Builds one line from the call's name, the arguments that matter for that kind of call and, where
// the call reports one, its error code. A kind with no case of its own prints its name and error
// only. A new HostCall whose arguments should show in the text therefore needs a case here, or
// they go unmentioned.
std::string Describe(const CallRecord& record) {
  std::string text(HostCallName(record.call));
  // Success adds nothing, so a failed call stands out: a result of 4 on an AddParam of index 2
  // gives the name followed by "(2) -> 4".
  const auto result = [&record] {
    return record.result == PF_Err_NONE ? std::string() : " -> " + std::to_string(record.result);
  };
  switch (record.call) {
    case HostCall::AcquireSuite:
      text += "(\"" + record.suite + "\", " + std::to_string(record.suite_version) + ")" +
              result() + (record.null_result ? " (no table)" : "");
      break;
    case HostCall::ReleaseSuite:
      text += "(\"" + record.suite + "\", " + std::to_string(record.suite_version) + ")" + result();
      break;
    case HostCall::NewHandle:
      text += "(" + std::to_string(record.size) + ") -> " + internal::HandleName(record.handle);
      break;
    case HostCall::LockHandle:
      text +=
          "(" + internal::HandleName(record.handle) + ")" + (record.null_result ? " -> null" : "");
      break;
    case HostCall::UnlockHandle:
    case HostCall::DisposeHandle:
      text += "(" + internal::HandleName(record.handle) + ")";
      break;
    case HostCall::RegisterWithAEGP:
      text += "(\"" + record.plugin_name + "\", " + internal::HandleName(record.handle) + "+" +
              std::to_string(record.plugin_id_offset) + ")" + result();
      break;
    case HostCall::InfoDrawText:
      text += "(\"" + record.line1 + "\", \"" + record.line2 + "\")" + result();
      break;
    case HostCall::AddParam:
    case HostCall::CheckoutParam:
      text += "(" + std::to_string(record.param_index) + ")" + result();
      break;
    case HostCall::CheckoutLayerPixels:
      text += "(" + std::to_string(record.checkout_id) + ")" + result();
      break;
    case HostCall::CheckoutLayer:
      text += "(" + std::to_string(record.param_index) + ", id " +
              std::to_string(record.checkout_id) + ")" + result();
      break;
    case HostCall::Sprintf:
    case HostCall::Strcpy:
      text += "(\"" + record.text + "\")";
      break;
    default:
      text += result();
      break;
  }
  // The mark comes last and for every kind of call, so that an error the host was told to produce
  // can be told from one it returned because of the module's arguments.
  if (record.injected) {
    text += " [made to fail]";
  }
  return text;
}

// Appends one call to the shared log, stamped with the command that made it and how deeply that
// command is nested. With recording off the call leaves no trace, not even in the counters.
void internal::HostState::Record(CallRecord&& record) {
  if (!recording) {
    return;
  }
  CommandFrame& innermost = frame();
  // A command that calls the host in a loop must not grow the record without
  // end before its time runs out: what it does beyond the first calls is
  // counted, not kept.
  if (++innermost.records > CALLS_KEPT_PER_COMMAND) {
    const StateLock lock(*this);
    ++calls_not_kept;
    return;
  }
  record.command = innermost.cmd;
  record.depth = 0;
  // Counts the frames from the innermost outwards, itself included: a command with no other around
  // it gets depth 1, one running inside it gets depth 2.
  for (const CommandFrame* running = &innermost; running != nullptr; running = running->outer) {
    ++record.depth;
  }
  const StateLock lock(*this);
  call_log.push_back(std::move(record));
}

// Keeps each distinct text once with a tally, so a rule broken in a loop takes one entry. The
// match is on the whole text, which means that messages differing only in a number, such as an
// index, are separate entries.
void internal::HostState::Violation(std::string what) {
  const StateLock lock(*this);
  const auto seen = std::find_if(rule_violations.begin(), rule_violations.end(),
                                 [&what](const RuleViolation& kept) { return kept.what == what; });
  if (seen != rule_violations.end()) {
    ++seen->times;
  } else if (rule_violations.size() < VIOLATIONS_KEPT) {
    rule_violations.push_back(RuleViolation{.what = std::move(what), .times = 1});
  } else {
    ++violations_beyond;
  }
}

namespace {

// The calls of each host callback made on a thread that runs no command, the
// last place for a function the host does not serve: a thread of the
// module's may call when no host is left at all, so they are counted here,
// for the hosts alive to report.
constexpr std::size_t CALL_KINDS = std::tuple_size_v<internal::OutsideCallCounts>;
// These counters belong to the process and only ever go up. A host therefore cannot read them as
// its own and has to subtract the values in its calls_outside_before. They are atomic because the
// calling threads have no host whose StateLock they could take.
std::array<std::atomic<std::uint64_t>, CALL_KINDS> calls_outside{};

}  // namespace

void internal::CountCallOutsideAnyCommand(std::optional<HostCall> call) noexcept {
  // A call with no HostCall goes to the last place, so that place must stay free of any
  // enumerator: the array has to be at least one longer than the highest HostCall value.
  calls_outside[call ? static_cast<std::size_t>(*call) : CALL_KINDS - 1].fetch_add(1);
}

internal::OutsideCallCounts internal::CallsOutsideSoFar() noexcept {
  OutsideCallCounts counts{};
  // Each counter is read on its own, so the result is not a picture of one instant when other
  // threads are calling meanwhile.
  for (std::size_t kind = 0; kind < CALL_KINDS; ++kind) {
    counts[kind] = calls_outside[kind].load();
  }
  return counts;
}

std::vector<std::string> internal::HostState::CallsOutsideAnyCommand() const {
  std::vector<std::string> breaches;
  const OutsideCallCounts now = CallsOutsideSoFar();
  for (std::size_t kind = 0; kind < CALL_KINDS; ++kind) {
    // Only what was added since this host's starting values is reported: a counter at 7 that stood
    // at 5 gives 2 calls. Since the counters are shared, hosts alive at the same time can each
    // report the same call.
    const std::uint64_t calls = now[kind] - calls_outside_before[kind];
    if (calls == 0) {
      continue;
    }
    // The last place is not a HostCall and must not be cast to one, hence the separate wording.
    const std::string name = kind + 1 == CALL_KINDS
                                 ? std::string("a suite function that this host does not serve")
                                 : std::string(HostCallName(static_cast<HostCall>(kind)));
    breaches.push_back(name + " called on a thread that runs no command (" + std::to_string(calls) +
                       (calls == 1 ? " call" : " calls") +
                       ", refused): the host serves its callbacks during a command, on the "
                       "thread that runs it");
  }
  return breaches;
}

void internal::HoldReturnMsg(HostState& host, PF_Cmd cmd, A_char (&return_msg)[HOST_TEXT_SIZE]) {
  // A length equal to the full array size means that no terminator was found. Writing one over the
  // last byte lets later readers treat the array as an ordinary C string, at the price of its last
  // character.
  if (HostTextLength(return_msg) == HOST_TEXT_SIZE) {
    host.Violation(std::string(CommandName(cmd)) + " left return_msg with no terminator in its " +
                   std::to_string(HOST_TEXT_SIZE) + " bytes; the host keeps the first " +
                   std::to_string(HOST_TEXT_SIZE - 1));
    return_msg[HOST_TEXT_SIZE - 1] = '\0';
  }
}

void internal::HostState::ShowInfo(std::string line1, std::string line2) {
  InfoText lines{std::move(line1), std::move(line2)};
  // The lines are kept twice: in the frame for the running command, and in the state as the latest
  // shown by any command. The frame takes its copy first because the move below empties the local
  // one.
  frame().info = lines;
  const StateLock lock(*this);
  info_lines = std::move(lines);
}

// Gives the live log and not a copy, so its contents change as further calls are recorded and
// vanish with ClearCalls.
const std::vector<CallRecord>& Host::calls() const {
  return state->call_log;
}

// Empties the log only. The count of calls not kept, the violations and the running frames'
// allowances stay as they were.
void Host::ClearCalls() {
  state->call_log.clear();
}

// Lists the kept breaches in the order they first occurred, then the number of those beyond the
// bound, then the calls made outside any command. A text seen three times appears once, with "(3
// times)" after it.
std::vector<std::string> Host::violations() const {
  const internal::StateLock lock(*state);
  std::vector<std::string> broken;
  for (const internal::HostState::RuleViolation& kept : state->rule_violations) {
    broken.push_back(kept.times == 1 ? kept.what
                                     : kept.what + " (" + std::to_string(kept.times) + " times)");
  }
  if (state->violations_beyond > 0) {
    broken.push_back("and " + std::to_string(state->violations_beyond) +
                     " more breaches of the host's rules, not listed");
  }
  for (std::string& outside : state->CallsOutsideAnyCommand()) {
    broken.push_back(std::move(outside));
  }
  return broken;
}

AEGP_PluginID Host::last_plugin_id() const {
  return state->plugin_id_given;
}

// Returns copies in call order, which stay valid after ClearCalls. Calls past a command's
// allowance were never logged and are missing here, as they are from CountOf.
std::vector<CallRecord> Host::CallsOf(HostCall call) const {
  const std::vector<CallRecord>& call_log = state->call_log;
  std::vector<CallRecord> found;
  std::copy_if(call_log.begin(), call_log.end(), std::back_inserter(found),
               [call](const CallRecord& record) { return record.call == call; });
  return found;
}

std::size_t Host::CountOf(HostCall call) const {
  const std::vector<CallRecord>& call_log = state->call_log;
  return static_cast<std::size_t>(
      std::count_if(call_log.begin(), call_log.end(),
                    [call](const CallRecord& record) { return record.call == call; }));
}

std::vector<std::string> Host::Audit() const {
  // Held across both parts so that they describe the same state. violations() and LeftBehind()
  // take the lock again on this thread, so StateLock has to allow nesting.
  const internal::StateLock lock(*state);
  std::vector<std::string> problems = violations();
  const std::vector<std::string> left = LeftBehind();
  problems.insert(problems.end(), left.begin(), left.end());
  return problems;
}

std::vector<std::string> Host::LeftBehind() const {
  const internal::StateLock lock(*state);
  const internal::HostState& host = *state;
  const PF_Handle global_handle = host.global_handle;
  const auto& handles = host.handles;
  std::vector<std::string> problems;
  for (const auto& [cell, slot] : handles) {
    // A disposed handle keeps its entry in the table, so being present does not mean being alive
    // and the flag has to be tested.
    if (slot.info.disposed) {
      continue;
    }
    // The published global handle may outlive the commands and is not a leftover, but it must not
    // stay locked. Any other live handle can produce both lines.
    if (cell != global_handle) {
      problems.push_back("handle " + internal::HandleName(slot.info.serial) + " of " +
                         std::to_string(slot.info.size) + " bytes was left over");
    }
    if (slot.info.locks > 0) {
      problems.push_back("handle " + internal::HandleName(slot.info.serial) + " is still locked");
    }
  }
  if (global_handle != nullptr) {
    const auto found = handles.find(global_handle);
    // Both cases count as dead: a pointer that is not in the table at all, and one whose entry is
    // marked disposed.
    if (found == handles.end() || found->second.info.disposed) {
      problems.emplace_back("the published global handle is not a live handle");
    }
  }
  return problems;
}

std::size_t Host::OutstandingSuites() const {
  const internal::StateLock lock(*state);
  return state->suites_leaked;
}

}  // namespace hostsim
