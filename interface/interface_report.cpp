// interface-report: prints, one fact a line, every fact of the host's binary
// interface that the module relies on, as the interface header of this build
// lays it out: the size and alignment of each record the module reads, writes
// or passes and the offset and size of each field it touches; the position of
// each function it calls in each callback table and suite; the value of each
// selector, error code, flag bit, parameter type and suite name and version
// it uses; the pointer size.
//
// It names nothing but the host's own names and reaches them through the
// module's one interface header, so it builds against our declarations and
// against the host SDK's alike. Built both ways, the two outputs differ
// exactly where our declarations differ from the host's.
//
//   interface-report [OUTPUT]    writes to OUTPUT, or else to standard output
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "host/interface.h"

namespace {

// The bytes a field of this type takes (of a pointer field, the pointer's).
template <typename Field>
constexpr std::size_t FIELD_SIZE = sizeof(Field);

std::string Hex(std::uint64_t value) {
  char text[24] = {};
  static_cast<void>(
      std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value)));
  return text;
}

class Report {
 public:
  explicit Report(std::ostream& output) : out(output) {}

  void Platform() {
#if defined(_WIN32)
    const char* system = "windows";
#elif defined(__linux__)
    const char* system = "linux";
#else
    const char* system = "other";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    const char* machine = "x86-64";
#else
    const char* machine = "other";
#endif
    out << "platform " << system << ' ' << machine << '\n';
    out << "pointer size " << sizeof(void*) << '\n';
  }

  template <typename Type>
  void ScalarType(const char* name) {
    out << "type " << name << " size " << sizeof(Type) << (std::is_signed_v<Type> ? " signed" : "")
        << '\n';
  }

  void Record(const char* name, std::size_t size, std::size_t align) {
    out << "record " << name << " size " << size << " align " << align << '\n';
  }

  void Field(const char* name, std::size_t offset, std::size_t size) {
    out << "field " << name << " offset " << offset << " size " << size << '\n';
  }

  // A function's place in its table, counted from 1 in function pointers.
  void Function(const char* name, std::size_t offset) {
    constexpr std::size_t slot = sizeof(void (*)());
    out << "function " << name;
    if (offset % slot == 0) {
      out << " position " << offset / slot + 1 << '\n';
    } else {
      out << " offset " << offset << '\n';
    }
  }

  template <typename Value>
  void Number(const char* name, Value value) {
    out << "value " << name << ' ' << static_cast<long long>(value) << '\n';
  }

  template <typename Value>
  void Flag(const char* name, Value value) {
    out << "value " << name << ' ' << Hex(static_cast<std::uint64_t>(value)) << '\n';
  }

  void Text(const char* name, const char* value) {
    out << "value " << name << " \"" << value << "\"\n";
  }

 private:
  std::ostream& out;
};

// Each macro names what it prints exactly as the source names it.
// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define REPORT_TYPE(type) report.ScalarType<type>(#type)
#define REPORT_RECORD(record) report.Record(#record, sizeof(record), alignof(record))
#define REPORT_FIELD(record, field)                         \
  report.Field(#record "." #field, offsetof(record, field), \
               FIELD_SIZE<decltype(std::declval<record&>().field)>)
#define REPORT_FUNCTION(table, function) \
  report.Function(#table "." #function, offsetof(table, function))
#define REPORT_NUMBER(name) report.Number(#name, name)
#define REPORT_FLAG(name) report.Flag(#name, name)
#define REPORT_TEXT(name) report.Text(#name, name)
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)

void Types(Report& report) {
  report.Platform();
  REPORT_TYPE(PF_Err);
  REPORT_TYPE(PF_Cmd);
  REPORT_TYPE(AEGP_PluginID);
  REPORT_TYPE(PF_Handle);
}

