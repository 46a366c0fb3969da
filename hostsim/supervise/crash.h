// When a process of timepiece-host crashes (an invalid memory access, an
// illegal instruction, a division by zero, an abort, a stack overflow), one
// handler per platform catches it, in either process, with what each does:
//
//   the supervising process  says so in one line on standard error, naming
//                            what it was doing, removes its temporary files,
//                            and ends with an exit code of its own;
//   the module's process     writes what the crash was, and on which thread,
//                            on the page it shares with the supervising one
//                            (supervision.h), and ends as the crash would
//                            have ended it: the supervising process reports
//
// Natively it is a signal handler on a stack of its own; under Windows an
// unhandled-exception filter, with a first look at a stack overflow while
// there is still stack to say it. An interruption (SIGINT, SIGTERM, SIGHUP,
// Ctrl-C) of the supervising process removes the temporary files too, then
// ends the process as usual.
//
// The lines that say how a run ended badly are worded here too, once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace hostsim {

struct SupervisedPage;

// The supervising process: `program` begins the line ("timepiece-host");
// both texts must outlive the process.
void InstallCrashReport(const char* program, int exit_code);
// The module run in this very process, for a debugger: a crash or an
// interruption removes the temporary files, and a crash then ends the process
// as it would have ended it, with no line of its own.
void InstallInProcessCrashReport(const char* program);
// The module's process: crashes go on `page`.
void InstallChildCrashReport(SupervisedPage& page);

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

// ---- How a run ended badly, in one line ----------------------------------------
// `where` is where module code ran ("during PF_Cmd_SMART_RENDER of instance
// 'Stop'"), empty when none ran; `activity` what the program did otherwise
// ("while rendering"). A crash or an end where no module code ran is the
// host's own, and says so.

// "the module crashed during ... (SIGSEGV, an invalid memory access)".
std::string CrashedLine(const std::string& where, const std::string& activity,
                        const std::string& cause);
// "an exception left the module during ...".
std::string ExceptionLine(const std::string& where, const std::string& activity);
// "the module ended the process during ... (exit status 5)".
std::string EndedLine(const std::string& where, const std::string& activity,
                      const std::string& how);
// "the module's process was ended (SIGKILL) during ..., by the module or from
// outside it: SIGKILL is what ...": an end that may have come from outside,
// with `why` it may have.
std::string KilledLine(const std::string& where, const std::string& activity,
                       const std::string& how, const std::string& why);
// "the module ran for more than 30 s of its own time during ...; it was stopped".
std::string TimedOutLine(const std::string& limit, const std::string& where);
// "the module's command ran for more than 300 s by the clock during ...,
// host callbacks included; it was stopped".
std::string CommandTimedOutLine(const std::string& limit, const std::string& where);
// "the process did not end within 30 s of the run being through; it was stopped".
std::string LateEndLine(const std::string& limit);

}  // namespace hostsim
