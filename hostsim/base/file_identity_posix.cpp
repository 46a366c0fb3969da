/*
 * Asks stat, which follows symbolic links, so a link yields its target's device and inode; any
 * failure yields no identity.
 */
#include <sys/stat.h>

#include "hostsim/base/file_identity.h"

namespace hostsim {

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat about {};
  if (stat(path.c_str(), &about) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(about.st_dev),
                      static_cast<std::uint64_t>(about.st_ino)};
}

}  // namespace hostsim