// The records the host hands every command, and the tables they point to.
void CommandRecords(Report& report) {
  REPORT_RECORD(PF_InData);
  REPORT_FIELD(PF_InData, inter.checkout_param);
  REPORT_FIELD(PF_InData, inter.checkin_param);
  REPORT_FIELD(PF_InData, inter.add_param);
  REPORT_FIELD(PF_InData, utils);
  REPORT_FIELD(PF_InData, effect_ref);
  REPORT_FIELD(PF_InData, current_time);
  REPORT_FIELD(PF_InData, time_step);
  REPORT_FIELD(PF_InData, time_scale);
  REPORT_FIELD(PF_InData, global_data);
  REPORT_FIELD(PF_InData, pica_basicP);
  REPORT_FUNCTION(PF_UtilCallbacks, copy);
  REPORT_FUNCTION(PF_UtilCallbacks, ansi.sprintf);
  REPORT_FUNCTION(PF_UtilCallbacks, ansi.strcpy);

  REPORT_RECORD(PF_OutData);
  REPORT_FIELD(PF_OutData, my_version);
  REPORT_FIELD(PF_OutData, global_data);
  REPORT_FIELD(PF_OutData, num_params);
  REPORT_FIELD(PF_OutData, out_flags);
  REPORT_FIELD(PF_OutData, out_flags2);
  REPORT_FIELD(PF_OutData, return_msg);
}

// The definition the module fills for add_param and has filled by
// checkout_param.
void ParameterRecords(Report& report) {
  REPORT_RECORD(PF_ParamDef);
  REPORT_FIELD(PF_ParamDef, uu.id);
  REPORT_FIELD(PF_ParamDef, param_type);
  REPORT_FIELD(PF_ParamDef, name);
  REPORT_FIELD(PF_ParamDef, flags);
  REPORT_FIELD(PF_ParamDef, u.pd.value);
  REPORT_FIELD(PF_ParamDef, u.pd.num_choices);
  REPORT_FIELD(PF_ParamDef, u.pd.dephault);
  REPORT_FIELD(PF_ParamDef, u.pd.u.namesptr);
  REPORT_FIELD(PF_ParamDef, u.sd.value);
  REPORT_FIELD(PF_ParamDef, u.sd.valid_min);
  REPORT_FIELD(PF_ParamDef, u.sd.valid_max);
  REPORT_FIELD(PF_ParamDef, u.sd.slider_min);
  REPORT_FIELD(PF_ParamDef, u.sd.slider_max);
  REPORT_FIELD(PF_ParamDef, u.sd.dephault);
}

void PreRenderRecords(Report& report) {
  REPORT_RECORD(PF_LRect);
  REPORT_FIELD(PF_LRect, left);
  REPORT_FIELD(PF_LRect, top);
  REPORT_FIELD(PF_LRect, right);
  REPORT_FIELD(PF_LRect, bottom);

  REPORT_RECORD(PF_PreRenderExtra);
  REPORT_FIELD(PF_PreRenderExtra, input);
  REPORT_FIELD(PF_PreRenderExtra, output);
  REPORT_FIELD(PF_PreRenderExtra, cb);

  REPORT_RECORD(PF_PreRenderInput);
  REPORT_FIELD(PF_PreRenderInput, output_request);

  REPORT_RECORD(PF_RenderRequest);
  REPORT_FIELD(PF_RenderRequest, preserve_rgb_of_zero_alpha);

  REPORT_RECORD(PF_PreRenderOutput);
  REPORT_FIELD(PF_PreRenderOutput, result_rect);
  REPORT_FIELD(PF_PreRenderOutput, max_result_rect);
  REPORT_FIELD(PF_PreRenderOutput, pre_render_data);

  REPORT_FUNCTION(PF_PreRenderCallbacks, checkout_layer);

  REPORT_RECORD(PF_CheckoutResult);
  REPORT_FIELD(PF_CheckoutResult, result_rect);
  REPORT_FIELD(PF_CheckoutResult, max_result_rect);
}

