// The host's own callbacks given what no module should give them: a null
// buffer, format or text, a parameter added outside parameter set-up, a text
// longer than the host's buffer for it. Each is a broken rule, recorded as
// such; the host writes nothing it should not, and reads no further into the
// module's text than its own buffer holds. A stand-in module calls them from
// inside a command, where the host serves them, and from a thread that runs
// none, where the host refuses every one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostsim/host/host.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the stand-in module does in each command it is sent.
std::function<void(PF_Cmd, PF_InData&, PF_OutData&)> module_does;

PF_Err StandInModule(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamList /*params*/,
                     PF_LayerDef* /*output*/, void* /*extra*/) {
  if (module_does) {
    module_does(cmd, *in_data, *out_data);
  }
  return PF_Err_NONE;
}

// What the stand-in module does during PF_Cmd_ABOUT alone.
void DuringAbout(std::function<void(PF_InData&)> does) {
  module_does = [does = std::move(does)](PF_Cmd cmd, PF_InData& in_data, PF_OutData& /*out*/) {
    if (cmd == PF_Cmd_ABOUT) {
      does(in_data);
    }
  };
}

class StandInTest : public ::testing::Test {
 protected:
  void TearDown() override { module_does = nullptr; }
};

// A buffer that shows whether anything was written into it.
using Buffer = std::array<A_char, 16>;
constexpr char UNTOUCHED[] = "untouched";

Buffer Untouched() {
  Buffer buffer{};
  std::copy(std::begin(UNTOUCHED), std::end(UNTOUCHED), buffer.begin());
  return buffer;
}

struct NullCase {
  std::string name;
  // Makes the call with the buffer; says what it returned, as text.
  std::function<std::string(const PF_UtilCallbacks&, Buffer&)> call;
  std::string returned;
  std::string breach;  // empty: none

  friend void PrintTo(const NullCase& null_case, std::ostream* os) { *os << null_case.name; }
};

class NullArgumentTest : public ::testing::TestWithParam<NullCase> {
 protected:
  void TearDown() override { module_does = nullptr; }
};

TEST_P(NullArgumentTest, IsABreachAndWritesNothing) {
  hostsim::Host host(StandInModule);
  Buffer buffer = Untouched();
  std::string returned;
  DuringAbout([&](PF_InData& in_data) { returned = GetParam().call(*in_data.utils, buffer); });
  ASSERT_EQ(host.About().err, PF_Err_NONE);
  EXPECT_EQ(returned, GetParam().returned);
  if (GetParam().breach.empty()) {
    EXPECT_THAT(host.violations(), IsEmpty());
  } else {
    EXPECT_THAT(host.violations(), ElementsAre(GetParam().breach));
    EXPECT_STREQ(buffer.data(), UNTOUCHED) << "the host wrote into the buffer";
  }
}

// A module that breaks a rule over and over, as it might in every frame of
// a long run, costs the host one line of it and a count; one that breaks
// rules in ever new words costs the first thousand breaches' words and a
// count of the rest.
using RuleBreachTest = StandInTest;

TEST_F(RuleBreachTest, ListsARepeatedBreachOnceWithItsCount) {
  hostsim::Host host(StandInModule);
  DuringAbout([](PF_InData& in_data) {
    for (int i = 0; i < 2500; ++i) {
      in_data.utils->ansi.sprintf(nullptr, "%d", i);
    }
    std::array<A_char, 256> text{};
    in_data.utils->ansi.sprintf(text.data(), nullptr);
  });
  ASSERT_EQ(host.About().err, PF_Err_NONE);
  EXPECT_THAT(host.violations(), ElementsAre("sprintf without a buffer to write into (2500 times)",
                                             "sprintf without a format"));
}

