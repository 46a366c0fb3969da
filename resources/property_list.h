// The plug-in property list: the resource the host reads before it loads the
// module, to learn that it is an effect, what it is called, where its entry
// point is, and what it can do.
#pragma once

#include <cstdint>
#include <vector>

namespace timepiece {

// The property list's bytes, in the host's Windows layout.
std::vector<std::uint8_t> BuildPropertyList();

}  // namespace timepiece
