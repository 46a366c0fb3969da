// What our declarations of the host's interface need that is ours alone and
// not the host's: the type of the slots that stand for suite functions the
// module never calls, and the checks that hold our layout to the numbers the
// interface report prints (interface/interface-*.txt).
//
// Only host/host_interface.h includes this. The module's sources name nothing
// from it, so a build against the host's own headers does without it.
#pragma once

#include <cstddef>
#include <utility>

namespace timepiece {

// A slot of a suite's function table that the module never calls: it holds
// the place of the host's function, so that the functions after it sit where
// the host puts them.
using UnusedSuiteSlot = void (*)();

// The bytes a field of this type takes (of a pointer field, the pointer's).
template <typename Field>
inline constexpr std::size_t FIELD_SIZE = sizeof(Field);

}  // namespace timepiece

// Each check names the record, field or function it concerns and the number
// it expects, so that a declaration moved by hand fails the build with that
// name. Positions in a table count from 1, one function pointer a slot.
// Nested fields (u.pd.value) are written as the report writes them.

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are a type and a member designator
#define TIMEPIECE_TYPE_SIZE(type, size) \
  static_assert(sizeof(type) == (size), #type " is not " #size " bytes")

#define TIMEPIECE_RECORD_LAYOUT(record, size, align)                          \
  static_assert(sizeof(record) == (size), #record " is not " #size " bytes"); \
  static_assert(alignof(record) == (align), #record " is not aligned to " #align)

#define TIMEPIECE_FIELD_LAYOUT(record, field, offset, size)                               \
  static_assert(offsetof(record, field) == (offset),                                      \
                #record "." #field " is not at offset " #offset);                         \
  static_assert(timepiece::FIELD_SIZE<decltype(std::declval<record&>().field)> == (size), \
                #record "." #field " is not " #size " bytes")

#define TIMEPIECE_FUNCTION_POSITION(table, function, position)                    \
  static_assert(offsetof(table, function) == ((position)-1) * sizeof(void (*)()), \
                #table "." #function " is not function " #position)
// NOLINTEND(bugprone-macro-parentheses)