TEST_F(RuleBreachTest, KeepsTheFirstThousandAndCountsTheRest) {
  hostsim::Host host(StandInModule);
  DuringAbout([](PF_InData& in_data) {
    std::array<A_char, 256> text{};
    for (int i = 0; i < 2500; ++i) {
      in_data.utils->ansi.sprintf(text.data(), "%*d", 300 + i, i);
    }
    // A breach already listed is counted on its line, not among the rest.
    in_data.utils->ansi.sprintf(text.data(), "%*d", 300, 0);
  });
  ASSERT_EQ(host.About().err, PF_Err_NONE);
  const std::vector<std::string> broken = host.violations();
  ASSERT_EQ(broken.size(), 1001U);
  EXPECT_EQ(broken.front(),
            "sprintf of 300 characters, more than the host's text buffers hold (2 times)");
  EXPECT_EQ(broken[999], "sprintf of 1299 characters, more than the host's text buffers hold");
  EXPECT_EQ(broken.back(), "and 1500 more breaches of the host's rules, not listed");
}

// Text of a returned pointer: which of the arguments it is.
std::string Which(const A_char* pointer, const Buffer& buffer) {
  return pointer == nullptr ? "null" : pointer == buffer.data() ? "the buffer" : "elsewhere";
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, NullArgumentTest,
    ::testing::Values(NullCase{"sprintf_without_a_buffer",
                               [](const PF_UtilCallbacks& utils, Buffer& /*buffer*/) {
                                 return std::to_string(utils.ansi.sprintf(nullptr, "%d", 12345));
                               },
                               "0", "sprintf without a buffer to write into"},
                      NullCase{"sprintf_without_a_format",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return std::to_string(utils.ansi.sprintf(buffer.data(), nullptr));
                               },
                               "0", "sprintf without a format"},
                      NullCase{"strcpy_without_a_buffer",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return Which(utils.ansi.strcpy(nullptr, "text"), buffer);
                               },
                               "null", "strcpy without a buffer to copy into"},
                      NullCase{"strcpy_without_a_text",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return Which(utils.ansi.strcpy(buffer.data(), nullptr), buffer);
                               },
                               "the buffer", "strcpy without a text to copy"},
                      // And with what they need, they do their work and break no rule.
                      NullCase{"sprintf_with_both",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return std::to_string(
                                            utils.ansi.sprintf(buffer.data(), "%d", 12345)) +
                                        " " + buffer.data();
                               },
                               "5 12345", ""},
                      NullCase{"strcpy_with_both",
                               [](const PF_UtilCallbacks& utils, Buffer& buffer) {
                                 return Which(utils.ansi.strcpy(buffer.data(), "text"), buffer) +
                                        " " + buffer.data();
                               },
                               "the buffer text", ""}),
    [](const auto& test) { return test.param.name; });

// ---- Parameters are added at parameter set-up only --------------------------

struct CommandCase {
  std::string name;
  PF_Cmd cmd;
  std::function<void(hostsim::Host&, hostsim::Instance&)> send;

  friend void PrintTo(const CommandCase& command, std::ostream* os) { *os << command.name; }
};

class AddParamTest : public ::testing::TestWithParam<CommandCase> {
 protected:
  void TearDown() override { module_does = nullptr; }
};

