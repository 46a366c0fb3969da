// The header a developer writes to build the module against an SDK: here
// the tests' invented one, whose two folders (effect/ and broker/) are given
// as include folders and include each other.
#pragma once

#include "iv_effect.h"
#include "iv_suites.h"
