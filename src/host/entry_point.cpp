// The host's way into the module: one call per command.
//
// Every record is the host's and lives for the call only; the module keeps
// nothing from one command to the next but what it hands the host through
// PF_OutData::global_data and PF_PreRenderOutput::pre_render_data.
#include "host/entry_point.h"

#include "effect/handlers.h"
#include "host/about.h"

using namespace timepiece;

extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_EffectWorld* output, void* extra) {
  PF_Err err = PF_Err_NONE;
  try {
    switch (cmd) {
      case PF_Cmd_ABOUT:  // any time; writes return_msg only
        err = About(in_data, out_data, params, output);
        break;
      case PF_Cmd_GLOBAL_SETUP:  // once per load; publishes the global handle
        err = GlobalSetup(in_data, out_data, params, output);
        break;
      case PF_Cmd_GLOBAL_SETDOWN:  // once before unload; disposes of the global handle
        err = GlobalSetdown(in_data);
        break;
      case PF_Cmd_PARAMS_SETUP:  // once per load; the host copies each definition
        err = ParamsSetup(in_data, out_data, params, output);
        break;
      case PF_Cmd_SMART_PRE_RENDER:  // per frame; hands the host this frame's record
        err = SmartPreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
        break;
      case PF_Cmd_SMART_RENDER:  // per frame; takes the record back and gives it up
        err = SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
        break;
      default:  // not ours: nothing is touched
        break;
    }
  } catch (PF_Err& thrown_err) {
    // A suite the host could not supply; the handler's suites are back already.
    err = thrown_err;
  }
  return err;
}
