// What the host simulator reports about its own process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostsim {

// The host cannot have what it needs for the run because a limit withholds
// it (this user's file-size limit, the threads the system lets it start):
// the run ends with status 6 and this one line, which names the limit.
class ResourceShortage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most bytes this process may make one file hold: its soft file-size
// limit (`ulimit -f`), which memory files count too. Under Wine, the limit of
// Wine's server, as Linux reports it (the server opens every file, and
// /proc/self is its own): it makes the files of shared memory, and when it
// started in the same session as the program, the program's limit is the
// same. None when there is none.
std::optional<std::uint64_t> FileSizeLimit();
// "this user's file-size limit (ulimit -f) of 64 KiB".
std::string FileSizeLimitText(std::uint64_t limit);
// Why memory of `bytes` that lies in a file (natively a memory file, which
// the file-size limit counts; under Wine a file of Wine's server) cannot be
// had, when the file-size limit is below it: "its 8100 KiB lie in a memory
// file, past this user's file-size limit (ulimit -f) of 6000 KiB"; empty
// otherwise.
std::string MemoryFileLimitProblem(std::uint64_t bytes);

// What bounds the threads this process can start, where a limit does ("this
// user's limit of address space (ulimit -v) is 400000 KiB, and each thread's
// stack takes 8192 KiB of it"); empty where none is known.
std::string ThreadLimitsText();

// The process's resident memory, where the system tells it.
std::optional<std::size_t> ResidentBytes();

// What one reading of the platform's high-resolution counter costs, in
// nanoseconds: the Windows performance counter, or the monotonic clock.
double CounterReadNanoseconds();

// "Linux x86-64", "Windows x86-64": what the program runs on.
const char* PlatformName();

// Whether this Windows program runs under Wine, whose ntdll says so by
// exporting wine_get_version; false natively.
bool RunsUnderWine();

// How many threads the process has that still run (natively, a thread that has
// begun to end is not counted), where the system tells it.
std::optional<std::size_t> ThreadCount();

// Linux only: the fields of a process's or thread's line in /proc (its
// `stat` file) that follow its name, the state first ("S", then the parent's
// pid, ...). The name, in parentheses, may hold anything, so they are read
// from its last ')'; none when the file cannot be read, and no field when
// its line has no name.
std::optional<std::vector<std::string>> StatFields(const std::filesystem::path& stat_file);

// Whether standard error is a terminal, where progress can be redrawn in place.
bool StandardErrorIsTerminal();

}  // namespace hostsim
