// A module whose exports are not all code of its own, for the tests of how
// the host finds an entry point. It carries the real module's property list,
// which names EntryPointFunc; a copy whose list names another of its exports
// (module-craft entry=NAME) must be refused:
//   EntryPointData  data, not a function
//   EntryPointFwd   (Windows) forwarded to KERNEL32's Sleep
// EntryPointFunc itself is a plain function that declares what the list
// declares, so that the unchanged module loads and sets up.
#include "host/host_interface.h"
#include "host/module_identity.h"

#if defined(_WIN32)
#define ODD_EXPORT __declspec(dllexport)
#else
#define ODD_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Exported data under a name that fits where the list names its entry point.
ODD_EXPORT extern const unsigned char EntryPointData[16];
const unsigned char EntryPointData[16] = {0xC3};

ODD_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamList params, PF_LayerDef* output, void* extra);

PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* /*in_data*/, PF_OutData* out_data,
                      PF_ParamList /*params*/, PF_LayerDef* /*output*/, void* /*extra*/) {
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    out_data->my_version = timepiece::EFFECT_VERSION_PACKED;
    out_data->out_flags |= timepiece::EFFECT_OUT_FLAGS;
    out_data->out_flags2 |= timepiece::EFFECT_OUT_FLAGS2;
  }
  return PF_Err_NONE;
}

}  // extern "C"
