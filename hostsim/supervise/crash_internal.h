// What crash.cpp and the platform's half of the crash handler
// (crash_posix.cpp, crash_windows.cpp) share. Everything here may run in a
// crashed process: it allocates nothing and takes no lock.
#pragma once

#include <cstddef>
#include <filesystem>

namespace hostsim::internal {

// The process crashed, for `cause` ("SIGSEGV, an invalid memory access: a
// write into ..."): what this process's role does with it. Returns only in
// the module's process, whose handler then ends it as the crash would have.
void Crashed(const char* cause) noexcept;

// One line on standard error: who was interrupted, and by what ("SIGINT").
void ReportInterruption(const char* signal_name);

// Removes the temporary files registered with RemoveOnCrash.
void RemoveRegisteredFiles();

// The platform's part: writes `text` to standard error unbuffered, removes
// one file.
void WriteStandardError(const char* text);
void RemoveFileNow(const std::filesystem::path::value_type* path);
// Ends this process at once with `code`.
[[noreturn]] void EndProcessNow(int code) noexcept;

// Installs the platform's crash handler, for either role; in the supervising
// process also the handlers of an interruption, and in the module's process
// it leaves an interruption of the terminal to the supervising one.
void InstallPlatformHandlers(bool module_process);

// What a crash was, in the words of a report: natively of a signal
// ("SIGSEGV, an invalid memory access"), under Windows of an exception code
// ("exception 0xC0000005, an invalid memory access"), written into `text`.
// Null (natively) for a signal that is no crash.
const char* CrashCauseText(unsigned long signal_or_code, char* text, std::size_t size) noexcept;

// `cause`, and when the fault was on an image's memory, what it did to which
// image (": a write into the pixels of 'layer', ..."), into `text`.
void CauseWithFault(const char* cause, const void* fault_address, char* text,
                    std::size_t size) noexcept;

}  // namespace hostsim::internal
