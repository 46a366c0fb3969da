/* Invented for the tests: the effect records and commands of the made-up
   SDK. Against the project's own declarations it moves some facts: two more
   fields in PF_InData before effect_ref, two more at the end of PF_OutData,
   a larger PF_ParamDef, and another value of PF_Err_BAD_CALLBACK_PARAM. */
#ifndef IV_EFFECT_H
#define IV_EFFECT_H

#include "iv_types.h"
#include "iv_broker.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A 32-bit integer rather than the enum's own type, so the width of a returned error doesn't
   depend on how a compiler sizes the enum. */
typedef A_long PF_Err;
enum {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_BAD_CALLBACK_PARAM = 517
};

typedef A_long PF_Cmd;
/* The numbers cross the binary boundary between host and module, so each is spelled out; they are
   not consecutive. */
enum {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24
};

typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
/* Bit 25 is 0x02000000, the eGLO value the property list test expects. The two out_flags2 bits
   below add up to 0x400 + 0x1000 = 0x1400, its eGL2 value. */
#define PF_OutFlag_DEEP_COLOR_AWARE (1L << 25)
#define PF_OutFlag2_SUPPORTS_SMART_RENDER (1L << 10)
#define PF_OutFlag2_FLOAT_COLOR_AWARE (1L << 12)

enum { PF_Stage_DEVELOP, PF_Stage_ALPHA, PF_Stage_BETA, PF_Stage_RELEASE };

typedef void **PF_Handle;
/* The struct is only declared, so a module can't look inside it and can only pass the pointer back
   to the callbacks. */
typedef struct PF_ProgressInfo *PF_ProgPtr;

typedef struct PF_LRect {
  A_long left, top, right, bottom;
} PF_LRect;
typedef PF_LRect PF_Rect;

/* Rows are rowbytes apart, which can be more than the pixels of one row take, so step from row to
   row by rowbytes and not by width. */
typedef struct PF_EffectWorld {
  A_long world_flags;
  void *data;
  A_long rowbytes, width, height;
  PF_LRect extent_hint;
  A_long pixel_format;
} PF_EffectWorld;
typedef PF_EffectWorld PF_LayerDef;

typedef A_long PF_ParamIndex, PF_ParamValue, PF_ParamType, PF_ParamFlags, PF_ParamUIFlags;
enum { PF_Param_LAYER = 0, PF_Param_SLIDER = 1, PF_Param_POPUP = 7 };
#define PF_ParamFlag_CANNOT_TIME_VARY (1L << 1)

/* Both lengths leave out the terminator; the arrays add one, giving 32 bytes for a name and 256
   for a message. */
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31
#define PF_MAX_EFFECT_MSG_LEN 255

typedef struct PF_SliderDef {
  PF_ParamValue value;
  A_char value_str[32];
  A_char value_desc[32];
  PF_ParamValue valid_min, valid_max, slider_min, slider_max, dephault;
} PF_SliderDef;

typedef struct PF_PopupDef {
  A_long value;
  A_short num_choices;
  A_short dephault;
  /* The two members share storage, so writing id overwrites namesptr. */
  union {
    A_long id;
    const A_char *namesptr;
  } u;
} PF_PopupDef;

/* The byte array sets the size: with 8-byte pointers the layer takes 48 bytes, the slider 88 and
   the popup 16, so the union is 104 whichever kind is in use. */
typedef union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_PopupDef pd;
  A_char other_kinds[104];
} PF_ParamDefUnion;

/* param_type tells which member of u is valid. With 8-byte pointers the fields ahead of u take 56
   bytes, so the whole record is 56 + 104 = 160. */
typedef struct PF_ParamDef {
  union {
    A_long id;
    A_long change_flags;
  } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
} PF_ParamDef, *PF_ParamDefPtr, **PF_ParamList;

typedef struct PF_InteractCallbacks {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                           A_long time_step, A_u_long time_scale, PF_ParamDef *param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef *param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
} PF_InteractCallbacks;

/* Neither call is told the size of its destination, so the caller must provide room for the text
   and its terminator. */
typedef struct PF_ANSICallbacks {
  A_long (*sprintf)(A_char *buffer, const A_char *format, ...);
  A_char *(*strcpy)(A_char *dest, const A_char *src);
} PF_ANSICallbacks;

typedef struct PF_UtilCallbacks {
  PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld *src, PF_EffectWorld *dst, PF_Rect *src_r,
                 PF_Rect *dst_r);
  PF_ANSICallbacks ansi;
} PF_UtilCallbacks;

/* The interact callbacks are embedded while the utility callbacks sit behind a pointer. With
   8-byte pointers, inter fills bytes 0 to 23, utils 24 to 31 and the two integers 32 to 39, which
   puts effect_ref at 40. */
typedef struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks *utils;
  A_long version;
  A_long serial_num;
  PF_ProgPtr effect_ref;
  A_long current_time;
  A_long time_step;
  A_u_long time_scale;
  PF_Handle global_data;
  SPBasicSuite *pica_basicP;
} PF_InData;

typedef struct PF_OutData {
  A_u_long my_version;
  PF_Handle global_data;
  A_long num_params;
  PF_OutFlags out_flags;
  PF_OutFlags2 out_flags2;
  A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
  A_long reserved[2];
} PF_OutData;

typedef struct PF_RenderRequest {
  PF_LRect rect;
  A_long field;
  A_long channel_mask;
  A_Boolean preserve_rgb_of_zero_alpha;
  /* Fills the three bytes after the one-byte flag, so reserved starts on a 4-byte boundary, at
     byte 28. */
  A_char unused[3];
  A_long reserved[4];
} PF_RenderRequest;

typedef struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  A_long solid, ref_width, ref_height;
  A_long reserved[6];
} PF_CheckoutResult;

typedef struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
} PF_PreRenderInput;

typedef struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  A_Boolean solid;
  A_Boolean reserved;
  A_short flags;
  /* Carries the module's own data from pre-render to the smart render, whose input has a field of
     the same name. The function beside it lets the data be freed by code that doesn't know its
     type. */
  void *pre_render_data;
  void (*delete_pre_render_data_func)(void *pre_render_data);
} PF_PreRenderOutput;

typedef struct PF_PreRenderCallbacks {
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                           const PF_RenderRequest *req, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_CheckoutResult *checkout_result);
} PF_PreRenderCallbacks;

typedef struct PF_PreRenderExtra {
  PF_PreRenderInput *input;
  PF_PreRenderOutput *output;
  PF_PreRenderCallbacks *cb;
} PF_PreRenderExtra;

typedef struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  void *pre_render_data;
} PF_SmartRenderInput;

typedef struct PF_SmartRenderCallbacks {
  /* checkout_idL is the number given to checkout_layer in pre-render, not a parameter index; the
     two calls must use the same one. */
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL,
                                  PF_EffectWorld **pixels);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld **output);
} PF_SmartRenderCallbacks;

typedef struct PF_SmartRenderExtra {
  PF_SmartRenderInput *input;
  PF_SmartRenderCallbacks *cb;
} PF_SmartRenderExtra;

/* What extra points to depends on cmd: a PF_PreRenderExtra for PF_Cmd_SMART_PRE_RENDER, a
   PF_SmartRenderExtra for PF_Cmd_SMART_RENDER. Check cmd before casting it. */
typedef PF_Err (*PF_EntryPointFunc)(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data,
                                    PF_ParamList params, PF_LayerDef *output, void *extra);

#ifdef __cplusplus
}
#endif

#endif
