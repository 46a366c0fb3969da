// The two halves of a run as the program plays them: the module's process,
// which plays the module and records what happens (play/), and the
// watching process, which never loads the module: it checks the outputs,
// starts the module's process and watches it, reads and judges its records,
// writes the report and every output, and says how the run ended. With
// --in-process both halves run in this one process, through the same
// records, for a debugger.
#pragma once

#include <span>

#include "hostsim/cli/options.h"
#include "hostsim/supervise/supervision.h"

namespace hostsim {

// The module's process: it records into the channel on `page`.
int RunAsChild(const Options& options, SupervisedPage& page);
// The watching process, which starts the module's process with `args`.
int RunWatched(const Options& options, std::span<char*> args);
// Both halves in this process.
int RunInProcess(const Options& options);

}  // namespace hostsim
