// An enumeration's names, written once beside it: the word an option takes
// and a table or a line shows, and the words a sentence uses for it.
#pragma once

#include <span>
#include <string_view>

namespace hostsim {

template <typename Value>
struct Named {
  Value value;
  std::string_view name;   // "on-demand", "later Start": as an option takes it, a row shows it
  std::string_view words;  // "on demand", "from another frame's Start": as a sentence says it
};

// The entry of `value` in `names`; the first one when it has none, which
// every table's test rules out.
template <typename Value>
constexpr const Named<Value>& EntryOf(std::span<const Named<Value>> names, Value value) {
  for (const Named<Value>& named : names) {
    if (named.value == value) {
      return named;
    }
  }
  return names.front();
}

}  // namespace hostsim
