/*
 * Gives a run's end its number and its words: a fixed table pairs exit statuses with the lines
 * that explain them, and a caught exception is turned into a status plus one message line. The two
 * halves share only the status constants, so a new failure kind needs both a row in the table and
 * a catch clause that picks it. The exception half also reads the current activity, so its result
 * depends on what was last set when it is called, not on when the exception was thrown.
 */
#include "hostsim/supervise/exit_status.h"

#include <new>

#include "hostsim/base/process_info.h"
#include "hostsim/host/host.h"
#include "hostsim/module/module_file.h"
#include "hostsim/supervise/crash.h"

namespace hostsim {

namespace {

const std::vector<StatusMeaning>& Table() {
  // Built once, on the first call, and constant from then on. The rows hold views of string
  // literals, so no text is copied. Order matters to readers of the table: 0 to 11 ascending, then
  // the signal endings, where 128 + 1 gives 129, 128 + 2 gives 130 and 128 + 15 gives 143.
  static const std::vector<StatusMeaning> statuses = {
      {EXIT_DONE, {"every frame rendered, and the module left nothing behind"}},
      {EXIT_FAILED,
       {"a frame failed, a reading fits no Start, or the module broke a host rule or",
        "left something behind"}},
      {EXIT_USAGE, {"a bad option"}},
      {EXIT_MODULE,
       {"a module file it cannot use: missing, unreadable, no effect module, or a",
        "property list the host cannot read"}},
      {EXIT_SETUP,
       {"the module's set-up failed, or global set-up declared a version or",
        "flags other than its property list"}},
      {EXIT_OUTPUT,
       {"an output file it cannot write, or one it must not be: the module file,",
        "another output, a standard stream, a device, a file this user may not",
        "write; or a report it cannot write (no standard output, its reader gone,",
        "its device full)"}},
      {EXIT_MEMORY,
       {"out of memory, or short of what a limit lets the host have (its render",
        "threads, a memory file past the file-size limit): the host's own, also",
        "while it serves the module; the message names the limit"}},
      {EXIT_CRASH,
       {"the module crashed, or an exception left it; the message names the command",
        "it was running, or says that the crash was the host's own"}},
      {EXIT_ENDED,
       {"the module ended the process itself (exit, _exit, ExitProcess, a signal",
        "it raised); the message names the command, or every one that may have"}},
      {EXIT_TIMEOUT,
       {"the module's own code ran longer than --timeout in one command (or its",
        "start-up code while loading), a command took longer than",
        "--command-timeout by the clock, or the process did not end once its run",
        "was through; the message names the command"}},
      {EXIT_RECORDS,
       {"the records of the module's process do not hold together: the module wrote",
        "over the host's memory, or a process other than the one started wrote them;",
        "the run was stopped and no output is written"}},
      {EXIT_KILLED,
       {"the module's process was ended in a way that may have come from outside it as",
        "well as from the module: natively SIGKILL, which the system's out-of-memory",
        "killer sends; under Windows exit status 0 before its run was through, as Wine",
        "ends a process the system kills; the message names the command"}},
      // An interruption removes the temporary files, then ends the process
      // as the signal's default action would: the shell's 128 + N (under
      // Windows, Ctrl-C and what cmake/wine-run passes on as it).
      {128 + 1, {"ended by SIGHUP (the terminal hung up); no output is written"}},
      {128 + 2, {"interrupted by SIGINT (Ctrl-C); no output is written"}},
      {128 + 15, {"ended by SIGTERM; no output is written"}},
  };
  return statuses;
}

}  // namespace

// The span points into the static table, which stays in place until static destruction, so callers
// may keep it but own nothing.
std::span<const StatusMeaning> ExitStatuses() {
  return Table();
}

// Rethrows the stored exception so that the catch clauses can sort it by type; the first clause
// that matches wins, so the specific types must stay above std::exception, or their failures would
// end with status 1. `failure` must not be null, as rethrowing a null pointer is undefined.
Ending EndingOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ModuleError& error) {
    return {EXIT_MODULE, error.what()};
  } catch (const SetupError& error) {
    return {EXIT_SETUP, error.what()};
  } catch (const HostOutOfMemory& error) {
    return {EXIT_MEMORY, error.what()};
  } catch (const ResourceShortage& error) {
    return {EXIT_MEMORY, error.what()};
  } catch (const std::bad_alloc&) {
    // The text of a bad_alloc says nothing useful, so the activity takes its place: "out of memory
    // while loading the module".
    return {EXIT_MEMORY, std::string("out of memory ") + Activity()};
  } catch (const std::exception& error) {
    // The activity follows in brackets because a general exception's own text need not say where
    // it arose.
    return {EXIT_FAILED, std::string(error.what()) + " (" + Activity() + ")"};
  } catch (...) {
    // Reached by a thrown value not derived from std::exception, which has no what() to quote.
    return {EXIT_FAILED, std::string("an unknown error (") + Activity() + ")"};
  }
}

}  // namespace hostsim
