/*
 * Builds a fixed chain of nodes (source pixels, a Start instance, an optional host effect, a Stop
 * instance) and renders it frame by frame, reporting the host's own timings next to the reading
 * the module drew. Each node is pre-rendered before it is rendered, and reaches the layer below
 * through `upstream`. On demand only the top node is asked, and the lower ones run inside its
 * calls. In sequence each node runs in turn and finds the result below already stored. The
 * timestamps the nodes keep while rendering become the report afterwards.
 */
#include "hostsim/render/composition.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace hostsim {

namespace {

constexpr A_long MODE_START = 1;
constexpr A_long MODE_STOP = 2;

// A plain cast, so the enumerators of Depth must themselves be the numbers the module is given as
// bit depth.
A_short BitDepth(Depth depth) {
  return static_cast<A_short>(depth);
}

}  // namespace

// One stage of the layer: its pixels, a module instance or a host effect. A
// node is the layer provider of the node above it; in sequential order the
// node above asks `settled` instead, which answers from what this node
// already produced.
class Composition::Node : public LayerProvider {
 public:
  explicit Node(Node* below_node) : below(below_node) {}

  // The provider the node above asks for this node's layer.
  LayerProvider* ProviderAbove(Order order) {
    // The address of `settled` stays good because nodes live on the heap behind unique_ptr and do
    // not move when the vector grows.
    return order == Order::OnDemand ? static_cast<LayerProvider*>(this) : &settled;
  }
  void SetOrder(Order order) {
    // The source has nothing below it and gets null, which its own methods never touch.
    upstream = below != nullptr ? below->ProviderAbove(order) : nullptr;
  }

  [[nodiscard]] const Image* rendered() const { return last_image; }
  [[nodiscard]] Image* rendered() { return last_image; }

  Clock::time_point render_called{};
  Clock::time_point render_returned{};
  std::optional<Clock::time_point> output_checked_out;
  Clock::time_point last_call_began{};
  Clock::time_point work_began{};
  Clock::time_point work_ended{};

 protected:
  // What this node's layer is, in the host's words, after it was prepared or rendered.
  PF_CheckoutResult prepared{};
  // Null until a render has succeeded; a failed render leaves it as it was.
  Image* last_image = nullptr;
  Node* below;
  LayerProvider* upstream = nullptr;

 private:
  class Settled : public LayerProvider {
   public:
    explicit Settled(Node& owner) : node(owner) {}
    PF_Err PreRenderLayer(const PF_RenderRequest& /*request*/, PF_CheckoutResult& result) override {
      result = node.prepared;
      return PF_Err_NONE;
    }
    PF_Err RenderLayer(PF_EffectWorld*& pixels) override {
      // The node below has to be rendered first, or there are no pixels to hand up.
      if (node.last_image == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
      }
      pixels = &node.last_image->world();
      return PF_Err_NONE;
    }

   private:
    Node& node;
  };
  Settled settled{*this};
};

namespace {

// The layer's own pixels.
class SourceNode : public Composition::Node {
 public:
  explicit SourceNode(const CompositionOptions& options)
      : Node(nullptr), image(options.width, options.height, options.depth) {
    image.FillPattern(1);
    // Set along with `prepared` right here, so the source counts as rendered from the start and
    // the sequential loop can skip it.
    last_image = &image;
    prepared.result_rect = PF_LRect{0, 0, options.width, options.height};
    prepared.max_result_rect = prepared.result_rect;
    prepared.ref_width = options.width;
    prepared.ref_height = options.height;
  }

  PF_Err PreRenderLayer(const PF_RenderRequest& /*request*/, PF_CheckoutResult& result) override {
    result = prepared;
    return PF_Err_NONE;
  }
  PF_Err RenderLayer(PF_EffectWorld*& pixels) override {
    pixels = &image.world();
    return PF_Err_NONE;
  }

  [[nodiscard]] const Image& pixels() const { return image; }

 private:
  Image image;
};

// An instance of the module.
class InstanceNode : public Composition::Node {
 public:
  InstanceNode(Host& frame_host, Instance& module_instance, const CompositionOptions& options,
               Node* below_node)
      : Node(below_node),
        host(frame_host),
        instance(module_instance),
        depth(options.depth),
        image(options.width, options.height, options.depth) {}

