// The C callbacks a command's records carry: the interact callbacks of
// PF_InData (parameters), its utility callbacks (copy, sprintf, strcpy), and
// the callbacks of the pre-render and render extras (layers and output).
// Each records the call, fails it when a fault is armed for it, and checks
// the module's arguments against the host's rules.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "hostsim/host/host.h"
#include "hostsim/host/host_internal.h"
#include "hostsim/host/pixel_format.h"

// The host's sprintf hands its arguments on to vsnprintf.
#if defined(__GNUC__)
#define HOSTSIM_PRINTF_LIKE __attribute__((format(printf, 2, 3)))
// The zero says that the arguments arrive as a va_list, so the compiler can check the format
// string but not the arguments against it. The form with 3 is for the function that has the
// ellipsis itself.
#define HOSTSIM_VPRINTF_LIKE __attribute__((format(printf, 2, 0)))
#else
#define HOSTSIM_PRINTF_LIKE
#define HOSTSIM_VPRINTF_LIKE
#endif

namespace hostsim::internal {

namespace {

// Copies the raw bytes, padding included, so that a call record keeps what the module passed even
// if the module changes or frees it afterwards. Record must be a type that may be copied byte by
// byte.
template <typename Record>
std::vector<unsigned char> BytesOf(const Record& record) {
  std::vector<unsigned char> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// Callbacks must come with the token of the instance the command is for.
void CheckRef(HostState& host, PF_ProgPtr effect_ref, HostCall call) {
  // A wrong token is noted but does not stop the call, which goes on to be served. The frame read
  // here is that of the running command, so callers must have set up their CallbackScope first.
  if (effect_ref != HostState::frame().effect_ref) {
    host.Violation(std::string(HostCallName(call)) +
                   " with an effect_ref other than the one this command came with");
  }
}

// ---- Interact callbacks ----------------------------------------------------

PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_ParamDef* param) {
  const CallbackScope scope{HostCall::CheckoutParam};
  HostState& host = scope.host();
  CheckRef(host, effect_ref, HostCall::CheckoutParam);
  return ServeCall(host,
                   CallRecord{.call = HostCall::CheckoutParam,
                              .param_index = index,
                              .what_time = what_time,
                              .time_step = time_step,
                              .time_scale = time_scale},
                   [&](CallRecord& /*record*/) {
                     // Refused before anything is written, so the module's definition is left
                     // untouched.
                     if (param == nullptr || (index != 1 && index != 2)) {
                       return Refuse(host, "checkout_param of index " + std::to_string(index) +
                                               ", which is no parameter of the effect");
                     }
                     const Instance* instance = host.InstanceOf(effect_ref);
                     const StateLock lock(host);
                     const auto& declared = host.params_declared;
                     // Parameter indices start at 1 here while the declared list starts at 0:
                     // index 2 reads declared[1].
                     const auto slot = static_cast<std::size_t>(index - 1);
                     PF_ParamDef def{};
                     // An effect that has not declared this parameter still gets a usable
                     // definition, with the type that belongs to the index and the index as its
                     // id.
                     if (slot < declared.size()) {
                       def = declared[slot];
                     } else {
                       def.param_type = index == 1 ? PF_Param_POPUP : PF_Param_SLIDER;
                       def.uu.id = index;
                     }
                     // The value comes from the instance, not from the declaration. Without an
                     // instance the popup reads 1, its first choice, and the slider reads 0.
                     if (index == 1) {
                       def.u.pd.value = instance != nullptr ? instance->mode : 1;
                     } else {
                       def.u.sd.value = instance != nullptr ? instance->slider : 0;
                     }
                     *param = def;
                     // The address is what CheckinParam looks for, so the module must hand back
                     // the very structure it passed here, not a copy. Only a successful checkout
                     // is entered.
                     HostState::frame().params.push_back(param);
                     return PF_Err_NONE;
                   });
}

PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  const CallbackScope scope{HostCall::CheckinParam};
  HostState& host = scope.host();
  CheckRef(host, effect_ref, HostCall::CheckinParam);
  // The definition is handed back whether or not the call then fails.
  auto& checked_out = HostState::frame().params;
  // Removes one entry per call: a structure checked out twice appears twice and needs two
  // check-ins. An unknown address is noted as a violation, and the call is still served.
  const auto found = std::find(checked_out.begin(), checked_out.end(), param);
  if (found == checked_out.end()) {
    host.Violation("checkin_param of a definition that is not checked out");
  } else {
    checked_out.erase(found);
  }
  return ServeCall(host, CallRecord{.call = HostCall::CheckinParam},
                   [](CallRecord& /*record*/) { return PF_Err_NONE; });
}

PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  const CallbackScope scope{HostCall::AddParam};
  HostState& host = scope.host();
  CheckRef(host, effect_ref, HostCall::AddParam);
  CallRecord record{.call = HostCall::AddParam, .param_index = index};
  // Taken before the call is served, so the record holds the definition even when the call is
  // refused or made to fail. With a null definition the bytes stay empty.
  if (def != nullptr) {
    record.bytes = BytesOf(*def);
  }
  return ServeCall(host, std::move(record), [&](CallRecord& /*record*/) {
    if (def == nullptr) {
      return Refuse(host, "add_param without a definition");
    }
    // The host takes an effect's parameters once, at parameter set-up.
    if (const PF_Cmd cmd = HostState::frame().cmd; cmd != PF_Cmd_PARAMS_SETUP) {
      return Refuse(host, std::string("add_param ") + DuringCommand(cmd) +
                              ": parameters are added during PF_Cmd_PARAMS_SETUP only");
    }
    const StateLock lock(host);
    // The order of the calls decides which parameter this becomes, since CheckoutParam finds it by
    // position: the first one added is index 1. The index argument is only recorded.
    host.params_declared.push_back(*def);
    return PF_Err_NONE;
  });
}

