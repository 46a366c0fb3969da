// What the module's sources need of the host's declarations beyond their
// names: shapes that a list of names does not state. Each is a check here,
// which every source of the module passes through with the interface itself
// (host/interface.h includes this last), before any code that relies on it;
// its message names what the host's header must provide, and who relies on
// it. Against a header that gets one wrong, the build stops on that check.
// (The room return_msg needs, which the About text's length gives, is
// checked beside that length, at the end of host/about.h.)
#pragma once

// Only what the interface's own declarations already bring is included
// here: a header of the standard library taken in earlier would change the
// order of what the module's debug information describes.
#include <cstdint>

namespace timepiece {

// Whether two types are one.
template <typename Left, typename Right>
inline constexpr bool SAME_TYPE = false;
template <typename Type>
inline constexpr bool SAME_TYPE<Type, Type> = true;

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

// A record of the host's, named only where nothing is evaluated (decltype):
// the module reaches the callback tables through the fields that hold them
// (PF_InData::inter, PF_InData::utils, the extras' cb), and so do the
// checks, which then need no name the header may not give those tables.
template <typename Record>
Record& RecordOf();

// Whether a callback takes first what the module passes it first, the
// command's PF_InData::effect_ref.
template <typename Callback>
inline constexpr bool TAKES_EFFECT_REF =
    SAME_TYPE<typename FirstParameterOf<Callback>::type, decltype(PF_InData::effect_ref)>;

// Whether a handle leads to a block the module can read: *handle is the
// host's pointer to it.
template <typename Handle>
inline constexpr bool POINTS_TO_A_BLOCK = requires(Handle handle) {
  static_cast<void*>(*handle);
};

// Whether AcquireSuite takes a name, a version and where the suite's table
// goes, as the cache passes them.
template <typename Acquire>
inline constexpr bool TAKES_A_CONST_TABLE = requires(Acquire acquire, const void** suite) {
  acquire(static_cast<const char*>(nullptr), std::int32_t{0}, suite);
};

// Whether a name converts to text as the cache keeps it.
constexpr bool IsText(const char* /*name*/) {
  return true;
}
template <typename Name>
inline constexpr bool IS_TEXT = requires(Name name) {
  IsText(name);
};

}  // namespace timepiece

// effect/smart_render.cpp and host/host_resources.h read the global record
// and a frame's record as *handle, and take a frame's handle back from the
// pre-render data's void*.
static_assert(timepiece::POINTS_TO_A_BLOCK<PF_Handle>,
              "PF_Handle must point to the host's pointer to the block: the module reads the "
              "block as *handle");

// host/suite_cache.cpp: the table comes back through a const void*, which
// the cache keeps.
static_assert(timepiece::TAKES_A_CONST_TABLE<decltype(SPBasicSuite::AcquireSuite)>,
              "SPBasicSuite::AcquireSuite must take the name as const char*, the version as an "
              "integer and the suite's table as const void**");

// host/suite_cache.h: the host's header may declare a name as an array or a
// macro of one; the cache keeps it as a pointer.
static_assert(timepiece::IS_TEXT<decltype((kAEGPUtilitySuite))>,
              "kAEGPUtilitySuite must convert to const char*");
static_assert(timepiece::IS_TEXT<decltype((kPFHandleSuite))>,
              "kPFHandleSuite must convert to const char*");
static_assert(timepiece::IS_TEXT<decltype((kPFAdvAppSuite))>,
              "kPFAdvAppSuite must convert to const char*");

// Every callback the module calls is given the command's effect_ref first:
// host/host_resources.h (checkout_param, checkin_param),
// effect/params_setup.cpp (add_param), effect/smart_pre_render.cpp
// (checkout_layer), effect/smart_render.cpp (copy, checkout_layer_pixels,
// checkout_output). Each is named as the module calls it.
static_assert(
    timepiece::TAKES_EFFECT_REF<decltype(timepiece::RecordOf<PF_InData>().inter.checkout_param)>,
    "PF_InData::inter.checkout_param must take PF_InData::effect_ref's type first");
static_assert(
    timepiece::TAKES_EFFECT_REF<decltype(timepiece::RecordOf<PF_InData>().inter.checkin_param)>,
    "PF_InData::inter.checkin_param must take PF_InData::effect_ref's type first");
static_assert(
    timepiece::TAKES_EFFECT_REF<decltype(timepiece::RecordOf<PF_InData>().inter.add_param)>,
    "PF_InData::inter.add_param must take PF_InData::effect_ref's type first");
static_assert(timepiece::TAKES_EFFECT_REF<
                  decltype(timepiece::RecordOf<PF_PreRenderExtra>().cb->checkout_layer)>,
              "PF_PreRenderExtra::cb->checkout_layer must take PF_InData::effect_ref's type first");
static_assert(timepiece::TAKES_EFFECT_REF<decltype(timepiece::RecordOf<PF_InData>().utils->copy)>,
              "PF_InData::utils->copy must take PF_InData::effect_ref's type first");
static_assert(timepiece::TAKES_EFFECT_REF<
                  decltype(timepiece::RecordOf<PF_SmartRenderExtra>().cb->checkout_layer_pixels)>,
              "PF_SmartRenderExtra::cb->checkout_layer_pixels must take PF_InData::effect_ref's "
              "type first");
static_assert(timepiece::TAKES_EFFECT_REF<
                  decltype(timepiece::RecordOf<PF_SmartRenderExtra>().cb->checkout_output)>,
              "PF_SmartRenderExtra::cb->checkout_output must take PF_InData::effect_ref's type "
              "first");
