#pragma once

#include "host/host_interface.h"

namespace timepiece {

// The About text's last line, shown under the effect's name and version.
inline constexpr char ABOUT_NOTICE[] =
    "Times the effects between a Start and a Stop instance; Stop shows the milliseconds in the "
    "Info panel.";

// Writes "<name>, v<major>.<minor><fix>\r<notice>" into return_msg.
PF_Err About(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

}  // namespace timepiece
