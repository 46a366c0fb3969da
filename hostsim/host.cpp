/*
 * Plays the host side of an effect module: sends commands to the module's entry point and answers
 * its callbacks while checking, logging and, on request, failing them. A command pushes a
 * CommandFrame, and Finish calls the module with current_host set, so that the callbacks, plain
 * functions in the tables handed to the module, find their host through Host::Current. What a
 * command acquires or checks out is kept on its frame and checked when it returns. Handles outlive
 * commands and belong to the Host. Broken rules collect as violations, which Audit returns with
 * whatever handles are left over.
 */
#include "host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "image.h"

// The host's sprintf hands its arguments on to vsnprintf.
#if defined(__GNUC__)
#define HOSTSIM_PRINTF_LIKE __attribute__((format(printf, 2, 3)))
#else
#define HOSTSIM_PRINTF_LIKE
#endif

namespace hostsim {

namespace {

// The host running the command in progress; callbacks carry no context of their own.
Host* current_host = nullptr;

// How many disposed handles the host remembers, to catch their use after disposal.
constexpr std::size_t DISPOSED_HANDLES_REMEMBERED = 4096;
// What a new handle's block holds before the module writes it.
constexpr unsigned char FRESH_BLOCK_BYTE = 0xA5;
// The host's text buffers (return_msg, Info panel lines) hold this many characters.
constexpr std::size_t HOST_TEXT_SIZE = 256;

// The key under which a frame counts a suite: version 2 of "A" becomes "A v2". Two versions of one
// suite are therefore held and released separately.
std::string SuiteKey(std::string_view name, std::int32_t version) {
  return std::string(name) + " v" + std::to_string(version);
}

// Serial 0 stands for no known handle, as HandleSerial returns it, and prints as "null"; serial 3
// prints as "#3".
std::string HandleName(std::uint64_t serial) {
  return serial == 0 ? std::string("null") : "#" + std::to_string(serial);
}

std::string CommandName(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return "PF_Cmd_ABOUT";
    case PF_Cmd_GLOBAL_SETUP:
      return "PF_Cmd_GLOBAL_SETUP";
    case PF_Cmd_GLOBAL_SETDOWN:
      return "PF_Cmd_GLOBAL_SETDOWN";
    case PF_Cmd_PARAMS_SETUP:
      return "PF_Cmd_PARAMS_SETUP";
    case PF_Cmd_SMART_PRE_RENDER:
      return "PF_Cmd_SMART_PRE_RENDER";
    case PF_Cmd_SMART_RENDER:
      return "PF_Cmd_SMART_RENDER";
    default:
      return "command " + std::to_string(cmd);
  }
}

// Copies the whole object, padding included, because the module may change or drop its record once
// the callback has returned. Record must be trivially copyable for memcpy.
template <typename Record>
std::vector<unsigned char> BytesOf(const Record& record) {
  std::vector<unsigned char> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// ---- Basic suite -----------------------------------------------------------

// Callbacks must come with the token of the instance the command is for.
void CheckRef(Host& host, PF_ProgPtr effect_ref, HostCall call) {
  // The token is compared as an address and never followed, so a wrong one only leaves a violation
  // and the callback carries on.
  if (effect_ref != host.frame()->effect_ref) {
    host.Violation(std::string(HostCallName(call)) +
                   " with an effect_ref other than the one this command came with");
  }
}

// ---- Basic suite -----------------------------------------------------------

SPErr AcquireSuite(const char* name, std::int32_t version, const void** suite) {
  Host& host = Host::Current();
  CallRecord record{
      .call = HostCall::AcquireSuite, .name = name != nullptr ? name : "", .version = version};
  // Nothing can be written without a place for the table, so this way out comes before any armed
  // fault is counted and leaves no entry in the call log.
  if (suite == nullptr) {
    host.Violation("AcquireSuite without a place for the suite");
    return kSPSuiteNotFoundError;
  }
  // A suite withdrawn with SetSuiteAvailable gives null here, just like one the host does not
  // know, so both end in kSPSuiteNotFoundError.
  const void* table =
      host.SuiteServed(record.name, version) ? Host::SuiteTable(record.name, version) : nullptr;
  // Set only when a table is really handed out without an injected fault. An injected failure,
  // even the one that reports success, leaves nothing held, so a release that follows it is a
  // violation.
  bool held = false;
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::AcquireSuite, record.name)) {
    record.injected = true;
    switch (fault->failure) {
      case Failure::ErrorWithPointer: {
        // Looks past any withdrawal, so that the error comes with a real table where there is one.
        // For an unknown suite the host's own address serves as a pointer that is not null. A
        // module that tests the pointer instead of the error code is caught out this way.
        const void* any_table = Host::SuiteTable(record.name, version);
        *suite = any_table != nullptr ? any_table : &host;
        record.result = fault->code;
        break;
      }
      case Failure::NullWithNoError:
        *suite = nullptr;
        record.result = kSPNoError;
        break;
      default:
        record.result = kSPSuiteNotFoundError;
        break;
    }
  } else if (table == nullptr) {
    record.result = kSPSuiteNotFoundError;
  } else {
    *suite = table;
    held = true;
  }
  record.null_result = *suite == nullptr;
  if (held) {
    // Counts per command: a suite acquired twice needs two releases before this command returns,
    // or Finish reports what is left.
    ++host.frame()->suites[SuiteKey(record.name, version)];
  }
  const SPErr result = record.result;
  host.Record(std::move(record));
  return result;
}

SPErr ReleaseSuite(const char* name, std::int32_t version) {
  Host& host = Host::Current();
  CallRecord record{
      .call = HostCall::ReleaseSuite, .name = name != nullptr ? name : "", .version = version};
  const std::string key = SuiteKey(record.name, version);
  auto& held = host.frame()->suites;
  // The hold is given up before any fault is applied, so a release made to fail still counts as a
  // release and Finish does not report the suite as left acquired. The entry is erased at zero
  // because Finish reports every entry it finds in the map.
  if (const auto found = held.find(key); found != held.end() && found->second > 0) {
    if (--found->second == 0) {
      held.erase(found);
    }
  } else {
    host.Violation("ReleaseSuite of '" + key + "', which this command does not hold");
  }
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::ReleaseSuite, record.name)) {
    record.injected = true;
    record.result = fault->code;
  }
  const SPErr result = record.result;
  host.Record(std::move(record));
  return result;
}

