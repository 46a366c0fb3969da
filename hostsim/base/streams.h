// The host's own standard output and standard error. At start the program
// takes descriptors of its own for both (TakeStandardStreams), so that a
// module that closes or redirects descriptor 1 or 2 cannot cut the report or
// the messages; every line of the report goes through Print, which notes the
// first write that fails (a reader that went away, a full device) so that
// the run can stop and say so.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#if defined(__MINGW32__) && !defined(__clang__)
// MinGW's C library here is its own ISO one (%zu and the like), as GNU's.
#define HOSTSIM_PRINT_LIKE __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
#define HOSTSIM_PRINT_LIKE __attribute__((format(printf, 1, 2)))
#else
#define HOSTSIM_PRINT_LIKE
#endif

namespace hostsim {

// "timepiece-host": how every line on standard error begins.
inline constexpr char PROGRAM[] = "timepiece-host";

// Which standard streams the program was started without.
struct ClosedStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Opens the null device on each of the descriptors 0, 1 and 2 that is
// closed, so that no file the program opens later takes its number, then
// takes descriptors of the program's own for standard output and standard
// error, which what it starts does not inherit. Says which were closed.
ClosedStreams TakeStandardStreams();

// The report's stream and the messages' stream: the program's own
// descriptors once TakeStandardStreams ran, stdout and stderr before.
std::FILE* ReportStream();
std::FILE* MessageStream();

// The report is written out line by line (under Windows, at once), so that
// what was printed survives however the process ends.
void WriteReportLineByLine();

// A line (or part of one) of the report.
HOSTSIM_PRINT_LIKE void Print(const char* format, ...);
// Text of the report as it is.
void PrintText(const std::string& text);
// Writes out what the report holds; whether everything written so far went out.
bool FlushReport();
// Whether a write of the report failed.
bool ReportFailed() noexcept;
// Why the report could not be written ("Broken pipe"); empty while it can.
std::string ReportFailure();

// One line on the messages' stream: "timepiece-host: TEXT", the report
// written out first so that the two keep their order.
void Message(const std::string& line);

// ---- Progress -------------------------------------------------------------------
// Progress goes to the messages' stream from one thread at a time: drawn in
// place on a terminal, each line over the one before, or a line at a time.
// The one line that ends the process at once (an interruption, a crash of
// the program's own), said on whatever thread, in a signal handler too,
// takes progress away first: the line drawn in place is cleared, and nothing
// is drawn after that line.

// Draws one line of progress, in place ("\r" before it, no line break) or as
// a line of its own. False, with nothing drawn, once progress was taken away.
bool DrawProgress(const std::string& text, bool in_place);
// Ends the line drawn in place, if one is, with a line break, so that what
// follows begins a line of its own.
void EndProgress();
// Takes progress away for good: waits a moment for a drawing under way to
// end, and says how many characters wide the line drawn in place is (0 when
// none is), for the caller to clear before its line. Allocates nothing and
// takes no lock.
std::size_t TakeProgressAway() noexcept;

}  // namespace hostsim
