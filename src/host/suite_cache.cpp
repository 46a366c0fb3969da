#include "host/suite_cache.h"

#include "host/error.h"

namespace timepiece {

SuiteCache::SuiteCache(const SPBasicSuite* pica_basicP) : basic_suite(pica_basicP) {
  if (basic_suite == nullptr) {
    ThrowMissingSuite();
  }
}

SuiteCache::~SuiteCache() {
  // Reverse of the order in which the handlers first use them.
  Release(adv_app_suite);
  Release(utility_suite);
  Release(handle_suite);
}

const AEGP_UtilitySuite7* SuiteCache::UtilitySuite() {
  return Acquire(utility_suite);
}

const PF_HandleSuite2* SuiteCache::HandleSuite() {
  return Acquire(handle_suite);
}

const PF_AdvAppSuite2* SuiteCache::AdvAppSuite() {
  return Acquire(adv_app_suite);
}

template <typename Suite>
const Suite* SuiteCache::Acquire(const Suite*& slot) {
  if (slot != nullptr) {
    return slot;
  }
  const void* suite = nullptr;
  // A table that comes with an error is not ours to keep or to give back.
  if (basic_suite->AcquireSuite(SuiteIdentity<Suite>::name, SuiteIdentity<Suite>::version,
                                &suite) != kSPNoError ||
      suite == nullptr) {
    ThrowMissingSuite();
  }
  slot = static_cast<const Suite*>(suite);
  return slot;
}

template <typename Suite>
void SuiteCache::Release(const Suite* slot) const noexcept {
  if (slot != nullptr) {
    // A failed release changes nothing for the command; the others still go back.
    static_cast<void>(
        basic_suite->ReleaseSuite(SuiteIdentity<Suite>::name, SuiteIdentity<Suite>::version));
  }
}

}  // namespace timepiece
