#include "hostsim/base/windows_names.h"

#include <algorithm>
#include <array>
#include <string>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The \\?\ and \\.\ forms, with either separator, and \??\.
bool HasRawPrefix(std::string_view path) {
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
      (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
    return true;
  }
  return path.size() >= 4 && IsSeparator(path[0]) && path[1] == '?' && path[2] == '?' &&
         IsSeparator(path[3]);
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return upper;
}

// The device a last name stands for, upper-case, or empty. Windows reads
// the part before the first dot, less trailing spaces: "nul .txt" is NUL.
std::string DeviceOf(std::string_view name) {
  const std::string_view base = name.substr(0, name.find('.'));
  std::string upper = UpperAscii(base.substr(0, base.find_last_not_of(' ') + 1));
  constexpr std::array<std::string_view, 6> NAMED = {"CON", "PRN",    "AUX",
                                                     "NUL", "CONIN$", "CONOUT$"};
  if (std::find(NAMED.begin(), NAMED.end(), upper) != NAMED.end()) {
    return upper;
  }
  // COM and LPT with a digit 1 to 9, or a superscript one, two or three.
  if (upper.starts_with("COM") || upper.starts_with("LPT")) {
    const std::string_view number = std::string_view(upper).substr(3);
    constexpr std::array<std::string_view, 3> SUPERSCRIPTS = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    if ((number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
        std::find(SUPERSCRIPTS.begin(), SUPERSCRIPTS.end(), number) != SUPERSCRIPTS.end()) {
      return upper;
    }
  }
  return {};
}

// The first character of the path that Windows takes in no file name, as a
// message shows it, or empty: < > : " | ? * and the control characters; a
// colon only after a drive's letter ("C:"), where it ends the drive's name.
std::string ForbiddenCharacter(std::string_view path) {
  constexpr std::string_view FORBIDDEN = "<>:\"|?*";
  for (std::size_t at = 0; at < path.size(); ++at) {
    const char c = path[at];
    const bool drive = c == ':' && at == 1 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (static_cast<unsigned char>(c) < 0x20) {
      return "the control character " + PrintableText(std::string_view(&path[at], 1));
    }
    if (!drive && FORBIDDEN.find(c) != std::string_view::npos) {
      return std::string("'") + c + "'";
    }
  }
  return {};
}

}  // namespace

std::string WindowsNameProblem(std::string_view path) {
  if (HasRawPrefix(path)) {
    return "it is a path of the \\\\?\\ or \\\\.\\ form, which goes past the rules by which "
           "Windows reads names; give the path without it";
  }
  if (const std::string forbidden = ForbiddenCharacter(path); !forbidden.empty()) {
    return "it holds " + forbidden + ", which Windows takes in no file name";
  }
  std::string_view name = path;
  if (const std::size_t separator = name.find_last_of("\\/"); separator != std::string_view::npos) {
    name.remove_prefix(separator + 1);
  } else if (name.size() >= 2 && name[1] == ':') {
    name.remove_prefix(2);  // "C:nul" is NUL too
  }
  // Trailing dots and spaces are no part of a name to Windows.
  name = name.substr(0, name.find_last_not_of(". ") + 1);
  if (const std::string device = DeviceOf(name); !device.empty()) {
    return "it is the Windows device " + device + ", not a file";
  }
  return {};
}

}  // namespace hostsim
