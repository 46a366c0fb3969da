#include "hostsim/report/module_report.h"
#include "hostsim/base/streams.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

// The module's text, its carriage returns shown as line breaks.
std::string Indented(std::string text, const std::string& indent) {
  for (std::size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
    text.replace(at, 1, "\n" + indent);
    at += indent.size() + 1;
  }
  return text;
}

}  // namespace

void PrintModule(const PluginModule& module) {
  Print("module: %s\n", PrintableText(Utf8(module.path())).c_str());
  Print("property list: %zu bytes, %zu properties\n", module.property_list_bytes().size(),
        module.property_list().properties.size());
  for (const std::string& line : DescribePropertyList(module.property_list())) {
    Print("  %s\n", PrintableText(line).c_str());
  }
}

void PrintAbout(const PF_OutData& about) {
  Print("About: %s\n", Indented(about.return_msg, "       ").c_str());
}

void PrintGlobalSetup(const PF_OutData& setup) {
  Print("global set-up: version %s, out flags %s, out flags 2 %s\n", Hex(setup.my_version).c_str(),
        Hex(static_cast<std::uint32_t>(setup.out_flags)).c_str(),
        Hex(static_cast<std::uint32_t>(setup.out_flags2)).c_str());
}

void PrintParameters(const std::vector<PF_ParamDef>& params) {
  Print("parameters: %zu declared, after the input layer\n", params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    const PF_ParamDef& def = params[i];
    const std::string name = std::string("\"") + def.name + "\"";
    if (def.param_type == PF_Param_POPUP) {
      const std::string choices = def.u.pd.u.namesptr != nullptr ? def.u.pd.u.namesptr : "";
      // Choices are numbered from 1 in the order of their names.
      std::string dephault;
      std::size_t begin = 0;
      for (A_short choice = 1; begin <= choices.size(); ++choice) {
        const std::size_t end = std::min(choices.find('|', begin), choices.size());
        if (choice == def.u.pd.dephault) {
          dephault = choices.substr(begin, end - begin);
        }
        begin = end + 1;
      }
      Print("  %zu  %-8s popup, choices \"%s\", default %d (\"%s\")%s\n", i + 1, name.c_str(),
            choices.c_str(), def.u.pd.dephault, dephault.c_str(),
            (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0 ? "" : ", can change over time");
    } else if (def.param_type == PF_Param_SLIDER) {
      Print("  %zu  %-8s slider, values %d to %d, dragged %d to %d, default %d%s\n", i + 1,
            name.c_str(), def.u.sd.valid_min, def.u.sd.valid_max, def.u.sd.slider_min,
            def.u.sd.slider_max, def.u.sd.dephault,
            (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0 ? ", cannot change over time" : "");
    } else {
      Print("  %zu  %-8s type %d\n", i + 1, name.c_str(), def.param_type);
    }
  }
}

}  // namespace hostsim
