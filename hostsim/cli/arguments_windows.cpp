/*
 * Splits the process's wide command line and converts each argument to UTF-8; argc and argv serve
 * only if the split fails.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <span>

#include "hostsim/cli/arguments.h"

namespace hostsim {

namespace {

// The pointers and their strings share one block, so a single LocalFree releases them all.
struct LocalFree_ {
  void operator()(wchar_t** block) const { LocalFree(static_cast<HLOCAL>(block)); }
};

std::string Utf8Of(const wchar_t* text) {
  // A length of -1 counts the terminator in: an empty text gives 1 and a failure 0, and both
  // return an empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();  // the terminator
  return utf8;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*[], LocalFree_> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (wide == nullptr) {
    // Without the wide command line, the ANSI one is all there is.
    const std::span<char*> given(argv, static_cast<std::size_t>(argc));
    return {given.begin(), given.end()};
  }
  std::vector<std::string> arguments;
  for (const wchar_t* argument : std::span(wide.get(), static_cast<std::size_t>(count))) {
    arguments.push_back(Utf8Of(argument));
  }
  return arguments;
}

}  // namespace hostsim
