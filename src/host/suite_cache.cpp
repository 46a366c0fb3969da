#include "host/suite_cache.h"

namespace timepiece {

const void* SuiteCache::Acquire(const SPBasicSuite* basic_suite, const char* name,
                                std::int32_t version) {
  const void* suite = nullptr;
  // A table that comes with an error is not ours to keep or to give back.
  if (basic_suite->AcquireSuite(name, version, &suite) != kSPNoError || suite == nullptr) {
    ThrowMissingSuite();
  }
  return suite;
}

}  // namespace timepiece
