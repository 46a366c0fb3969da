/*
 * Gives tests one shared module, times in the platform counter's units, hooks that slow and time
 * host callbacks, and fixtures that set up the effect and render frames. The hooks patch function
 * pointers in the tables the host hands out and restore them when destroyed, so the host must
 * outlive them. Those callbacks carry no context argument, so a hook is found through a file-wide
 * pointer, which limits each kind to one live hook.
 */
#include "support/module_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace timepiece_test {

using hostsim::Host;
using hostsim::HostCall;

hostsim::PluginModule& Module() {
  // Loaded on the first call and then shared by all callers in the process.
  static const std::unique_ptr<hostsim::PluginModule> module =
      std::make_unique<hostsim::PluginModule>(hostsim::DefaultModulePath());
  return *module;
}

#if defined(_WIN32)
std::int64_t CounterNow() {
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

std::int64_t CounterFrequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}
#else
std::int64_t CounterNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * std::int64_t{1'000'000'000} + now.tv_nsec;
}

std::int64_t CounterFrequency() {
  return 1'000'000'000;
}
#endif

// Gives the counter value for a host clock time, which is comparable with CounterNow if both count
// from the same zero. Whole seconds and the rest are converted apart, because nanoseconds times a
// 10 MHz frequency would overflow 64 bits after about 15 minutes. At 10 MHz, 2,000,000,150 ns
// gives 20,000,000 plus 1.5 rounded up to 2, so 20,000,002.
std::int64_t CounterAt(hostsim::Clock::time_point time) {
  constexpr std::int64_t NANOSECONDS_PER_SECOND = 1'000'000'000;
  const std::int64_t nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  const std::int64_t frequency = CounterFrequency();
  const std::int64_t seconds = nanoseconds / NANOSECONDS_PER_SECOND;
  const std::int64_t rest = nanoseconds % NANOSECONDS_PER_SECOND;
  // Nearest count, as the platform rounds the counter to the nearest nanosecond.
  return seconds * frequency +
         (rest * frequency + NANOSECONDS_PER_SECOND / 2) / NANOSECONDS_PER_SECOND;
}

std::int64_t HostClockSlack() {
  constexpr std::int64_t NANOSECONDS_PER_SECOND = 1'000'000'000;
  const std::int64_t frequency = CounterFrequency();
  // A counter finer than a nanosecond has several counts within one host clock tick. At 3 GHz the
  // slack is 3 + 1 = 4 counts; at 1 GHz or slower it is 0.
  return frequency > NANOSECONDS_PER_SECOND ? frequency / NANOSECONDS_PER_SECOND + 1 : 0;
}

namespace {

CopyHook* active_copy_hook = nullptr;

// The counts in `ms` milliseconds, and at least one.
std::int64_t CountsOf(double ms) {
  return std::max<std::int64_t>(
      1, std::llround(ms / 1000.0 * static_cast<double>(CounterFrequency())));
}

// Holds the calling thread until `counts` have passed since `since`, then
// reads the counter once more: the moment a wrapped callback returns.
std::int64_t HoldUntil(std::int64_t since, std::int64_t counts) {
  // Spins instead of sleeping, since a sleep may overrun by far more than the hold. CountsOf gives
  // at least 1, so the returned reading is later than `since` even for a hold of 0 ms.
  while (CounterNow() - since < counts) {
  }
  return CounterNow();
}

}  // namespace

CopyHook::CopyHook(Host& host, double slow_ms)
    : utils(host.MakeInData().utils), original(utils->copy), slow_counts(CountsOf(slow_ms)) {
  EXPECT_EQ(active_copy_hook, nullptr) << "one copy hook at a time";
  active_copy_hook = this;
  utils->copy = &CopyHook::Copied;
}

CopyHook::~CopyHook() {
  utils->copy = original;
  active_copy_hook = nullptr;
}

PF_Err CopyHook::Copied(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst,
                        PF_Rect* src_r, PF_Rect* dst_r) {
  CopyHook& hook = *active_copy_hook;
  Copy& copy = hook.made.emplace_back();
  copy.called = CounterNow();
  const PF_Err err = hook.original(effect_ref, src, dst, src_r, dst_r);
  // The hold counts from the call, not from the end of the real copy. With 5 ms asked, a 2 ms copy
  // returns after 5 ms and a 7 ms copy after 7 ms.
  copy.returned = HoldUntil(copy.called, hook.slow_counts);
  return err;
}

namespace {
DisposeHook* active_dispose_hook = nullptr;
}  // namespace

// Hooks the acquiring of suites, because the dispose function sits in a const table reached that
// way. A table acquired before the hook was made bypasses it.
DisposeHook::DisposeHook(Host& host, double slow_ms, std::function<void()> during)
    : basic(host.MakeInData().pica_basicP),
      original_acquire(basic->AcquireSuite),
      slow_counts(CountsOf(slow_ms)),
      meanwhile(std::move(during)) {
  EXPECT_EQ(active_dispose_hook, nullptr) << "one dispose hook at a time";
  active_dispose_hook = this;
  basic->AcquireSuite = &DisposeHook::Acquired;
}

