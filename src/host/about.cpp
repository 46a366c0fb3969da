#include "host/about.h"

#include "host/module_identity.h"

namespace timepiece {

// The whole text, with its terminator, must fit return_msg.
static_assert(sizeof(EFFECT_NAME) - 1 + sizeof(", v1.00\r") - 1 + sizeof(ABOUT_NOTICE) <=
              sizeof(PF_OutData::return_msg));

PF_Err About(PF_InData* in_data, PF_OutData* out_data, [[maybe_unused]] PF_ParamDef* params[],
             [[maybe_unused]] PF_LayerDef* output) {
  static_cast<void>(in_data->utils->ansi.sprintf(
      out_data->return_msg, "%s, v%d.%d%d\r%s", EFFECT_NAME, static_cast<int>(EFFECT_VERSION.major),
      static_cast<int>(EFFECT_VERSION.minor), static_cast<int>(EFFECT_VERSION.fix), ABOUT_NOTICE));
  return PF_Err_NONE;
}

}  // namespace timepiece
