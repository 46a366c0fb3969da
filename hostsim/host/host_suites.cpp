// The suite broker the host hands out in PF_InData::pica_basicP, and the
// three suites it serves: "PF Handle Suite" 2, "AEGP Utility Suite" 7 and
// "PF AE Adv App Suite" 2. A suite can be withdrawn, and every acquisition
// is counted against the command that made it.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "hostsim/host/host.h"
#include "hostsim/host/host_internal.h"

namespace hostsim {

namespace internal {

namespace {

// ---- Basic suite -----------------------------------------------------------

SPErr AcquireSuite(const char* name, std::int32_t version, const void** suite) {
  // CallbackScope names the call being served and gives the host state behind it. The callbacks
  // here build their record first, so that a refused or faulted call can still be recorded with
  // its arguments.
  const CallbackScope scope{HostCall::AcquireSuite};
  HostState& host = scope.host();
  CallRecord record{.call = HostCall::AcquireSuite,
                    .suite = name != nullptr ? name : "",
                    .suite_version = version};
  // With nowhere to put a table the call ends here, before a fault is taken or a record made, so
  // an injected fault stays pending for a later acquisition.
  if (suite == nullptr) {
    host.Violation("AcquireSuite without a place for the suite");
    return kSPSuiteNotFoundError;
  }
  // A withdrawn suite, an unknown name and a version the host lacks all come out as a null table,
  // and so get the same refusal below.
  const void* table = host.SuiteServed(record.suite, version)
                          ? HostState::SuiteTable(record.suite, version)
                          : nullptr;
  bool held = false;
  // A fault is asked for before the table is looked at, so it decides the outcome even for a suite
  // that could have been served. `held` stays false on this path, so a faulted acquisition adds
  // nothing to the command's count, even when it leaves a pointer behind.
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::AcquireSuite, record.suite)) {
    record.injected = true;
    switch (fault->failure) {
      case Failure::ErrorWithPointer: {
        // SuiteTable() ignores withdrawal, so the caller gets the real table along with the error
        // when one exists. For an unknown suite the host's own address stands in, because this
        // failure has to leave a pointer that is not null.
        const void* any_table = HostState::SuiteTable(record.suite, version);
        *suite = any_table != nullptr ? any_table : &host;
        record.result = fault->code;
        break;
      }
      case Failure::NullWithNoError:
        *suite = nullptr;
        record.result = kSPNoError;
        break;
      default:
        record.result = kSPSuiteNotFoundError;
        break;
    }
  } else if (table == nullptr) {
    record.result = kSPSuiteNotFoundError;
  } else {
    *suite = table;
    held = true;
  }
  record.null_result = *suite == nullptr;
  if (held) {
    // A missing key starts at zero, so the first acquisition makes it 1. Acquiring "PF Handle
    // Suite" 2 twice gives 2, and two releases bring it down to 1 and then remove the entry.
    ++HostState::frame().suites[SuiteKey(record.suite, version)];
  }
  // Read out before the record is moved away on the next line.
  const SPErr result = record.result;
  host.Record(std::move(record));
  return result;
}

SPErr ReleaseSuite(const char* name, std::int32_t version) {
  const CallbackScope scope{HostCall::ReleaseSuite};
  HostState& host = scope.host();
  CallRecord record{.call = HostCall::ReleaseSuite,
                    .suite = name != nullptr ? name : "",
                    .suite_version = version};
  // The suite goes back whether or not the call then reports an error.
  const std::string key = SuiteKey(record.suite, version);
  auto& held = HostState::frame().suites;
  // A release matches on name and version together, so releasing version 1 does not give back a
  // held version 2. The entry is erased at zero, which leaves in the map just the suites still
  // held.
  if (const auto found = held.find(key); found != held.end() && found->second > 0) {
    if (--found->second == 0) {
      held.erase(found);
    }
  } else {
    host.Violation("ReleaseSuite of '" + key + "', which this command does not hold");
  }
  return ServeCall(host, std::move(record), [](CallRecord& /*record*/) { return kSPNoError; });
}

// Not const, unlike the suite tables below, because BasicSuite() returns a pointer to non-const.
SPBasicSuite basic_suite{GUARDED<AcquireSuite>, GUARDED<ReleaseSuite>};

// Fills the table slots that have no implementation here, so that a call through one of them is
// reported as a violation instead of jumping through a null pointer.
void UnusedSuiteFunction() {
  const CallbackScope scope;
  scope.host().Violation("called a suite function that this host does not serve");
}

// ---- PF Handle Suite -------------------------------------------------------

PF_Handle HostNewHandle(A_HandleSize size) {
  const CallbackScope scope{HostCall::NewHandle};
  HostState& host = scope.host();
  CallRecord record{.call = HostCall::NewHandle, .size = size};
  PF_Handle handle = nullptr;
  // An injected fault skips the allocation altogether: the caller gets a null handle and the host
  // has no block to account for.
  if (host.TakeFault(HostCall::NewHandle)) {
    record.injected = true;
  } else {
    handle = host.NewHandle(size);
  }
  record.handle = host.HandleSerial(handle);
  record.null_result = handle == nullptr;
  host.Record(std::move(record));
  return handle;
}

void* HostLockHandle(PF_Handle pf_handle) {
  const CallbackScope scope{HostCall::LockHandle};
  HostState& host = scope.host();
  // The serial is looked up before the lock is tried, so the record names the handle whether or
  // not a block comes back.
  CallRecord record{.call = HostCall::LockHandle, .handle = host.HandleSerial(pf_handle)};
  void* block = host.LockHandle(pf_handle, record);
  record.null_result = block == nullptr;
  host.Record(std::move(record));
  return block;
}

void HostUnlockHandle(PF_Handle pf_handle) {
  const CallbackScope scope{HostCall::UnlockHandle};
  HostState& host = scope.host();
  CallRecord record{.call = HostCall::UnlockHandle, .handle = host.HandleSerial(pf_handle)};
  host.UnlockHandle(pf_handle);
  host.Record(std::move(record));
}

void HostDisposeHandle(PF_Handle pf_handle) {
  const CallbackScope scope{HostCall::DisposeHandle};
  HostState& host = scope.host();
  // The serial has to be read before DisposeHandle(), since the record is to name a handle that is
  // gone by the time it is filed.
  CallRecord record{.call = HostCall::DisposeHandle, .handle = host.HandleSerial(pf_handle)};
  host.DisposeHandle(pf_handle);
  host.Record(std::move(record));
}

const PF_HandleSuite2 handle_suite{GUARDED<HostNewHandle>,       GUARDED<HostLockHandle>,
                                   GUARDED<HostUnlockHandle>,    GUARDED<HostDisposeHandle>,
                                   GUARDED<UnusedSuiteFunction>, GUARDED<UnusedSuiteFunction>};

// ---- AEGP Utility Suite ----------------------------------------------------

A_Err RegisterWithAEGP(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                       AEGP_PluginID* plugin_id) {
  const CallbackScope scope{HostCall::RegisterWithAEGP};
  HostState& host = scope.host();
  CallRecord record{.call = HostCall::RegisterWithAEGP,
                    .plugin_name = plugin_name != nullptr ? plugin_name : "",
                    .refcon = global_refcon};
  // When the place for the id can be located, the record keeps the two parts of the answer, the
  // handle and the offset. Otherwise both fields keep their defaults.
  if (const auto where = host.Locate(plugin_id)) {
    record.handle = where->first;
    record.plugin_id_offset = where->second;
  }
  return ServeCall(host, std::move(record), [&](CallRecord& /*record*/) {
    // Checked before NextPluginId(), so a refused registration uses up no id.
    if (plugin_id == nullptr) {
      return Refuse(host, "AEGP_RegisterWithAEGP without a place for the plug-in id");
    }
    const AEGP_PluginID id = host.NextPluginId();
    // Copied bytewise, which asks nothing of the alignment of the caller's pointer.
    std::memcpy(plugin_id, &id, sizeof id);
    return PF_Err_NONE;
  });
}

constexpr auto UNUSED = GUARDED<UnusedSuiteFunction>;
// The initialisers go by position, so RegisterWithAEGP must stay in the eighth slot. Dropping or
// adding an UNUSED would put it behind another function's entry.
const AEGP_UtilitySuite7 utility_suite{UNUSED, UNUSED, UNUSED, UNUSED,
                                       UNUSED, UNUSED, UNUSED, GUARDED<RegisterWithAEGP>};

// ---- PF AE Adv App Suite ---------------------------------------------------

// What the Info panel keeps of a line: as much as its line holds, the
// terminator left out. A longer line is a breach, and is cut there.
std::string InfoLine(HostState& host, const A_char* line, const char* which) {
  if (line == nullptr) {
    return {};
  }
  const std::size_t length = HostTextLength(line);
  // Reaching HOST_TEXT_SIZE means no terminator was found in that many characters. If the size
  // were 64, a line of 63 characters would pass whole, while a longer one would measure 64, be
  // reported, and be cut to 63 by the min() below.
  if (length == HOST_TEXT_SIZE) {
    host.Violation("PF_InfoDrawText of a " + std::string(which) + " line of more than " +
                   std::to_string(HOST_TEXT_SIZE - 1) +
                   " characters, more than the host's Info lines hold; the host keeps the first " +
                   std::to_string(HOST_TEXT_SIZE - 1));
  }
  return {line, std::min(length, HOST_TEXT_SIZE - 1)};
}

PF_Err InfoDrawText(const A_char* line1Z0, const A_char* line2Z0) {
  const CallbackScope scope{HostCall::InfoDrawText};
  HostState& host = scope.host();
  // Both lines are copied and measured while the record is built, first line first, so an overlong
  // line is reported even when the other is null and the call is then refused. A null line is
  // recorded as empty.
  return ServeCall(host,
                   CallRecord{.call = HostCall::InfoDrawText,
                              .line1 = InfoLine(host, line1Z0, "first"),
                              .line2 = InfoLine(host, line2Z0, "second")},
                   [&](CallRecord& drawn) {
                     if (line1Z0 == nullptr || line2Z0 == nullptr) {
                       return Refuse(host, "PF_InfoDrawText without its two lines");
                     }
                     // Shows the record's copies, which are already cut to length, not the
                     // caller's text.
                     host.ShowInfo(drawn.line1, drawn.line2);
                     return PF_Err_NONE;
                   });
}

const PF_AdvAppSuite2 adv_app_suite{
    UNUSED, UNUSED, UNUSED, UNUSED, UNUSED, UNUSED, GUARDED<InfoDrawText>};
}  // namespace

