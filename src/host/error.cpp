/*
 * Throws a plain 32-bit integer, which EntryPointFunc's PF_Err handler matches by type.
 */
#include "host/error.h"

namespace timepiece {

void ThrowMissingSuite() {
  throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
}

}  // namespace timepiece
