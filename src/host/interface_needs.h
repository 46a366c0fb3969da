// What the module's sources need of the host's declarations beyond their
// names: shapes that a list of names does not state. Each is checked by a
// static_assert where the module relies on it, whose message names what the
// host's header must provide; these are the traits those checks ask.
#pragma once

#include <type_traits>

#include "host/interface.h"

namespace timepiece {

// The first parameter of a callback; void for anything but a plain pointer
// to a function of at least one parameter, so that a check fails on it.
template <typename Callback>
struct FirstParameterOf {
  using type = void;
};
template <typename Result, typename First, typename... Rest>
struct FirstParameterOf<Result (*)(First, Rest...)> {
  using type = First;
};

// Whether a callback takes first what the module passes it first, the
// command's PF_InData::effect_ref.
template <typename Callback>
inline constexpr bool TAKES_EFFECT_REF =
    std::is_same_v<typename FirstParameterOf<Callback>::type, decltype(PF_InData::effect_ref)>;

}  // namespace timepiece
