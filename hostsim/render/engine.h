// The render model: how the host renders the stages of a layer through the
// module, recording every render as it happens.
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
// Every render and pre-render is an event on the host's clock, recorded as it
// happens (record/records.h), with the window in which each Start stamps and
// each Stop reads and what each Stop drew, so that the watching process can
// judge what each reading measured. A timing run (timing_run.h) and the
// scenarios (scenarios.h) are patterns of this engine.
//
// Two things hold whatever the pattern:
// - Between a Start's stamp and a Stop's reading the engine does nothing of
//   its own but note times and write records into memory kept from the
//   start: a batch of records goes out once a lane's outermost render has
//   returned (or when a batch is full).
// - It keeps nothing of past renders: a pass's few facts go when it ends.
//
// Where render threads come in: a lane is what one thread renders with (the
// images of every stage and the pre-render data between a stage's pre-render
// and its render). Threads render on lanes of their own, let into the module
// by the host's lock rule (LockRule); the records of every lane go into one
// stream, in the order they happened.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/host/host.h"
#include "hostsim/record/recorder.h"
#include "hostsim/render/image.h"
#include "hostsim/render/stage.h"

namespace hostsim {

// The frame's size and depth, for every stage's image.
struct FrameShape {
  A_long width = 320;
  A_long height = 180;
  Depth depth = Depth::Bits8;
};

class Engine {
 public:
  // `lanes`: how many render threads may render at once, each on a lane of
  // its own (its own images of every stage). What it renders goes into
  // `recorder`, from its beginning to its end.
  Engine(Host& host, const FrameShape& shape, Recorder& recorder, std::size_t lanes = 1);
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
  // Records each command's host callbacks with their times, for a timeline
  // (a little more host work in each frame). Before the first pass.
  void KeepTimeline(bool on) { keeping_timeline = on; }

  // ---- Rendering -----------------------------------------------------------

  // One frame render of a pattern: its step, what it renders and which frame
  // show in the readings it makes. Once ended, it is forgotten.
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
  // The first command of `pass` that failed, in words; empty when none did.
  [[nodiscard]] std::string FailureOf(PassId pass) const;
  [[nodiscard]] Host& host() { return frame_host; }
  [[nodiscard]] Recorder& recorder() { return records; }
  [[nodiscard]] std::size_t lanes() const { return lane_states.size(); }
  // How many passes it keeps: the open ones, however long the run.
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
    std::vector<StageState> stages;  // by stage index
    int renders_running = 0;         // nested, on this lane
  };

  Stage& Add(const std::string& label, StageKind kind, int chain, Stage* below);
  PF_Err PreRenderModule(Stage& stage, A_long frame, PassId pass, std::size_t lane,
                         LayerProvider* upstream);
  PF_Err RenderModule(Stage& stage, A_long frame, PassId pass, std::size_t lane,
                      LayerProvider* upstream);
  void DoWork(Stage& stage, A_long frame, PassId pass, std::size_t lane);
  // A render on `lane` begins and ends; once the outermost ends, what the
  // lane recorded goes out.
  void RenderBegins(std::size_t lane, PassId pass);
  void RenderEnds(std::size_t lane);
  // The event, with the command's callbacks when a timeline is kept.
  void Record(EventRecord& event, const std::vector<CallTiming>& calls);
  // Room for a command's callbacks, with a timeline kept; none otherwise.
  [[nodiscard]] std::vector<CallTiming> CallRoom() const;
  // What the stage above is told of `stage`'s layer when it is already prepared.
  [[nodiscard]] PF_CheckoutResult PreparedOf(const Stage& stage, std::size_t lane) const;
  // The pre-render data a pass still waits to render, which the host gives
  // back when a later pre-render of the same stage in the pass replaces it.
  void Replace(StageState& state, PassId pass, Pending pending);
  // A command of `pass` failed: recorded, and the first of the pass kept.
  void Fail(PassId pass, std::string what);
  [[nodiscard]] static std::string CacheKey(const std::vector<Stage*>& order, std::size_t top,
                                            A_long frame);

  Host& frame_host;
  FrameShape shape;
  Recorder& records;
  std::vector<std::unique_ptr<Stage>> stages;
  std::vector<LaneState> lane_states;
  bool caching = false;
  bool keeping_timeline = false;
  std::map<std::string, std::unique_ptr<Image>> cache;

  // What the lanes share, under `shared` when there is more than one.
  mutable std::recursive_mutex shared;
  std::map<PassId, PassInfo> passes;  // the open ones
  PassId next_pass = 1;
  PF_LRect last_rect{};
};

// Spins until `milliseconds` have passed on the host's clock.
void BusyWait(double milliseconds);

}  // namespace hostsim