SPBasicSuite basic_suite{AcquireSuite, ReleaseSuite};

// Fills the table slots this host does not implement. A call through one becomes a violation
// instead of a jump through a null pointer; it leaves no entry in the call log.
void UnusedSuiteFunction() {
  Host::Current().Violation("called a suite function that this host does not serve");
}

// ---- PF Handle Suite -------------------------------------------------------

PF_Handle HostNewHandle(A_HandleSize size) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::NewHandle, .number = size};
  PF_Handle handle = nullptr;
  // The fault is taken before any handle is made, so a failed allocation leaves the live counts
  // and the serials as they were, and the record shows serial 0.
  if (host.TakeFault(HostCall::NewHandle)) {
    record.injected = true;
  } else {
    handle = host.NewHandle(size);
  }
  record.handle = host.HandleSerial(handle);
  record.null_result = handle == nullptr;
  host.Record(std::move(record));
  return handle;
}

void* HostLockHandle(PF_Handle pf_handle) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::LockHandle, .handle = host.HandleSerial(pf_handle)};
  // The fault for this call is taken inside Host::LockHandle, after its checks, and not here as in
  // the other callbacks. A lock of a null or dead handle therefore does not use up an occurrence.
  void* block = host.LockHandle(pf_handle, record);
  record.null_result = block == nullptr;
  host.Record(std::move(record));
  return block;
}

void HostUnlockHandle(PF_Handle pf_handle) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::UnlockHandle, .handle = host.HandleSerial(pf_handle)};
  host.UnlockHandle(pf_handle, record);
  host.Record(std::move(record));
}

void HostDisposeHandle(PF_Handle pf_handle) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::DisposeHandle, .handle = host.HandleSerial(pf_handle)};
  host.DisposeHandle(pf_handle, record);
  host.Record(std::move(record));
}

// The table is filled by position, so the order must follow the members of PF_HandleSuite2: the
// four served functions first, then two slots that are not served.
const PF_HandleSuite2 handle_suite{HostNewHandle,     HostLockHandle,      HostUnlockHandle,
                                   HostDisposeHandle, UnusedSuiteFunction, UnusedSuiteFunction};

// ---- AEGP Utility Suite ----------------------------------------------------

A_Err RegisterWithAEGP(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                       AEGP_PluginID* plugin_id) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::RegisterWithAEGP,
                    .name = plugin_name != nullptr ? plugin_name : "",
                    .pointer = global_refcon};
  // Records where the id is to be stored as a handle's serial and an offset into its block. A
  // place 16 bytes into handle #3 gives handle 3 and number 16; a place outside every live block
  // leaves both at their defaults. It is done before the fault, so failed calls show it too.
  if (const auto where = host.Locate(plugin_id)) {
    record.handle = where->first;
    record.number = static_cast<std::int64_t>(where->second);
  }
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::RegisterWithAEGP)) {
    record.injected = true;
    record.result = fault->code;
  } else if (plugin_id == nullptr) {
    host.Violation("AEGP_RegisterWithAEGP without a place for the plug-in id");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    const AEGP_PluginID id = host.NextPluginId();
    // Copied byte by byte, so the place the module names need not be aligned for an AEGP_PluginID.
    std::memcpy(plugin_id, &id, sizeof id);
  }
  const A_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

// Filled by position: RegisterWithAEGP must stay the eighth entry, where the module looks for it.
// The seven before it report a violation when called.
const AEGP_UtilitySuite7 utility_suite{
    UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction,
    UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction, RegisterWithAEGP};

// ---- PF AE Adv App Suite ---------------------------------------------------