// add_param in any other command fails with an error, as a host's does, adds
// nothing, and is a breach; in parameter set-up it adds the parameter.
TEST_P(AddParamTest, AddsOnlyAtParameterSetUp) {
  hostsim::Host host(StandInModule);
  hostsim::Instance& instance = host.AddInstance(1, 0, "Start");
  std::vector<PF_Err> returned;
  module_does = [&](PF_Cmd cmd, PF_InData& in_data, PF_OutData& /*out_data*/) {
    if (cmd == GetParam().cmd) {
      PF_ParamDef def{};
      def.param_type = PF_Param_SLIDER;
      returned.push_back(in_data.inter.add_param(in_data.effect_ref, -1, &def));
    }
  };
  GetParam().send(host, instance);
  module_does = nullptr;
  if (GetParam().cmd == PF_Cmd_PARAMS_SETUP) {
    EXPECT_THAT(returned, ElementsAre(PF_Err_NONE));
    EXPECT_EQ(host.declared_params().size(), 1U);
    EXPECT_THAT(host.violations(), IsEmpty());
    return;
  }
  EXPECT_THAT(returned, ElementsAre(PF_Err_BAD_CALLBACK_PARAM));
  EXPECT_EQ(host.declared_params().size(), 0U) << "the host took a parameter after set-up";
  EXPECT_THAT(host.violations(),
              ElementsAre("add_param during " + GetParam().name +
                          ": parameters are added during PF_Cmd_PARAMS_SETUP only"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AddParamTest,
    ::testing::Values(
        CommandCase{"PF_Cmd_ABOUT", PF_Cmd_ABOUT,
                    [](hostsim::Host& host, hostsim::Instance& /*instance*/) { host.About(); }},
        CommandCase{
            "PF_Cmd_GLOBAL_SETUP", PF_Cmd_GLOBAL_SETUP,
            [](hostsim::Host& host, hostsim::Instance& /*instance*/) { host.GlobalSetup(); }},
        CommandCase{
            "PF_Cmd_PARAMS_SETUP", PF_Cmd_PARAMS_SETUP,
            [](hostsim::Host& host, hostsim::Instance& /*instance*/) { host.ParamsSetup(); }},
        CommandCase{"PF_Cmd_SMART_PRE_RENDER", PF_Cmd_SMART_PRE_RENDER,
                    [](hostsim::Host& host, hostsim::Instance& instance) {
                      host.PreRender(instance, hostsim::PreRenderSetup{});
                    }},
        CommandCase{"PF_Cmd_SMART_RENDER", PF_Cmd_SMART_RENDER,
                    [](hostsim::Host& host, hostsim::Instance& instance) {
                      host.Render(instance, hostsim::RenderSetup{});
                    }},
        CommandCase{
            "PF_Cmd_GLOBAL_SETDOWN", PF_Cmd_GLOBAL_SETDOWN,
            [](hostsim::Host& host, hostsim::Instance& /*instance*/) { host.GlobalSetdown(); }}),
    [](const auto& test) { return test.param.name; });

// ---- Texts longer than the host's buffers --------------------------------------

// A text of the module's: `length` characters in memory of exactly that
// size, with a terminator after them only when `terminated`, so that a read
// past its end is one past the memory (which AddressSanitizer reports).
std::unique_ptr<A_char[]> ModuleText(std::size_t length, char fill, bool terminated) {
  auto text = std::make_unique<A_char[]>(length + (terminated ? 1 : 0));
  std::fill_n(text.get(), length, fill);
  if (terminated) {
    text[length] = '\0';
  }
  return text;
}

struct LongTextCase {
  std::string name;
  std::size_t length;
  bool terminated;
  std::size_t kept;  // what the host keeps of it
  bool breach;

  friend void PrintTo(const LongTextCase& text_case, std::ostream* os) { *os << text_case.name; }
};

const std::vector<LongTextCase> LONG_TEXTS{
    {"fits", 255, true, 255, false},
    {"one_too_many", 256, true, 255, true},
    {"eight_mebibytes", 8U << 20U, true, 255, true},
    {"no_terminator_in_256", 256, false, 255, true},
};

class InfoLineTest : public ::testing::TestWithParam<LongTextCase> {
 protected:
  void TearDown() override { module_does = nullptr; }
};

// Each Info line is kept as far as the host's line holds it, 255 characters,
// the rest left unread; a longer line is a breach, whichever line it is.
TEST_P(InfoLineTest, KeepsWhatALineHolds) {
  const LongTextCase& text_case = GetParam();
  const auto long_line = ModuleText(text_case.length, 'i', text_case.terminated);
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the first line" : "the second line");
    hostsim::Host host(StandInModule);
    PF_Err drawn = -1;
    DuringAbout([&](PF_InData& in_data) {
      const void* suite = nullptr;
      ASSERT_EQ(in_data.pica_basicP->AcquireSuite(kPFAdvAppSuite, kPFAdvAppSuiteVersion2, &suite),
                kSPNoError);
      const auto* adv_app = static_cast<const PF_AdvAppSuite2*>(suite);
      drawn = first ? adv_app->PF_InfoDrawText(long_line.get(), "short")
                    : adv_app->PF_InfoDrawText("short", long_line.get());
      in_data.pica_basicP->ReleaseSuite(kPFAdvAppSuite, kPFAdvAppSuiteVersion2);
    });
    ASSERT_EQ(host.About().err, PF_Err_NONE);
    EXPECT_EQ(drawn, PF_Err_NONE);
    ASSERT_TRUE(host.info_text().has_value());
    const std::vector<hostsim::CallRecord> calls = host.CallsOf(hostsim::HostCall::InfoDrawText);
    ASSERT_EQ(calls.size(), 1U);
    // The long line, then the short one: in the panel, and in the call's record.
    const auto long_first = [first](const hostsim::InfoText& lines) {
      return first ? lines : hostsim::InfoText(lines.second, lines.first);
    };
    for (const hostsim::InfoText& lines :
         {long_first(*host.info_text()), long_first({calls[0].line1, calls[0].line2})}) {
      EXPECT_EQ(lines.first.size(), text_case.kept);
      EXPECT_EQ(lines.first.find_first_not_of('i'), std::string::npos);
      EXPECT_EQ(lines.second, "short");
    }
    if (text_case.breach) {
      EXPECT_THAT(host.violations(),
                  ElementsAre(std::string("PF_InfoDrawText of a ") + (first ? "first" : "second") +
                              " line of more than 255 characters, more than the host's Info lines "
                              "hold; the host keeps the first 255"));
    } else {
      EXPECT_THAT(host.violations(), IsEmpty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, InfoLineTest, ::testing::ValuesIn(LONG_TEXTS),
                         [](const auto& test) { return test.param.name; });

using AboutTextTest = StandInTest;

// The About text is read from return_msg's 256 bytes and no further: one
// that fills them with no terminator is a breach, and the host's copy ends
// at the last byte, a text any reader can take.
TEST_F(AboutTextTest, IsReadWithinReturnMsg) {
  for (const std::size_t length : {std::size_t{255}, sizeof(PF_OutData{}.return_msg)}) {
    SCOPED_TRACE(std::to_string(length) + " characters");
    hostsim::Host host(StandInModule);
    module_does = [length](PF_Cmd cmd, PF_InData& /*in_data*/, PF_OutData& out_data) {
      if (cmd == PF_Cmd_ABOUT) {
        std::memset(out_data.return_msg, 0, sizeof out_data.return_msg);
        std::memset(out_data.return_msg, 'a', length);
      }
    };
    const hostsim::Host::CommandResult about = host.About();
    ASSERT_EQ(about.err, PF_Err_NONE);
    const A_char* const text = about.out_data.return_msg;
    const A_char* const end = text + sizeof about.out_data.return_msg;
    ASSERT_NE(std::find(text, end, '\0'), end) << "the host's copy is no text";
    EXPECT_EQ(std::string(text), std::string(255, 'a'));
    if (length == 255) {
      EXPECT_THAT(host.violations(), IsEmpty());
    } else {
      EXPECT_THAT(host.violations(),
                  ElementsAre("PF_Cmd_ABOUT left return_msg with no terminator in its 256 bytes; "
                              "the host keeps the first 255"));
    }
  }
}

// ---- A call on a thread that runs no command ---------------------------------

// What a module keeps of a command's records to call the host with later:
// the callback tables, which outlive the command, and the suites' tables.
struct KeptTables {
  PF_InteractCallbacks inter{};
  const PF_UtilCallbacks* utils = nullptr;
  const SPBasicSuite* basic = nullptr;
  const PF_HandleSuite2* handles = nullptr;
  const PF_AdvAppSuite2* info = nullptr;
  PF_ProgPtr effect_ref = nullptr;
};

// Every callback, called on a thread of the module's own once the command
// that handed them out has returned: the host has no command to serve it in,
// so it refuses each (an error, no pointer, nothing written) and records
// nothing of it, and each is a breach, counted, once for each callback.
TEST_F(StandInTest, ACallOnAThreadThatRunsNoCommandIsRefused) {
  hostsim::Host host(StandInModule);
  KeptTables kept;
  DuringAbout([&kept](PF_InData& in_data) {
    kept = KeptTables{.inter = in_data.inter,
                      .utils = in_data.utils,
                      .basic = in_data.pica_basicP,
                      .effect_ref = in_data.effect_ref};
    const void* table = nullptr;
    ASSERT_EQ(in_data.pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &table),
              kSPNoError);
    kept.handles = static_cast<const PF_HandleSuite2*>(table);
    in_data.pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
    ASSERT_EQ(in_data.pica_basicP->AcquireSuite(kPFAdvAppSuite, kPFAdvAppSuiteVersion2, &table),
              kSPNoError);
    kept.info = static_cast<const PF_AdvAppSuite2*>(table);
    in_data.pica_basicP->ReleaseSuite(kPFAdvAppSuite, kPFAdvAppSuiteVersion2);
  });
  ASSERT_EQ(host.About().err, PF_Err_NONE);
  ASSERT_NE(kept.handles, nullptr);
  ASSERT_NE(kept.info, nullptr);
  const std::size_t calls_before = host.calls().size();

  std::vector<std::string> returned;
  Buffer buffer = Untouched();
  std::thread([&] {
    const auto err = [&returned](long code) { returned.push_back(std::to_string(code)); };
    err(kept.utils->ansi.sprintf(buffer.data(), "%d", 12345));
    err(kept.utils->ansi.sprintf(buffer.data(), "%d", 678));
    returned.push_back(Which(kept.utils->ansi.strcpy(buffer.data(), "text"), buffer));
    PF_ParamDef def{};
    err(kept.inter.add_param(kept.effect_ref, -1, &def));
    err(kept.inter.checkout_param(kept.effect_ref, 0, 0, 1, 24, &def));
    const void* table = &buffer;
    err(kept.basic->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &table));
    returned.push_back(table == &buffer ? "kept" : "changed");
    PF_Handle handle = kept.handles->host_new_handle(8);
    returned.push_back(handle == nullptr ? "null" : "a handle");
    err(kept.info->PF_InfoDrawText("line 1", "line 2"));
  }).join();

  EXPECT_THAT(returned, ElementsAre("0", "0", "null", "516", "516", "516", "kept", "null", "516"));
  EXPECT_STREQ(buffer.data(), UNTOUCHED) << "the host wrote into the buffer";
  EXPECT_EQ(host.calls().size(), calls_before) << "a refused call was recorded";
  EXPECT_EQ(host.LiveHandleCount(), 0U);
  const auto breach = [](const std::string& call, const std::string& calls) {
    return call + " called on a thread that runs no command (" + calls +
           ", refused): the host serves its callbacks during a command, on the thread that "
           "runs it";
  };
  EXPECT_THAT(host.violations(),
              ElementsAre(breach("AcquireSuite", "1 call"), breach("host_new_handle", "1 call"),
                          breach("PF_InfoDrawText", "1 call"), breach("add_param", "1 call"),
                          breach("checkout_param", "1 call"), breach("sprintf", "2 calls"),
                          breach("strcpy", "1 call")));
  // A host made afterwards reports none of them: they came before its time.
  const hostsim::Host later(StandInModule);
  EXPECT_THAT(later.violations(), IsEmpty());
}

}  // namespace
