// A host that does as little as a host can, for measuring the module's own
// cost per command.
//
// It sends commands through the module's entry point with the records the
// host passes, and serves every callback and suite the module uses from
// static tables: a handle suite that hands out a few fixed blocks again and
// again, 1x1 images, a copy of one pixel, sprintf by vsnprintf (the module
// relies on the text it formats), and an Info panel that shows nothing. It
// records nothing but a few counts, so that a benchmark can check afterwards
// that the module really did its work.
//
// All callbacks live in namespace timepiece_bench::callbacks and none calls
// another, so that callgrind can switch collection off inside each of them by
// that name alone (see bench/count-instructions). Host code outside a command
// never calls them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/host_interface.h"

namespace timepiece_bench {

// One effect instance: its parameter values and the two 1x1 images a render
// of it reads and writes. Its address is the effect_ref of its commands.
struct Instance {
  explicit Instance(A_long mode_value);
  ~Instance() = default;

  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  Instance(Instance&&) = delete;
  Instance& operator=(Instance&&) = delete;

  A_long mode;
  A_long slider = 0;
  std::array<unsigned char, 4> input_pixel{0x11, 0x22, 0x33, 0x44};
  std::array<unsigned char, 4> output_pixel{};
  PF_EffectWorld input{};
  PF_EffectWorld output{};
};

// What the host saw since the last ResetTally.
struct Tally {
  std::uint64_t copies = 0;
  std::uint64_t info_draws = 0;
  std::uint64_t suites_acquired = 0;
  std::uint64_t suites_released = 0;
  // Handle calls on handles the host never made or has taken back, copies of
  // images it never handed out, unknown parameters and suites.
  std::uint64_t bad_calls = 0;
};

const Tally& HostTally();
void ResetTally();

// Handles the host has made and not yet taken back.
std::size_t LiveHandles();

// The module's global set-up and parameter set-up when made, its set-down
// when it ends; every command in between goes to the same entry point.
class MinimalHost {
 public:
  // Throws std::runtime_error when a set-up command fails.
  explicit MinimalHost(PF_EntryPointFunc entry_point);
  ~MinimalHost();

  MinimalHost(const MinimalHost&) = delete;
  MinimalHost& operator=(const MinimalHost&) = delete;
  MinimalHost(MinimalHost&&) = delete;
  MinimalHost& operator=(MinimalHost&&) = delete;

  // PF_Cmd_SMART_PRE_RENDER; on success `published` is the frame's pre-render data.
  PF_Err PreRender(Instance& instance, void*& published);
  // PF_Cmd_SMART_RENDER of a frame whose pre-render published `pre_render_data`;
  // the render owns it from then on, whatever the result.
  PF_Err Render(Instance& instance, void* pre_render_data);

  // A new host handle holding a frame's pre-render record with the given mode,
  // as a pre-render would have published it; null when the blocks run out.
  static void* NewFrameRecord(A_long mode);
  // Takes back pre-render data that no render will own.
  static void DiscardFrameRecord(void* pre_render_data);

  [[nodiscard]] PF_Handle global_data() const { return global_handle; }

 private:
  PF_Err Send(PF_Cmd cmd, Instance& instance, void* extra);

  PF_EntryPointFunc entry;
  Instance setup_instance{1};
  PF_Handle global_handle = nullptr;
  PF_UtilCallbacks utils;
  SPBasicSuite basic_suite;
  PF_InData in_data{};
  PF_OutData out_data{};
  std::array<PF_ParamDef, 3> param_defs{};
  std::array<PF_ParamDef*, 3> param_list{};
  PF_PreRenderCallbacks pre_render_callbacks;
  PF_SmartRenderCallbacks render_callbacks;
};

}  // namespace timepiece_bench
