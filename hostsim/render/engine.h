// The render model: how the host renders the stages of a layer through the
// module, and how it judges each Stop's reading.
//
// A layer is a chain of stages, each rendered on the image of the one below
// it: the layer's own pixels (a source), instances of the module (Start,
// Stop), effects of the host's own (a box blur, a busy-wait), and the host's
// compositing of a precomposition into a layer. The engine renders them in
// one of two ways:
//
//   on demand    the host asks the top stage for its image; each module
//                instance's checkout_layer and checkout_layer_pixels make the
//                host prepare and render the stage below it, so the Start and
//                the effects between run inside the Stop's input checkout
//   in an order  one stage after the other, each module instance pre-rendered
//                right before its render (bottom up, from a cache where it
//                holds a stage, or in any order a pattern gives)
//
// Every render and pre-render is an event on the host's clock. After each
// Stop render the engine judges what its reading measured (verdict.h) and
// hands the reading to the pattern that runs it. A timing run (timing_run.h)
// and the scenarios (scenarios.h) are patterns of this engine.
//
// Two things hold whatever the pattern:
// - Between a Start's stamp and a Stop's reading the engine does nothing of
//   its own but note times in records it already holds: a reading is judged
//   only once the outermost render has returned, and events go into storage
//   kept from earlier frames.
// - The events it keeps do not grow with the run: once a pass (one frame's
//   render) ends, only what a later verdict can still need is kept.
//
// Where render threads come in: a lane is what one thread renders with (the
// images of every stage and the pre-render data between a stage's pre-render
// and its render). Threads render on lanes of their own, let into the module
// by the host's lock rule (LockRule); the events of every lane go into one
// record, in which each reading is judged once no other lane still renders
// something that began before it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/host/host.h"
#include "hostsim/render/image.h"
#include "hostsim/render/stage.h"
#include "hostsim/render/verdict.h"

namespace hostsim {

// The frame's size and depth, for every stage's image.
struct FrameShape {
  A_long width = 320;
  A_long height = 180;
  Depth depth = Depth::Bits8;
};

// One Stop render, judged: the one record of a reading, from the engine to
// every output (a timing run's lines, CSV rows, chart and summary, and a
// scenario's table; columns.h names its figures). A scenario's step that
// renders no Stop is a Reading without one.
struct Reading {
  const Stage* stop = nullptr;     // none for a step that renders no Stop
  std::string step;                // the pass's step, and the Stop's label where a chain has two
  std::string rendered;            // what the host rendered in the pass
  long frame = 0;                  // the frame its pass renders
  std::size_t thread = 0;          // the render thread's lane, from 0
  PF_Err err = PF_Err_NONE;        // the render's result
  std::optional<InfoText> info{};  // the lines this render drew
  Judgement judgement{};
  std::optional<long> start_frame{};  // the frame whose Start the module measured from
  double outer_ms = 0.0;         // from its own Start's render call to its return; 0 without one
  double effect_ms = 0.0;        // the effects of its chain in its pass, as the host timed them
  std::size_t handles_held = 0;  // pre-render data the host holds after it
  // With a timeline kept (Engine::KeepTimeline), the renders of its pass, in
  // the order they ended: all of them with the pass's first reading, what
  // came after with a later one.
  std::vector<TimelineEntry> timeline{};

  // The module's reading less the host's measure: what the stopwatch adds.
  [[nodiscard]] std::optional<double> difference_ms() const {
    if (!judgement.module_ms || !judgement.host_ms) {
      return std::nullopt;
    }
    return *judgement.module_ms - *judgement.host_ms;
  }
  // The module's reading less its own span: what the reading got wrong.
  [[nodiscard]] std::optional<double> error_ms() const {
    if (!judgement.module_ms || !judgement.own_span_ms) {
      return std::nullopt;
    }
    return *judgement.module_ms - *judgement.own_span_ms;
  }
};

class Engine {
 public:
  // Receives every Stop render, judged, once nothing that could change its
  // verdict is still running: its own outermost render has returned, and no
  // render that began before its reading runs on another lane. Called from
  // the thread that made that so, one reading at a time.
  using ReadingSink = std::function<void(Reading&&)>;