void RenderRecords(Report& report) {
  REPORT_RECORD(PF_SmartRenderExtra);
  REPORT_FIELD(PF_SmartRenderExtra, input);
  REPORT_FIELD(PF_SmartRenderExtra, cb);

  REPORT_RECORD(PF_SmartRenderInput);
  REPORT_FIELD(PF_SmartRenderInput, pre_render_data);

  REPORT_FUNCTION(PF_SmartRenderCallbacks, checkout_layer_pixels);
  REPORT_FUNCTION(PF_SmartRenderCallbacks, checkout_output);
}

void Suites(Report& report) {
  REPORT_FUNCTION(SPBasicSuite, AcquireSuite);
  REPORT_FUNCTION(SPBasicSuite, ReleaseSuite);

  REPORT_FUNCTION(PF_HandleSuite2, host_new_handle);
  REPORT_FUNCTION(PF_HandleSuite2, host_lock_handle);
  REPORT_FUNCTION(PF_HandleSuite2, host_unlock_handle);
  REPORT_FUNCTION(PF_HandleSuite2, host_dispose_handle);
  REPORT_FUNCTION(AEGP_UtilitySuite7, AEGP_RegisterWithAEGP);
  REPORT_FUNCTION(PF_AdvAppSuite2, PF_InfoDrawText);

  REPORT_TEXT(kPFHandleSuite);
  REPORT_NUMBER(kPFHandleSuiteVersion2);
  REPORT_TEXT(kAEGPUtilitySuite);
  REPORT_NUMBER(kAEGPUtilitySuiteVersion7);
  REPORT_TEXT(kPFAdvAppSuite);
  REPORT_NUMBER(kPFAdvAppSuiteVersion2);
}

void Values(Report& report) {
  REPORT_NUMBER(PF_Cmd_ABOUT);
  REPORT_NUMBER(PF_Cmd_GLOBAL_SETUP);
  REPORT_NUMBER(PF_Cmd_GLOBAL_SETDOWN);
  REPORT_NUMBER(PF_Cmd_PARAMS_SETUP);
  REPORT_NUMBER(PF_Cmd_SMART_PRE_RENDER);
  REPORT_NUMBER(PF_Cmd_SMART_RENDER);

  REPORT_NUMBER(PF_Err_NONE);
  REPORT_NUMBER(PF_Err_OUT_OF_MEMORY);
  REPORT_NUMBER(PF_Err_INTERNAL_STRUCT_DAMAGED);
  REPORT_NUMBER(PF_Err_BAD_CALLBACK_PARAM);
  REPORT_NUMBER(kSPNoError);

  REPORT_FLAG(PF_OutFlag_DEEP_COLOR_AWARE);
  REPORT_FLAG(PF_OutFlag2_SUPPORTS_SMART_RENDER);
  REPORT_FLAG(PF_OutFlag2_FLOAT_COLOR_AWARE);
  REPORT_FLAG(PF_ParamFlag_CANNOT_TIME_VARY);

  REPORT_NUMBER(PF_Param_SLIDER);
  REPORT_NUMBER(PF_Param_POPUP);

  REPORT_NUMBER(PF_Stage_RELEASE);
}

void WriteReport(std::ostream& out) {
  out << "# The host interface as this build of PravonTimepiece lays it out (interface-report)\n";
  Report report{out};
  Types(report);
  CommandRecords(report);
  ParameterRecords(report);
  PreRenderRecords(report);
  RenderRecords(report);
  Suites(report);
  Values(report);
}

}  // namespace

int main(int argc, char** argv) {
  const std::span args(argv, static_cast<std::size_t>(argc));
  if (args.size() > 2) {
    std::cerr << "usage: interface-report [OUTPUT]\n";
    return 2;
  }
  if (args.size() == 1) {
    WriteReport(std::cout);
    std::cout.flush();
    return std::cout ? 0 : 1;
  }
  // Binary, so that every line ends in a line feed on Windows too.
  std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
  WriteReport(file);
  file.close();
  if (!file) {
    std::cerr << "interface-report: cannot write " << args[1] << '\n';
    return 1;
  }
  return 0;
}
