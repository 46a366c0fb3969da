// When the program itself crashes (an invalid memory access, an illegal
// instruction, a division by zero, an abort), it says so in one line on
// standard error, naming what it was doing, removes its temporary files, and
// ends with an exit code of its own. Natively this is a signal handler on an
// alternate stack; on Windows an unhandled-exception filter. An interruption
// (SIGINT, SIGTERM, SIGHUP, Ctrl-C) removes the temporary files too, then
// ends the process as usual. The module runs in a supervised child
// (supervision.h), whose crashes the parent reports.
#pragma once

#include <cstddef>
#include <filesystem>

namespace hostsim {

// `program` begins the line ("timepiece-host"); both texts must outlive the process.
void InstallCrashReport(const char* program, int exit_code);

// What the program is doing when no command runs, as the report and other
// messages name it ("while loading the module"): a static text.
void SetActivity(const char* activity);
const char* Activity();
// Every activity set from now on is copied into `place` too (a supervised
// child's page), cut to fit.
void MirrorActivity(char* place, std::size_t size);

// Temporary files removed if the process crashes or is interrupted. A few
// files at a time; paths beyond the room kept are not registered.
void RemoveOnCrash(const std::filesystem::path& path);
void KeepOnCrash(const std::filesystem::path& path);

}  // namespace hostsim
