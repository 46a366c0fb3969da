// The names Windows does not take as file names: a device (NUL, CON, AUX,
// PRN, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$), which Windows opens in
// place of a file of that name in any folder and with any extension, a
// path in the \\?\ or \\.\ form (or the system's own \??\), which goes past
// the rules by which Windows reads names, and a path holding a character no
// file name may hold (< > : " | ? * or a control character; a colon only as
// a drive's, "C:"), which Windows refuses with an error that names no cause
// ("access denied", "not found"). Only the Windows build refuses them; the
// rule itself is plain text and holds on every platform, so that its tests
// run everywhere.
#pragma once

#include <string>
#include <string_view>

namespace hostsim {

// Why Windows would not take the path (UTF-8) as a plain file name ("it is
// the Windows device NUL, not a file", "it holds '<', which Windows takes in
// no file name"), or empty.
std::string WindowsNameProblem(std::string_view path);

}  // namespace hostsim