  PF_Err PreRenderLayer(const PF_RenderRequest& request, PF_CheckoutResult& result) override {
    PreRenderSetup setup;
    setup.request = request;
    setup.upstream = upstream;
    setup.bitdepth = BitDepth(depth);
    const PreRenderResult done = host.PreRender(instance, setup);
    if (done.err == PF_Err_NONE) {
      pending = done.output.pre_render_data;
      checkout_ids = done.checkout_ids;
      // Starts from an empty result, so the reference size stays zero for an instance; only the
      // two rectangles come from the module.
      prepared = PF_CheckoutResult{};
      prepared.result_rect = done.output.result_rect;
      prepared.max_result_rect = done.output.max_result_rect;
      result = prepared;
    }
    return done.err;
  }

  PF_Err RenderLayer(PF_EffectWorld*& pixels) override {
    RenderSetup setup;
    setup.pre_render_data = pending;
    setup.checkout_ids = checkout_ids;
    setup.upstream = upstream;
    setup.output = &image.world();
    setup.bitdepth = BitDepth(depth);
    pending = nullptr;  // the render owns the frame's data now
    // These two times bracket the whole host call, including the layers below when they render on
    // demand inside it.
    render_called = Clock::now();
    const RenderResult done = host.Render(instance, setup);
    render_returned = Clock::now();
    output_checked_out = done.output_checked_out;
    last_call_began = done.last_call_began;
    if (done.err == PF_Err_NONE) {
      last_image = &image;
      pixels = &image.world();
    }
    return done.err;
  }

  [[nodiscard]] const Image& pixels() const { return image; }

 private:
  Host& host;
  Instance& instance;
  Depth depth;
  Image image;
  // Carries the frame's data from PreRenderLayer to the RenderLayer that follows; cleared there so
  // that it is not handed over twice.
  void* pending = nullptr;
  std::vector<A_long> checkout_ids;
};

// The host's own effect: it asks for the layer below as a module would.
class WorkNode : public Composition::Node {
 public:
  WorkNode(const CompositionOptions& options, Node* below_node)
      : Node(below_node), settings(options), image(options.width, options.height, options.depth) {}

  PF_Err PreRenderLayer(const PF_RenderRequest& request, PF_CheckoutResult& result) override {
    const PF_Err err = upstream->PreRenderLayer(request, result);
    if (err == PF_Err_NONE) {
      prepared = result;
    }
    return err;
  }

