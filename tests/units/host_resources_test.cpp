// The owners of what a handler borrows from the host, against a handle suite
// that records what it is asked: a handle is unlocked only if its owner
// locked it, disposed of once, and not at all once handed on; and a record
// is cleared to its last byte whatever its size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "host/host_resources.h"
#include "host/suite_cache.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using timepiece::OwnedHandle;

// The owner's table is the only way it reaches the host: it cannot be built
// from the suite cache, whose getters may throw, and ending it cannot throw.
static_assert(std::is_nothrow_constructible_v<OwnedHandle, const PF_HandleSuite2&, PF_Handle>);
static_assert(!std::is_constructible_v<OwnedHandle, timepiece::SuiteCache&, PF_Handle>);
static_assert(std::is_nothrow_destructible_v<OwnedHandle>);

// Callbacks carry no context, so the calls go to this one log.
std::vector<std::string> calls;
void* block_cell = nullptr;
const PF_Handle HANDLE = &block_cell;
int block = 0;
bool lock_fails = false;

PF_Handle NewHandle(A_HandleSize /*size*/) {
  calls.emplace_back("new");
  return HANDLE;
}
void* LockHandle(PF_Handle handle) {
  calls.emplace_back(handle == HANDLE ? "lock" : "lock ?");
  return lock_fails ? nullptr : &block;
}
void UnlockHandle(PF_Handle handle) {
  calls.emplace_back(handle == HANDLE ? "unlock" : "unlock ?");
}
void DisposeHandle(PF_Handle handle) {
  calls.emplace_back(handle == HANDLE ? "dispose" : "dispose ?");
}

const PF_HandleSuite2 HANDLE_SUITE{NewHandle,     LockHandle, UnlockHandle,
                                   DisposeHandle, nullptr,    nullptr};

class OwnedHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    lock_fails = false;
  }
};

TEST_F(OwnedHandleTest, AnUnlockedHandleIsDisposedOfOnceWithoutAnUnlock) {
  { const OwnedHandle owner{HANDLE_SUITE, HANDLE}; }
  EXPECT_THAT(calls, ElementsAre("dispose"));
}

TEST_F(OwnedHandleTest, AHandleLockedBeforeIsUnlockedThenDisposedOf) {
  { const OwnedHandle owner{HANDLE_SUITE, HANDLE, &block}; }
  EXPECT_THAT(calls, ElementsAre("unlock", "dispose"));
}

TEST_F(OwnedHandleTest, ItsOwnLockIsUnlockedOnceThenDisposedOf) {
  {
    OwnedHandle owner{HANDLE_SUITE, HANDLE};
    EXPECT_EQ(owner.Lock(), &block);
    owner.Unlock();
    owner.Unlock();  // holds no lock any more: nothing to give back
  }
  EXPECT_THAT(calls, ElementsAre("lock", "unlock", "dispose"));
}

TEST_F(OwnedHandleTest, AFailedLockIsNeverUnlocked) {
  lock_fails = true;
  {
    OwnedHandle owner{HANDLE_SUITE, HANDLE};
    EXPECT_EQ(owner.Lock(), nullptr);
    owner.Unlock();
  }
  EXPECT_THAT(calls, ElementsAre("lock", "dispose"));
}

TEST_F(OwnedHandleTest, DisposedOfEarlyItIsNotDisposedOfAgain) {
  {
    OwnedHandle owner{HANDLE_SUITE, HANDLE, &block};
    owner.Dispose();
    owner.Dispose();
  }
  EXPECT_THAT(calls, ElementsAre("unlock", "dispose"));
}

TEST_F(OwnedHandleTest, AHandleHandedOnIsNotGivenBack) {
  PF_Handle handed_on = nullptr;
  {
    OwnedHandle owner{HANDLE_SUITE, HANDLE};
    static_cast<void>(owner.Lock());
    owner.Unlock();
    handed_on = owner.Release();
  }
  EXPECT_EQ(handed_on, HANDLE);
  EXPECT_THAT(calls, ElementsAre("lock", "unlock"));
}

TEST_F(OwnedHandleTest, NoHandleMeansNoCall) {
  { const OwnedHandle owner{HANDLE_SUITE, nullptr}; }
  EXPECT_THAT(calls, IsEmpty());
}

// Records of sizes around the pieces ClearRecord clears them in, and the
// records it clears for the host, first filled with a pattern.
template <std::size_t Size>
struct Bytes {
  std::array<unsigned char, Size> bytes;
};

template <typename Record>
void ExpectClearedToTheLastByte() {
  Record record;
  std::memset(&record, 0xA5, sizeof record);
  timepiece::ClearRecord(record);
  std::array<unsigned char, sizeof(Record)> bytes{};
  std::memcpy(bytes.data(), &record, sizeof record);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    ASSERT_EQ(bytes.at(at), 0) << "byte " << at << " of " << sizeof record;
  }
}

TEST(ClearRecordTest, ClearsEveryByteWhateverTheSize) {
  constexpr std::size_t PIECE = timepiece::CLEAR_PIECE;
  ExpectClearedToTheLastByte<Bytes<1>>();
  ExpectClearedToTheLastByte<Bytes<PIECE - 1>>();
  ExpectClearedToTheLastByte<Bytes<PIECE>>();
  ExpectClearedToTheLastByte<Bytes<PIECE + 1>>();
  ExpectClearedToTheLastByte<Bytes<3 * PIECE + 7>>();
  ExpectClearedToTheLastByte<PF_ParamDef>();
  ExpectClearedToTheLastByte<PF_CheckoutResult>();
  ExpectClearedToTheLastByte<PF_RenderRequest>();
}

}  // namespace
