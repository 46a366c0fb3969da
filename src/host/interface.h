// The host's plug-in interface, as every source of the module reaches it.
//
// By default these are our own declarations, host/host_interface.h. A build
// for the host names another header with the one CMake option
// TIMEPIECE_HOST_INTERFACE, which defines the macro of the same name as that
// header's quoted path; that header includes the host SDK's own. The module's
// sources take only the host's own names from here, so they build against
// either, unchanged.
//
// The host simulator, the tests and the benchmarks lay the records out
// themselves and always include host/host_interface.h directly.
#pragma once

#if defined(TIMEPIECE_HOST_INTERFACE)
#include TIMEPIECE_HOST_INTERFACE
#else
#include "host/host_interface.h"
#endif

// The shapes the module's sources need of those declarations, checked.
#include "host/interface_needs.h"