// Makes the key of a command's suite counts and the name used in violations: "PF Handle Suite" and
// 2 give "PF Handle Suite v2". Acquire and release must both build their key here to meet on the
// same entry.
std::string SuiteKey(std::string_view name, std::int32_t version) {
  return std::string(name) + " v" + std::to_string(version);
}

SPBasicSuite* BasicSuite() {
  return &basic_suite;
}

AEGP_PluginID HostState::NextPluginId() {
  const StateLock lock(*this);
  // Incremented before use under the lock, so two registrations cannot get the same id. The latest
  // id is also kept in plugin_id_given.
  return plugin_id_given = ++plugin_ids;
}

bool HostState::SuiteServed(std::string_view name, std::int32_t version) const {
  const StateLock lock(*this);
  return SuiteTable(name, version) != nullptr &&
         !suites_withdrawn.contains(std::make_pair(std::string(name), version));
}

// Name and version must both match exactly; a neighbouring version is not substituted. Withdrawal
// is left to SuiteServed().
const void* HostState::SuiteTable(std::string_view name, std::int32_t version) {
  if (name == kPFHandleSuite && version == kPFHandleSuiteVersion2) {
    return &handle_suite;
  }
  if (name == kAEGPUtilitySuite && version == kAEGPUtilitySuiteVersion7) {
    return &utility_suite;
  }
  if (name == kPFAdvAppSuite && version == kPFAdvAppSuiteVersion2) {
    return &adv_app_suite;
  }
  return nullptr;
}

}  // namespace internal

// Changes what later acquisitions find and leaves the counts alone, so a suite already held can
// still be released. The name is not checked against the served suites, and repeating a call
// changes nothing.
void Host::SetSuiteAvailable(std::string_view name, std::int32_t version, bool available) {
  const auto key = std::make_pair(std::string(name), version);
  if (available) {
    state->suites_withdrawn.erase(key);
  } else {
    state->suites_withdrawn.insert(key);
  }
}

}  // namespace hostsim
