// What output_file.cpp asks of the platform (output_file_posix.cpp,
// output_file_windows.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace hostsim::internal {

// The temporary file of an output, open: made so that no end of the process
// leaves it behind, where the platform can. Natively it has no name at all
// (O_TMPFILE) until it is kept, and where the file system makes no such file
// it is a new file of its own name; under Windows it has its name, and the
// system deletes it as its last handle closes (when the process ends, however
// it ends) until it is kept.
struct TemporaryFile {
  std::intptr_t handle = -1;  // a descriptor, or under Windows a HANDLE's value; -1: none
  bool named = false;         // it lies in its folder under its name
  bool vanishes = false;      // it is gone once its handle closes
};

// Makes an output's temporary file in `folder`, under `name` where it takes
// one; fails with errno EEXIST when the name is taken. `handle` is -1 on failure.
TemporaryFile MakeTemporary(const std::filesystem::path& folder, const std::filesystem::path& name);
// A stream that writes the file from its start, on a handle of its own.
std::FILE* WriteStream(const TemporaryFile& file);
// Makes the file outlive its handle, under `name`: an unnamed file is given
// it (failing with errno EEXIST when it is taken), one deleted on close is
// deleted no more. On failure, says why.
std::string Keep(TemporaryFile& file, const std::filesystem::path& name);
// Closes its handle.
void Close(TemporaryFile& file) noexcept;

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
