// What the platform's reader of a module file provides to module_file.cpp,
// and the words its refusals share. One reader is built: ELF natively,
// Windows' own loader mapping the file as data under Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "hostsim/module/module_file.h"

namespace hostsim::internal {

// Opens `module.path` as the host does, sets its identity and its property
// list's bytes (and, under Windows, the languages it carries the list in).
// Throws ModuleError.
void ReadPropertyListBytes(ModuleFile& module);

// Why the platform would not take the path as given for a file's name (under
// Windows: a device, or the \\?\ and \\.\ forms), or empty.
std::string PathProblem(const std::filesystem::path& given);

// "'m.bin' is not an effect module: <why>".
ModuleError NotAModule(const std::filesystem::path& file, const std::string& why);

// "<what> claims <size> bytes, more than the <cap> a host reads".
std::string TooLarge(const char* what, std::uint64_t size, std::size_t cap);

}  // namespace hostsim::internal
