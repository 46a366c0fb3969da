// timepiece-host's table of options (option_table.cpp), which the parser and
// the help read (options.cpp): each option's name, whether it takes a value,
// which runs take it, how the help shows it, and what it sets. Its help is
// made from the values themselves, the defaults of Options and the bounds
// the option holds its value to, so that no figure of it is written twice.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "hostsim/cli/options.h"

namespace hostsim::internal {

// Which runs take an option.
enum Runs : unsigned {
  TIMING = 1U,    // the timing run, frame after frame
  SCENARIO = 2U,  // --scenario NAME
  ANY = TIMING | SCENARIO,
};

using Apply = void (*)(Options& options, std::string_view option, std::string_view value);

struct OptionSpec {
  std::string_view name;   // "--frames"
  bool takes_value;        // the next argument is its value
  unsigned runs;           // which runs take it
  std::string_view label;  // as the help shows it; empty: shown with the one before
  // The help's text in one line, which the help wraps; none for an option
  // shown with the one before.
  std::string (*help)();
  Apply apply;
  // The names of the values it takes ("span|call|instance"), shown after the
  // label, from the table beside their enumeration.
  std::string (*alternatives)() = nullptr;
};

// Every option, in the order the help shows them.
std::span<const OptionSpec> OptionTable();

}  // namespace hostsim::internal
