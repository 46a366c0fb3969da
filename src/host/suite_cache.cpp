#include "host/suite_cache.h"

#include <cstdint>
#include <type_traits>

namespace timepiece {

// The table comes back through a const void*, which the cache keeps.
static_assert(std::is_invocable_v<decltype(SPBasicSuite::AcquireSuite), const char*, std::int32_t,
                                  const void**>,
              "SPBasicSuite::AcquireSuite must take the name as const char*, the version as an "
              "integer and the suite's table as const void**");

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
