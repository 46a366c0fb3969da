/*
 * Reads an option's text as a number or a path, or throws UsageError with the option's name and
 * what it needs. The number readers have IsDecimal judge the form first, because the library
 * conversions accept more than plain digits, such as a minus sign, or for strtod an exponent or
 * "inf".
 */
#include "hostsim/cli/options_values.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "hostsim/base/text.h"
#include "hostsim/cli/failure.h"
#include "hostsim/supervise/supervision.h"

namespace hostsim::internal {

bool IsDecimal(std::string_view text, bool fraction_allowed) {
  std::size_t digits_before = 0;
  std::size_t digits_after = 0;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++(point ? digits_after : digits_before);
    } else if (c == '.' && fraction_allowed && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // "2" and "2.5" pass; "", "2." and ".5" do not.
  return digits_before > 0 && (!point || digits_after > 0);
}

long WholeNumber(std::string_view option, std::string_view text, long low, long high) {
  long value = 0;
  const bool decimal = IsDecimal(text, false);
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Too many digits pass IsDecimal but make from_chars report a range error, so an overflow is
  // refused like any number out of bounds.
  if (!decimal || status != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + " in decimal digits, not '" +
                     PrintableText(text) + "'");
  }
  return value;
}

double Milliseconds(std::string_view option, std::string_view text) {
  // strtod needs a terminating null, which a view does not promise.
  const std::string copy(text);
  // A bad form becomes -1, below the range, so one test refuses both.
  const double value = IsDecimal(copy, true) ? std::strtod(copy.c_str(), nullptr) : -1.0;
  if (value < 0 || value > MOST_MILLISECONDS) {
    throw UsageError(std::string(option) + " needs a number of milliseconds from 0 to " +
                     Shortest(MOST_MILLISECONDS) + " in decimal digits, not '" +
                     PrintableText(copy) + "'");
  }
  return value;
}

double Seconds(std::string_view option, std::string_view text) {
  const std::string copy(text);
  // Here 0 marks a bad form, which works as long as SMALLEST_LIMIT_SECONDS is above zero.
  const double value = IsDecimal(copy, true) ? std::strtod(copy.c_str(), nullptr) : 0.0;
  if (value < SMALLEST_LIMIT_SECONDS || value > MOST_SECONDS) {
    throw UsageError(std::string(option) + " needs a number of seconds from " +
                     Fixed(SMALLEST_LIMIT_SECONDS, 1) + " (the watch looks every " +
                     std::to_string(static_cast<int>(LOOK_SECONDS * 1000)) + " ms) to " +
                     Shortest(MOST_SECONDS) + " in decimal digits, not '" + PrintableText(copy) +
                     "'");
  }
  return value;
}

std::filesystem::path FileName(std::string_view option, std::string_view text) {
  if (text.empty()) {
    throw UsageError(std::string(option) + " needs a file name, not an empty one");
  }
  return PathFromUtf8(text);
}

std::pair<std::string_view, std::optional<std::string_view>> SplitOption(
    std::string_view argument) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) {
    return {argument, std::nullopt};
  }
  // Only the first "=" splits: "--csv=a=b" gives the value "a=b". Both parts are views into the
  // argument.
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

}  // namespace hostsim::internal