PF_Err InfoDrawText(const A_char* line1Z0, const A_char* line2Z0) {
  Host& host = Host::Current();
  CallRecord record{.call = HostCall::InfoDrawText,
                    .text = line1Z0 != nullptr ? line1Z0 : "",
                    .text2 = line2Z0 != nullptr ? line2Z0 : ""};
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::InfoDrawText)) {
    record.injected = true;
    record.result = fault->code;
  } else if (line1Z0 == nullptr || line2Z0 == nullptr) {
    host.Violation("PF_InfoDrawText without its two lines");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    // Reached only by a call that succeeds: lines passed to a call that is made to fail stay in
    // the record but are not shown.
    host.ShowInfo(record.text, record.text2);
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

const PF_AdvAppSuite2 adv_app_suite{UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction,
                                    UnusedSuiteFunction, UnusedSuiteFunction, UnusedSuiteFunction,
                                    InfoDrawText};

// ---- Interact callbacks ----------------------------------------------------

PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_ParamDef* param) {
  Host& host = Host::Current();
  CheckRef(host, effect_ref, HostCall::CheckoutParam);
  CallRecord record{.call = HostCall::CheckoutParam,
                    .number = index,
                    .what_time = what_time,
                    .time_step = time_step,
                    .time_scale = time_scale};
  // Null when the token is that of the set-up instance, which is not among the instances. The
  // values then fall back to 1 for the popup and 0 for the slider.
  Instance* instance = host.InstanceOf(effect_ref);
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::CheckoutParam)) {
    record.injected = true;
    record.result = fault->code;
  } else if (param == nullptr || (index != 1 && index != 2)) {
    host.Violation("checkout_param of index " + std::to_string(index) +
                   ", which is no parameter of the effect");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    const auto& declared = host.declared_params();
    // Parameter indices start at 1 and the declared list at 0, so index 2 reads declared[1]. Index
    // 0, the layer, is refused above and goes through CheckoutLayer instead.
    const auto slot = static_cast<std::size_t>(index - 1);
    PF_ParamDef def{};
    if (slot < declared.size()) {
      def = declared[slot];
    } else {
      // When fewer parameters were declared than the index asks for, a bare definition of the
      // right type stands in, so that the value below still goes into a fitting one.
      def.param_type = index == 1 ? PF_Param_POPUP : PF_Param_SLIDER;
      def.uu.id = index;
    }
    if (index == 1) {
      def.u.pd.value = instance != nullptr ? instance->mode : 1;
    } else {
      def.u.sd.value = instance != nullptr ? instance->slider : 0;
    }
    *param = def;
    // Remembers the address of the module's own definition, by which CheckinParam finds it again.
    // A checkout that failed is not remembered, so checking it in is a violation. The same address
    // checked out twice needs two check-ins.
    host.frame()->params.push_back(param);
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  Host& host = Host::Current();
  CheckRef(host, effect_ref, HostCall::CheckinParam);
  CallRecord record{.call = HostCall::CheckinParam};
  auto& checked_out = host.frame()->params;
  const auto found = std::find(checked_out.begin(), checked_out.end(), param);
  if (found == checked_out.end()) {
    host.Violation("checkin_param of a definition that is not checked out");
  } else {
    // Removed before the fault below is applied: a check-in made to fail still counts as done, and
    // Finish does not report the parameter.
    checked_out.erase(found);
  }
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::CheckinParam)) {
    record.injected = true;
    record.result = fault->code;
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  Host& host = Host::Current();
  CheckRef(host, effect_ref, HostCall::AddParam);
  CallRecord record{.call = HostCall::AddParam, .number = index};
  if (def != nullptr) {
    // Taken before the outcome is decided, so the log also holds a definition whose add_param was
    // made to fail. The index is only recorded; the order of the calls decides the order of the
    // declared parameters.
    record.bytes = BytesOf(*def);
  }
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::AddParam)) {
    record.injected = true;
    record.result = fault->code;
  } else if (def == nullptr) {
    host.Violation("add_param without a definition");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    host.DeclareParam(*def);
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

// ---- Utility callbacks -----------------------------------------------------

PF_Err CopyWorld(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                 PF_Rect* dst_r) {
  Host& host = Host::Current();
  CheckRef(host, effect_ref, HostCall::Copy);
  CallRecord record{.call = HostCall::Copy,
                    .pointer = src,
                    .pointer2 = dst,
                    .null_rects = src_r == nullptr && dst_r == nullptr};
  Host::CommandFrame* frame = host.frame();
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::Copy)) {
    record.injected = true;
    record.result = fault->code;
  } else if (frame->render == nullptr || src == nullptr || dst == nullptr ||
             !frame->worlds.contains(src) || !frame->worlds.contains(dst)) {
    host.Violation("copy of an image that this render has not checked out");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else if (src_r != nullptr || dst_r != nullptr || src->width != dst->width ||
             src->height != dst->height || src->pixel_format != dst->pixel_format ||
             BytesPerPixel(src->pixel_format) == 0) {
    host.Violation("copy between images of different shapes, or of part of an image");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    // Only the pixels of a row are copied, not the padding up to rowbytes. At a width of 100 and 8
    // bytes per pixel that is 800 bytes, whatever each image's own rowbytes is. Each side steps by
    // its own rowbytes, as a signed offset.
    const std::size_t row = static_cast<std::size_t>(src->width) * BytesPerPixel(src->pixel_format);
    for (A_long y = 0; y < src->height; ++y) {
      std::memcpy(
          static_cast<unsigned char*>(dst->data) + static_cast<std::ptrdiff_t>(y) * dst->rowbytes,
          static_cast<const unsigned char*>(src->data) +
              static_cast<std::ptrdiff_t>(y) * src->rowbytes,
          row);
    }
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

HOSTSIM_PRINTF_LIKE A_long Sprintf(A_char* buffer, const A_char* format, ...) {
  Host& host = Host::Current();
  std::va_list args;
  va_start(args, format);
  // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
  // leaves args for the call that formats.
  std::va_list measure;
  va_copy(measure, args);
  const int length =
      std::vsnprintf(nullptr, 0, format, measure);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(measure);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);

  // The limit counts the terminator: 255 characters still fit, 256 do not. A text of 300 is a
  // violation, is cut to 255 in the module's buffer and returns 255, while the log keeps all 300.
  if (text.size() >= HOST_TEXT_SIZE) {
    host.Violation("sprintf of " + std::to_string(text.size()) +
                   " characters, more than the host's text buffers hold");
  }
  const std::size_t kept = std::min(text.size(), HOST_TEXT_SIZE - 1);
  std::memcpy(buffer, text.data(), kept);
  buffer[kept] = '\0';
  host.Record(CallRecord{.call = HostCall::Sprintf, .text = text, .text2 = format});
  return static_cast<A_long>(kept);
}

A_char* Strcpy(A_char* dest, const A_char* src) {
  Host& host = Host::Current();
  host.Record(CallRecord{.call = HostCall::Strcpy, .text = src});
  // The host's strcpy is the C library's, unbounded like it.
  return std::strcpy(dest, src);  // NOLINT(clang-analyzer-security.insecureAPI.strcpy)
}

PF_UtilCallbacks util_callbacks{CopyWorld, {Sprintf, Strcpy}};

// ---- Pre-render and render callbacks ---------------------------------------

PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                     const PF_RenderRequest* req, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_CheckoutResult* checkout_result) {
  Host& host = Host::Current();
  CheckRef(host, effect_ref, HostCall::CheckoutLayer);
  CallRecord record{.call = HostCall::CheckoutLayer,
                    .number = index,
                    .checkout_id = checkout_idL,
                    .what_time = what_time,
                    .time_step = time_step,
                    .time_scale = time_scale};
  if (req != nullptr) {
    record.bytes = BytesOf(*req);
  }
  Host::CommandFrame* frame = host.frame();
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::CheckoutLayer)) {
    record.injected = true;
    record.result = fault->code;
  } else if (frame->pre_render == nullptr || req == nullptr || checkout_result == nullptr ||
             index != 0) {
    host.Violation("checkout_layer outside a pre-render, or of a parameter that is no layer");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    // The id is noted before the upstream is asked, so it counts as requested even if the upstream
    // then fails. PreRender returns these ids, and CheckoutLayerPixels refuses an id its render
    // was not given.
    frame->requested_ids.push_back(checkout_idL);
    if (frame->pre_render->upstream != nullptr) {
      // With an upstream, the layer's result comes from it, and its error becomes the error of
      // this callback; without one the answer is the layer fixed in the set-up.
      record.result = frame->pre_render->upstream->PreRenderLayer(*req, *checkout_result);
    } else {
      *checkout_result = frame->pre_render->layer;
    }
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_idL, PF_EffectWorld** pixels) {
  Host& host = Host::Current();
  CheckRef(host, effect_ref, HostCall::CheckoutLayerPixels);
  CallRecord record{.call = HostCall::CheckoutLayerPixels, .number = checkout_idL};
  Host::CommandFrame* frame = host.frame();
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::CheckoutLayerPixels)) {
    record.injected = true;
    record.result = fault->code;
  } else if (frame->render == nullptr || pixels == nullptr ||
             std::find(frame->render->checkout_ids.begin(), frame->render->checkout_ids.end(),
                       checkout_idL) == frame->render->checkout_ids.end()) {
    host.Violation("checkout_layer_pixels of id " + std::to_string(checkout_idL) +
                   ", which the pre-render did not request");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    PF_EffectWorld* world = frame->render->input;
    if (frame->render->upstream != nullptr) {
      record.result = frame->render->upstream->RenderLayer(world);
    }
    // The image joins the frame's worlds only on success. CopyWorld accepts only images in that
    // set, so a copy from a checkout that failed is a violation.
    if (record.result == PF_Err_NONE) {
      frame->worlds.insert(world);
      *pixels = world;
    }
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  return result;
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  Host& host = Host::Current();
  CheckRef(host, effect_ref, HostCall::CheckoutOutput);
  CallRecord record{.call = HostCall::CheckoutOutput};
  Host::CommandFrame* frame = host.frame();
  if (const std::optional<Fault> fault = host.TakeFault(HostCall::CheckoutOutput)) {
    record.injected = true;
    record.result = fault->code;
  } else if (frame->render == nullptr || output == nullptr) {
    host.Violation("checkout_output outside a render");
    record.result = PF_Err_BAD_CALLBACK_PARAM;
  } else {
    frame->worlds.insert(frame->render->output);
    *output = frame->render->output;
  }
  const PF_Err result = record.result;
  host.Record(std::move(record));
  // The clock is read last, after the record is stored, so the host's own bookkeeping falls
  // outside the interval that starts here. A second successful checkout moves the start.
  if (result == PF_Err_NONE) {
    frame->output_checked_out = Clock::now();
  }
  return result;
}

