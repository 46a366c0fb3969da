#include "host/about.h"

namespace timepiece {

// The About text's room in return_msg is checked beside the text's length,
// at the end of about.h, where every source that shows it passes; the host's
// sprintf is not bounded.
//

PF_Err About(PF_InData* in_data, PF_OutData* out_data, [[maybe_unused]] PF_ParamDef* params[],
             [[maybe_unused]] PF_EffectWorld* output) {
  static_cast<void>(in_data->utils->ansi.sprintf(
      out_data->return_msg, ABOUT_FORMAT, EFFECT_NAME, static_cast<int>(EFFECT_VERSION.major),
      static_cast<int>(EFFECT_VERSION.minor), static_cast<int>(EFFECT_VERSION.fix), ABOUT_NOTICE));
  return PF_Err_NONE;
}

}  // namespace timepiece
