// The suite broker the host hands out in PF_InData::pica_basicP, and the
// three suites it serves: "PF Handle Suite" 2, "AEGP Utility Suite" 7 and
// "PF AE Adv App Suite" 2. A suite can be withdrawn, and every acquisition
// is counted against the command that made it.
#include <cstring>
#include <utility>

#include "hostsim/host/host.h"
#include "hostsim/host/host_internal.h"

namespace hostsim {

namespace {

// ---- Basic suite -----------------------------------------------------------

SPErr AcquireSuite(const char* name, std::int32_t version, const void** suite) {
  Host& host = Host::Current();
  CallRecord record{
      .call = HostCall::AcquireSuite, .name = name != nullptr ? name : "", .version = version};
  if (suite == nullptr) {
    host.Violation("AcquireSuite without a place for the suite");
    return kSPSuiteNotFoundError;
  }
  const void* table =
      host.SuiteServed(record.name, version) ? Host::SuiteTable(record.name, version) : nullptr;
  bool held = false;
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::AcquireSuite, record.name)) {
    record.injected = true;
    switch (fault->failure) {
      case Failure::ErrorWithPointer: {
        const void* any_table = Host::SuiteTable(record.name, version);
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
    ++host.frame()->suites[internal::SuiteKey(record.name, version)];
  }
  const SPErr result = record.result;
  host.Record(std::move(record));
  return result;
}

SPErr ReleaseSuite(const char* name, std::int32_t version) {
  Host& host = Host::Current();
  CallRecord record{
      .call = HostCall::ReleaseSuite, .name = name != nullptr ? name : "", .version = version};
  const std::string key = internal::SuiteKey(record.name, version);
  auto& held = host.frame()->suites;
  if (const auto found = held.find(key); found != held.end() && found->second > 0) {
    if (--found->second == 0) {
      held.erase(found);
    }
  } else {
    host.Violation("ReleaseSuite of '" + key + "', which this command does not hold");
  }
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::ReleaseSuite, record.name)) {
    record.injected = true;
    record.result = fault->code;
  }
  const SPErr result = record.result;
  host.Record(std::move(record));
  return result;
}

SPBasicSuite basic_suite{AcquireSuite, ReleaseSuite};

void UnusedSuiteFunction() {
  Host::Current().Violation("called a suite function that this host does not serve");
}

// ---- PF Handle Suite -------------------------------------------------------

PF_Handle HostNewHandle(A_HandleSize size) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::NewHandle, .number = size};
  PF_Handle handle = nullptr;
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
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::LockHandle, .handle = host.HandleSerial(pf_handle)};
  void* block = host.LockHandle(pf_handle, record);
  record.null_result = block == nullptr;
  host.Record(std::move(record));
  return block;
}

void HostUnlockHandle(PF_Handle pf_handle) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::UnlockHandle, .handle = host.HandleSerial(pf_handle)};
  host.UnlockHandle(pf_handle, record);
  host.Record(std::move(record));
}

void HostDisposeHandle(PF_Handle pf_handle) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::DisposeHandle, .handle = host.HandleSerial(pf_handle)};
  host.DisposeHandle(pf_handle, record);
  host.Record(std::move(record));
}

const PF_HandleSuite2 handle_suite{HostNewHandle,     HostLockHandle,      HostUnlockHandle,
                                   HostDisposeHandle, UnusedSuiteFunction, UnusedSuiteFunction};

// ---- AEGP Utility Suite ----------------------------------------------------

A_Err RegisterWithAEGP(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                       AEGP_PluginID* plugin_id) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::RegisterWithAEGP,
                    .name = plugin_name != nullptr ? plugin_name : "",
                    .pointer = global_refcon};
  if (const auto where = host.Locate(plugin_id)) {
    record.handle = where->first;
    record.number = static_cast<std::int64_t>(where->second);
  }
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::RegisterWithAEGP)) {
    record.injected = true;
    record.result = fault->code;
  } else if (plugin_id == nullptr) {
    host.Violation("AEGP_RegisterWithAEGP without a place for the plug-in id");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    const AEGP_PluginID id = host.NextPluginId();
    std::memcpy(plugin_id, &id, sizeof id);
  }
  const A_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

const AEGP_UtilitySuite7 utility_suite{
    UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction,
    UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction, RegisterWithAEGP};

// ---- PF AE Adv App Suite ---------------------------------------------------

PF_Err InfoDrawText(const A_char* line1Z0, const A_char* line2Z0) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::InfoDrawText,
                    .text = line1Z0 != nullptr ? line1Z0 : "",
                    .text2 = line2Z0 != nullptr ? line2Z0 : ""};
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::InfoDrawText)) {
    record.injected = true;
    record.result = fault->code;
  } else if (line1Z0 == nullptr || line2Z0 == nullptr) {
    host.Violation("PF_InfoDrawText without its two lines");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    host.ShowInfo(record.text, record.text2);
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

const PF_AdvAppSuite2 adv_app_suite{UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction,
                                    UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction,
                                    InfoDrawText};
}  // namespace

namespace internal {

std::string SuiteKey(std::string_view name, std::int32_t version) {
  return std::string(name) + " v" + std::to_string(version);
}

SPBasicSuite* BasicSuite() {
  return &basic_suite;
}

}  // namespace internal

void Host::SetSuiteAvailable(std::string_view name, std::int32_t version, bool available) {
  const auto key = std::make_pair(std::string(name), version);
  if (available) {
    suites_withdrawn.erase(key);
  } else {
    suites_withdrawn.insert(key);
  }
}

bool Host::SuiteServed(std::string_view name, std::int32_t version) const {
  return SuiteTable(name, version) != nullptr &&
         !suites_withdrawn.contains(std::make_pair(std::string(name), version));
}

const void* Host::SuiteTable(std::string_view name, std::int32_t version) {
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

}  // namespace hostsim
