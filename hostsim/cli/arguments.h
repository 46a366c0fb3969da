// The program's arguments as UTF-8 text, the first the program's own name:
// natively as the system hands them over; under Windows read once from the
// wide command line, so that no character is lost to the ANSI code page
// (arguments_posix.cpp, arguments_windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace hostsim {

std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace hostsim
