// The names of commands, as the report and the supervisor's lines say them.
#include "hostsim/host/host_internal.h"

namespace hostsim::internal {

// A command outside the six cases falls to the default, so the result is never null. Run and
// ThrowHostFailure count on that when they join it straight into a std::string.
const char* CommandName(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return "PF_Cmd_ABOUT";
    case PF_Cmd_GLOBAL_SETUP:
      return "PF_Cmd_GLOBAL_SETUP";
    case PF_Cmd_GLOBAL_SETDOWN:
      return "PF_Cmd_GLOBAL_SETDOWN";
    case PF_Cmd_PARAMS_SETUP:
      return "PF_Cmd_PARAMS_SETUP";
    case PF_Cmd_SMART_PRE_RENDER:
      return "PF_Cmd_SMART_PRE_RENDER";
    case PF_Cmd_SMART_RENDER:
      return "PF_Cmd_SMART_RENDER";
    default:
      return "a command it does not handle";
  }
}

// Whole literals, so that Run can hand ModuleCodeRuns a plain pointer with no string to build or
// keep alive. A command added to the switch in CommandName needs its case here too.
const char* DuringCommand(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return "during PF_Cmd_ABOUT";
    case PF_Cmd_GLOBAL_SETUP:
      return "during PF_Cmd_GLOBAL_SETUP";
    case PF_Cmd_GLOBAL_SETDOWN:
      return "during PF_Cmd_GLOBAL_SETDOWN";
    case PF_Cmd_PARAMS_SETUP:
      return "during PF_Cmd_PARAMS_SETUP";
    case PF_Cmd_SMART_PRE_RENDER:
      return "during PF_Cmd_SMART_PRE_RENDER";
    case PF_Cmd_SMART_RENDER:
      return "during PF_Cmd_SMART_RENDER";
    default:
      return "during a command it does not handle";
  }
}

}  // namespace hostsim::internal
