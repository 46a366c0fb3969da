/* Invented for the tests: the basic types of a host SDK that this project
   makes up, in C, as an SDK would ship them. It is no copy of any SDK; the
   tests build the module against it through the include-folder option, as a
   developer would build it against the host's own. */
#ifndef IV_TYPES_H
#define IV_TYPES_H

#include <stdint.h>

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef unsigned char A_Boolean;
typedef A_long A_Err;
typedef A_u_long A_HandleSize;

/* Left undefined by this SDK's users: the test in the next line is one that
   warnings-as-errors would reject outside a system include folder. */
#if IV_LEGACY_TYPES
typedef long A_legacy_long;
#endif

/* A C cast, which the project's warnings reject outside a system folder. */
static inline A_long IV_TypesVersion(void) { return (A_long)0x00020000; }

#endif
