// Host suites for one command.
//
// A handler that calls suite functions builds one SuiteCache on the host's
// basic suite and asks it for the suite before every suite call. The first
// request acquires the suite from the host, later requests in the same command
// return the same table, and the cache gives back every suite it acquired when
// it ends, also while a thrown error code leaves the handler. A suite the host
// cannot supply ends the command with PF_Err_BAD_CALLBACK_PARAM.
#pragma once

#include <cstdint>

#include "host/host_interface.h"

namespace timepiece {

// The name and version under which the host serves each suite table.
template <typename Suite>
struct SuiteIdentity;

template <>
struct SuiteIdentity<AEGP_UtilitySuite7> {
  static constexpr const char* name = kAEGPUtilitySuite;
  static constexpr std::int32_t version = kAEGPUtilitySuiteVersion7;
};

template <>
struct SuiteIdentity<PF_HandleSuite2> {
  static constexpr const char* name = kPFHandleSuite;
  static constexpr std::int32_t version = kPFHandleSuiteVersion2;
};

template <>
struct SuiteIdentity<PF_AdvAppSuite2> {
  static constexpr const char* name = kPFAdvAppSuite;
  static constexpr std::int32_t version = kPFAdvAppSuiteVersion2;
};

class SuiteCache {
 public:
  // Throws PF_Err_BAD_CALLBACK_PARAM when the host passed no basic suite.
  explicit SuiteCache(const SPBasicSuite* pica_basicP);
  // Releases the acquired suites: Adv App, then Utility, then Handle.
  ~SuiteCache();

  SuiteCache(const SuiteCache&) = delete;
  SuiteCache& operator=(const SuiteCache&) = delete;
  SuiteCache(SuiteCache&&) = delete;
  SuiteCache& operator=(SuiteCache&&) = delete;

  // Each returns the suite's table, acquiring it on first use, or throws.
  const AEGP_UtilitySuite7* UtilitySuite();
  const PF_HandleSuite2* HandleSuite();
  const PF_AdvAppSuite2* AdvAppSuite();

 private:
  template <typename Suite>
  const Suite* Acquire(const Suite*& slot);
  template <typename Suite>
  void Release(const Suite* slot) const noexcept;

  const SPBasicSuite* basic_suite;                    // the host's, not owned
  const AEGP_UtilitySuite7* utility_suite = nullptr;  // null until acquired
  const PF_HandleSuite2* handle_suite = nullptr;      // null until acquired
  const PF_AdvAppSuite2* adv_app_suite = nullptr;     // null until acquired
};

}  // namespace timepiece
