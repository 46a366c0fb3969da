// The effect's command handlers, one per selector the entry point sends on.
#pragma once

#include "host/interface.h"

namespace timepiece {

// PF_Cmd_GLOBAL_SETUP: declares the version and flags, then creates,
// registers and publishes the GlobalTimingRecord.
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_EffectWorld* output);

// PF_Cmd_GLOBAL_SETDOWN: disposes of the global handle.
PF_Err GlobalSetdown(PF_InData* in_data);

// PF_Cmd_PARAMS_SETUP: declares the "Mode" popup and the unnamed slider.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_EffectWorld* output);

// PF_Cmd_SMART_PRE_RENDER: captures the frame's mode and slider value and
// requests the input layer.
PF_Err SmartPreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);

// PF_Cmd_SMART_RENDER: passes the input through; Start stamps the counter,
// Stop reports the elapsed milliseconds in the Info panel.
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);

}  // namespace timepiece
