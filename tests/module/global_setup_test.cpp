// Global set-up and set-down: the declared version and flags, and the life of
// the one GlobalTimingRecord.
#include <cstring>
#include <functional>

#include "support/module_fixture.h"

namespace timepiece_test {
namespace {

using hostsim::Failure;
using hostsim::Fault;
using hostsim::Host;
using hostsim::HostCall;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Bits the host has set before the module adds its own.
constexpr PF_OutFlags HOST_OUT_FLAGS = (1L << 3) | (1L << 30);
// Bits 0 and 20 do not overlap the module's 0x1400, which is bits 10 and 12; likewise bits 3 and
// 30 above do not overlap its bit 25. A plain assignment in place of adding bits would therefore
// lose the host's and be seen.
constexpr PF_OutFlags2 HOST_OUT_FLAGS2 = (1L << 0) | (1L << 20);
// What the host leaves in global_data before set-up; never a handle of its.
const PF_Handle HOST_GLOBAL_DATA = reinterpret_cast<PF_Handle>(std::uintptr_t{0x60});

class GlobalSetupTest : public ModuleTest {
 protected:
  // The template must be filled before a test sends set-up. The derived fixtures below inherit
  // this step, so their failure cases also start from the host's values.
  void SetUp() override {
    host.out_data_template().out_flags = HOST_OUT_FLAGS;
    host.out_data_template().out_flags2 = HOST_OUT_FLAGS2;
    host.out_data_template().global_data = HOST_GLOBAL_DATA;
  }

