// timepiece-host's options: one table (option_table.h) names each option, the
// value it takes, its help, and which runs take it; the parser, the help text
// and the check of what a scenario accepts are all read from that table.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "hostsim/record/vocabulary.h"
#include "hostsim/render/scenarios.h"
#include "hostsim/report/run_report.h"

namespace hostsim {

struct Options {
  std::optional<std::filesystem::path> module;
  long frames = 24;
  TimingOptions timing;
  ScenarioOptions scenario_settings;
  std::optional<std::filesystem::path> csv;
  std::optional<std::filesystem::path> svg;
  std::optional<std::filesystem::path> trace;
  std::optional<std::string> scenario;
  // The most of the module's own time in one command, host callbacks not counted.
  double timeout_seconds = 30.0;
  // The most wall-clock time of one command, host callbacks counted.
  double command_timeout_seconds = 300.0;
  ReportOptions report;     // --quiet, --progress: read by the report alone
  bool in_process = false;  // the module in this process, for a debugger
  bool help = false;
  bool version = false;
};

// The program's arguments as UTF-8 text, its own name first. Throws UsageError.
Options ParseOptions(std::span<const std::string> args);

// What --help prints.
std::string UsageText();

// The simulator's own version ("1.0.0"), the project's.
const char* SimulatorVersion();

}  // namespace hostsim