// Makes a host the current one for the length of a scope and puts the previous one back, also when
// an exception passes through. Commands can thus nest, on this host or another, and the outer
// command's callbacks find their own host again.
class CurrentHost {
 public:
  explicit CurrentHost(Host* host) : previous(current_host) { current_host = host; }
  ~CurrentHost() { current_host = previous; }
  CurrentHost(const CurrentHost&) = delete;
  CurrentHost& operator=(const CurrentHost&) = delete;
  CurrentHost(CurrentHost&&) = delete;
  CurrentHost& operator=(CurrentHost&&) = delete;

 private:
  Host* previous;
};

}  // namespace

// ---- Names -----------------------------------------------------------------

std::string_view HostCallName(HostCall call) {
  // The names used in violations and in Describe. There is no default case, so a compiler that
  // warns of unhandled enumerators points here when HostCall grows; FailuresOf and Describe do
  // have one and must be looked at by hand.
  switch (call) {
    case HostCall::AcquireSuite:
      return "AcquireSuite";
    case HostCall::ReleaseSuite:
      return "ReleaseSuite";
    case HostCall::NewHandle:
      return "host_new_handle";
    case HostCall::LockHandle:
      return "host_lock_handle";
    case HostCall::UnlockHandle:
      return "host_unlock_handle";
    case HostCall::DisposeHandle:
      return "host_dispose_handle";
    case HostCall::RegisterWithAEGP:
      return "AEGP_RegisterWithAEGP";
    case HostCall::InfoDrawText:
      return "PF_InfoDrawText";
    case HostCall::AddParam:
      return "add_param";
    case HostCall::CheckoutParam:
      return "checkout_param";
    case HostCall::CheckinParam:
      return "checkin_param";
    case HostCall::CheckoutLayer:
      return "checkout_layer";
    case HostCall::CheckoutLayerPixels:
      return "checkout_layer_pixels";
    case HostCall::CheckoutOutput:
      return "checkout_output";
    case HostCall::Copy:
      return "copy";
    case HostCall::Sprintf:
      return "sprintf";
    case HostCall::Strcpy:
      return "strcpy";
  }
  return "?";
}

std::string_view FailureName(Failure failure) {
  switch (failure) {
    case Failure::ErrorCode:
      return "an error code";
    case Failure::NullResult:
      return "a null result";
    case Failure::SuiteMissing:
      return "a missing suite";
    case Failure::ErrorWithPointer:
      return "an error code with a table";
    case Failure::NullWithNoError:
      return "success without a table";
    case Failure::ReleaseError:
      return "a failed release";
  }
  return "?";
}

// Says which failures a call can show its caller, and Inject refuses all others. Unlocking and
// disposing return nothing, and sprintf and strcpy have no error to return, so their lists are
// empty. A call not named here can fail with an error code.
std::vector<Failure> FailuresOf(HostCall call) {
  switch (call) {
    case HostCall::AcquireSuite:
      return {Failure::SuiteMissing, Failure::ErrorWithPointer, Failure::NullWithNoError};
    case HostCall::ReleaseSuite:
      return {Failure::ReleaseError};
    case HostCall::NewHandle:
    case HostCall::LockHandle:
      return {Failure::NullResult};
    case HostCall::UnlockHandle:
    case HostCall::DisposeHandle:
    case HostCall::Sprintf:
    case HostCall::Strcpy:
      return {};
    default:
      return {Failure::ErrorCode};
  }
}

