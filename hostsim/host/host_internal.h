// What the files of the host simulator share among themselves and show no
// one else: the C tables the host hands to a module, and a few names.
//
//   host_commands.cpp  sending commands, the host's records, the running host
//   host_callbacks.cpp the C callbacks of PF_InData and the render extras
//   host_suites.cpp    the suite broker and the three suites it serves
//   host_handles.cpp   handle memory
//   host_faults.cpp    making host calls fail
//   host_audit.cpp     the call record, rule violations and what was left over
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hostsim/host/host.h"

namespace hostsim::internal {

// The callbacks a command's records carry.
PF_InteractCallbacks InteractCallbacks();
PF_UtilCallbacks* UtilCallbacks();
PF_PreRenderCallbacks PreRenderCallbacks();
PF_SmartRenderCallbacks SmartRenderCallbacks();

// The suite broker, for PF_InData::pica_basicP.
SPBasicSuite* BasicSuite();

// "PF Handle Suite v2".
std::string SuiteKey(std::string_view name, std::int32_t version);
// "#3", or "null" for serial 0.
std::string HandleName(std::uint64_t serial);
// "PF_Cmd_SMART_RENDER", or "command 99". Always a static text.
const char* CommandName(PF_Cmd cmd);

}  // namespace hostsim::internal
