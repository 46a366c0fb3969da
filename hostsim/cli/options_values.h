// The values options take, each read by one grammar: whole numbers,
// milliseconds, the seconds of a time limit, file names. Each throws
// UsageError, naming the option and what it needs.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace hostsim::internal {

// Decimal digits, and where a fraction is allowed, at most one point with
// digits on both sides.
bool IsDecimal(std::string_view text, bool fraction_allowed);
// The most milliseconds a busy-wait takes, a minute; the most seconds of a
// time limit, a day (the least is the watch's, SMALLEST_LIMIT_SECONDS).
inline constexpr double MOST_MILLISECONDS = 60'000;
inline constexpr double MOST_SECONDS = 86'400;
long WholeNumber(std::string_view option, std::string_view text, long low, long high);
double Milliseconds(std::string_view option, std::string_view text);
// A time limit: from the smallest the watch can hold to a day.
double Seconds(std::string_view option, std::string_view text);
// The name of a file, the module or an output: not empty, which names no
// file at all.
std::filesystem::path FileName(std::string_view option, std::string_view text);

// "--frames=5": the option's name and its value, when the argument holds one.
std::pair<std::string_view, std::optional<std::string_view>> SplitOption(std::string_view argument);

}  // namespace hostsim::internal
