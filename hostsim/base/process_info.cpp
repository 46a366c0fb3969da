/*
 * Turns a limit in bytes into message text: 65536 reads as 64 KiB.
 */
#include "hostsim/base/process_info.h"

#include "hostsim/base/text.h"

namespace hostsim {

std::string FileSizeLimitText(std::uint64_t limit) {
  return "this user's file-size limit (ulimit -f) of " + KibibytesText(limit);
}

}  // namespace hostsim
