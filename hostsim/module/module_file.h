// What the host reads of a module file before it runs any of it: the file is
// found where the path says, relative to the current folder and nowhere else,
// and its property list is read out of it and checked as the host reads it.
//
// Nothing of a file is trusted: the native reader reads the ELF header, then
// the section table, then the section names, then the ".pipl" section, each
// within a cap (module_file_elf.cpp); the Windows reader maps the file as data
// and takes no more of the resource than the mapped image holds, and never
// more than a cap (module_file_windows.cpp).
//
// The rules it holds a module file to are marked [host] or [ours] as
// src/host/host_interface.h marks the rules of the interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/base/file_identity.h"
#include "hostsim/module/property_list_reader.h"

namespace hostsim {

// A module file that cannot be used, with one line that says why.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// [ours] A list larger than this is refused unread; real lists take a few
// hundred bytes.
inline constexpr std::size_t PROPERTY_LIST_MAX_SIZE = std::size_t{1} << 20;
// [ours] So is a native section name table larger than this.
inline constexpr std::size_t SECTION_NAMES_MAX_SIZE = std::size_t{1} << 20;

// [ours] The list is found under type "PIPL", id 16000, U.S. English only.
inline constexpr int PROPERTY_LIST_ID = 16000;
inline constexpr std::uint16_t PROPERTY_LIST_LANGUAGE = 1033;

struct ModuleFile {
  std::filesystem::path path;  // absolute: the path given, against the current folder
  FileIdentity identity;
  std::vector<std::uint8_t> property_list_bytes;
  std::vector<std::uint16_t> languages;  // under which it carries the list (Windows only)
  PropertyList property_list;
  std::string entry_point_name;
};

// Reads and checks the property list of the module file at `path`, without
// loading the file. Throws ModuleError.
// [host] The list is read before any code of the module runs; only a list of
//        kind "eFKT" is an effect, and only the function its "8664" names is
//        called.
ModuleFile ReadModuleFile(const std::filesystem::path& path);

}  // namespace hostsim
