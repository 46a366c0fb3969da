// What the module says about itself to the host.
//
// The host reads these values twice: from the property list resource before it
// loads the module, and from PF_OutData at global set-up. Both are built from
// this one header, so they cannot drift apart.
#pragma once

#include "host/host_interface.h"

namespace timepiece {

// The effect's display name, also its match name and the About text's first word.
inline constexpr char EFFECT_NAME[] = "PravonTimepiece";
inline constexpr char EFFECT_MATCH_NAME[] = "PravonTimepiece";
inline constexpr char EFFECT_CATEGORY[] = "PravonUtility";

// The exported function the host calls; the property list names it.
inline constexpr char ENTRY_POINT_NAME[] = "EntryPointFunc";

struct EffectVersion {
  A_u_long major;
  A_u_long minor;
  A_u_long fix;
  A_u_long stage;
  A_u_long build;
};

inline constexpr EffectVersion EFFECT_VERSION{1, 0, 0, PF_Stage_RELEASE, 1};

inline constexpr A_u_long EFFECT_VERSION_PACKED =
    PF_Version(EFFECT_VERSION.major, EFFECT_VERSION.minor, EFFECT_VERSION.fix, EFFECT_VERSION.stage,
               EFFECT_VERSION.build);

// Capability flags: the effect handles 8- and 16-bit and float images and
// renders through smart pre-render and smart render.
inline constexpr PF_OutFlags EFFECT_OUT_FLAGS = PF_OutFlag_DEEP_COLOR_AWARE;
inline constexpr PF_OutFlags2 EFFECT_OUT_FLAGS2 =
    PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;

// Versions of the host's formats that the property list and the code follow.
struct InterfaceVersion {
  A_u_short major;
  A_u_short minor;
};
inline constexpr InterfaceVersion EFFECT_PROPERTIES_VERSION{2, 0};
inline constexpr InterfaceVersion EFFECT_SDK_VERSION{13, 0};

inline constexpr A_u_short EFFECT_INFO_FLAGS = 0;
inline constexpr A_u_long EFFECT_RESERVED_INFO = 8;

}  // namespace timepiece