// Writes one log entry as a line of text, for example AcquireSuite("A", 2) -> 5 (no table) [made
// to fail]. A result of zero is left out, so a line without an arrow is a call that succeeded or
// that has no result to show.
std::string Describe(const CallRecord& record) {
  std::string text(HostCallName(record.call));
  const auto result = [&record] {
    return record.result == PF_Err_NONE ? std::string() : " -> " + std::to_string(record.result);
  };
  switch (record.call) {
    case HostCall::AcquireSuite:
      text += "(\"" + record.name + "\", " + std::to_string(record.version) + ")" + result() +
              (record.null_result ? " (no table)" : "");
      break;
    case HostCall::ReleaseSuite:
      text += "(\"" + record.name + "\", " + std::to_string(record.version) + ")" + result();
      break;
    case HostCall::NewHandle:
      text += "(" + std::to_string(record.number) + ") -> " + HandleName(record.handle);
      break;
    case HostCall::LockHandle:
      text += "(" + HandleName(record.handle) + ")" + (record.null_result ? " -> null" : "");
      break;
    case HostCall::UnlockHandle:
    case HostCall::DisposeHandle:
      text += "(" + HandleName(record.handle) + ")";
      break;
    case HostCall::RegisterWithAEGP:
      text += "(\"" + record.name + "\", " + HandleName(record.handle) + "+" +
              std::to_string(record.number) + ")" + result();
      break;
    case HostCall::InfoDrawText:
      text += "(\"" + record.text + "\", \"" + record.text2 + "\")" + result();
      break;
    case HostCall::AddParam:
    case HostCall::CheckoutParam:
    case HostCall::CheckoutLayerPixels:
      text += "(" + std::to_string(record.number) + ")" + result();
      break;
    case HostCall::CheckoutLayer:
      text += "(" + std::to_string(record.number) + ", id " + std::to_string(record.checkout_id) +
              ")" + result();
      break;
    case HostCall::Sprintf:
    case HostCall::Strcpy:
      text += "(\"" + record.text + "\")";
      break;
    default:
      text += result();
      break;
  }
  if (record.injected) {
    text += " [made to fail]";
  }
  return text;
}

// ---- Host ------------------------------------------------------------------

Host::Host(PF_EntryPointFunc entry_point) : entry(entry_point) {
  setup_instance.label = "host";
  // The list points into this very object, so a Host that was copied or moved would still point at
  // the old one's definitions. Finish passes the list to the module whenever the caller gives none
  // of its own.
  for (std::size_t i = 0; i < std::size(param_list); ++i) {
    param_list[i] = &param_defs[i];
  }
}

Host::~Host() = default;

Host& Host::Current() {
  // Without a running command there is no frame to charge the call to and no way to report it to
  // the module, so the process ends here with a message.
  if (current_host == nullptr || current_host->frames.empty()) {
    std::fputs("hostsim: a host callback was called outside any command\n", stderr);
    std::abort();
  }
  // Every callback starts here: the time the module last handed control back.
  current_host->frames.back().last_call_began = Clock::now();
  return *current_host;
}

Instance& Host::AddInstance(A_long mode, A_long slider, std::string label) {
  // The address of the new instance is the effect_ref the module gets, and InstanceOf finds the
  // instance by it, so the container must keep its elements in place as it grows. The size already
  // includes the new one: the first default label is "instance 1".
  Instance& instance = instances.emplace_back();
  instance.mode = mode;
  instance.slider = slider;
  instance.label =
      label.empty() ? "instance " + std::to_string(instances.size()) : std::move(label);
  return instance;
}

void Host::SetSuiteAvailable(std::string_view name, std::int32_t version, bool available) {
  // Only withdrawals are stored. Making a suite available undoes an earlier withdrawal and cannot
  // add a suite that SuiteTable does not know.
  const auto key = std::make_pair(std::string(name), version);
  if (available) {
    suites_withdrawn.erase(key);
  } else {
    suites_withdrawn.insert(key);
  }
}

void Host::Inject(const Fault& fault) {
  // A fault the call could never show is refused when it is armed, since the callback would
  // otherwise ignore it or return something else. Any fault for Sprintf, for instance, throws
  // here.
  const std::vector<Failure> possible = FailuresOf(fault.call);
  if (std::find(possible.begin(), possible.end(), fault.failure) == possible.end()) {
    throw std::logic_error(std::string(HostCallName(fault.call)) + " cannot fail with " +
                           std::string(FailureName(fault.failure)));
  }
  // The zero counts the matching calls seen so far; TakeFault raises it until it reaches the
  // fault's occurrence.
  faults.emplace_back(fault, 0);
}

void Host::SetTime(A_long current_time, A_long time_step, A_u_long time_scale) {
  frame_time = current_time;
  frame_step = time_step;
  frame_scale = time_scale;
}

PF_InData Host::MakeInData(Instance* instance) const {
  PF_InData in_data{};
  in_data.inter = PF_InteractCallbacks{CheckoutParam, CheckinParam, AddParam};
  in_data.utils = &util_callbacks;
  // Commands that concern no instance still need a token for CheckRef to compare, and the set-up
  // instance supplies it.
  const Instance* target = instance != nullptr ? instance : &setup_instance;
  // The instance's address is its token; the host never hands out its innards.
  in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(const_cast<Instance*>(target));
  in_data.current_time = frame_time;
  in_data.time_step = frame_step;
  in_data.time_scale = frame_scale;
  in_data.global_data = global_handle;
  in_data.pica_basicP = basic_suite_available ? &basic_suite : nullptr;
  return in_data;
}

