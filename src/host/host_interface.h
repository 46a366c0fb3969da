// Declarations of the host's effect plug-in interface, as this module uses it.
//
// These are our own stand-ins for the host SDK: every record, callback,
// selector, flag, error code and suite the module touches, under the host's
// names and nested the way the host nests them. Layouts the module does not
// depend on are kept minimal; all records are plain C structs. So our records
// are almost surely laid out otherwise than the host's: the layout the module
// relies on is held beside each declaration (TIMEPIECE_*_LAYOUT, checked
// against what interface-report prints), and a build for the host replaces
// this file (src/host/interface.h, the option TIMEPIECE_HOST_INTERFACE).
//
// Every name declared here is meant as the host's own: the names the module
// uses, and the ones only the host simulator uses. What is ours alone (the
// type of unused suite slots, the layout checks) is in host_interface_ours.h.
//
// Each rule of the host's that the module relies on, and that the host
// simulator enforces, is noted on the record, member or suite it governs:
// [host] marks a rule a host is known to hold a module to; [ours] marks an
// assumption of our own, which a real host may hold more loosely, or not at
// all. The rules of the module file itself are noted beside the simulator's
// checks of it (hostsim/module/), and how far the host's lock of its render
// threads reaches beside the simulator's lock (hostsim/host/host_gate.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_interface_ours.h"

// A 64-bit module: every pointer, handle and function pointer in the records
// below takes 8 bytes.
static_assert(sizeof(void*) == 8, "pointer size is not 8");

// ---------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------

using A_long = std::int32_t;
using A_u_long = std::uint32_t;
using A_short = std::int16_t;
using A_u_short = std::uint16_t;
using A_char = char;
using A_Boolean = unsigned char;
using A_Err = A_long;
using A_HandleSize = A_u_long;

// The one error-code type: returned by the entry point, every handler and
// every host callback, and the type of the only exception the module throws.
using PF_Err = A_long;
TIMEPIECE_TYPE_SIZE(PF_Err, 4);

inline constexpr PF_Err PF_Err_NONE = 0;
inline constexpr PF_Err PF_Err_OUT_OF_MEMORY = 4;
inline constexpr PF_Err PF_Err_INTERNAL_STRUCT_DAMAGED = 512;
inline constexpr PF_Err PF_Err_BAD_CALLBACK_PARAM = 516;

// Command selectors the module handles. Every other value is ignored.
using PF_Cmd = A_long;
TIMEPIECE_TYPE_SIZE(PF_Cmd, 4);

inline constexpr PF_Cmd PF_Cmd_ABOUT = 0;
inline constexpr PF_Cmd PF_Cmd_GLOBAL_SETUP = 1;
inline constexpr PF_Cmd PF_Cmd_GLOBAL_SETDOWN = 3;
inline constexpr PF_Cmd PF_Cmd_PARAMS_SETUP = 4;
inline constexpr PF_Cmd PF_Cmd_SMART_PRE_RENDER = 23;
inline constexpr PF_Cmd PF_Cmd_SMART_RENDER = 24;

// Capability flags declared at global set-up (and in the property list).
using PF_OutFlags = A_long;
// [host] A host that renders several frames at once lets its render threads
// into an effect whose flags declare no thread-safe rendering (this module's
// declare none) one at a time.
using PF_OutFlags2 = A_long;

inline constexpr PF_OutFlags PF_OutFlag_DEEP_COLOR_AWARE = 1L << 25;
inline constexpr PF_OutFlags2 PF_OutFlag2_SUPPORTS_SMART_RENDER = 1L << 10;
inline constexpr PF_OutFlags2 PF_OutFlag2_FLOAT_COLOR_AWARE = 1L << 12;

// The stage of an effect version, packed into it with the major, minor and
// fix versions and the build.
inline constexpr A_long PF_Stage_DEVELOP = 0;
inline constexpr A_long PF_Stage_ALPHA = 1;
inline constexpr A_long PF_Stage_BETA = 2;
inline constexpr A_long PF_Stage_RELEASE = 3;

// A block of host memory, made and given back through PF_HandleSuite2. The
// handle points to the host's pointer to the block; the block does not move
// while the handle lives.
using PF_Handle = void**;
TIMEPIECE_TYPE_SIZE(PF_Handle, 8);

