/* Invented for the tests: the made-up SDK's suites. They take the effect
   records from the other folder, and the broker from this one. */
#ifndef IV_SUITES_H
#define IV_SUITES_H

#include "iv_broker.h"
#include "iv_effect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* AcquireSuite takes this name and version and hands the table back as an untyped pointer, so the
   compiler can't catch a version paired with the wrong struct. */
#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2

typedef struct PF_HandleSuite2 {
  PF_Handle (*host_new_handle)(A_HandleSize size);
  void *(*host_lock_handle)(PF_Handle pf_handle);
  void (*host_unlock_handle)(PF_Handle pf_handle);
  void (*host_dispose_handle)(PF_Handle pf_handle);
  A_HandleSize (*host_get_handle_size)(PF_Handle pf_handle);
  /* Takes the handle by address, so the call can store a different one; afterwards use the value
     in *handle, not an earlier copy. */
  PF_Err (*host_resize_handle)(A_HandleSize new_size, PF_Handle *handle);
} PF_HandleSuite2;

typedef void *AEGP_GlobalRefcon;
typedef A_long AEGP_PluginID;

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion7 7

/* Callers reach a function by its slot's position. The seven entries without parameters keep
   AEGP_RegisterWithAEGP in the eighth slot, byte 56 with 8-byte pointers; dropping one would shift
   it. */
typedef struct AEGP_UtilitySuite7 {
  void (*AEGP_ReportInfo)(void);
  void (*AEGP_ReportInfoUnicode)(void);
  void (*AEGP_GetDriverPluginInitFuncVersion)(void);
  void (*AEGP_GetDriverImplementationVersion)(void);
  void (*AEGP_StartQuietErrors)(void);
  void (*AEGP_EndQuietErrors)(void);
  void (*AEGP_GetLastErrorMessage)(void);
  A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char *plugin_name,
                                 AEGP_PluginID *plugin_id);
} AEGP_UtilitySuite7;

#define kPFAdvAppSuite "PF AE Adv App Suite"
#define kPFAdvAppSuiteVersion2 2

/* Six placeholder entries likewise put PF_InfoDrawText at byte 48. */
typedef struct PF_AdvAppSuite2 {
  void (*PF_SetProjectDirty)(void);
  void (*PF_SaveProject)(void);
  void (*PF_SaveBackgroundState)(void);
  void (*PF_ForceForeground)(void);
  void (*PF_RestoreBackgroundState)(void);
  void (*PF_RefreshAllWindows)(void);
  PF_Err (*PF_InfoDrawText)(const A_char *line1Z0, const A_char *line2Z0);
} PF_AdvAppSuite2;

#ifdef __cplusplus
}
#endif

#endif
