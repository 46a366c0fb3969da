// The module's one exception: a host error code of type PF_Err.
//
// Only the suite cache throws it, when the host cannot supply a suite;
// EntryPointFunc catches it and returns the code as the command's result, so
// it never leaves the module.
#pragma once

#include "host/interface.h"

namespace timepiece {

// Throws PF_Err_BAD_CALLBACK_PARAM as a PF_Err.
[[noreturn]] void ThrowMissingSuite();

}  // namespace timepiece
