// The records of the render model (render/engine.h), which the judge
// rebuilds each render from: its layers' stages, its passes, every render,
// pre-render and wait with its times, and when each render thread is busy.
// A scenario's own records follow them. Part of the records of records.h,
// which lists them all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/base/clock.h"
#include "hostsim/record/record_fields.h"

namespace hostsim {

// A render model begins, with its lanes (render threads); the stages and
// passes that follow are its own, numbered from 0 and from 1, until it ends.
struct EngineBeginsRecord {
  static constexpr std::string_view NAME = "engine begins";
  std::uint32_t lanes = 1;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.lanes);
  }
};

// The render model ends: what the host holds of pre-render data then.
struct EngineEndsRecord {
  static constexpr std::string_view NAME = "engine ends";
  std::uint64_t held = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.held);
  }
};

// One stage of a layer.
struct StageRecord {
  static constexpr std::string_view NAME = "stage";
  std::uint32_t stage = 0;  // its place among the model's stages, from 0, in order
  StageKind kind = StageKind::Source;
  std::int32_t chain = 0;  // the Start and Stop it stands between, and what is between
  std::string label{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.stage);
    io(self.kind);
    io(self.chain);
    io.Text(self.label, LABEL_BYTES);
  }
};

// One frame render of a pattern begins.
struct PassBeginsRecord {
  static constexpr std::string_view NAME = "pass begins";
  PassId pass = 0;         // from 1, in order
  std::int64_t frame = 0;  // as the pattern numbers it
  std::string step{};      // "frame 1"
  std::string rendered{};  // what the host renders in it
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.pass);
    io(self.frame);
    io.Text(self.step, LINE_BYTES);
    io.Text(self.rendered, LINE_BYTES);
  }
};

// A pass took a stage's image from the host's cache.
struct CachedRecord {
  static constexpr std::string_view NAME = "cached";
  PassId pass = 0;
  std::uint32_t stage = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.pass);
    io(self.stage);
  }
};

// A host callback within a command, for a timeline: when the module called,
// when the host asked for the module's lock back (under a rule that let go
// of it for the call), and when the module had control again.
struct CallEntry {
  HostCall call{};
  bool lock_let_go = false;
  Clock::time_point began{};
  Clock::time_point lock_wanted{};
  Clock::time_point returned{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.call);
    io(self.lock_let_go);
    io(self.began);
    io(self.lock_wanted);
    io(self.returned);
  }
};

// One render or pre-render as the host's clock saw it, or a wait at the
// module's lock; a host effect's holds its own work only. A Start's render
// says where its stamp lies, a Stop's where its reading lies and what it
// drew into the Info panel.
struct EventRecord {
  static constexpr std::string_view NAME = "event";
  PassId pass = 0;
  std::uint32_t lane = 0;
  bool lock_wait = false;  // a wait: no stage
  std::uint32_t stage = 0;
  bool pre_render = false;
  Clock::time_point begin{};
  Clock::time_point end{};
  PF_Err err = PF_Err_NONE;
  // A Start's render: from the return of its call before its last one to
  // its last call to the host.
  Clock::time_point stamp_from{};
  Clock::time_point stamp_to{};
  // A Stop's render: from the return of its checkout_output to its next call.
  bool has_reading = false;
  Clock::time_point reading_from{};
  Clock::time_point reading_to{};
  // A Stop's render: the two lines it drew into the Info panel, last.
  bool has_info = false;
  std::string line1{};
  std::string line2{};
  std::vector<CallEntry> calls{};  // with a timeline: the command's callbacks
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.pass);
    io(self.lane);
    io(self.lock_wait);
    io(self.stage);
    io(self.pre_render);
    io(self.begin);
    io(self.end);
    io(self.err);
    io(self.stamp_from);
    io(self.stamp_to);
    io(self.has_reading);
    io(self.reading_from);
    io(self.reading_to);
    io(self.has_info);
    io.Text(self.line1, INFO_BYTES);
    io.Text(self.line2, INFO_BYTES);
    io.List(self.calls, CALLS_PER_COMMAND);
  }
};

// A lane's outermost render begins (busy) or has returned (idle): what the
// judge waits for before it judges a reading. Idle says how much pre-render
// data the host holds then.
struct LaneRecord {
  static constexpr std::string_view NAME = "lane";
  std::uint32_t lane = 0;
  bool busy = false;
  Clock::time_point at{};
  std::uint64_t held = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.lane);
    io(self.busy);
    io(self.at);
    io(self.held);
  }
};

// A pass has ended, on its lane.
struct PassEndsRecord {
  static constexpr std::string_view NAME = "pass ends";
  PassId pass = 0;
  std::uint32_t lane = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.pass);
    io(self.lane);
  }
};

// A command that failed, in the render model's words.
struct FailureRecord {
  static constexpr std::string_view NAME = "failure";
  std::string text{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io.Text(self.text, LINE_BYTES);
  }
};

// A line of a scenario's setting: its compositions.
struct SettingRecord {
  static constexpr std::string_view NAME = "setting";
  std::string line{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io.Text(self.line, LINE_BYTES);
  }
};

// A scenario's step that renders nothing the Stop reads: a row of its own.
struct NoRenderRecord {
  static constexpr std::string_view NAME = "no render";
  PassId pass = 0;
  std::string note{};
  std::uint64_t held = 0;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io(self.pass);
    io.Text(self.note, LINE_BYTES);
    io(self.held);
  }
};

}  // namespace hostsim
