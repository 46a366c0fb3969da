// What timepiece-host prints of the module before it renders: the file, its
// property list, its About text, what global set-up declared and the
// parameters it added.
#pragma once

#include <vector>

#include "host/host_interface.h"
#include "hostsim/module/plugin_module.h"

namespace hostsim {

void PrintModule(const PluginModule& module);
void PrintAbout(const PF_OutData& about);
void PrintGlobalSetup(const PF_OutData& setup);
void PrintParameters(const std::vector<PF_ParamDef>& params);

}  // namespace hostsim
