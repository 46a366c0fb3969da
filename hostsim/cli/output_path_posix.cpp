/*
 * Finds where a path lands by following its last name one link at a time, with the folder before
 * it resolved on each round. Standard streams are recognised by device and inode.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "hostsim/cli/output_path.h"

namespace hostsim::internal {

namespace {

// As many links as the system itself follows in one path.
constexpr int MOST_LINKS = 40;

// Empty for a closed descriptor, which then equals no file's identity.
std::optional<FileIdentity> IdentityOfStream(int fd) {
  struct stat about {};
  if (fstat(fd, &about) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(about.st_dev),
                      static_cast<std::uint64_t>(about.st_ino)};
}

}  // namespace

OutputPlace PlaceOf(const std::filesystem::path& given) {
  std::error_code status;
  std::filesystem::path at = std::filesystem::absolute(given, status);
  if (status) {
    return {given, status.message()};
  }
  // A chain of 40 links passes: the 41st round finds the file at its end. A 41st link ends the
  // loop.
  for (int links = 0; links <= MOST_LINKS; ++links) {
    const std::filesystem::path name = at.filename();
    // A name that is a folder's own ("x/", ".", ".."): the folder.
    if (name.empty() || name == "." || name == "..") {
      std::filesystem::path folder = std::filesystem::weakly_canonical(at, status);
      return {status ? at : folder, {}};
    }
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(at.parent_path(), status);
    if (status) {
      return {at, status.message()};
    }
    const std::filesystem::path place = folder / name;
    // A name that does not exist is no link either, so a new file is returned here.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(place, status))) {
      return {place, {}};
    }
    // A link, whether or not its target exists: on to what it names.
    const std::filesystem::path target = std::filesystem::read_symlink(place, status);
    if (status) {
      return {place, status.message()};
    }
    // A relative link is read from its own folder: /tmp/a/out naming ../b/x gives /tmp/a/../b/x,
    // which the next round resolves to /tmp/b/x.
    at = target.is_absolute() ? target : folder / target;
  }
  return {given, "its links run in a loop, or more than " + std::to_string(MOST_LINKS) + " deep"};
}

bool SamePlace(const std::filesystem::path& one, const std::filesystem::path& other) {
  return one == other;
}

std::string StandardStreamOf(const FileIdentity& identity) {
  if (IdentityOfStream(STDOUT_FILENO) == identity) {
    return "standard output";
  }
  if (IdentityOfStream(STDERR_FILENO) == identity) {
    return "standard error";
  }
  return {};
}

}  // namespace hostsim::internal
