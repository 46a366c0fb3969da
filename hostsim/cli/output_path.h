// Where an output file lands, by the rules of the platform's file system
// (output_path_posix.cpp, output_path_windows.cpp), so that two names of one
// file are known for one before anything is written:
//   - natively, symbolic links are followed, a link whose target does not
//     exist yet too: an output given as a link is written through it, into
//     the file it names, and the link stays as it is;
//   - under Windows, names are compared without regard to case, trailing dots
//     and spaces are no part of a name, / and \ are one, and a file that
//     exists is named as the system names it (links followed, long names for
//     short ones). Device names and the \\?\ and \\.\ forms are refused, and
//     so is a path that opens a device rather than a file on a disk (under
//     Wine, Z:\dev\null).
#pragma once

#include <filesystem>
#include <string>

#include "hostsim/base/file_identity.h"

namespace hostsim::internal {

struct OutputPlace {
  std::filesystem::path path;  // absolute, links followed; the path given when refused
  std::string problem;         // why the path can be no output, or empty
};

OutputPlace PlaceOf(const std::filesystem::path& given);

// Whether two places (from PlaceOf) are one file by the platform's rules of names.
bool SamePlace(const std::filesystem::path& one, const std::filesystem::path& other);

// "standard output" or "standard error" when the file of `identity` is that
// stream of this process, or empty.
std::string StandardStreamOf(const FileIdentity& identity);

}  // namespace hostsim::internal
