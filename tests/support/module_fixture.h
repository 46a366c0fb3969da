// What every test of the loaded module shares: the module, loaded once from
// beside the test program as the host loads it, and a fresh host per test.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hostsim/host/host.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/render/image.h"

namespace timepiece_test {

hostsim::PluginModule& Module();

// The platform's high-resolution counter, read by the test itself: the
// Windows performance counter, or the monotonic clock in nanoseconds.
std::int64_t CounterNow();
std::int64_t CounterFrequency();

// The counter's value at a time point of the host simulator's clock. That
// clock is the platform's monotonic clock in nanoseconds: CLOCK_MONOTONIC
// itself natively, the performance counter scaled to nanoseconds on Windows.
// Where the counter's frequency divides 1e9 (here: 1e9 natively, 1e7 under
// Wine) the conversion is exact; a faster counter loses up to
// HostClockSlack() counts to the nanoseconds.
std::int64_t CounterAt(hostsim::Clock::time_point time);
std::int64_t HostClockSlack();

// Wraps the host's copy callback while it lives. The host hands every
// command the same utility callbacks, so every copy of every render goes
// through it, nested renders too. Each copy runs as before, then the copy is
// held until at least `slow_ms` (and at least one count) have passed since it
// was called, and the counter is read once more as the last thing before the
// module gets control back.
class CopyHook {
 public:
  struct Copy {
    std::int64_t called = 0;    // read as the copy was called
    std::int64_t returned = 0;  // read as it returns to the module
  };

  CopyHook(hostsim::Host& host, double slow_ms);
  ~CopyHook();
  CopyHook(const CopyHook&) = delete;
  CopyHook& operator=(const CopyHook&) = delete;
  CopyHook(CopyHook&&) = delete;
  CopyHook& operator=(CopyHook&&) = delete;

  [[nodiscard]] const std::vector<Copy>& copies() const { return made; }

 private:
  static PF_Err Copied(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst,
                       PF_Rect* src_r, PF_Rect* dst_r);

  PF_UtilCallbacks* utils;
  decltype(PF_UtilCallbacks::copy) original;
  std::int64_t slow_counts;
  std::vector<Copy> made;
};

// Wraps host_dispose_handle of the handle suite while it lives, the way
// CopyHook wraps the copy: the host's broker hands every command this
// wrapper in its table, each disposal runs as before, then is held until at
// least `slow_ms` (and one count) have passed since it was called, and the
// counter is read once more as the last thing before the module gets control
// back. `during`, when given, runs inside each disposal, after the host's
// own: what another thread could do while the module waits on the host.
class DisposeHook {
 public:
  struct Dispose {
    std::int64_t called = 0;    // read as the disposal was called
    std::int64_t returned = 0;  // read as it returns to the module
  };

  DisposeHook(hostsim::Host& host, double slow_ms, std::function<void()> during = {});
  ~DisposeHook();
  DisposeHook(const DisposeHook&) = delete;
  DisposeHook& operator=(const DisposeHook&) = delete;
  DisposeHook(DisposeHook&&) = delete;
  DisposeHook& operator=(DisposeHook&&) = delete;

  [[nodiscard]] const std::vector<Dispose>& disposals() const { return made; }

 private:
  static SPErr Acquired(const char* name, std::int32_t version, const void** suite);
  static void Disposed(PF_Handle handle);

  SPBasicSuite* basic;
  decltype(SPBasicSuite::AcquireSuite) original_acquire;
  const PF_HandleSuite2* original_table = nullptr;  // the host's, once the module asks for it
  PF_HandleSuite2 table{};                          // the host's, with the wrapper
  std::int64_t slow_counts;
  std::function<void()> meanwhile;
  std::vector<Dispose> made;
};

// Host calls of the given kinds (all when none are given), described.
std::vector<std::string> CallList(const hostsim::Host& host,
                                  std::initializer_list<hostsim::HostCall> kinds = {});

// A record's bytes, padding included, to compare records byte for byte.
template <typename Record>
std::vector<unsigned char> Bytes(const Record& record) {
  std::vector<unsigned char> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// One way a command can fail: how the host is set up for it, what the
// command must return, and the host calls it must make, in order.
struct CommandFailure {
  std::string name;
  std::function<void(hostsim::Host&)> arrange;
  PF_Err expected;
  std::vector<std::string> calls;

  // Test output names the case.
  friend void PrintTo(const CommandFailure& failure, std::ostream* os) { *os << failure.name; }
};

// The 64-bit value at byte 4 of the global record, and writing it.
std::int64_t StartCount(hostsim::Host& host);
void SetStartCount(hostsim::Host& host, std::int64_t count);

class ModuleTest : public ::testing::Test {
 protected:
  hostsim::Host host{Module().entry_point()};

  // Global and parameter set-up, as the host does before the first frame.
  void SetUpEffect();

  // Nothing left behind: no rule broken, every suite given back, no handle
  // alive but the published global one.
  void ExpectClean() const;
};

// A pre-render with a plain request over a small frame, and a render of it
// onto real images, the input filled with a pattern.
class FrameTest : public ModuleTest {
 protected:
  static constexpr A_long WIDTH = 8;
  static constexpr A_long HEIGHT = 4;

  hostsim::Image input{WIDTH, HEIGHT, hostsim::Depth::Bits8};
  hostsim::Image output{WIDTH, HEIGHT, hostsim::Depth::Bits8};

  void SetUp() override;
  static hostsim::PreRenderSetup PlainPreRender();
  // Pre-renders the instance; the handle it publishes, or null.
  void* PreRender(hostsim::Instance& instance);
  hostsim::RenderResult Render(hostsim::Instance& instance, void* pre_render_data);
};

}  // namespace timepiece_test