  // `lanes`: how many render threads may render at once, each on a lane of
  // its own (its own images of every stage).
  Engine(Host& host, const FrameShape& shape, ReadingSink sink, std::size_t lanes = 1);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  Engine(Engine&&) = delete;
  Engine& operator=(Engine&&) = delete;

  // ---- Building a layer --------------------------------------------------

  // The layer's own pixels: a pattern of its own, from `seed`.
  Stage& Source(const std::string& label, std::uint32_t seed);
  Stage& Module(const std::string& label, A_long mode, int chain, Stage& below);
  Stage& Effect(const std::string& label, const EffectWork& work, int chain, Stage& below);
  // The host's compositing of a precomposition: not an effect a user placed.
  Stage& Composite(const std::string& label, const EffectWork& work, int chain, Stage& below);
  // With the cache on, a stage whose frame and whose parameters and those of
  // every stage below it are unchanged comes from the host's cache
  // (RenderInOrder, on one lane, only).
  void UseCache(bool on) { caching = on; }
  // With more than one lane, how the host lets the lanes' threads into the
  // module; its waits at the lock become events of their own.
  void UseLockRule(LockRule rule);
  // Keeps each pass's renders, waits and host callbacks as a timeline for its
  // readings (a little more host work in each frame). Before the first pass.
  void KeepTimeline(bool on) { keeping_timeline = on; }

  // ---- Rendering -----------------------------------------------------------

  // One frame render of a pattern: its step, what it renders and which frame
  // show in the readings it makes. Once ended and judged, what no later
  // verdict needs is forgotten.
  PassId BeginPass(std::string step, std::string rendered, long frame = 0);
  // From the thread that rendered it, on `lane`.
  void EndPass(PassId pass, std::size_t lane = 0);

  // Each renders on `lane`, from the thread that owns it just now; one thread
  // at a time on a lane.
  //
  // The host asks `top` for the frame; everything below it renders inside.
  // Returns the first error of a pre-render or render, or PF_Err_NONE.
  PF_Err RenderOnDemand(Stage& top, A_long frame, PassId pass, std::size_t lane = 0);
  // What is below `top` and then `top`, one stage after the other, each
  // module instance pre-rendered right before its render, from the cache
  // where it holds a stage; up to the first failure.
  PF_Err RenderInOrder(Stage& top, A_long frame, PassId pass, std::size_t lane = 0);
  // One stage alone, on the image of the stage below it.
  PF_Err PreRender(Stage& stage, A_long frame, PassId pass, std::size_t lane = 0);
  PF_Err Render(Stage& stage, A_long frame, PassId pass, std::size_t lane = 0);

  // ---- What the patterns see ------------------------------------------------

  [[nodiscard]] const Image& ImageOf(const Stage& stage, std::size_t lane = 0) const;
  // The output rectangle of the last successful pre-render.
  [[nodiscard]] PF_LRect last_output_rect() const;
  // A pass's step and what it renders, while it is open.
  [[nodiscard]] PassInfo pass_info(PassId pass) const;
  // Whether `pass` took `stage` from the cache.
  [[nodiscard]] bool Cached(PassId pass, const Stage& stage) const;
  // How many Stop renders `pass` has begun: the readings it makes.
  [[nodiscard]] std::size_t StopsRendered(PassId pass) const;
  [[nodiscard]] Host& host() { return frame_host; }
  [[nodiscard]] std::size_t lanes() const { return lane_states.size(); }
  // Commands that failed, one line each.
  [[nodiscard]] std::vector<std::string> failures() const;
  // The timeline a pass kept that no reading took: a pass that renders no
  // Stop, while it is open.
  [[nodiscard]] std::vector<TimelineEntry> TakeTimeline(PassId pass);
  // How many events and passes it keeps: flat however long the run.
  [[nodiscard]] std::size_t events_kept() const;
  [[nodiscard]] std::size_t passes_kept() const;

