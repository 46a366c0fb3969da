// What timepiece-host prints of the module, from the records of the
// module's process: before it renders, the file, its property list, its
// About text, what global set-up declared and the parameters it added; at
// the end, what set-down left behind and the host rules it broke.
#pragma once

#include <string>

#include "hostsim/record/records.h"

namespace hostsim {

// Prints the module's file and property list; the module's label for the
// chart and the trace ("PravonTimepiece.so 1.0.0"). RecordBreach for a
// property list that does not read, which the module's process read before.
std::string PrintModule(const ModuleRecord& module);
void PrintAbout(const AboutRecord& about);
void PrintGlobalSetup(const SetupRecord& setup);
void PrintParameters(const ParametersRecord& parameters);
void PrintParameter(const ParameterRecord& def);
void PrintSetDown(const SetDownRecord& set_down);

}  // namespace hostsim
