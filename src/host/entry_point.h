// The module's only exported function.
#pragma once

#include "host/interface.h"

#if defined(_WIN32)
// Exported undecorated at ordinal 1 through the module definition file.
#define TIMEPIECE_EXPORT
#else
#define TIMEPIECE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TIMEPIECE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                  PF_OutData* out_data, PF_ParamDef* params[],
                                                  PF_EffectWorld* output, void* extra);