  class OnDemand;

 private:
  struct Pending {
    void* data = nullptr;
    std::vector<A_long> checkout_ids;
  };
  // A lane's state of one stage: its image, what its last pre-render made of
  // the layer, the pre-render data waiting for its render, and its answer to
  // the stage above it when the host renders on demand.
  struct StageState {
    std::unique_ptr<Image> image;
    PF_CheckoutResult prepared{};
    std::map<PassId, Pending> pending;
    std::unique_ptr<OnDemand> on_demand;
  };
  // What one render thread renders with.
  struct LaneState {
    std::vector<StageState> stages;                      // by stage index
    int renders_running = 0;                             // nested, on this lane
    std::optional<Clock::time_point> outermost_began{};  // of the render running, if one runs
  };
  struct PassRecord {
    PassInfo info;
    bool open = true;
    std::size_t stops = 0;     // Stop renders begun
    std::size_t unjudged = 0;  // of them, not yet judged
    std::vector<TimelineEntry> timeline{};
  };
  // A Stop render to judge, once nothing that could change its verdict runs.
  struct Waiting {
    RenderEvent event{};  // the Stop's render
    PF_Err err = PF_Err_NONE;
    std::optional<InfoText> info{};
    // Its reading, or its render's end without one: whatever began on another
    // lane before this may change its verdict.
    [[nodiscard]] Clock::time_point read_at() const {
      return event.reading ? event.reading->to : event.end;
    }
  };

  Stage& Add(const std::string& label, StageKind kind, int chain, Stage* below);
  PF_Err PreRenderModule(Stage& stage, A_long frame, PassId pass, std::size_t lane,
                         LayerProvider* upstream);
  PF_Err RenderModule(Stage& stage, A_long frame, PassId pass, std::size_t lane,
                      LayerProvider* upstream);
  void DoWork(Stage& stage, A_long frame, PassId pass, std::size_t lane);
  // A render on `lane` begins and ends; once the outermost ends, what can be judged is.
  void RenderBegins(std::size_t lane, PassId pass);
  void RenderEnds(std::size_t lane);
  void Record(const RenderEvent& event);
  // With a timeline kept: the event, under `name`, with its callbacks.
  void AddToTimeline(const RenderEvent& event, std::string name,
                     std::vector<CallTiming>&& calls = {});
  // Room for a command's callbacks, with a timeline kept; none otherwise.
  [[nodiscard]] std::vector<CallTiming> CallRoom() const;
  // What the stage above is told of `stage`'s layer when it is already prepared.
  [[nodiscard]] PF_CheckoutResult PreparedOf(const Stage& stage, std::size_t lane) const;
  void Fail(std::string what);
  void JudgeWhatCanBe();
  [[nodiscard]] Reading JudgeStop(const RenderEvent& stop, const Waiting& done) const;
  void Prune();
  [[nodiscard]] static std::string CacheKey(const std::vector<Stage*>& order, std::size_t top,
                                            A_long frame);

  Host& frame_host;
  FrameShape shape;
  ReadingSink sink;
  std::vector<std::unique_ptr<Stage>> stages;
  std::vector<LaneState> lane_states;
  std::map<int, const Stage*> chain_starts;
  std::map<int, int> chain_stops;  // how many Stops each chain has
  bool caching = false;
  bool keeping_timeline = false;
  std::map<std::string, std::unique_ptr<Image>> cache;

  // What the lanes share, under `shared` when there is more than one.
  mutable std::recursive_mutex shared;
  std::map<PassId, PassRecord> passes;  // open ones, and closed ones a kept event names
  PassId next_pass = 1;
  std::vector<RenderEvent> events;  // what a verdict may still need, in the order they ended
  std::vector<Waiting> waiting;     // Stop renders not yet judged
  PF_LRect last_rect{};
  std::vector<std::string> failed;
};

// Spins until `milliseconds` have passed on the host's clock.
void BusyWait(double milliseconds);

}  // namespace hostsim
