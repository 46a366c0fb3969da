// Host suites for one command.
//
// A handler that calls suite functions builds one SuiteCache on the host's
// basic suite and asks it for the suite before every suite call. The first
// request acquires the suite from the host, later requests in the same command
// return the same table, and the cache gives back every suite it acquired when
// it ends, also while a thrown error code leaves the handler. A suite the host
// cannot supply ends the command with PF_Err_BAD_CALLBACK_PARAM.
//
// Everything but the first acquisition of a suite is defined here, so that
// the handlers inline it: every frame goes through it.
#pragma once

#include <cstdint>

#include "host/error.h"
#include "host/interface.h"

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
  explicit SuiteCache(const SPBasicSuite* pica_basicP) : basic_suite(pica_basicP) {
    if (basic_suite == nullptr) {
      ThrowMissingSuite();
    }
  }
  // Releases the acquired suites: Adv App, then Utility, then Handle, the
  // reverse of the order in which the handlers first use them.
  ~SuiteCache() {
    Release(adv_app_suite);
    Release(utility_suite);
    Release(handle_suite);
  }

  SuiteCache(const SuiteCache&) = delete;
  SuiteCache& operator=(const SuiteCache&) = delete;
  SuiteCache(SuiteCache&&) = delete;
  SuiteCache& operator=(SuiteCache&&) = delete;

  // Each returns the suite's table, acquiring it on first use, or throws.
  // Asked before every suite call, so a suite already held costs one test.
  const AEGP_UtilitySuite7* UtilitySuite() { return Held(utility_suite); }
  const PF_HandleSuite2* HandleSuite() { return Held(handle_suite); }
  const PF_AdvAppSuite2* AdvAppSuite() { return Held(adv_app_suite); }

 private:
  template <typename Suite>
  const Suite* Held(const Suite*& slot) {
    if (slot == nullptr) {
      slot = static_cast<const Suite*>(
          Acquire(basic_suite, SuiteIdentity<Suite>::name, SuiteIdentity<Suite>::version));
    }
    return slot;
  }
  // The first request of a suite in this cache: the host's table, or throws.
  // Handed nothing of the cache, so that the cache's address never leaves the
  // handler: the compiler keeps its slots in registers and drops the release
  // of a slot the handler never fills.
  static const void* Acquire(const SPBasicSuite* basic_suite, const char* name,
                             std::int32_t version);
  template <typename Suite>
  void Release(const Suite* slot) const noexcept {
    if (slot != nullptr) {
      // A failed release changes nothing for the command; the others still go back.
      static_cast<void>(
          basic_suite->ReleaseSuite(SuiteIdentity<Suite>::name, SuiteIdentity<Suite>::version));
    }
  }

  const SPBasicSuite* basic_suite;                    // the host's, not owned
  const AEGP_UtilitySuite7* utility_suite = nullptr;  // null until acquired
  const PF_HandleSuite2* handle_suite = nullptr;      // null until acquired
  const PF_AdvAppSuite2* adv_app_suite = nullptr;     // null until acquired
};

}  // namespace timepiece
