/* Invented for the tests: the suite broker of the made-up SDK. It takes its
   types from the other folder, as the SDK's headers include one another. */
#ifndef IV_BROKER_H
#define IV_BROKER_H

#include "iv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SPErr;
#define kSPNoError 0
#define kSPSuiteNotFoundError 0x53214e46

typedef struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char *name, int32_t version, const void **suite);
  /* Between the two the module calls: ReleaseSuite sits one slot later than
     in the project's declarations. */
  A_Boolean (*IsEqual)(const char *token1, const char *token2);
  SPErr (*ReleaseSuite)(const char *name, int32_t version);
} SPBasicSuite;

#ifdef __cplusplus
}
#endif

#endif