  void ExpectVersionAndFlags(const PF_OutData& out_data) {
    // In the SDK's packing of versions this is 0x80000 for major version 1, 0x600 for stage 3,
    // which is release, and build 1. The major version agrees with the 1.00 of the About text.
    EXPECT_EQ(out_data.my_version, 0x80601U);
    EXPECT_EQ(out_data.out_flags, HOST_OUT_FLAGS | (1L << 25));
    EXPECT_EQ(out_data.out_flags2, HOST_OUT_FLAGS2 | 0x1400);
  }
};

TEST_F(GlobalSetupTest, PublishesARegisteredUnlockedTwelveByteRecord) {
  // The two counter readings bracket the command, so the reading that set-up stores must lie
  // between them, ends included.
  const std::int64_t before = CounterNow();
  const auto setup = host.GlobalSetup();
  const std::int64_t after = CounterNow();

  ASSERT_EQ(setup.err, PF_Err_NONE);
  ExpectVersionAndFlags(setup.out_data);
  const PF_Handle handle = setup.out_data.global_data;
  // The host's placeholder was in this field before the command; finding it still there would mean
  // that nothing was published, and the handle checks below would have no handle to look up.
  ASSERT_NE(handle, HOST_GLOBAL_DATA);
  const auto state = host.HandleState(handle);
  ASSERT_TRUE(state.has_value());
  // Four bytes of identifier and eight of counter reading make the twelve.
  EXPECT_EQ(state->size, 12U);
  EXPECT_EQ(state->locks, 0);
  EXPECT_FALSE(state->disposed);

  // The order matters. The record is locked while registration runs, because the host writes the
  // identifier straight to its first bytes, shown as #1+0. The handle suite is acquired first and
  // released last, since its functions also unlock the handle.
  EXPECT_THAT(CallList(host),
              ElementsAre("AcquireSuite(\"PF Handle Suite\", 2)", "host_new_handle(12) -> #1",
                          "host_lock_handle(#1)", "AcquireSuite(\"AEGP Utility Suite\", 7)",
                          "AEGP_RegisterWithAEGP(\"Error!\", #1+0)", "host_unlock_handle(#1)",
                          "ReleaseSuite(\"AEGP Utility Suite\", 7)",
                          "ReleaseSuite(\"PF Handle Suite\", 2)"));
  EXPECT_EQ(host.CallsOf(HostCall::RegisterWithAEGP).at(0).refcon, nullptr)
      << "registered with a null global refcon";

  // The identifier the host gave sits in bytes 0 to 3; from set-up on, bytes
  // 4 to 11 hold a counter reading, so a Stop before any Start measures from here.
  const std::span<unsigned char> record = host.GlobalRecord();
  AEGP_PluginID plugin_id = 0;
  // Copying the bytes out makes no assumption about the alignment of the record, whose counter
  // reading starts at byte 4.
  std::memcpy(&plugin_id, record.data(), sizeof plugin_id);
  EXPECT_EQ(plugin_id, host.last_plugin_id());
  EXPECT_GE(StartCount(host), before);
  EXPECT_LE(StartCount(host), after);
  ExpectClean();
}

class GlobalSetupFailureTest : public GlobalSetupTest,
                               public ::testing::WithParamInterface<CommandFailure> {};

// Whatever fails, the version and flags are declared, nothing is published,
// every suite goes back, and no handle is left with the host.
TEST_P(GlobalSetupFailureTest, DeclaresFlagsPublishesNothingLeavesNothing) {
  // The fault has to be in place before the command is sent. The call list is then compared whole
  // and in order, so an extra, missing or misplaced cleanup call fails the case.
  GetParam().arrange(host);
  const auto setup = host.GlobalSetup();

  EXPECT_EQ(setup.err, GetParam().expected);
  ExpectVersionAndFlags(setup.out_data);
  // The field must still hold the host's own value, not null and not the handle that was just
  // disposed of, or a later set-down would act on a handle the module does not own.
  EXPECT_EQ(setup.out_data.global_data, HOST_GLOBAL_DATA);
  EXPECT_THAT(CallList(host), ElementsAreArray(GetParam().calls));
  ExpectClean();
}

const std::string ACQUIRE_HANDLE = "AcquireSuite(\"PF Handle Suite\", 2)";
const std::string RELEASE_HANDLE = "ReleaseSuite(\"PF Handle Suite\", 2)";
// The recorded calls show error codes as decimal text, so the expected lines are built from the
// constants.
const std::string NOT_FOUND = std::to_string(kSPSuiteNotFoundError);
const std::string INJECTED = std::to_string(hostsim::INJECTED_ERROR);

// The cases follow the order of set-up, each failing at the same step as the one before or a later
// one, so the expected cleanup grows: first nothing, then the suite, then the handle, then the
// unlock. The handle suite goes back last wherever it was acquired, because disposing of the
// handle needs it.
INSTANTIATE_TEST_SUITE_P(
    Failures, GlobalSetupFailureTest,
    ::testing::Values(
        CommandFailure{"NoBasicSuite",
                       [](Host& host) { host.SetBasicSuiteAvailable(false); },
                       PF_Err_BAD_CALLBACK_PARAM,
                       {}},
        CommandFailure{"NoHandleSuite",
                       [](Host& host) {
                         // The basic suite still answers here, so the attempt to acquire is
                         // recorded; in the case above there is nothing to ask and the list is
                         // empty.
                         host.SetSuiteAvailable(kPFHandleSuite, kPFHandleSuiteVersion2, false);
                       },
                       PF_Err_BAD_CALLBACK_PARAM,
                       {ACQUIRE_HANDLE + " -> " + NOT_FOUND + " (no table)"}},
        CommandFailure{"HandleSuiteComesWithAnError",
                       [](Host& host) {
                         // A pointer that comes with an error code does not count as an acquired
                         // suite: the module must neither use it nor release it, so the list ends
                         // with the failed call. No suite is named, and the first one requested is
                         // the handle suite.
                         host.Inject(Fault{.call = HostCall::AcquireSuite,
                                           .failure = Failure::ErrorWithPointer});
                       },
                       PF_Err_BAD_CALLBACK_PARAM,
                       {ACQUIRE_HANDLE + " -> " + INJECTED + " [made to fail]"}},
        CommandFailure{
            "NoMemoryForTheHandle",
            [](Host& host) {
              // With no handle there is nothing to lock or dispose of, and only the suite is given
              // back.
              host.Inject(Fault{.call = HostCall::NewHandle, .failure = Failure::NullResult});
            },
            PF_Err_INTERNAL_STRUCT_DAMAGED,
            {ACQUIRE_HANDLE, "host_new_handle(12) -> null [made to fail]", RELEASE_HANDLE}},
        CommandFailure{"LockFails",
                       [](Host& host) {
                         host.Inject(
                             Fault{.call = HostCall::LockHandle, .failure = Failure::NullResult});
                       },
                       PF_Err_INTERNAL_STRUCT_DAMAGED,
                       {ACQUIRE_HANDLE, "host_new_handle(12) -> #1",
                        "host_lock_handle(#1) -> null [made to fail]", "host_dispose_handle(#1)",
                        RELEASE_HANDLE}},
        CommandFailure{"NoUtilitySuite",
                       [](Host& host) {
                         // By now the record is allocated and locked, so the failure has to undo
                         // both, unlocking before disposing. The utility suite was never obtained
                         // and must not be released.
                         host.SetSuiteAvailable(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7,
                                                false);
                       },
                       PF_Err_BAD_CALLBACK_PARAM,
                       {ACQUIRE_HANDLE, "host_new_handle(12) -> #1", "host_lock_handle(#1)",
                        "AcquireSuite(\"AEGP Utility Suite\", 7) -> " + NOT_FOUND + " (no table)",
                        "host_unlock_handle(#1)", "host_dispose_handle(#1)", RELEASE_HANDLE}},
        CommandFailure{"UtilitySuiteWithoutTable",
                       [](Host& host) {
                         // The host reports success but supplies no table, so checking the error
                         // code alone would lead to a call through a null pointer. Naming the
                         // suite lets the earlier request for the handle suite succeed.
                         host.Inject(Fault{.call = HostCall::AcquireSuite,
                                           .failure = Failure::NullWithNoError,
                                           .suite = kAEGPUtilitySuite});
                       },
                       PF_Err_BAD_CALLBACK_PARAM,
                       {ACQUIRE_HANDLE, "host_new_handle(12) -> #1", "host_lock_handle(#1)",
                        "AcquireSuite(\"AEGP Utility Suite\", 7) (no table) [made to fail]",
                        "host_unlock_handle(#1)", "host_dispose_handle(#1)", RELEASE_HANDLE}},
        CommandFailure{
            "RegistrationFails",
            [](Host& host) { host.Inject(Fault{.call = HostCall::RegisterWithAEGP}); },
            hostsim::INJECTED_ERROR,
            {ACQUIRE_HANDLE, "host_new_handle(12) -> #1", "host_lock_handle(#1)",
             "AcquireSuite(\"AEGP Utility Suite\", 7)",
             "AEGP_RegisterWithAEGP(\"Error!\", #1+0) -> " + INJECTED + " [made to fail]",
             "host_unlock_handle(#1)", "host_dispose_handle(#1)",
             "ReleaseSuite(\"AEGP Utility Suite\", 7)", RELEASE_HANDLE}}),
    [](const auto& instance) { return instance.param.name; });

TEST_F(GlobalSetupTest, FailedReleaseChangesNeitherResultNorOtherReleases) {
  // The utility suite is the first to be released, so a module that stopped at the error would
  // never give back the handle suite. The error is dropped and set-up still reports success, as
  // the record is already complete.
  host.Inject(Fault{.call = HostCall::ReleaseSuite,
                    .failure = Failure::ReleaseError,
                    .suite = kAEGPUtilitySuite});
  const auto setup = host.GlobalSetup();

  EXPECT_EQ(setup.err, PF_Err_NONE);
  EXPECT_THAT(
      CallList(host, {HostCall::ReleaseSuite}),
      ElementsAre("ReleaseSuite(\"AEGP Utility Suite\", 7) -> " + INJECTED + " [made to fail]",
                  RELEASE_HANDLE));
  ExpectClean();
}

// Only what was locked is unlocked: a lock that returned null holds nothing,
// so the handle it was asked of is disposed of without an unlock, once. A
// lock that succeeded is matched by exactly one unlock before the handle is
// published or disposed of.
class GlobalSetupLockTest : public GlobalSetupTest,
                            public ::testing::WithParamInterface<CommandFailure> {};

TEST_P(GlobalSetupLockTest, UnlocksExactlyTheLocksThatSucceeded) {
  GetParam().arrange(host);
  const auto setup = host.GlobalSetup();

  EXPECT_EQ(setup.err, GetParam().expected);
  const auto locks = host.CallsOf(HostCall::LockHandle);
  ASSERT_EQ(locks.size(), 1U);
  // A null result counts as no lock. In "LockFails" this gives 0 expected unlocks, in the other
  // two cases 1.
  const std::size_t locked = locks[0].null_result ? 0U : 1U;
  EXPECT_EQ(host.CountOf(HostCall::UnlockHandle), locked);
  const std::size_t published = setup.err == PF_Err_NONE ? 1U : 0U;
  // A handle is either published or disposed of. "Succeeds" expects 1 - 1 = 0 disposals and both
  // failures expect 1 - 0 = 1, so a handle both published and freed, or neither, is caught.
  EXPECT_EQ(host.CountOf(HostCall::DisposeHandle), 1U - published);
  EXPECT_THAT(
      CallList(host, {HostCall::LockHandle, HostCall::UnlockHandle, HostCall::DisposeHandle}),
      ElementsAreArray(GetParam().calls));
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(
    Locks, GlobalSetupLockTest,
    ::testing::Values(
        CommandFailure{"Succeeds",
                       [](Host&) {},
                       PF_Err_NONE,
                       {"host_lock_handle(#1)", "host_unlock_handle(#1)"}},
        CommandFailure{"LockFails",
                       [](Host& host) {
                         // The fault is injected into the lock alone, so the handle exists and
                         // must still be disposed of.
                         host.Inject(
                             Fault{.call = HostCall::LockHandle, .failure = Failure::NullResult});
                       },
                       PF_Err_INTERNAL_STRUCT_DAMAGED,
                       {"host_lock_handle(#1) -> null [made to fail]", "host_dispose_handle(#1)"}},
        CommandFailure{
            "RegistrationFails",
            [](Host& host) { host.Inject(Fault{.call = HostCall::RegisterWithAEGP}); },
            hostsim::INJECTED_ERROR,
            {"host_lock_handle(#1)", "host_unlock_handle(#1)", "host_dispose_handle(#1)"}}),
    [](const auto& instance) { return instance.param.name; });

class GlobalSetdownTest : public ModuleTest {};

TEST_F(GlobalSetdownTest, DisposesOfThePublishedHandleOnce) {
  ASSERT_EQ(host.GlobalSetup().err, PF_Err_NONE);
  // Clearing the record of set-up leaves only set-down's calls in the list. The handle keeps its
  // number, #1, and is disposed of without being locked first.
  host.ClearCalls();

  EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);

  EXPECT_THAT(CallList(host),
              ElementsAre(ACQUIRE_HANDLE, "host_dispose_handle(#1)", RELEASE_HANDLE));
  EXPECT_EQ(host.LiveHandleCount(), 0U);
  ExpectClean();
}

TEST_F(GlobalSetdownTest, WithoutAHandleCallsNothing) {
  // Set-up was not run, so there is no global data. Set-down succeeds without even acquiring the
  // handle suite.
  EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
  EXPECT_THAT(CallList(host), IsEmpty());
  ExpectClean();
}

TEST_F(GlobalSetdownTest, WithoutSuitesFailsAndLeavesTheHandle) {
  for (const bool basic_suite_missing : {true, false}) {
    // Each round has a host of its own, because a round ends with a suite withheld and a handle
    // still alive, and neither may carry over into the next round.
    Host local{Module().entry_point()};
    ASSERT_EQ(local.GlobalSetup().err, PF_Err_NONE);
    // The handle is noted before set-down so that its state can be looked up afterwards, whatever
    // the command does to the host's global data.
    const PF_Handle handle = local.global_data();
    if (basic_suite_missing) {
      local.SetBasicSuiteAvailable(false);
    } else {
      local.SetSuiteAvailable(kPFHandleSuite, kPFHandleSuiteVersion2, false);
    }
    // Both ways of losing the suite give the same result: without its dispose function the module
    // cannot free the record, and it must report that instead of success.
    EXPECT_EQ(local.GlobalSetdown(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(local.CountOf(HostCall::DisposeHandle), 0U);
    EXPECT_FALSE(local.HandleState(handle)->disposed);
    // Only rule violations are checked, not that the host is clean, since the undisposed handle is
    // the expected outcome here.
    EXPECT_THAT(local.violations(), IsEmpty());
  }
}

}  // namespace
}  // namespace timepiece_test
