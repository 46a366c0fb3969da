// The suite cache against a basic suite that counts what it is asked: one
// acquisition per suite per cache, one release per acquisition in a fixed
// order, and a thrown PF_Err_BAD_CALLBACK_PARAM for a suite it cannot have.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/suite_cache.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using timepiece::SuiteCache;

// A broker whose answers each test chooses. Callbacks carry no context, so
// the one broker in use is reached through this pointer.
struct Broker {
  std::vector<std::string> calls;
  std::string missing;           // acquired with an error and no table
  std::string error_with_table;  // acquired with an error and a table
  std::string null_table;        // acquired without error and without a table
  SPErr release_result = kSPNoError;
  int table = 0;  // what the tables point to
};
Broker* broker = nullptr;

SPErr Acquire(const char* name, std::int32_t version, const void** suite) {
  broker->calls.push_back("acquire " + std::string(name) + " " + std::to_string(version));
  if (name == broker->missing) {
    return kSPSuiteNotFoundError;
  }
  if (name == broker->error_with_table) {
    *suite = &broker->table;
    return kSPSuiteNotFoundError;
  }
  *suite = name == broker->null_table ? nullptr : &broker->table;
  return kSPNoError;
}

SPErr Release(const char* name, std::int32_t version) {
  broker->calls.push_back("release " + std::string(name) + " " + std::to_string(version));
  return broker->release_result;
}

SPBasicSuite basic_suite{Acquire, Release};

class SuiteCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { broker = &state; }
  void TearDown() override { broker = nullptr; }
  Broker state;
};

TEST_F(SuiteCacheTest, AcquiresOnFirstUseAndReleasesInFixedOrder) {
  {
    SuiteCache suites{&basic_suite};
    EXPECT_THAT(state.calls, IsEmpty()) << "nothing before the first use";
    const PF_HandleSuite2* handle = suites.HandleSuite();
    EXPECT_EQ(suites.HandleSuite(), handle);
    const AEGP_UtilitySuite7* utility = suites.UtilitySuite();
    const PF_AdvAppSuite2* adv_app = suites.AdvAppSuite();
    EXPECT_EQ(suites.UtilitySuite(), utility);
    EXPECT_EQ(suites.AdvAppSuite(), adv_app);
    EXPECT_EQ(static_cast<const void*>(handle), &state.table);
  }
  EXPECT_THAT(state.calls,
              ElementsAre("acquire PF Handle Suite 2", "acquire AEGP Utility Suite 7",
                          "acquire PF AE Adv App Suite 2", "release PF AE Adv App Suite 2",
                          "release AEGP Utility Suite 7", "release PF Handle Suite 2"));
}

TEST_F(SuiteCacheTest, UnusedSuitesAreNeverAcquired) {
  { SuiteCache suites{&basic_suite}; }
  {
    SuiteCache suites{&basic_suite};
    static_cast<void>(suites.AdvAppSuite());
  }
  EXPECT_THAT(state.calls,
              ElementsAre("acquire PF AE Adv App Suite 2", "release PF AE Adv App Suite 2"));
}

TEST_F(SuiteCacheTest, NoBasicSuiteThrowsBeforeAnyCall) {
  try {
    SuiteCache suites{nullptr};
    FAIL() << "constructed without a basic suite";
  } catch (const PF_Err& err) {
    EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
  }
  EXPECT_THAT(state.calls, IsEmpty());
}

struct Unavailable {
  const char* name;
  std::string Broker::*how;
};

class SuiteCacheUnavailableTest : public SuiteCacheTest,
                                  public ::testing::WithParamInterface<Unavailable> {};

// The suite that cannot be had is neither kept nor given back; the ones
// acquired before it go back while the code leaves the handler.
TEST_P(SuiteCacheUnavailableTest, ThrowsAndReleasesOnlyWhatItHeld) {
  state.*(GetParam().how) = "PF AE Adv App Suite";
  PF_Err thrown = PF_Err_NONE;
  try {
    SuiteCache suites{&basic_suite};
    static_cast<void>(suites.HandleSuite());
    static_cast<void>(suites.AdvAppSuite());
    ADD_FAILURE() << "no throw";
  } catch (const PF_Err& err) {
    thrown = err;
  }
  EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_THAT(state.calls, ElementsAre("acquire PF Handle Suite 2", "acquire PF AE Adv App Suite 2",
                                       "release PF Handle Suite 2"));
}

INSTANTIATE_TEST_SUITE_P(Ways, SuiteCacheUnavailableTest,
                         ::testing::Values(Unavailable{"Missing", &Broker::missing},
                                           Unavailable{"ErrorWithTable", &Broker::error_with_table},
                                           Unavailable{"NullTable", &Broker::null_table}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(SuiteCacheTest, FailedReleasesDoNotStopTheOthers) {
  state.release_result = kSPSuiteNotFoundError;
  {
    SuiteCache suites{&basic_suite};
    static_cast<void>(suites.HandleSuite());
    static_cast<void>(suites.UtilitySuite());
  }
  EXPECT_THAT(state.calls,
              ElementsAre("acquire PF Handle Suite 2", "acquire AEGP Utility Suite 7",
                          "release AEGP Utility Suite 7", "release PF Handle Suite 2"));
}

}  // namespace
