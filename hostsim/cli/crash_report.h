// When a module crashes the process (an invalid memory access, an illegal
// instruction, a division by zero, an abort), the program says so in one line
// on standard error, naming the command the module was running (or what the
// program was doing), removes its temporary files, and ends with an exit code
// of its own. Natively this is a signal handler on an alternate stack; on
// Windows an unhandled-exception filter. An interruption (SIGINT, SIGTERM,
// Ctrl-C) removes the temporary files too, then ends the process as usual.
#pragma once

#include <filesystem>

namespace hostsim {

// `program` begins the line ("timepiece-host"); both texts must outlive the process.
void InstallCrashReport(const char* program, int exit_code);

// What the program is doing when no command runs, as the report and other
// messages name it ("while loading the module"): a static text.
void SetActivity(const char* activity);
const char* Activity();

// Temporary files removed if the process crashes or is interrupted. A few
// files at a time; paths beyond the room kept are not registered.
void RemoveOnCrash(const std::filesystem::path& path);
void KeepOnCrash(const std::filesystem::path& path);

}  // namespace hostsim
