#include "hostsim/base/windows_handle.h"

#include "hostsim/base/text.h"

namespace hostsim {

std::string WindowsError(unsigned long code) {
  wchar_t text[256] = {};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, text, sizeof text / sizeof text[0], nullptr);
  // The system's text in UTF-8, whatever the ANSI code page.
  std::string why = Utf8(std::filesystem::path(std::wstring(text, length)));
  while (!why.empty() &&
         (why.back() == '\n' || why.back() == '\r' || why.back() == '.' || why.back() == ' ')) {
    why.pop_back();
  }
  // Texts meant for an argument keep a place for it.
  for (std::size_t at = 0; (at = why.find("%1", at)) != std::string::npos;) {
    why.replace(at, 2, "the file");
  }
  return "Windows error " + std::to_string(code) +
         (why.empty() ? std::string() : ": " + PrintableText(why));
}

}  // namespace hostsim
