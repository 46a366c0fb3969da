// What crash_report.cpp and the platform's half of the crash report
// (crash_report_posix.cpp, crash_report_windows.cpp) share. Everything here
// may run in a crashed process: it allocates nothing and takes no lock.
#pragma once

#include <filesystem>

namespace hostsim::internal {

// One line on standard error: who crashed, during what, and how.
void ReportCrash(const char* cause);

// One line on standard error: who was interrupted, and by what ("SIGINT").
void ReportInterruption(const char* signal_name);

// Removes the temporary files registered with RemoveOnCrash.
void RemoveRegisteredFiles();

// The exit status a crash ends the process with.
int CrashExitCode();

// The platform's part: writes `text` to standard error unbuffered, removes
// one file.
void WriteStandardError(const char* text);
void RemoveFileNow(const std::filesystem::path::value_type* path);

// Installs the platform's crash and interruption handlers.
void InstallPlatformHandlers();

// What a crash was, in the words of a report: natively of a signal
// ("SIGSEGV, an invalid memory access"), under Windows of an exception code
// ("exception 0xC0000005, an invalid memory access"), written into `text`.
// Null (natively) for a signal that is no crash.
const char* CrashCauseText(unsigned long signal_or_code, char* text, std::size_t size) noexcept;

}  // namespace hostsim::internal
