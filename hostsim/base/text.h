// Small texts every room of the simulator writes the same way: numbers in its
// messages and tables, and text taken from files made fit for one line.
//
// This folder lies below the four rooms: it includes nothing of the
// simulator, and each room may include it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace hostsim {

// "0x02000000": eight upper-case hex digits.
std::string Hex(std::uint32_t value);

// A size in whole KiB, as ulimit counts them, rounded up ("8100 KiB").
std::string KibibytesText(std::uint64_t bytes);

// Numbers are written the same under any locale: with a point, never a
// comma, whatever the C library's locale says.
//
// `value` with exactly `decimals` digits after the point ("3.142").
std::string Fixed(double value, int decimals);
// `value` in the fewest digits that read back as it ("0.5", "30", "1e-05").
std::string Shortest(double value);
// As Fixed, but a value of 10^15 or more, which no reading of a clock
// reaches, with its exponent ("-1e+300"): a line a reader can take in.
std::string Readable(double value, int decimals);

// Text taken from a file or an argument, fit for a one-line message: UTF-8
// characters stay as they are; control characters (C0, DEL, C1) and bytes
// that are no well-formed UTF-8 are written as \xNN, byte by byte.
std::string PrintableText(std::string_view text);

// A path as UTF-8 text, and back: the one conversion between the two, the
// same on every platform (a narrow std::string is not UTF-8 to every
// standard library under Windows).
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view text);

// `raw` as a JSON string, quotes included: as PrintableText shows it (a
// byte that is no UTF-8 or a control character as \xNN), so that a file of
// JSON holds whatever a module wrote.
std::string JsonText(std::string_view raw);

// A path as messages name it: in single quotes, as PrintableText shows it.
std::string Quoted(const std::filesystem::path& path);

// What the C library says of an errno value ("No such file or directory").
std::string ErrnoText(int error);

}  // namespace hostsim