// ---- Utility callbacks -----------------------------------------------------

PF_Err CopyWorld(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                 PF_Rect* dst_r) {
  const CallbackScope scope{HostCall::Copy};
  HostState& host = scope.host();
  CheckRef(host, effect_ref, HostCall::Copy);
  return ServeCall(
      host,
      CallRecord{.call = HostCall::Copy,
                 .source = src,
                 .destination = dst,
                 .null_rects = src_r == nullptr && dst_r == nullptr},
      [&](CallRecord& /*record*/) {
        const CommandFrame& frame = HostState::frame();
        // The set of worlds is filled by CheckoutLayerPixels and CheckoutOutput, so both images
        // must have been checked out in this command before they can be copied.
        if (frame.render == nullptr || src == nullptr || dst == nullptr ||
            !frame.worlds.contains(src) || !frame.worlds.contains(dst)) {
          return Refuse(host, "copy of an image that this render has not checked out");
        }
        if (frame.inputs.contains(dst)) {
          return Refuse(host, "copy into the render's input image, which it may only read");
        }
        // Only whole images of the same size and pixel format are served, which lets the loop
        // below use one row length for both. A pixel size of zero means a format the host cannot
        // copy.
        if (src_r != nullptr || dst_r != nullptr || src->width != dst->width ||
            src->height != dst->height || src->pixel_format != dst->pixel_format ||
            BytesPerPixel(src->pixel_format) == 0) {
          return Refuse(host, "copy between images of different shapes, or of part of an image");
        }
        // Counts pixels only, without the padding at the end of a row: 100 pixels of 4 bytes copy
        // 400 bytes even where rowbytes is 416.
        const std::size_t row =
            static_cast<std::size_t>(src->width) * BytesPerPixel(src->pixel_format);
        // Each image advances by its own rowbytes, since two images of the same width may be
        // padded differently. The row number is widened before the multiplication so that the
        // offset of a large image does not overflow A_long.
        for (A_long y = 0; y < src->height; ++y) {
          std::memcpy(static_cast<unsigned char*>(dst->data) +
                          static_cast<std::ptrdiff_t>(y) * dst->rowbytes,
                      static_cast<const unsigned char*>(src->data) +
                          static_cast<std::ptrdiff_t>(y) * src->rowbytes,
                      row);
        }
        return PF_Err_NONE;
      });
}

