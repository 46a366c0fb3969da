// Which file a path names, by the file system's own identity rather than by
// its name: two paths that reach one file, through links or spellings, have
// one identity.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace hostsim {

// Device and inode natively, volume and file index under Windows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path`, links followed, or none when it cannot
// be opened.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

}  // namespace hostsim
