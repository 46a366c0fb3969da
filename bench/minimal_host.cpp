/*
 * Plays the host for a loaded module: the MinimalHost constructor fills the records and callback
 * tables, and Send passes them through the entry point with the address of an Instance as
 * effect_ref. The callbacks that need the instance turn that address back into it, so parameter
 * values and images come from whichever Instance the current command was sent for. Handle blocks
 * and counts are file-level state instead, shared by every MinimalHost in the process and kept
 * without a lock. Global set-up has to come first, because its handle goes out with each later
 * command.
 */
#include "minimal_host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "effect/records.h"

namespace timepiece_bench {

namespace {

// The handle suite gives out these few blocks and takes them back; the module
// needs at most two at a time (the global record and one frame's record).
constexpr std::size_t BLOCK_COUNT = 4;
constexpr std::size_t BLOCK_BYTES = 64;

struct Block {
  void* cell = nullptr;  // a handle is the address of its block's cell
  // Aligned for any ordinary type, since records are stored straight into these bytes.
  alignas(std::max_align_t) std::array<unsigned char, BLOCK_BYTES> bytes{};
  bool in_use = false;
};

// The host's memory and its counts: the handle suite and the Info panel are
// handed no token of the command, so they can only keep their state here.
std::array<Block, BLOCK_COUNT> blocks{};
Tally tally{};

// Host text buffers, as large as the module's Info lines.
constexpr std::size_t HOST_TEXT_SIZE = 256;
constexpr std::size_t PIXEL_BYTES = 4;
constexpr AEGP_PluginID PLUGIN_ID = 0x50;

// Hands out the first free block, so taking and giving back in turn reuses the same one. A size
// above 64 bytes, or four blocks already in use, gives null. The bytes are not cleared: they hold
// what the last owner left.
PF_Handle TakeBlock(A_HandleSize size) {
  if (size > BLOCK_BYTES) {
    return nullptr;
  }
  for (Block& block : blocks) {
    if (!block.in_use) {
      block.in_use = true;
      block.cell = block.bytes.data();
      return &block.cell;
    }
  }
  return nullptr;
}

// Compares addresses and does not follow the handle, so a null, foreign or already returned one is
// counted as a bad call without being read.
Block* BlockOf(PF_Handle handle) {
  for (Block& block : blocks) {
    if (block.in_use && &block.cell == handle) {
      return &block;
    }
  }
  ++tally.bad_calls;
  return nullptr;
}

// A second give-back of the same handle finds the block no longer in use and raises bad_calls,
// unless the block has been taken again in between.
void GiveBackBlock(PF_Handle handle) {
  if (Block* block = BlockOf(handle)) {
    block->in_use = false;
  }
}

Instance& InstanceOf(PF_ProgPtr effect_ref) {
  // The token is the address of the Instance that MinimalHost sends it for.
  return *reinterpret_cast<Instance*>(effect_ref);
}

PF_ProgPtr RefOf(Instance& instance) {
  return reinterpret_cast<PF_ProgPtr>(&instance);
}

// One ARGB32 pixel of four bytes, so a row is four bytes as well. The world only points at the
// pixel, which must outlive it.
void SetWorld(PF_EffectWorld& world, unsigned char* pixel) {
  world.data = pixel;
  world.rowbytes = static_cast<A_long>(PIXEL_BYTES);
  world.width = 1;
  world.height = 1;
  world.extent_hint = PF_LRect{0, 0, 1, 1};
  world.pixel_format = PF_PixelFormat_ARGB32;
}

}  // namespace

// Each callback does its little work inline and calls no other callback.
namespace callbacks {
namespace {

PF_Handle NewHandle(A_HandleSize size) {
  return TakeBlock(size);
}

// The blocks are static and do not move, so locking keeps no count and simply gives the address of
// the bytes.
void* LockHandle(PF_Handle handle) {
  const Block* block = BlockOf(handle);
  return block != nullptr ? block->cell : nullptr;
}

void UnlockHandle(PF_Handle handle) {
  // Looked up only for its check: an unknown handle raises bad_calls.
  static_cast<void>(BlockOf(handle));
}

void DisposeHandle(PF_Handle handle) {
  GiveBackBlock(handle);
}

A_Err RegisterWithAEGP(AEGP_GlobalRefcon /*global_refcon*/, const A_char* /*plugin_name*/,
                       AEGP_PluginID* plugin_id) {
  *plugin_id = PLUGIN_ID;
  return PF_Err_NONE;
}

PF_Err InfoDrawText(const A_char* /*line1*/, const A_char* /*line2*/) {
  ++tally.info_draws;
  return PF_Err_NONE;
}

// Slots the module never calls stay null.
const PF_HandleSuite2 HANDLE_SUITE{
    NewHandle, LockHandle, UnlockHandle, DisposeHandle, nullptr, nullptr,
};
// The slots are filled by position, so the seven nulls are what put RegisterWithAEGP in its place;
// the six in the next table do the same for InfoDrawText.
const AEGP_UtilitySuite7 UTILITY_SUITE{
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, RegisterWithAEGP,
};
const PF_AdvAppSuite2 ADV_APP_SUITE{
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, InfoDrawText,
};

// Name and version must both match. A refused request leaves *suite untouched and counts as a bad
// call, not as an acquisition, so acquired and released can still balance.
SPErr AcquireSuite(const char* name, std::int32_t version, const void** suite) {
  const void* table = nullptr;
  if (std::strcmp(name, kPFHandleSuite) == 0 && version == kPFHandleSuiteVersion2) {
    table = &HANDLE_SUITE;
  } else if (std::strcmp(name, kAEGPUtilitySuite) == 0 && version == kAEGPUtilitySuiteVersion7) {
    table = &UTILITY_SUITE;
  } else if (std::strcmp(name, kPFAdvAppSuite) == 0 && version == kPFAdvAppSuiteVersion2) {
    table = &ADV_APP_SUITE;
  }
  if (table == nullptr) {
    ++tally.bad_calls;
    return kSPSuiteNotFoundError;
  }
  ++tally.suites_acquired;
  *suite = table;
  return kSPNoError;
}

// Counts without checking which suite is meant; the total only has meaning beside suites_acquired.
SPErr ReleaseSuite(const char* /*name*/, std::int32_t /*version*/) {
  ++tally.suites_released;
  return kSPNoError;
}

PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long /*what_time*/,
                     A_long /*time_step*/, A_u_long /*time_scale*/, PF_ParamDef* param) {
  // Values are read from the Instance at each call, so a change to its mode or slider shows at the
  // next checkout, whatever time is asked for.
  const Instance& instance = InstanceOf(effect_ref);
  if (index == timepiece::PARAM_MODE) {
    param->param_type = PF_Param_POPUP;
    param->u.pd.value = instance.mode;
  } else if (index == timepiece::PARAM_SLIDER) {
    param->param_type = PF_Param_SLIDER;
    param->u.sd.value = instance.slider;
  } else {
    ++tally.bad_calls;
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr /*effect_ref*/, PF_ParamDef* /*param*/) {
  return PF_Err_NONE;
}

PF_Err AddParam(PF_ProgPtr /*effect_ref*/, PF_ParamIndex /*index*/, PF_ParamDefPtr /*def*/) {
  return PF_Err_NONE;
}

PF_Err Copy(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* /*src_r*/,
            PF_Rect* /*dst_r*/) {
  Instance& instance = InstanceOf(effect_ref);
  // Compared by address: only the instance's own two worlds pass, the ones CheckoutLayerPixels and
  // CheckoutOutput hand out. A copy of a world struct is refused even if it points at the same
  // pixel.
  if (src != &instance.input || dst != &instance.output) {
    ++tally.bad_calls;
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  std::memcpy(dst->data, src->data, PIXEL_BYTES);
  ++tally.copies;
  return PF_Err_NONE;
}

// The host's sprintf is variadic, like the standard one.
// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((format(printf, 2, 3))) A_long Sprintf(A_char* buffer, const A_char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, HOST_TEXT_SIZE, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had. For a text of 300 characters that
  // is 300, while the buffer holds 255 and a terminator, so 255 is returned.
  return std::min(length, static_cast<int>(HOST_TEXT_SIZE - 1));
}

A_char* Strcpy(A_char* dest, const A_char* src) {
  // The host's strcpy is the standard one, unbounded like it.
  // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy)
  return std::strcpy(dest, src);
}

PF_Err CheckoutLayer(PF_ProgPtr /*effect_ref*/, PF_ParamIndex index, A_long /*checkout_idL*/,
                     const PF_RenderRequest* /*req*/, A_long /*what_time*/, A_long /*time_step*/,
                     A_u_long /*time_scale*/, PF_CheckoutResult* checkout_result) {
  if (index != timepiece::PARAM_INPUT) {
    ++tally.bad_calls;
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // A pre-render learns only the bounds here; the pixels come from CheckoutLayerPixels during the
  // render.
  checkout_result->result_rect = PF_LRect{0, 0, 1, 1};
  checkout_result->max_result_rect = PF_LRect{0, 0, 1, 1};
  return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long /*checkout_idL*/,
                           PF_EffectWorld** pixels) {
  *pixels = &InstanceOf(effect_ref).input;
  return PF_Err_NONE;
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  *output = &InstanceOf(effect_ref).output;
  return PF_Err_NONE;
}

}  // namespace
}  // namespace callbacks

Instance::Instance(A_long mode_value) : mode(mode_value) {
  SetWorld(input, input_pixel.data());
  SetWorld(output, output_pixel.data());
}

const Tally& HostTally() {
  return tally;
}

void ResetTally() {
  // Clears the counts but not the blocks, so handles made earlier, such as the global one, still
  // show in LiveHandles.
  tally = Tally{};
}

std::size_t LiveHandles() {
  return static_cast<std::size_t>(
      std::count_if(blocks.begin(), blocks.end(), [](const Block& block) { return block.in_use; }));
}

MinimalHost::MinimalHost(PF_EntryPointFunc entry_point)
    : entry(entry_point),
      utils{callbacks::Copy, {callbacks::Sprintf, callbacks::Strcpy}},
      basic_suite{callbacks::AcquireSuite, callbacks::ReleaseSuite},
      pre_render_callbacks{callbacks::CheckoutLayer},
      render_callbacks{callbacks::CheckoutLayerPixels, callbacks::CheckoutOutput} {
  // in_data points at members of this object from here on, which is why a host can be neither
  // copied nor moved.
  in_data.inter =
      PF_InteractCallbacks{callbacks::CheckoutParam, callbacks::CheckinParam, callbacks::AddParam};
  in_data.utils = &utils;
  in_data.time_step = 1;
  in_data.time_scale = 24;
  in_data.pica_basicP = &basic_suite;
  for (std::size_t index = 0; index < param_defs.size(); ++index) {
    param_list.at(index) = &param_defs.at(index);
  }

  PF_Err err = Send(PF_Cmd_GLOBAL_SETUP, setup_instance, nullptr);
  // Success without global data is a failure too, as every later command has to carry that handle.
  if (err != PF_Err_NONE || out_data.global_data == nullptr) {
    throw std::runtime_error("global set-up failed with error " + std::to_string(err));
  }
  // Kept apart from out_data, which the module may write again on any later command.
  global_handle = out_data.global_data;
  err = Send(PF_Cmd_PARAMS_SETUP, setup_instance, nullptr);
  if (err != PF_Err_NONE) {
    // A constructor that throws never gets its destructor run, so the set-down has to be sent
    // here.
    static_cast<void>(Send(PF_Cmd_GLOBAL_SETDOWN, setup_instance, nullptr));
    throw std::runtime_error("parameter set-up failed with error " + std::to_string(err));
  }
}

MinimalHost::~MinimalHost() {
  // A destructor has no way to report an error, so the result is dropped.
  static_cast<void>(Send(PF_Cmd_GLOBAL_SETDOWN, setup_instance, nullptr));
}

PF_Err MinimalHost::Send(PF_Cmd cmd, Instance& instance, void* extra) {
  // Set anew for each command, so one host can serve several instances in turn, as a Start and a
  // Stop render do.
  in_data.effect_ref = RefOf(instance);
  in_data.global_data = global_handle;
  return entry(cmd, &in_data, &out_data, param_list.data(), &instance.output, extra);
}

PF_Err MinimalHost::PreRender(Instance& instance, void*& published) {
  PF_PreRenderInput input{PF_RenderRequest{PF_LRect{0, 0, 1, 1}, 0, PF_ChannelMask_ARGB, 0, {}, {}},
                          8};
  PF_PreRenderOutput output{};
  PF_PreRenderExtra extra{&input, &output, &pre_render_callbacks};
  const PF_Err err = Send(PF_Cmd_SMART_PRE_RENDER, instance, &extra);
  // Cleared on failure, so a caller's earlier pointer cannot pass for this frame's record.
  published = err == PF_Err_NONE ? output.pre_render_data : nullptr;
  return err;
}

PF_Err MinimalHost::Render(Instance& instance, void* pre_render_data) {
  // The request is left empty; what the frame's pre-render decided travels in pre_render_data
  // alone.
  PF_SmartRenderInput input{PF_RenderRequest{}, 8, pre_render_data};
  PF_SmartRenderExtra extra{&input, &render_callbacks};
  return Send(PF_Cmd_SMART_RENDER, instance, &extra);
}

void* MinimalHost::NewFrameRecord(A_long mode) {
  const PF_Handle handle = TakeBlock(sizeof(timepiece::PreRenderRecord));
  if (handle != nullptr) {
    // One dereference of the handle gives the block's bytes, where the record is stored. It must
    // fit in BLOCK_BYTES, or TakeBlock has already returned null.
    timepiece::StorePreRenderRecord(*handle, timepiece::PreRenderRecord{mode, 0});
  }
  return handle;
}

void MinimalHost::DiscardFrameRecord(void* pre_render_data) {
  // The void pointer is the handle itself, not the address of the record, so it can go straight
  // back to the block list.
  GiveBackBlock(static_cast<PF_Handle>(pre_render_data));
}

}  // namespace timepiece_bench
