#include "host/about.h"

namespace timepiece {

// The whole text, with its terminator, must fit return_msg: the host's
// sprintf is not bounded. Counted from the version, so that a version with
// more digits is checked too.
static_assert(AboutTextLength(EFFECT_VERSION) < sizeof(PF_OutData::return_msg),
              "PF_OutData::return_msg must hold the About text and its terminator: more bytes "
              "than AboutTextLength(EFFECT_VERSION)");

PF_Err About(PF_InData* in_data, PF_OutData* out_data, [[maybe_unused]] PF_ParamDef* params[],
             [[maybe_unused]] PF_EffectWorld* output) {
  static_cast<void>(in_data->utils->ansi.sprintf(
      out_data->return_msg, ABOUT_FORMAT, EFFECT_NAME, static_cast<int>(EFFECT_VERSION.major),
      static_cast<int>(EFFECT_VERSION.minor), static_cast<int>(EFFECT_VERSION.fix), ABOUT_NOTICE));
  return PF_Err_NONE;
}

}  // namespace timepiece