DisposeHook::~DisposeHook() {
  basic->AcquireSuite = original_acquire;
  active_dispose_hook = nullptr;
}

SPErr DisposeHook::Acquired(const char* name, std::int32_t version, const void** suite) {
  DisposeHook& hook = *active_dispose_hook;
  const SPErr err = hook.original_acquire(name, version, suite);
  // Failed calls and other suites or versions pass through untouched. For the handle suite the
  // caller gets a copy with one entry replaced; the copy lives in the hook, so that pointer must
  // not be used after the hook is gone.
  if (err == 0 && suite != nullptr && *suite != nullptr && name != nullptr &&
      std::strcmp(name, kPFHandleSuite) == 0 && version == kPFHandleSuiteVersion2) {
    hook.original_table = static_cast<const PF_HandleSuite2*>(*suite);
    hook.table = *hook.original_table;
    hook.table.host_dispose_handle = &DisposeHook::Disposed;
    *suite = &hook.table;
  }
  return err;
}

void DisposeHook::Disposed(PF_Handle handle) {
  DisposeHook& hook = *active_dispose_hook;
  Dispose& dispose = hook.made.emplace_back();
  dispose.called = CounterNow();
  hook.original_table->host_dispose_handle(handle);
  // Runs after the real dispose but before the module gets control back, so a test can act while
  // the module is still inside this call. Its time counts towards the hold.
  if (hook.meanwhile) {
    hook.meanwhile();
  }
  dispose.returned = HoldUntil(dispose.called, hook.slow_counts);
}

std::vector<std::string> CallList(const Host& host, std::initializer_list<HostCall> kinds) {
  std::vector<std::string> described;
  for (const hostsim::CallRecord& record : host.calls()) {
    // An empty list of kinds selects all calls.
    if (kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), record.call) != kinds.end()) {
      described.push_back(hostsim::Describe(record));
    }
  }
  return described;
}

// Reads the count from bytes 4 to 11 of the 12-byte global record. It is copied bytewise because
// offset 4 need not be aligned for a 64-bit load. A record of the wrong size fails the test, and a
// shorter one gives 0.
std::int64_t StartCount(Host& host) {
  const std::span<unsigned char> record = host.GlobalRecord();
  EXPECT_EQ(record.size(), 12U);
  std::int64_t count = 0;
  if (record.size() >= 12) {
    std::memcpy(&count, record.data() + 4, sizeof count);
  }
  return count;
}

void SetStartCount(Host& host, std::int64_t count) {
  const std::span<unsigned char> record = host.GlobalRecord();
  // Returns here on a wrong size, so nothing is written past a short record.
  ASSERT_EQ(record.size(), 12U);
  std::memcpy(record.data() + 4, &count, sizeof count);
}

void ModuleTest::SetUpEffect() {
  ASSERT_EQ(host.GlobalSetup().err, PF_Err_NONE);
  ASSERT_EQ(host.ParamsSetup().err, PF_Err_NONE);
  ASSERT_NE(host.global_data(), nullptr);
  // Drops the set-up calls, so a test's call list starts with its own.
  host.ClearCalls();
}

void ModuleTest::ExpectClean() const {
  EXPECT_THAT(host.Audit(), ::testing::IsEmpty());
  EXPECT_EQ(host.OutstandingSuites(), 0U);
  // The global data is itself a live handle, so one is expected while it exists; a second would be
  // a frame's record not given back.
  EXPECT_EQ(host.LiveHandleCount(), host.global_data() != nullptr ? 1U : 0U);
}

void FrameTest::SetUp() {
  SetUpEffect();
  // The different fills let a test tell a copied frame from an output left alone.
  input.FillPattern(7);
  output.Fill(0);
}

hostsim::PreRenderSetup FrameTest::PlainPreRender() {
  hostsim::PreRenderSetup setup;
  setup.request.rect = PF_LRect{0, 0, WIDTH, HEIGHT};
  setup.request.channel_mask = PF_ChannelMask_ARGB;
  setup.layer.result_rect = PF_LRect{0, 0, WIDTH, HEIGHT};
  setup.layer.max_result_rect = PF_LRect{0, 0, WIDTH, HEIGHT};
  return setup;
}

// The returned pointer is what Render takes as pre_render_data. A failed pre-render marks the test
// failed but still returns what the host reported.
void* FrameTest::PreRender(hostsim::Instance& instance) {
  const hostsim::PreRenderResult result = host.PreRender(instance, PlainPreRender());
  EXPECT_EQ(result.err, PF_Err_NONE);
  return result.output.pre_render_data;
}

hostsim::RenderResult FrameTest::Render(hostsim::Instance& instance, void* pre_render_data) {
  hostsim::RenderSetup setup;
  setup.pre_render_data = pre_render_data;
  // Renders share the fixture's two worlds, so a later render writes over the output of an earlier
  // one.
  setup.input = &input.world();
  setup.output = &output.world();
  return host.Render(instance, setup);
}

}  // namespace timepiece_test
