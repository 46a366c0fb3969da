/*
 * Turns a path into a checked ModuleFile, or throws a ModuleError that says why the file cannot be
 * used. The platform's reader fills in the identity and the raw list bytes, which are then parsed
 * and checked in stages. Each stage relies on the one before: values are decoded only after their
 * shapes have passed. The two message helpers are shared with the platform readers.
 */
#include "hostsim/module/module_file.h"

#include <system_error>
#include <utility>

#include "hostsim/base/text.h"
#include "hostsim/module/module_checks.h"
#include "hostsim/module/module_file_reader.h"

namespace hostsim {

namespace internal {

// Returns the error without throwing it; the caller writes the throw.
ModuleError NotAModule(const std::filesystem::path& file, const std::string& why) {
  ModuleError error(Quoted(file) + " is not an effect module: " + why);
  return error;
}

std::string TooLarge(const char* what, std::uint64_t size, std::size_t cap) {
  return std::string(what) + " claims " + std::to_string(size) + " bytes, more than the " +
         std::to_string(cap) + " a host reads";
}

}  // namespace internal

ModuleFile ReadModuleFile(const std::filesystem::path& path) {
  ModuleFile module;
  // Judged on the path as given, before it is made absolute below.
  if (const std::string problem = internal::PathProblem(path); !problem.empty()) {
    throw ModuleError("cannot read module file " + Quoted(path) + ": " + problem);
  }
  // As given, against the current folder: never a search of the loader's paths.
  std::error_code status;
  module.path = std::filesystem::absolute(path, status);
  if (status) {
    throw ModuleError("cannot read module file " + Quoted(path) + ": " + status.message());
  }
  internal::ReadPropertyListBytes(module);

  std::string why;
  std::optional<PropertyList> parsed = ParsePropertyList(module.property_list_bytes, &why);
  if (!parsed) {
    throw ModuleError(Quoted(module.path) + " has a damaged property list: " + why);
  }
  module.property_list = std::move(*parsed);
  const PropertyList& list = module.property_list;
  // Must come before any value is decoded below, since this is where lengths and terminators are
  // checked.
  if (const std::vector<std::string> problems = PropertyListProblems(list); !problems.empty()) {
    throw ModuleError(Quoted(module.path) +
                      " has a property list the host cannot read: " + JoinProblems(problems));
  }

  // Checked ahead of the effect's required keys, so a plug-in of another kind is told that it is
  // not an effect instead of getting a list of missing properties.
  const Property* kind = list.Find("kind");
  if (kind == nullptr || CodeToText(ValueUint32(*kind)) != "eFKT") {
    throw ModuleError(
        Quoted(module.path) + " is not an effect: its property list declares kind '" +
        (kind != nullptr ? PrintableText(CodeToText(ValueUint32(*kind))) : std::string("none")) +
        "'");
  }
  if (const std::vector<std::string> problems = EffectListProblems(list); !problems.empty()) {
    throw ModuleError(Quoted(module.path) +
                      " is no effect a host can load: " + JoinProblems(problems));
  }
  const Property* entry_property = list.Find("8664");
  // The pointer is not null here: EffectListProblems has refused any list without "8664".
  module.entry_point_name = ValueCString(*entry_property);
  // A value of a single zero byte passes as a C string but names nothing.
  if (module.entry_point_name.empty()) {
    throw ModuleError(Quoted(module.path) +
                      " names no entry point for 64-bit Windows in its property list");
  }
  return module;
}

}  // namespace hostsim