PF_Err Host::Send(PF_Cmd cmd, PF_InData& in_data, PF_OutData& out_data, void* extra,
                  PF_ParamList params, PF_LayerDef* output) {
  // Finish works on the last frame, so the frame must be pushed first. PreRender and Render push
  // their own instead of calling Send, because their set-up has to be on the frame before the
  // module runs.
  CommandFrame& frame = frames.emplace_back();
  frame.cmd = cmd;
  frame.effect_ref = in_data.effect_ref;
  return Finish(cmd, in_data, out_data, extra, params, output);
}

PF_Err Host::Finish(PF_Cmd cmd, PF_InData& in_data, PF_OutData& out_data, void* extra,
                    PF_ParamList params, PF_LayerDef* output) {
  PF_Err err = PF_Err_NONE;
  {
    // Held only around the module's code: once the entry point has returned or thrown, the
    // previous host is current again, and the checks below use this object directly.
    const CurrentHost scope(this);
    try {
      err = entry(cmd, &in_data, &out_data, params != nullptr ? params : param_list,
                  output != nullptr ? output : &command_output, extra);
    } catch (...) {
      // An exception must not pass on through the host: it becomes a violation and an error code,
      // and the frame is still checked and removed below.
      Violation("an exception left the module during " + CommandName(cmd));
      err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
  }
  // Looked up only now, because commands sent while the module ran pushed and popped frames of
  // their own; the last one is this command's again.
  CommandFrame& frame = frames.back();
  for (const auto& [suite, count] : frame.suites) {
    Violation(CommandName(cmd) + " left '" + suite + "' acquired " + std::to_string(count) +
              " time(s)");
    // Kept as a running total, because the frame with its counts goes away and OutstandingSuites
    // must still include these.
    suites_leaked += static_cast<std::size_t>(count);
  }
  if (!frame.params.empty()) {
    Violation(CommandName(cmd) + " left " + std::to_string(frame.params.size()) +
              " parameter(s) checked out");
  }
  // The finished frame is kept so that PreRender and Render can read the ids and times from it.
  // The next command to finish replaces it, so they read it straight after Finish.
  last_frame = std::move(frame);
  frames.pop_back();
  // Checked only when the outermost command ends, since that command may rightly hold a lock while
  // a nested one runs. The count of locked handles spares the walk through all handles in the
  // usual case.
  if (frames.empty() && handles_locked > 0) {
    for (const auto& [cell, slot] : handles) {
      if (!slot.info.disposed && slot.info.locks > 0) {
        Violation(CommandName(cmd) + " left handle " + HandleName(slot.info.serial) + " locked");
      }
    }
  }
  return err;
}

Host::CommandResult Host::About() {
  CommandResult result{.out_data = out_template};
  PF_InData in_data = MakeInData();
  result.err = Send(PF_Cmd_ABOUT, in_data, result.out_data);
  result.in_data = in_data;
  return result;
}

Host::CommandResult Host::GlobalSetup() {
  CommandResult result{.out_data = out_template};
  PF_InData in_data = MakeInData();
  result.err = Send(PF_Cmd_GLOBAL_SETUP, in_data, result.out_data);
  result.in_data = in_data;
  // Only a set-up that succeeded publishes its global data. A handle left behind by a failed one
  // is therefore reported by Audit as left over.
  if (result.err == PF_Err_NONE) {
    global_handle = result.out_data.global_data;
  }
  return result;
}

Host::CommandResult Host::ParamsSetup() {
  // Cleared first, so that a second set-up replaces the declared parameters instead of adding to
  // them.
  params_declared.clear();
  CommandResult result{.out_data = out_template};
  PF_InData in_data = MakeInData();
  result.err = Send(PF_Cmd_PARAMS_SETUP, in_data, result.out_data);
  result.in_data = in_data;
  return result;
}

PF_Err Host::GlobalSetdown() {
  PF_OutData out_data = out_template;
  PF_InData in_data = MakeInData();
  // The module still sees its global data in in_data. Once the handle is forgotten below, Audit no
  // longer excuses it, so a set-down that did not dispose of it shows as a handle left over.
  const PF_Err err = Send(PF_Cmd_GLOBAL_SETDOWN, in_data, out_data);
  // Whatever the result, the host is done with the module's global data.
  global_handle = nullptr;
  return err;
}

PreRenderResult Host::PreRender(Instance& instance, const PreRenderSetup& setup) {
  PF_PreRenderInput input{setup.request, setup.bitdepth};
  PreRenderResult result;
  result.output = setup.output;
  PF_PreRenderCallbacks callbacks{CheckoutLayer};
  // The module gets pointers to these locals and to result.output, so it writes its pre-render
  // output straight into the result. They are valid only until the command returns.
  PF_PreRenderExtra extra{&input, &result.output, &callbacks};
  PF_InData in_data = MakeInData(&instance);
  PF_OutData out_data = out_template;

  CommandFrame& frame = frames.emplace_back();
  frame.cmd = PF_Cmd_SMART_PRE_RENDER;
  frame.effect_ref = in_data.effect_ref;
  frame.pre_render = &setup;
  result.err = Finish(PF_Cmd_SMART_PRE_RENDER, in_data, out_data, &extra);
  // Read back from the structure the module was given, not from the set-up, so the caller can see
  // whether the module changed the request.
  result.host_request = input.output_request;
  result.checkout_ids = last_frame.requested_ids;
  result.in_data = in_data;
  result.out_data = out_data;
  return result;
}

RenderResult Host::Render(Instance& instance, const RenderSetup& setup) {
  PF_SmartRenderInput input{PF_RenderRequest{}, setup.bitdepth, setup.pre_render_data};
  PF_SmartRenderCallbacks callbacks{CheckoutLayerPixels, CheckoutOutput};
  PF_SmartRenderExtra extra{&input, &callbacks};
  PF_InData in_data = MakeInData(&instance);
  PF_OutData out_data = out_template;

  CommandFrame& frame = frames.emplace_back();
  frame.cmd = PF_Cmd_SMART_RENDER;
  frame.effect_ref = in_data.effect_ref;
  frame.render = &setup;
  RenderResult result;
  result.err = Finish(PF_Cmd_SMART_RENDER, in_data, out_data, &extra);
  // The two times bound the module's own work: from the end of its last successful output checkout
  // to the start of its last callback of any kind, which Host::Current notes.
  result.output_checked_out = last_frame.output_checked_out;
  result.last_call_began = last_frame.last_call_began;
  result.in_data = in_data;
  result.out_data = out_data;
  return result;
}

// ---- Records and rules -------------------------------------------------------

void Host::Record(CallRecord record) {
  // Recording can be switched off without loosening the rules: violations are still collected and
  // faults still fire, only the log stays as it is.
  if (!recording) {
    return;
  }
  // The callback's own frame is on the stack while it records, so an outermost command gives depth
  // 1 and a command nested in it depth 2. Outside any command the entry gets command -1 and depth
  // 0.
  record.command = frames.empty() ? -1 : frames.back().cmd;
  record.depth = frames.size();
  call_log.push_back(std::move(record));
}

std::vector<CallRecord> Host::CallsOf(HostCall call) const {
  std::vector<CallRecord> found;
  std::copy_if(call_log.begin(), call_log.end(), std::back_inserter(found),
               [call](const CallRecord& record) { return record.call == call; });
  return found;
}

std::size_t Host::CountOf(HostCall call) const {
  return static_cast<std::size_t>(
      std::count_if(call_log.begin(), call_log.end(),
                    [call](const CallRecord& record) { return record.call == call; }));
}

std::optional<Fault> Host::TakeFault(HostCall call, std::string_view suite) {
  for (auto armed = faults.begin(); armed != faults.end(); ++armed) {
    auto& [fault, seen] = *armed;
    // An empty suite name in the fault matches every call of its kind; a named one counts only the
    // calls for that suite.
    if (fault.call != call || (!fault.suite.empty() && fault.suite != suite)) {
      continue;
    }
    // Occurrences count from zero: a fault with occurrence 2 lets two matching calls pass and
    // fires at the third. A fault that is not due still counts the call, and the search goes on to
    // the next one. A fault that fires is removed, so it fires once, and those after it do not see
    // that call.
    if (seen++ == fault.occurrence) {
      Fault fired = fault;
      faults.erase(armed);
      return fired;
    }
  }
  return std::nullopt;
}

void Host::Violation(std::string what) {
  rule_violations.push_back(std::move(what));
}

Host::CommandFrame* Host::frame() {
  if (frames.empty()) {
    std::fputs("hostsim: a host callback was called outside any command\n", stderr);
    std::abort();
  }
  return &frames.back();
}

std::vector<std::string> Host::Audit() const {
  std::vector<std::string> problems = rule_violations;
  for (const auto& [cell, slot] : handles) {
    if (slot.info.disposed) {
      continue;
    }
    // The published global data is meant to live between commands, so only other live handles
    // count as left over.
    if (cell != global_handle) {
      problems.push_back("handle " + HandleName(slot.info.serial) + " of " +
                         std::to_string(slot.info.size) + " bytes was left over");
    }
    if (slot.info.locks > 0) {
      problems.push_back("handle " + HandleName(slot.info.serial) + " is still locked");
    }
  }
  if (global_handle != nullptr) {
    const auto found = handles.find(global_handle);
    // Looks the other way round: whatever the module published as its global data must be a handle
    // this host made and that still lives.
    if (found == handles.end() || found->second.info.disposed) {
      problems.emplace_back("the published global handle is not a live handle");
    }
  }
  return problems;
}

// ---- Handles -----------------------------------------------------------------

PF_Handle Host::NewHandle(A_HandleSize size) {
  void** cell = nullptr;
  // A cell is used again only after DisposeHandle has forgotten it. Until then its address still
  // leads to the disposed entry, so a stale handle is recognised and not taken for a new one.
  if (!free_cells.empty()) {
    cell = free_cells.back();
    free_cells.pop_back();
  } else {
    // The address of the cell is the handle itself, so this container must not move its elements
    // when it grows.
    cell = &handle_cells.emplace_back(nullptr);
  }
  HandleSlot& slot = handles[cell];
  slot.info = HandleInfo{.serial = ++handle_serials, .size = size};
  // A handle of size 0 still gets one byte, so that its block has an address and a lock of it does
  // not look like a failure. The recorded size stays 0, and the live byte count uses that. The
  // fill makes reads of memory the module never wrote show up as something other than zeros.
  slot.block.assign(std::max<std::size_t>(size, 1), FRESH_BLOCK_BYTE);
  *cell = slot.block.data();
  ++live_handles;
  live_bytes += size;
  return cell;
}

void* Host::LockHandle(PF_Handle handle, CallRecord& record) {
  // A null handle gives a null block without a violation, unlike UnlockHandle and DisposeHandle,
  // which report it as a handle never made.
  if (handle == nullptr) {
    return nullptr;
  }
  const auto found = handles.find(handle);
  if (found == handles.end()) {
    Violation("host_lock_handle of a handle this host never made");
    return nullptr;
  }
  HandleSlot& slot = found->second;
  if (slot.info.disposed) {
    Violation("host_lock_handle of handle " + HandleName(slot.info.serial) +
              " after it was disposed of");
    return nullptr;
  }
  if (TakeFault(HostCall::LockHandle)) {
    record.injected = true;
    return nullptr;
  }
  // Locks nest: handles_locked counts handles, not locks, so it rises only with the first lock and
  // falls only when the last one is undone.
  if (slot.info.locks++ == 0) {
    ++handles_locked;
  }
  return slot.block.data();
}

void Host::UnlockHandle(PF_Handle handle, CallRecord& /*record*/) {
  const auto found = handle != nullptr ? handles.find(handle) : handles.end();
  if (found == handles.end()) {
    Violation("host_unlock_handle of a handle this host never made");
    return;
  }
  HandleSlot& slot = found->second;
  if (slot.info.disposed) {
    Violation("host_unlock_handle of handle " + HandleName(slot.info.serial) +
              " after it was disposed of");
    return;
  }
  // Unlocking a handle that holds no lock does nothing.
  if (slot.info.locks > 0 && --slot.info.locks == 0) {
    --handles_locked;
  }
}

void Host::DisposeHandle(PF_Handle handle, CallRecord& /*record*/) {
  const auto found = handle != nullptr ? handles.find(handle) : handles.end();
  if (found == handles.end()) {
    Violation("host_dispose_handle of a handle this host never made");
    return;
  }
  HandleSlot& slot = found->second;
  if (slot.info.disposed) {
    Violation("host_dispose_handle of handle " + HandleName(slot.info.serial) + " a second time");
    return;
  }
  // The handle is disposed of all the same. Its share in handles_locked must go with it, or Finish
  // would search for a locked handle after every later outermost command.
  if (slot.info.locks > 0) {
    Violation("host_dispose_handle of handle " + HandleName(slot.info.serial) +
              " while it is locked");
    --handles_locked;
  }
  slot.info.disposed = true;
  slot.info.locks = 0;
  --live_handles;
  live_bytes -= slot.info.size;
  // The block goes back to the system at once, so that a use of it shows.
  std::vector<unsigned char>().swap(slot.block);
  *handle = nullptr;
  // The entry stays known as disposed, which is how a second disposal or a late lock is told from
  // a handle never made.
  disposed_recently.push_back(handle);
  // The oldest entry is dropped once more than 4096 are remembered, so the 4097th disposal frees
  // the first cell for NewHandle. A late use of that handle is then reported as one never made, or
  // reaches the new handle in the same cell.
  if (disposed_recently.size() > DISPOSED_HANDLES_REMEMBERED) {
    void** forgotten = disposed_recently.front();
    disposed_recently.pop_front();
    handles.erase(forgotten);
    free_cells.push_back(forgotten);
  }
}

void Host::DiscardHandle(PF_Handle handle) {
  // Lets the host's own side drop a handle: the disposal follows the same rules and can cause
  // violations, but this record is not passed to Record, so the log shows no call by the module.
  CallRecord unrecorded{.call = HostCall::DisposeHandle, .handle = HandleSerial(handle)};
  DisposeHandle(handle, unrecorded);
}

std::optional<std::pair<std::uint64_t, std::size_t>> Host::Locate(const void* address) const {
  const auto* byte = static_cast<const unsigned char*>(address);
  // Walks through all live blocks. The end is exclusive: in a 40-byte block offsets 0 to 39 are
  // found, and the address just past it is not.
  for (const auto& [cell, slot] : handles) {
    if (slot.info.disposed || slot.block.empty()) {
      continue;
    }
    const unsigned char* first = slot.block.data();
    if (byte >= first && byte < first + slot.block.size()) {
      return std::make_pair(slot.info.serial, static_cast<std::size_t>(byte - first));
    }
  }
  return std::nullopt;
}

std::span<unsigned char> Host::GlobalRecord() {
  return HandleBlock(global_handle);
}

std::span<unsigned char> Host::HandleBlock(PF_Handle handle) {
  const auto found = handles.find(handle);
  // Gives an empty span for a handle that is unknown, null or disposed. Otherwise the span looks
  // into the handle's own block and is good only until the handle is disposed of; its length is
  // the size asked for, so it is 0 for a handle of size 0.
  if (found == handles.end() || found->second.info.disposed) {
    return {};
  }
  return {found->second.block.data(), found->second.info.size};
}

std::optional<HandleInfo> Host::HandleState(PF_Handle handle) const {
  // Answers for a disposed handle too, with its disposed flag set, until DisposeHandle forgets the
  // entry; after that there is no state to return.
  const auto found = handles.find(handle);
  if (found == handles.end()) {
    return std::nullopt;
  }
  return found->second.info;
}

std::uint64_t Host::HandleSerial(PF_Handle handle) const {
  const auto found = handle != nullptr ? handles.find(handle) : handles.end();
  return found == handles.end() ? 0 : found->second.info.serial;
}

std::size_t Host::LiveHandleCount() const {
  return live_handles;
}

std::size_t Host::LiveHandleBytes() const {
  return live_bytes;
}

std::size_t Host::OutstandingSuites() const {
  // Adds what finished commands left acquired to what running ones hold now. Finish moves a count
  // from the frame to the total as the frame goes, so no hold is counted twice once it returns.
  std::size_t outstanding = suites_leaked;
  for (const CommandFrame& frame : frames) {
    for (const auto& [suite, count] : frame.suites) {
      outstanding += static_cast<std::size_t>(count);
    }
  }
  return outstanding;
}

// ---- Suites and instances ------------------------------------------------------

bool Host::SuiteServed(std::string_view name, std::int32_t version) const {
  return SuiteTable(name, version) != nullptr &&
         !suites_withdrawn.contains(std::make_pair(std::string(name), version));
}

const void* Host::SuiteTable(std::string_view name, std::int32_t version) {
  // Name and version must both match exactly: another version of a known suite is not served.
  // Withdrawals are left to SuiteServed, because an injected fault wants the table regardless.
  if (name == kPFHandleSuite && version == kPFHandleSuiteVersion2) {
    return &handle_suite;
  }
  if (name == kAEGPUtilitySuite && version == kAEGPUtilitySuiteVersion7) {
    return &utility_suite;
  }
  if (name == kPFAdvAppSuite && version == kPFAdvAppSuiteVersion2) {
    return &adv_app_suite;
  }
  return nullptr;
}

Instance* Host::InstanceOf(PF_ProgPtr effect_ref) {
  // The token is compared with the address of each instance and never followed, so any value may
  // be passed. The set-up instance is not in the list and gives null, as an unknown token does.
  void* ref = effect_ref;
  for (Instance& instance : instances) {
    if (ref == &instance) {
      return &instance;
    }
  }
  return nullptr;
}

}  // namespace hostsim
