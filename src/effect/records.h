// The effect's parameters and the two records it keeps in host memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/interface.h"

namespace timepiece {

// Positions in the host's parameter list; the host supplies the input layer.
enum ParamIndex : A_long {
  PARAM_INPUT = 0,
  PARAM_MODE = 1,
  PARAM_SLIDER = 2,
  PARAM_COUNT = 3,
};

// Values of the "Mode" popup, numbered from 1 in the order of MODE_CHOICES.
inline constexpr A_long MODE_START = 1;
inline constexpr A_long MODE_STOP = 2;
inline constexpr A_short MODE_CHOICE_COUNT = 2;
inline constexpr char MODE_CHOICES[] = "Start|Stop";

// The input layer is requested in pre-render and fetched in render under this id.
inline constexpr A_long INPUT_CHECKOUT_ID = 0;

// One per loaded module, behind the global-data handle and shared by every
// instance: the host's identifier, then the last Start render's counter
// reading. Packed, so start_count sits unaligned at byte 4; it is only ever
// copied in and out through StoreStartCount and LoadStartCount.
#pragma pack(push, 1)
struct GlobalTimingRecord {
  AEGP_PluginID plugin_id;
  std::int64_t start_count;
};
#pragma pack(pop)

static_assert(sizeof(GlobalTimingRecord) == 12);
static_assert(offsetof(GlobalTimingRecord, plugin_id) == 0);
static_assert(offsetof(GlobalTimingRecord, start_count) == 4);

// One per frame, behind the pre-render data handle: the mode and the slider
// value at the frame's time.
struct PreRenderRecord {
  A_long mode;
  A_long slider_value;
};

static_assert(sizeof(PreRenderRecord) == 8);
static_assert(std::is_trivially_copyable_v<PreRenderRecord>);

// Where the host writes its identifier when the module registers.
inline AEGP_PluginID* PluginIdOf(void* global_record) {
  return static_cast<AEGP_PluginID*>(global_record);
}

inline void StoreStartCount(void* global_record, std::int64_t start_count) {
  std::memcpy(
      static_cast<unsigned char*>(global_record) + offsetof(GlobalTimingRecord, start_count),
      &start_count, sizeof start_count);
}

inline std::int64_t LoadStartCount(const void* global_record) {
  std::int64_t start_count = 0;
  std::memcpy(
      &start_count,
      static_cast<const unsigned char*>(global_record) + offsetof(GlobalTimingRecord, start_count),
      sizeof start_count);
  return start_count;
}

inline void StorePreRenderRecord(void* block, const PreRenderRecord& record) {
  std::memcpy(block, &record, sizeof record);
}

inline PreRenderRecord LoadPreRenderRecord(const void* block) {
  PreRenderRecord record{};
  std::memcpy(&record, block, sizeof record);
  return record;
}

}  // namespace timepiece
