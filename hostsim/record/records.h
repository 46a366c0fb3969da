// The records the module's process writes of what happens in it, and the
// watching process reads: the one declaration of each, its fields in their
// order (the render model's in render_records.h), and the list of them all.
// The bound of each text and list is record_fields.h's. They travel in batches
// (channel.h) through one channel; FORMAT_VERSION names this form of them,
// and changes with any change to a field here.
//
// What the module's process records, in the order it happens:
//   hello                  first: the process, its counter's cost
//   module                 the module file loaded and its property list's bytes
//   about, setup, ...      each set-up command's result and what it declared
//   render begins          the composition is made; frames are to render
//   engine, stage, pass    the render model's layers and each frame's render,
//   event, lane, ...       every render, pre-render and wait with its times,
//                          each Start's stamp window and Stop's reading window,
//                          the Info text as bytes
//   frame, resident, pace  how each frame of a timing run ended, and the run
//   set-down               what the module left behind and the rules it broke
//   end                    how the run ended: its status and its one line
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hostsim/base/clock.h"
#include "hostsim/record/record_fields.h"
#include "hostsim/record/render_records.h"

namespace hostsim {

struct HelloRecord {
  static constexpr std::string_view NAME = "hello";
  std::uint32_t format = FORMAT_VERSION;
  std::int64_t process = 0;      // the process that writes the records
  double counter_read_ns = 0.0;  // what one reading of the module's counter costs there
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.format);
    io(self.process);
    io(self.counter_read_ns);
  }
};

// The module file the loader took, as UTF-8, and its property list's bytes.
struct ModuleRecord {
  static constexpr std::string_view NAME = "module";
  std::string path{};
  std::string property_list{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io.Text(self.path, PATH_BYTES);
    io.Text(self.property_list, PROPERTY_LIST_BYTES);
  }
};

// PF_Cmd_ABOUT: its result, and return_msg up to its terminator (all of it without one).
struct AboutRecord {
  static constexpr std::string_view NAME = "about";
  PF_Err err = PF_Err_NONE;
  std::string text{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.err);
    io.Text(self.text, ABOUT_BYTES);
  }
};

// PF_Cmd_GLOBAL_SETUP: its result, what it declared, and from its call to
// its return (the module's first stamp lies in it).
struct SetupRecord {
  static constexpr std::string_view NAME = "setup";
  PF_Err err = PF_Err_NONE;
  std::uint32_t version = 0;
  std::uint32_t out_flags = 0;
  std::uint32_t out_flags2 = 0;
  Clock::time_point called{};
  Clock::time_point returned{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.err);
    io(self.version);
    io(self.out_flags);
    io(self.out_flags2);
    io(self.called);
    io(self.returned);
  }
};

// PF_Cmd_PARAMS_SETUP went through: how many parameters it added after the
// input layer; a parameter record for each follows.
struct ParametersRecord {
  static constexpr std::string_view NAME = "parameters";
  std::uint32_t count = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.count);
  }
};

// One parameter as the module added it.
struct ParameterRecord {
  static constexpr std::string_view NAME = "parameter";
  std::uint32_t index = 0;  // from 1, after the input layer
  std::int32_t type = 0;
  std::int32_t flags = 0;
  std::string name{};
  std::string choices{};  // a popup's, "Start|Stop"
  std::int32_t popup_default = 0;
  std::int32_t valid_min = 0;
  std::int32_t valid_max = 0;
  std::int32_t slider_min = 0;
  std::int32_t slider_max = 0;
  std::int32_t slider_default = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.index);
    io(self.type);
    io(self.flags);
    io.Text(self.name, LABEL_BYTES);
    io.Text(self.choices, LINE_BYTES);
    io(self.popup_default);
    io(self.valid_min);
    io(self.valid_max);
    io(self.slider_min);
    io(self.slider_max);
    io(self.slider_default);
  }
};

// The composition is made: the frames, or the scenario, render from now on,
// on so many render threads; `at` is time 0 of a timeline.
struct RenderBeginsRecord {
  static constexpr std::string_view NAME = "render begins";
  std::uint32_t lanes = 1;
  Clock::time_point at{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.lanes);
    io(self.at);
  }
};

// The frames, or the scenario, are through: what is left is set-down.
struct RenderEndsRecord {
  static constexpr std::string_view NAME = "render ends";
  template <typename Self, typename Io>
  static void Fields(Self& /*self*/, Io& /*io*/) {}
};

// A frame of a timing run has rendered: its result, how many Stop renders
// it began (the readings it makes), and the command that failed.
struct FrameRecord {
  static constexpr std::string_view NAME = "frame";
  std::int64_t frame = 0;  // from 0
  PF_Err err = PF_Err_NONE;
  std::uint64_t stops = 0;
  std::string failure{};  // its first command that failed, in words ("the pre-render of Stop ...")
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.frame);
    io(self.err);
    io(self.stops);
    io.Text(self.failure, LINE_BYTES);
  }
};

// The module's process's resident memory after the first frame, and after the last.
struct ResidentRecord {
  static constexpr std::string_view NAME = "resident";
  bool after_last = false;
  std::uint64_t bytes = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.after_last);
    io(self.bytes);
  }
};

// How the frames went: how many rendered, from when to when, and how long
// the module's lock was held meanwhile.
struct PaceRecord {
  static constexpr std::string_view NAME = "pace";
  std::int64_t rendered = 0;
  Clock::time_point began{};
  Clock::time_point ended{};
  std::int64_t lock_held_ns = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.rendered);
    io(self.began);
    io(self.ended);
    io(self.lock_held_ns);
  }
};

// PF_Cmd_GLOBAL_SETDOWN: its result, what the module left behind, the host
// rules it broke, and the pre-render data that no render took.
struct SetDownRecord {
  static constexpr std::string_view NAME = "set-down";
  PF_Err err = PF_Err_NONE;
  std::vector<TextLine> left{};
  std::vector<TextLine> broken{};
  std::uint64_t held = 0;
  std::uint64_t held_bytes = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.err);
    io.List(self.left, LINES_PER_LIST);
    io.List(self.broken, LINES_PER_LIST);
    io(self.held);
    io(self.held_bytes);
  }
};

// The run is through, or ended early: its status of the exit table, and
// the one line that says what went wrong (empty for none).
struct EndRecord {
  static constexpr std::string_view NAME = "end";
  std::int32_t status = 0;
  std::string line{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.status);
    io.Text(self.line, LINE_BYTES);
  }
};

// Every record; its place in this list is its type's number in the binary form.
using Record =
    std::variant<HelloRecord, ModuleRecord, AboutRecord, SetupRecord, ParametersRecord,
                 ParameterRecord, RenderBeginsRecord, RenderEndsRecord, EngineBeginsRecord,
                 EngineEndsRecord, StageRecord, PassBeginsRecord, CachedRecord, EventRecord,
                 LaneRecord, PassEndsRecord, FrameRecord, FailureRecord, SettingRecord,
                 NoRenderRecord, ResidentRecord, PaceRecord, SetDownRecord, EndRecord>;

// A record type's number: its place in Record.
template <typename Kind, std::size_t I = 0>
constexpr std::uint16_t TypeOf() {
  if constexpr (std::is_same_v<Kind, std::variant_alternative_t<I, Record>>) {
    return static_cast<std::uint16_t>(I);
  } else {
    return TypeOf<Kind, I + 1>();
  }
}

// "event": a record's name, as a breach names it.
std::string_view RecordName(const Record& record);

}  // namespace hostsim