// The host's token for one effect instance in one command.
struct PF_ProgressInfo;
using PF_ProgPtr = PF_ProgressInfo*;

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

struct PF_LRect {
  A_long left;
  A_long top;
  A_long right;
  A_long bottom;
};
TIMEPIECE_RECORD_LAYOUT(PF_LRect, 16, 4);
TIMEPIECE_FIELD_LAYOUT(PF_LRect, left, 0, 4);
TIMEPIECE_FIELD_LAYOUT(PF_LRect, top, 4, 4);
TIMEPIECE_FIELD_LAYOUT(PF_LRect, right, 8, 4);
TIMEPIECE_FIELD_LAYOUT(PF_LRect, bottom, 12, 4);
using PF_Rect = PF_LRect;

using PF_PixelFormat = A_long;
inline constexpr PF_PixelFormat PF_PixelFormat_ARGB32 = 1;   // 8 bits a channel
inline constexpr PF_PixelFormat PF_PixelFormat_ARGB64 = 2;   // 16 bits a channel
inline constexpr PF_PixelFormat PF_PixelFormat_ARGB128 = 3;  // 32-bit float channels

using PF_WorldFlags = A_long;
inline constexpr PF_WorldFlags PF_WorldFlag_DEEP = 1L << 0;

// An image buffer owned by the host. The module passes these from callback to
// callback and never reads them.
struct PF_EffectWorld {
  PF_WorldFlags world_flags;
  void* data;
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_LRect extent_hint;
  PF_PixelFormat pixel_format;
};
using PF_LayerDef = PF_EffectWorld;

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

using PF_ParamIndex = A_long;
using PF_ParamValue = A_long;
using PF_ParamType = A_long;
using PF_ParamFlags = A_long;
using PF_ParamUIFlags = A_long;

inline constexpr PF_ParamType PF_Param_LAYER = 0;
inline constexpr PF_ParamType PF_Param_SLIDER = 1;
inline constexpr PF_ParamType PF_Param_POPUP = 7;

inline constexpr PF_ParamFlags PF_ParamFlag_CANNOT_TIME_VARY = 1L << 1;

inline constexpr int PF_MAX_EFFECT_PARAM_NAME_LEN = 31;
inline constexpr int PF_MAX_PARAM_VALUE_LEN = 31;
inline constexpr int PF_MAX_PARAM_DESCRIPTION_LEN = 31;

struct PF_SliderDef {
  PF_ParamValue value;
  A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
  A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
  PF_ParamValue valid_min;
  PF_ParamValue valid_max;
  PF_ParamValue slider_min;
  PF_ParamValue slider_max;
  PF_ParamValue dephault;
};

struct PF_PopupDef {
  A_long value;
  A_short num_choices;
  A_short dephault;
  union {
    A_long id;
    const A_char* namesptr;  // choice names separated by '|'
  } u;
};

// The value part of a parameter definition. A layer parameter's value is the
// layer's image.
union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_PopupDef pd;
};

struct PF_ParamDef {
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
};
TIMEPIECE_RECORD_LAYOUT(PF_ParamDef, 144, 8);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, uu.id, 0, 4);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, param_type, 12, 4);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, name, 16, 32);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, flags, 48, 4);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.pd.value, 56, 4);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.pd.num_choices, 60, 2);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.pd.dephault, 62, 2);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.pd.u.namesptr, 64, 8);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.sd.value, 56, 4);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.sd.valid_min, 124, 4);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.sd.valid_max, 128, 4);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.sd.slider_min, 132, 4);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.sd.slider_max, 136, 4);
TIMEPIECE_FIELD_LAYOUT(PF_ParamDef, u.sd.dephault, 140, 4);
using PF_ParamDefPtr = PF_ParamDef*;
using PF_ParamList = PF_ParamDef**;

// ---------------------------------------------------------------------------
// Callbacks carried by PF_InData
// ---------------------------------------------------------------------------

struct PF_InteractCallbacks {
  // [host] Names a parameter the effect declared; the definition it fills holds the value at
  // the given time, and is handed back with checkin_param before the command returns.
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                           A_long time_step, A_u_long time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  // [host] Copies what it needs of the definition during the call.
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
};

