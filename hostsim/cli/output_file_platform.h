// What output_file.cpp asks of the platform (output_file_posix.cpp,
// output_file_windows.cpp).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace hostsim::internal {

// A new file opened for writing, failing (errno EEXIST) if the name is taken.
// Under Windows it may be deleted while it is open, so that a crash report can
// remove it.
std::FILE* CreateNew(const std::filesystem::path& path);

// A file that exists, opened for writing from its start (emptied). Not a
// link: the file the supervising process made.
std::FILE* OpenExisting(const std::filesystem::path& path);

// Replaces `target` with `source` in one step; on failure, says why.
std::string Replace(const std::filesystem::path& source, const std::filesystem::path& target);

long ProcessId();

// Why this user may not write the file that exists at `path` (as the shell's
// > would refuse it: read-only, immutable, on a read-only file system), or
// empty when it may. Opens it for writing and closes it: nothing is written.
std::string WriteRefusal(const std::filesystem::path& path);

// Keeps the file at `path` under the new name `kept` too (a hard link, or
// where the file system has none, a copy); false if `kept` cannot be made.
bool KeepCopy(const std::filesystem::path& path, const std::filesystem::path& kept);

}  // namespace hostsim::internal