// The host's sprintf, on the module's arguments.
HOSTSIM_VPRINTF_LIKE A_long FormatInto(A_char* buffer, const A_char* format, std::va_list args) {
  const CallbackScope scope{HostCall::Sprintf};
  HostState& host = scope.host();
  // Without a buffer or a format there is nothing the host may do: it
  // writes nothing and says it wrote nothing.
  if (buffer == nullptr || format == nullptr) {
    host.Violation(std::string("sprintf without ") +
                   (buffer == nullptr ? "a buffer to write into" : "a format"));
    // Recorded directly and not through ServeCall, because this callback returns a length and has
    // no PF_Err to fail with. The null format is replaced by an empty text, as a string cannot be
    // built from a null pointer.
    host.Record(CallRecord{.call = HostCall::Sprintf, .format = format != nullptr ? format : ""});
    return 0;
  }
  // Formatting uses up a va_list, and the text is formatted twice, once to measure and once to
  // write. The measuring pass therefore works on a copy.
  std::va_list measure;
  va_copy(measure, args);
  const int length =
      std::vsnprintf(nullptr, 0, format, measure);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(measure);
  // A format that vsnprintf rejects gives a negative length, which is taken as zero and leads to
  // an empty text.
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  // The extra one in the size is room for the terminator, which lands on the string's own. Without
  // it the last character would be lost.
  std::vsnprintf(text.data(), text.size() + 1, format, args);

  if (text.size() >= HOST_TEXT_SIZE) {
    host.Violation("sprintf of " + std::to_string(text.size()) +
                   " characters, more than the host's text buffers hold");
  }
  // If HOST_TEXT_SIZE were 256, a text of 255 characters would fit whole, while one of 256 would
  // be a violation and lose its last character.
  const std::size_t kept = std::min(text.size(), HOST_TEXT_SIZE - 1);
  std::memcpy(buffer, text.data(), kept);
  buffer[kept] = '\0';
  // The record keeps the full text, so it can be longer than what the module finds in its buffer.
  host.Record(CallRecord{.call = HostCall::Sprintf, .format = format, .text = text});
  return static_cast<A_long>(kept);
}

// Guarded as every callback is (host_internal.h), by hand: it takes the
// module's arguments as they come.
HOSTSIM_PRINTF_LIKE A_long Sprintf(A_char* buffer, const A_char* format, ...) {
  std::va_list args;
  va_start(args, format);
  A_long written = 0;
  // The module calls this through a C function pointer, so no exception may leave it. Both
  // handlers fall through to va_end, which must be reached once va_start has run.
  try {
    written = FormatInto(buffer, format, args);
  } catch (const CalledOutsideAnyCommand&) {
    written = 0;  // refused: nothing written
  } catch (...) {
    // The return value stays 0, since the assignment above did not take place.
    NoteHostFailure();
  }
  va_end(args);
  return written;
}

A_char* Strcpy(A_char* dest, const A_char* src) {
  const CallbackScope scope{HostCall::Strcpy};
  HostState& host = scope.host();
  if (dest == nullptr || src == nullptr) {
    host.Violation(std::string("strcpy without ") +
                   (dest == nullptr ? "a buffer to copy into" : "a text to copy"));
    host.Record(CallRecord{.call = HostCall::Strcpy, .text = src != nullptr ? src : ""});
    // Returns the destination as the C function does, which is null when that was the missing
    // argument.
    return dest;
  }
  host.Record(CallRecord{.call = HostCall::Strcpy, .text = src});
  // The host's strcpy is the C library's, unbounded like it.
  return std::strcpy(dest, src);  // NOLINT(clang-analyzer-security.insecureAPI.strcpy)
}

// Sprintf stands here without GUARDED because it catches its own exceptions. The entries are
// matched to the structure by position, so their order must follow its members.
PF_UtilCallbacks util_callbacks{GUARDED<CopyWorld>, {Sprintf, GUARDED<Strcpy>}};

// ---- Pre-render and render callbacks ---------------------------------------

PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                     const PF_RenderRequest* req, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_CheckoutResult* checkout_result) {
  const CallbackScope scope{HostCall::CheckoutLayer};
  HostState& host = scope.host();
  CheckRef(host, effect_ref, HostCall::CheckoutLayer);
  CallRecord record{.call = HostCall::CheckoutLayer,
                    .param_index = index,
                    .checkout_id = checkout_idL,
                    .what_time = what_time,
                    .time_step = time_step,
                    .time_scale = time_scale};
  // As in AddParam, the request is copied before the call is served, so a refused call still shows
  // what was asked.
  if (req != nullptr) {
    record.bytes = BytesOf(*req);
  }
  return ServeCall(host, std::move(record), [&](CallRecord& /*record*/) {
    CommandFrame& frame = HostState::frame();
    // Index 0 is the only layer this host offers. The frame has a pre_render only while a
    // pre-render is running, which is how a call during any other command is caught.
    if (frame.pre_render == nullptr || req == nullptr || checkout_result == nullptr || index != 0) {
      return Refuse(host,
                    "checkout_layer outside a pre-render, or of a parameter that is no layer");
    }
    // Each id once: a pre-render that asks again and again for the same
    // input keeps the list as it was, and one that asks for ever more ids
    // is refused past the host's bound.
    if (std::find(frame.requested_ids.begin(), frame.requested_ids.end(), checkout_idL) ==
        frame.requested_ids.end()) {
      if (frame.requested_ids.size() >= HostState::CHECKOUT_IDS_KEPT) {
        return Refuse(host, "checkout_layer of more than " +
                                std::to_string(HostState::CHECKOUT_IDS_KEPT) +
                                " ids in one pre-render");
      }
      // The id is listed before the upstream answers, so it stays listed even when the upstream
      // then returns an error.
      frame.requested_ids.push_back(checkout_idL);
    }
    // With an upstream, the request is passed on and its result and error go straight back to the
    // module. Otherwise every request gets the same prepared layer, whatever area it asks for.
    if (frame.pre_render->upstream != nullptr) {
      return frame.pre_render->upstream->PreRenderLayer(*req, *checkout_result);
    }
    *checkout_result = frame.pre_render->layer;
    return PF_Err_NONE;
  });
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_idL, PF_EffectWorld** pixels) {
  const CallbackScope scope{HostCall::CheckoutLayerPixels};
  HostState& host = scope.host();
  CheckRef(host, effect_ref, HostCall::CheckoutLayerPixels);
  return ServeCall(
      host, CallRecord{.call = HostCall::CheckoutLayerPixels, .checkout_id = checkout_idL},
      [&](CallRecord& /*record*/) {
        CommandFrame& frame = HostState::frame();
        // An id is good only if it is in the render's checkout_ids. The same id may be checked out
        // more than once.
        if (frame.render == nullptr || pixels == nullptr ||
            std::find(frame.render->checkout_ids.begin(), frame.render->checkout_ids.end(),
                      checkout_idL) == frame.render->checkout_ids.end()) {
          return Refuse(host, "checkout_layer_pixels of id " + std::to_string(checkout_idL) +
                                  ", which the pre-render did not request");
        }
        // Every id leads to the same input image, and an upstream renders into it again at each
        // checkout.
        PF_EffectWorld* world = frame.render->input;
        PF_Err err = PF_Err_NONE;
        if (frame.render->upstream != nullptr) {
          err = frame.render->upstream->RenderLayer(world);
        }
        // The image is entered in both sets only when it holds a result: worlds allows it in
        // CopyWorld, inputs forbids it there as a destination. On failure the module's pointer is
        // left unwritten.
        if (err == PF_Err_NONE) {
          frame.worlds.insert(world);
          frame.inputs.insert(world);
          *pixels = world;
        }
        return err;
      });
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  // Declared outside the block because it is needed after the CallbackScope has ended. The scope
  // must close before the clock is read, so that the host's own work in it is not charged to the
  // module.
  PF_Err result = PF_Err_NONE;
  {
    const CallbackScope scope{HostCall::CheckoutOutput};
    HostState& host = scope.host();
    CheckRef(host, effect_ref, HostCall::CheckoutOutput);
    result =
        ServeCall(host, CallRecord{.call = HostCall::CheckoutOutput}, [&](CallRecord& /*record*/) {
          CommandFrame& frame = HostState::frame();
          if (frame.render == nullptr || output == nullptr) {
            return Refuse(host, "checkout_output outside a render");
          }
          // Entered in worlds but not in inputs, which is what makes this image a permitted
          // destination for CopyWorld.
          frame.worlds.insert(frame.render->output);
          *output = frame.render->output;
          return PF_Err_NONE;
        });
  }
  // The host's measure of what a Stop reads ends here, the last thing before
  // the module has control again.
  if (result == PF_Err_NONE) {
    // Only a checkout that succeeded starts the measure. Another success starts it afresh, and
    // clearing first_call_after_output keeps a call that followed an earlier checkout from
    // counting for this one.
    CommandFrame& frame = HostState::frame();
    frame.output_checked_out = Clock::now();
    frame.first_call_after_output.reset();
  }
  return result;
}

}  // namespace

// Returned by value, so each caller has its own table. The entries are placed by position and must
// keep the order of the structure's members.
PF_InteractCallbacks InteractCallbacks() {
  return PF_InteractCallbacks{GUARDED<CheckoutParam>, GUARDED<CheckinParam>, GUARDED<AddParam>};
}

// Unlike the other tables this one is handed out by address. The object lasts as long as the
// program and is shared by all callers, so a change made through the pointer would be seen by
// every one of them.
PF_UtilCallbacks* UtilCallbacks() {
  return &util_callbacks;
}

PF_PreRenderCallbacks PreRenderCallbacks() {
  return PF_PreRenderCallbacks{GUARDED<CheckoutLayer>};
}

PF_SmartRenderCallbacks SmartRenderCallbacks() {
  return PF_SmartRenderCallbacks{GUARDED<CheckoutLayerPixels>, GUARDED<CheckoutOutput>};
}

}  // namespace hostsim::internal