// C library functions supplied by the host; they behave as the standard ones.
struct PF_ANSICallbacks {
  // [ours] Writes at most 256 characters, terminator included: the size of the buffers this
  // module passes it. Given no null buffer or format.
  A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
  // [ours] Given no null buffer or text.
  A_char* (*strcpy)(A_char* dest, const A_char* src);
};

struct PF_UtilCallbacks {
  // Copies src into dst; null rectangles mean the whole image. [ours] Only whole images of one
  // shape are copied: both rectangles null.
  PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                 PF_Rect* dst_r);
  PF_ANSICallbacks ansi;
};
TIMEPIECE_FUNCTION_POSITION(PF_UtilCallbacks, copy, 1);
TIMEPIECE_FUNCTION_POSITION(PF_UtilCallbacks, ansi.sprintf, 2);
TIMEPIECE_FUNCTION_POSITION(PF_UtilCallbacks, ansi.strcpy, 3);

// ---------------------------------------------------------------------------
// Suites
// ---------------------------------------------------------------------------

using SPErr = std::int32_t;
inline constexpr SPErr kSPNoError = 0;
inline constexpr SPErr kSPSuiteNotFoundError = 0x53214e46;  // "S!NF"

// The host's suite broker.
struct SPBasicSuite {
  // The suite is there when this returns kSPNoError and a non-null table. [ours] The table
  // serves only the functions the module calls; a call through any other slot is a breach.
  SPErr (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);
  // [host] Once for each suite acquired, under the same name and version, before the command
  // returns.
  SPErr (*ReleaseSuite)(const char* name, std::int32_t version);
};
TIMEPIECE_FUNCTION_POSITION(SPBasicSuite, AcquireSuite, 1);
TIMEPIECE_FUNCTION_POSITION(SPBasicSuite, ReleaseSuite, 2);

inline constexpr char kPFHandleSuite[] = "PF Handle Suite";
inline constexpr std::int32_t kPFHandleSuiteVersion2 = 2;

struct PF_HandleSuite2 {
  PF_Handle (*host_new_handle)(A_HandleSize size);  // null when the host has no memory
  // The block, or null. [ours] Locks nest: each lock that returned the block is matched by one
  // unlock.
  void* (*host_lock_handle)(PF_Handle pf_handle);
  // [ours] Unlocking a handle that holds no lock does nothing.
  void (*host_unlock_handle)(PF_Handle pf_handle);
  // [host] Once for each handle, which is not used in any way afterwards. [ours] Only once it is
  // unlocked; and none is left locked when the outermost command returns.
  void (*host_dispose_handle)(PF_Handle pf_handle);
  timepiece::UnusedSuiteSlot host_get_handle_size;
  timepiece::UnusedSuiteSlot host_resize_handle;
};
TIMEPIECE_FUNCTION_POSITION(PF_HandleSuite2, host_new_handle, 1);
TIMEPIECE_FUNCTION_POSITION(PF_HandleSuite2, host_lock_handle, 2);
TIMEPIECE_FUNCTION_POSITION(PF_HandleSuite2, host_unlock_handle, 3);
TIMEPIECE_FUNCTION_POSITION(PF_HandleSuite2, host_dispose_handle, 4);

using AEGP_GlobalRefcon = void*;
using AEGP_PluginID = A_long;
TIMEPIECE_TYPE_SIZE(AEGP_PluginID, 4);

inline constexpr char kAEGPUtilitySuite[] = "AEGP Utility Suite";
inline constexpr std::int32_t kAEGPUtilitySuiteVersion7 = 7;

struct AEGP_UtilitySuite7 {
  timepiece::UnusedSuiteSlot AEGP_ReportInfo;
  timepiece::UnusedSuiteSlot AEGP_ReportInfoUnicode;
  timepiece::UnusedSuiteSlot AEGP_GetDriverPluginInitFuncVersion;
  timepiece::UnusedSuiteSlot AEGP_GetDriverImplementationVersion;
  timepiece::UnusedSuiteSlot AEGP_StartQuietErrors;
  timepiece::UnusedSuiteSlot AEGP_EndQuietErrors;
  timepiece::UnusedSuiteSlot AEGP_GetLastErrorMessage;
  // Registers the module with the host; the host writes its identifier.
  A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                 AEGP_PluginID* plugin_id);
};
TIMEPIECE_FUNCTION_POSITION(AEGP_UtilitySuite7, AEGP_RegisterWithAEGP, 8);