  PF_Err RenderLayer(PF_EffectWorld*& pixels) override {
    PF_EffectWorld* input = nullptr;
    const PF_Err err = upstream->RenderLayer(input);
    if (err != PF_Err_NONE) {
      return err;
    }
    // The work functions take an Image, not the world the provider returned, so this makes sure
    // both are the same pixels before using the node's image.
    const Image* source = below->rendered();
    if (source == nullptr || &source->world() != input) {
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Taken after the upstream render, so on demand the Start's time is not counted as work.
    work_began = Clock::now();
    if (settings.work == Work::BoxBlur) {
      BoxBlur(*source, image, settings.radius);
    } else {
      // The copy falls inside the timed span too, so a 10 ms busy-wait is reported as slightly
      // more than 10 ms.
      CopyPixels(*source, image);
      BusyWait(settings.busy_ms);
    }
    work_ended = Clock::now();
    last_image = &image;
    pixels = &image.world();
    return PF_Err_NONE;
  }

 private:
  CompositionOptions settings;
  Image image;
};

}  // namespace

Composition::Composition(Host& frame_host, const CompositionOptions& options)
    : host(frame_host), settings(options) {
  // Checked before any instance is added to the host.
  if (options.radius < 0 || options.busy_ms < 0) {
    throw std::invalid_argument("a radius and a busy-wait cannot be negative");
  }
  // The order of these pushes is relied on elsewhere: index 0 is the source, 1 the Start, 2 the
  // work when there is any, and the last the Stop.
  nodes.push_back(std::make_unique<SourceNode>(options));
  nodes.push_back(std::make_unique<InstanceNode>(host, host.AddInstance(MODE_START, 0, "Start"),
                                                 options, nodes.back().get()));
  if (options.work != Work::None) {
    nodes.push_back(std::make_unique<WorkNode>(options, nodes.back().get()));
  }
  nodes.push_back(std::make_unique<InstanceNode>(host, host.AddInstance(MODE_STOP, 0, "Stop"),
                                                 options, nodes.back().get()));
  for (const auto& node : nodes) {
    node->SetOrder(options.order);
  }
}

// Defined here because Node is a complete type only in this file, which destroying the nodes
// needs.
Composition::~Composition() = default;

FrameReport Composition::RenderFrame(A_long frame) {
  host.SetTime(frame, 1, 24);
  host.ClearInfoText();

  PF_RenderRequest request{};
  request.rect = PF_LRect{0, 0, settings.width, settings.height};
  request.channel_mask = PF_ChannelMask_ARGB;

  FrameReport report;
  // Stores each result in `report.err`, which also ends the sequential loop; a node whose
  // pre-render failed is not rendered.
  const auto render = [&](Node& node) {
    PF_CheckoutResult result{};
    report.err = node.PreRenderLayer(request, result);
    if (report.err == PF_Err_NONE) {
      PF_EffectWorld* pixels = nullptr;
      report.err = node.RenderLayer(pixels);
    }
  };
  if (settings.order == Order::OnDemand) {
    render(*nodes.back());
  } else {
    for (std::size_t i = 1; i < nodes.size() && report.err == PF_Err_NONE; ++i) {
      render(*nodes[i]);
    }
  }

  const Node& start = *nodes[1];
  const Node& stop = *nodes.back();
  report.info = host.info_text();
  if (report.info) {
    char* end = nullptr;
    // Takes the number the text begins with: "12.5 ms" gives 12.5. Without a leading number `end`
    // stays at the start and no reading is set.
    const double reading = std::strtod(report.info->second.c_str(), &end);
    if (end != report.info->second.c_str()) {
      report.reading_ms = reading;
    }
  }
  // If the Start is called at 2 ms and its last call begins at 5, and the Stop checks out its
  // output at 30 and returns at 34, host_ms is 25 and outer_ms 32.
  if (report.err == PF_Err_NONE && stop.output_checked_out) {
    report.host_ms = MillisecondsBetween(start.last_call_began, *stop.output_checked_out);
    report.outer_ms = MillisecondsBetween(start.render_called, stop.render_returned);
  }
  // Without work, index 2 is the Stop.
  if (settings.work != Work::None) {
    const Node& work = *nodes[2];
    report.work_ms = MillisecondsBetween(work.work_began, work.work_ended);
  }
  return report;
}

const Image& Composition::output() const {
  // The cast holds because the constructor puts an InstanceNode last. The next frame renders into
  // this same image.
  return static_cast<const InstanceNode&>(*nodes.back()).pixels();
}

const Image& Composition::source() const {
  return static_cast<const SourceNode&>(*nodes.front()).pixels();
}

std::string Composition::Describe() const {
  std::string work;
  switch (settings.work) {
    case Work::None:
      return "Start -> Stop";
    case Work::BoxBlur:
      work = "box blur (radius " + std::to_string(settings.radius) + ")";
      break;
    case Work::BusyWait: {
      // %g drops trailing zeros, so 2.5 reads "busy-wait of 2.5 ms", and its short output fits the
      // buffer easily.
      char text[64];
      std::snprintf(text, sizeof text, "busy-wait of %g ms", settings.busy_ms);
      work = text;
      break;
    }
  }
  return "Start -> " + work + " -> Stop";
}

std::string_view OrderName(Order order) {
  return order == Order::OnDemand ? "on demand" : "in sequence";
}

// Spins instead of sleeping, since a sleep may overrun by a scheduler's delay. Zero returns almost
// at once.
void BusyWait(double milliseconds) {
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double, std::milli>(milliseconds));
  while (Clock::now() < until) {
  }
}

}  // namespace hostsim
