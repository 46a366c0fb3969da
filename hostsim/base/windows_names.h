// The names Windows does not take as file names: a device (NUL, CON, AUX,
// PRN, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$), which Windows opens in
// place of a file of that name in any folder and with any extension, and a
// path in the \\?\ or \\.\ form (or the system's own \??\), which goes past
// the rules by which Windows reads names. Only the Windows build refuses
// them; the rule itself is plain text and holds on every platform, so that
// its tests run everywhere.
#pragma once

#include <string>
#include <string_view>

namespace hostsim {

// Why Windows would not take the path (UTF-8) as a plain file name ("it is
// the Windows device NUL, not a file"), or empty.
std::string WindowsNameProblem(std::string_view path);

}  // namespace hostsim