inline constexpr char kPFAdvAppSuite[] = "PF AE Adv App Suite";
inline constexpr std::int32_t kPFAdvAppSuiteVersion2 = 2;

struct PF_AdvAppSuite2 {
  timepiece::UnusedSuiteSlot PF_SetProjectDirty;
  timepiece::UnusedSuiteSlot PF_SaveProject;
  timepiece::UnusedSuiteSlot PF_SaveBackgroundState;
  timepiece::UnusedSuiteSlot PF_ForceForeground;
  timepiece::UnusedSuiteSlot PF_RestoreBackgroundState;
  timepiece::UnusedSuiteSlot PF_RefreshAllWindows;
  // Shows two lines of text in the host's Info panel.
  PF_Err (*PF_InfoDrawText)(const A_char* line1Z0, const A_char* line2Z0);
};
TIMEPIECE_FUNCTION_POSITION(PF_AdvAppSuite2, PF_InfoDrawText, 7);

// ---------------------------------------------------------------------------
// Records passed with every command
// ---------------------------------------------------------------------------

// [ours] The callbacks it carries, and the suites' functions, are called during the command, on
// the thread that runs it.
struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;  // [host] what every callback of this command is given
  A_long current_time;
  A_long time_step;
  A_u_long time_scale;
  PF_Handle global_data;  // the handle published at global set-up
  SPBasicSuite* pica_basicP;
};
TIMEPIECE_RECORD_LAYOUT(PF_InData, 72, 8);
TIMEPIECE_FIELD_LAYOUT(PF_InData, inter.checkout_param, 0, 8);
TIMEPIECE_FIELD_LAYOUT(PF_InData, inter.checkin_param, 8, 8);
TIMEPIECE_FIELD_LAYOUT(PF_InData, inter.add_param, 16, 8);
TIMEPIECE_FIELD_LAYOUT(PF_InData, utils, 24, 8);
TIMEPIECE_FIELD_LAYOUT(PF_InData, effect_ref, 32, 8);
TIMEPIECE_FIELD_LAYOUT(PF_InData, current_time, 40, 4);
TIMEPIECE_FIELD_LAYOUT(PF_InData, time_step, 44, 4);
TIMEPIECE_FIELD_LAYOUT(PF_InData, time_scale, 48, 4);
TIMEPIECE_FIELD_LAYOUT(PF_InData, global_data, 56, 8);
TIMEPIECE_FIELD_LAYOUT(PF_InData, pica_basicP, 64, 8);

inline constexpr int PF_MAX_EFFECT_MSG_LEN = 255;

struct PF_OutData {
  A_u_long my_version;
  // Published at global set-up. [ours] After any sequence of commands, the only handle of the
  // module's left with the host.
  PF_Handle global_data;
  // [ours] At parameter set-up, no more than the parameters added and the input layer.
  A_long num_params;
  PF_OutFlags out_flags;
  PF_OutFlags2 out_flags2;
  A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
};
TIMEPIECE_RECORD_LAYOUT(PF_OutData, 288, 8);
TIMEPIECE_FIELD_LAYOUT(PF_OutData, my_version, 0, 4);
TIMEPIECE_FIELD_LAYOUT(PF_OutData, global_data, 8, 8);
TIMEPIECE_FIELD_LAYOUT(PF_OutData, num_params, 16, 4);
TIMEPIECE_FIELD_LAYOUT(PF_OutData, out_flags, 20, 4);
TIMEPIECE_FIELD_LAYOUT(PF_OutData, out_flags2, 24, 4);
TIMEPIECE_FIELD_LAYOUT(PF_OutData, return_msg, 28, 256);

// ---------------------------------------------------------------------------
// Smart pre-render and render
// ---------------------------------------------------------------------------

using PF_ChannelMask = A_long;
inline constexpr PF_ChannelMask PF_ChannelMask_ARGB = 0xF;

