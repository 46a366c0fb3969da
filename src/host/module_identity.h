// What the module says about itself to the host.
//
// The host reads these values twice: from the property list resource before it
// loads the module, and from PF_OutData at global set-up. Both are built from
// this one header, so they cannot drift apart. The property list packer and
// CMake (cmake/ModuleIdentity.cmake) read it too.
#pragma once

#include <cstdint>

#include "host/interface.h"

namespace timepiece {

// The effect's display name, also its match name and the About text's first word.
inline constexpr char EFFECT_NAME[] = "PravonTimepiece";
inline constexpr char EFFECT_MATCH_NAME[] = "PravonTimepiece";
inline constexpr char EFFECT_CATEGORY[] = "PravonUtility";

// The exported function the host calls; the property list names it.
inline constexpr char ENTRY_POINT_NAME[] = "EntryPointFunc";

struct EffectVersion {
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t fix;
  std::uint32_t stage;
  std::uint32_t build;
};

inline constexpr EffectVersion EFFECT_VERSION{1, 0, 0, PF_Stage_RELEASE, 1};

// The host's packing of an effect version into 32 bits: the major version
// from bit 19 up, then 4 bits each of minor and fix version, 2 bits of stage
// and 9 bits of build.
constexpr std::uint32_t PackedVersion(const EffectVersion& version) {
  return (version.major << 19U) | ((version.minor & 0xFU) << 15U) | ((version.fix & 0xFU) << 11U) |
         ((version.stage & 0x3U) << 9U) | (version.build & 0x1FFU);
}

inline constexpr std::uint32_t EFFECT_VERSION_PACKED = PackedVersion(EFFECT_VERSION);

// Capability flags: the effect handles 8- and 16-bit and float images and
// renders through smart pre-render and smart render. Each is of the type of
// the PF_OutData field that global set-up declares it in.
using OutFlagsWord = decltype(PF_OutData::out_flags);
using OutFlags2Word = decltype(PF_OutData::out_flags2);
inline constexpr OutFlagsWord EFFECT_OUT_FLAGS = PF_OutFlag_DEEP_COLOR_AWARE;
inline constexpr OutFlags2Word EFFECT_OUT_FLAGS2 =
    PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;

// Versions of the host's formats that the property list and the code follow.
struct InterfaceVersion {
  std::uint16_t major;
  std::uint16_t minor;
};
inline constexpr InterfaceVersion EFFECT_PROPERTIES_VERSION{2, 0};
inline constexpr InterfaceVersion EFFECT_SDK_VERSION{13, 0};

inline constexpr std::uint16_t EFFECT_INFO_FLAGS = 0;
inline constexpr std::uint32_t EFFECT_RESERVED_INFO = 8;

}  // namespace timepiece
