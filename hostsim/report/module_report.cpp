/*
 * Prints the records of the module's process as lines of the report, one function to a kind of
 * record, with no state kept between calls. Text that came from the module passes through
 * PrintableText before it is printed. PrintModule does more than print: it parses the property
 * list again from the record's bytes and returns the label that names the module elsewhere.
 */
#include "hostsim/report/module_report.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/module/property_list_reader.h"
#include "hostsim/record/record_reader.h"

namespace hostsim {

namespace {

// The module's text, its carriage returns shown as line breaks, each line
// fit for the report.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string shown;
  std::size_t begin = 0;
  // The indent follows each break, never the start, because the first line stands after the
  // caller's own heading. With an indent of two spaces, "a\rb" becomes "a", a line break, then "
  // b".
  for (std::size_t at = 0; (at = text.find_first_of("\r\n", begin)) != std::string::npos;
       begin = at + 1) {
    shown += PrintableText(text.substr(begin, at - begin)) + "\n" + indent;
  }
  return shown + PrintableText(text.substr(begin));
}

// The file name, from a path of either platform's separators.
std::string FileName(const std::string& path) {
  // Either separator ends the folder part, whichever platform the program runs on:
  // "dir\sub/file.so" gives "file.so". A path with no separator is the name itself.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string PrintModule(const ModuleRecord& module) {
  // A view of the record's own bytes, not a copy; it is used only while `module` is alive.
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(module.property_list.data()),
      module.property_list.size());
  std::string error;
  const std::optional<PropertyList> list = ParsePropertyList(bytes, &error);
  // This comes before the first Print, so a list that does not parse throws without leaving half a
  // description in the report.
  if (!list) {
    throw RecordBreach("the module's property list does not read as it did in its process: " +
                       error);
  }
  Print("module: %s\n", PrintableText(module.path).c_str());
  Print("property list: %zu bytes, %zu properties\n", bytes.size(), list->properties.size());
  for (const std::string& line : DescribePropertyList(*list)) {
    Print("  %s\n", PrintableText(line).c_str());
  }
  std::string label = FileName(module.path);
  // A module without this property is labelled by its file name alone.
  if (const Property* version = list->Find("eVER")) {
    label += " " + VersionText(ValueUint32(*version));
  }
  return PrintableText(label);
}

void PrintAbout(const AboutRecord& about) {
  // The indent is seven spaces, the width of "About: ", so later lines start under the first.
  Print("About: %s\n", Indented(about.text, "       ").c_str());
}

void PrintGlobalSetup(const SetupRecord& setup) {
  Print("global set-up: version %s, out flags %s, out flags 2 %s\n", Hex(setup.version).c_str(),
        Hex(setup.out_flags).c_str(), Hex(setup.out_flags2).c_str());
}

void PrintParameters(const ParametersRecord& parameters) {
  Print("parameters: %u declared, after the input layer\n", parameters.count);
}

void PrintParameter(const ParameterRecord& def) {
  const std::string name = "\"" + PrintableText(def.name) + "\"";
  if (def.type == PF_Param_POPUP) {
    // Choices are numbered from 1 in the order of their names.
    const std::string& choices = def.choices;
    // Finds the name of the default by counting through the choices. For "A|BC" and default 2, the
    // first pass ends at 1 and the second takes "BC" from 2 to 4. A default beyond the last choice
    // leaves the name empty.
    std::string dephault;
    std::size_t begin = 0;
    // The test allows `begin` to equal the size, so an empty last name, as in "A|", still counts
    // as a choice.
    for (std::int32_t choice = 1; begin <= choices.size(); ++choice) {
      // The last name has no bar after it, and find then returns npos. Capping it at the size
      // makes the next `begin` pass the end; npos plus 1 would wrap to 0 and the loop would start
      // over.
      const std::size_t end = std::min(choices.find('|', begin), choices.size());
      if (choice == def.popup_default) {
        dephault = choices.substr(begin, end - begin);
      }
      begin = end + 1;
    }
    // The line speaks up when the popup can change over time, the slider's when it cannot: each
    // names the case it treats as the exception.
    Print("  %u  %-8s popup, choices \"%s\", default %d (\"%s\")%s\n", def.index, name.c_str(),
          PrintableText(choices).c_str(), def.popup_default, PrintableText(dephault).c_str(),
          (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0 ? "" : ", can change over time");
  } else if (def.type == PF_Param_SLIDER) {
    Print("  %u  %-8s slider, values %d to %d, dragged %d to %d, default %d%s\n", def.index,
          name.c_str(), def.valid_min, def.valid_max, def.slider_min, def.slider_max,
          def.slider_default,
          (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0 ? ", cannot change over time" : "");
  } else {
    Print("  %u  %-8s type %d\n", def.index, name.c_str(), def.type);
  }
}

void PrintSetDown(const SetDownRecord& set_down) {
  // A failure does not end the report: what was left behind and which rules were broken are still
  // printed below.
  if (set_down.err != PF_Err_NONE) {
    Print("global set-down: failed with error %d\n", set_down.err);
  }
  Print("global set-down: %s\n", set_down.left.empty() ? "nothing left behind: no handle, no suite"
                                                       : "the module left behind:");
  for (const TextLine& problem : set_down.left) {
    Print("  %s\n", PrintableText(problem.text).c_str());
  }
  if (!set_down.broken.empty()) {
    Print("host rules the module broke:\n");
    for (const TextLine& breach : set_down.broken) {
      Print("  %s\n", PrintableText(breach.text).c_str());
    }
  }
  if (set_down.held > 0) {
    // The casts make the arguments match %llu whatever integer types the record uses. This is
    // counted apart from `left`, so it can appear even when the module left nothing behind.
    Print(
        "the host's leftover: %llu pre-render data handle%s (%llu bytes) that no render took; "
        "the host gives %s back itself\n",
        static_cast<unsigned long long>(set_down.held), set_down.held == 1 ? "" : "s",
        static_cast<unsigned long long>(set_down.held_bytes), set_down.held == 1 ? "it" : "them");
  }
}

}  // namespace hostsim