struct PF_RenderRequest {
  PF_LRect rect;
  A_long field;
  PF_ChannelMask channel_mask;
  A_Boolean preserve_rgb_of_zero_alpha;
  A_char unused[3];
  A_long reserved[4];
};
TIMEPIECE_RECORD_LAYOUT(PF_RenderRequest, 44, 4);
TIMEPIECE_FIELD_LAYOUT(PF_RenderRequest, preserve_rgb_of_zero_alpha, 24, 1);

struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  A_long solid;
  A_long ref_width;
  A_long ref_height;
  A_long reserved[6];
};
TIMEPIECE_RECORD_LAYOUT(PF_CheckoutResult, 68, 4);
TIMEPIECE_FIELD_LAYOUT(PF_CheckoutResult, result_rect, 0, 16);
TIMEPIECE_FIELD_LAYOUT(PF_CheckoutResult, max_result_rect, 16, 16);

struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
};
TIMEPIECE_RECORD_LAYOUT(PF_PreRenderInput, 48, 4);
TIMEPIECE_FIELD_LAYOUT(PF_PreRenderInput, output_request, 0, 44);

using PF_DeletePreRenderDataFunc = void (*)(void* pre_render_data);

struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  A_Boolean solid;
  A_Boolean reserved;
  A_short flags;
  // [host] Of a successful pre-render, handed unchanged to the one render of the same frame
  // (PF_SmartRenderInput). [ours] That render owns it from then on; data no render is handed
  // stays with the host, which disposes of it itself.
  void* pre_render_data;
  // [host] Called, when set, for data the host discards without handing it to a render. This
  // module sets none.
  PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};
TIMEPIECE_RECORD_LAYOUT(PF_PreRenderOutput, 56, 8);
TIMEPIECE_FIELD_LAYOUT(PF_PreRenderOutput, result_rect, 0, 16);
TIMEPIECE_FIELD_LAYOUT(PF_PreRenderOutput, max_result_rect, 16, 16);
TIMEPIECE_FIELD_LAYOUT(PF_PreRenderOutput, pre_render_data, 40, 8);

struct PF_PreRenderCallbacks {
  // [host] Called in a pre-render only.
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                           const PF_RenderRequest* req, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_CheckoutResult* checkout_result);
};
TIMEPIECE_FUNCTION_POSITION(PF_PreRenderCallbacks, checkout_layer, 1);

struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};
TIMEPIECE_RECORD_LAYOUT(PF_PreRenderExtra, 24, 8);
TIMEPIECE_FIELD_LAYOUT(PF_PreRenderExtra, input, 0, 8);
TIMEPIECE_FIELD_LAYOUT(PF_PreRenderExtra, output, 8, 8);
TIMEPIECE_FIELD_LAYOUT(PF_PreRenderExtra, cb, 16, 8);

struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  void* pre_render_data;
};
TIMEPIECE_RECORD_LAYOUT(PF_SmartRenderInput, 56, 8);
TIMEPIECE_FIELD_LAYOUT(PF_SmartRenderInput, pre_render_data, 48, 8);

// [host] An image checked out here stays valid until the render returns, when the host
// reclaims it, and is used only until then.
struct PF_SmartRenderCallbacks {
  // [host] Fetches only what this frame's pre-render requested, under the same checkout id.
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL,
                                  PF_EffectWorld** pixels);
  // [host] Called in a render only.
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};
TIMEPIECE_FUNCTION_POSITION(PF_SmartRenderCallbacks, checkout_layer_pixels, 1);
TIMEPIECE_FUNCTION_POSITION(PF_SmartRenderCallbacks, checkout_output, 2);

struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
};
TIMEPIECE_RECORD_LAYOUT(PF_SmartRenderExtra, 16, 8);
TIMEPIECE_FIELD_LAYOUT(PF_SmartRenderExtra, input, 0, 8);
TIMEPIECE_FIELD_LAYOUT(PF_SmartRenderExtra, cb, 8, 8);

// ---------------------------------------------------------------------------
// The entry point
// ---------------------------------------------------------------------------

// [host] No exception leaves the entry point.
extern "C" {
using PF_EntryPointFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                     PF_ParamList params, PF_LayerDef* output, void* extra);
}
