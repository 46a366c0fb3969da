// What the module's process does: it loads the module, sets it up, renders
// a timing run or a scenario through it, and sets it down, recording all of
// it (record/records.h) as it happens, and how the run ended. It prints
// nothing and writes no file: the watching process words and writes it all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "hostsim/host/host.h"
#include "hostsim/play/set_down.h"
#include "hostsim/record/recorder.h"
#include "hostsim/record/vocabulary.h"

namespace hostsim {

// What the module's process is asked to play, from the command line.
struct PlayOptions {
  std::filesystem::path module;
  long frames = 24;
  TimingOptions timing;
  ScenarioOptions scenario_settings;
  std::optional<std::string> scenario;  // a scenario's name; none for a timing run
  bool timeline = false;                // each command's callbacks recorded for a timeline
};

// How the module's process's run ended.
struct Played {
  int status = 0;             // as its end record says
  bool threads_left = false;  // the module left threads of its own running: its code stays
};

// The whole run, from the hello record to the end record. Never throws:
// whatever goes wrong ends the run with its status and line.
Played PlayRun(const PlayOptions& options, Recorder& recorder, std::int64_t process);

// The two kinds of run, once the module is set up; each records its render
// and sets the module down. Whether set-down left nothing behind.
bool PlayFrames(Host& host, SetDown& set_down, const PlayOptions& options, Recorder& recorder);
bool PlayScenario(Host& host, SetDown& set_down, const PlayOptions& options, Recorder& recorder);

}  // namespace hostsim
