// timepiece-host: loads an effect module as the host does, sets it up, and
// renders a composition that brackets an effect of the host's own between a
// Start and a Stop instance, printing what the Stop instance shows in the
// Info panel beside the host's own measure of the same interval.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/base/text.h"
#include "hostsim/cli/chart.h"
#include "hostsim/cli/crash_report.h"
#include "hostsim/cli/output_file.h"
#include "hostsim/cli/process_info.h"
#include "hostsim/host/host.h"
#include "hostsim/module/module_checks.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/render/timing_run.h"
#include "hostsim/render/scenarios.h"

namespace {

using namespace hostsim;

// Exit statuses; the usage text and the README document them.
constexpr int EXIT_FAILED = 1;  // a frame failed, a host rule broken, something left behind
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_MODULE = 3;
constexpr int EXIT_SETUP = 4;
constexpr int EXIT_OUTPUT = 5;
constexpr int EXIT_MEMORY = 6;
constexpr int EXIT_CRASH = 7;

constexpr char PROGRAM[] = "timepiece-host";

constexpr char USAGE[] = R"(usage: timepiece-host [options]

Loads an effect module, shows its property list, its About text and its
parameters, then renders a one-layer composition of
  Start instance -> the host's own effect -> Stop instance
and prints, for every frame, the two Info panel lines the Stop instance
drew beside the host's own measure of the same interval. With --scenario it
renders one of the patterns of real hosts instead, and says of every reading
whether it measures what it should.

options:
  --module PATH           the module file, a path from the current folder
                          (default: the one beside this program)
  --frames N              frames to render (default 24)
  --width N, --height N   frame size in pixels (default 1920 x 1080;
                          320 x 180 in a scenario)
  --depth 8|16|32         bits a channel; 32 is float (default 8)
  --effect blur|busy|none the effect between Start and Stop (default blur)
  --radius N              the blur's radius in pixels (default 8)
  --busy-ms MS            the busy-wait's length in milliseconds (default 10;
                          in a scenario 3, twice that on even frames)
  --order on-demand|sequential
                          how the host renders the effects (default on-demand)
  --csv FILE              write the per-frame figures to FILE
  --svg FILE              draw the per-frame figures as a chart into FILE
  --scenario NAME         render one of the patterns of real hosts;
                          '--scenario list' names them
  --quiet                 no line per frame: the module's description,
                          then the summary
  --help                  this text

Numbers are decimal digits: N is a whole number, MS may have one decimal
point (2, 2.5, 0.25). A scenario takes --module, --width, --height, --depth
and --busy-ms only. FILE is checked before the module is loaded, may not be
the module file, and is written only once the frames are through: into a
temporary file beside it, renamed to FILE at the end, so that a run that
ends early (exit status 3 to 7) leaves FILE as it was.

exit status:
  0  every frame rendered, and the module left nothing behind
  1  a frame failed, or the module broke a host rule or left something behind
  2  a bad option
  3  a module file it cannot use: missing, unreadable, no effect module, or a
     property list the host cannot read
  4  the module's set-up failed, or global set-up declared a version or
     flags other than its property list
  5  an output file it cannot write, or one that is the module file
  6  out of memory
  7  the module crashed; the message names the command it was running
)";

struct Options {
  std::optional<std::filesystem::path> module;
  long frames = 24;
  TimingOptions composition;
  ScenarioOptions scenario_settings;
  std::optional<std::string> csv;
  std::optional<std::string> svg;
  std::optional<std::string> scenario;
  bool quiet = false;
  bool help = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one grammar of numbers in options: decimal digits, and where a
// fraction is allowed, at most one point with digits on both sides.
bool IsDecimal(std::string_view text, bool fraction_allowed) {
  std::size_t digits_before = 0;
  std::size_t digits_after = 0;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++(point ? digits_after : digits_before);
    } else if (c == '.' && fraction_allowed && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits_before > 0 && (!point || digits_after > 0);
}

long WholeNumber(std::string_view option, std::string_view text, long low, long high) {
  long value = 0;
  const bool decimal = IsDecimal(text, false);
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!decimal || status != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + " in decimal digits, not '" +
                     std::string(text) + "'");
  }
  return value;
}

double Milliseconds(std::string_view option, std::string_view text) {
  const std::string copy(text);
  const double value = IsDecimal(copy, true) ? std::strtod(copy.c_str(), nullptr) : -1.0;
  if (value < 0 || value > 60'000) {
    throw UsageError(std::string(option) +
                     " needs a number of milliseconds from 0 to 60000 in decimal digits, not '" +
                     copy + "'");
  }
  return value;
}

Options ParseOptions(std::span<char*> args) {
  Options options;
  TimingOptions& composition = options.composition;
  std::vector<std::string> given;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option == "--help" || option == "-h") {
      options.help = true;
      return options;
    }
    if (option.rfind("--", 0) != 0) {
      throw UsageError("unexpected argument '" + std::string(option) + "'");
    }
    given.emplace_back(option);
    if (option == "--quiet") {
      options.quiet = true;
      continue;
    }
    // The value after the option; only options that take one ask for it.
    const auto value_of = [&]() -> std::string_view {
      if (i + 1 >= args.size()) {
        throw UsageError(std::string(option) + " needs a value");
      }
      return args[++i];
    };
    if (option == "--module") {
      options.module = std::filesystem::path(std::string(value_of()));
    } else if (option == "--frames") {
      options.frames = WholeNumber(option, value_of(), 1, 100'000'000);
    } else if (option == "--width") {
      composition.width = static_cast<A_long>(WholeNumber(option, value_of(), 1, 16384));
      options.scenario_settings.width = composition.width;
    } else if (option == "--height") {
      composition.height = static_cast<A_long>(WholeNumber(option, value_of(), 1, 16384));
      options.scenario_settings.height = composition.height;
    } else if (option == "--depth") {
      const std::string_view value = value_of();
      if (!ParseDepth(value, composition.depth)) {
        throw UsageError("--depth is 8, 16 or 32, not '" + std::string(value) + "'");
      }
      options.scenario_settings.depth = composition.depth;
    } else if (option == "--effect") {
      const std::string_view value = value_of();
      if (value == "blur") {
        composition.work = Work::BoxBlur;
      } else if (value == "busy") {
        composition.work = Work::BusyWait;
      } else if (value == "none") {
        composition.work = Work::None;
      } else {
        throw UsageError("--effect is blur, busy or none, not '" + std::string(value) + "'");
      }
    } else if (option == "--radius") {
      composition.radius = static_cast<int>(WholeNumber(option, value_of(), 0, 1000));
    } else if (option == "--busy-ms") {
      composition.busy_ms = Milliseconds(option, value_of());
      options.scenario_settings.effect_ms = composition.busy_ms;
    } else if (option == "--order") {
      const std::string_view value = value_of();
      if (value == "on-demand") {
        composition.order = Order::OnDemand;
      } else if (value == "sequential") {
        composition.order = Order::Sequential;
      } else {
        throw UsageError("--order is on-demand or sequential, not '" + std::string(value) + "'");
      }
    } else if (option == "--csv") {
      options.csv = std::string(value_of());
    } else if (option == "--svg") {
      options.svg = std::string(value_of());
    } else if (option == "--scenario") {
      const std::string_view value = value_of();
      const auto known = Scenarios();
      if (value != "list" && std::none_of(known.begin(), known.end(), [value](const auto& info) {
            return info.name == value;
          })) {
        throw UsageError("--scenario is 'list' or the name of a scenario, not '" +
                         std::string(value) + "'");
      }
      options.scenario = std::string(value);
    } else {
      throw UsageError("unknown option '" + std::string(option) + "'");
    }
  }
  if (options.scenario) {
    for (const std::string& option : given) {
      if (option != "--scenario" && option != "--module" && option != "--width" &&
          option != "--height" && option != "--depth" && option != "--busy-ms") {
        throw UsageError("--scenario renders frames of its own; it does not take " + option);
      }
    }
  }
  return options;
}

// The module's text, its carriage returns shown as line breaks.
std::string Indented(std::string text, const std::string& indent) {
  for (std::size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
    text.replace(at, 1, "\n" + indent);
    at += indent.size() + 1;
  }
  return text;
}

void PrintParameters(const std::vector<PF_ParamDef>& params) {
  std::printf("parameters: %zu declared, after the input layer\n", params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    const PF_ParamDef& def = params[i];
    const std::string name = std::string("\"") + def.name + "\"";
    if (def.param_type == PF_Param_POPUP) {
      const std::string choices = def.u.pd.u.namesptr != nullptr ? def.u.pd.u.namesptr : "";
      // Choices are numbered from 1 in the order of their names.
      std::string dephault;
      std::size_t begin = 0;
      for (A_short choice = 1; begin <= choices.size(); ++choice) {
        const std::size_t end = std::min(choices.find('|', begin), choices.size());
        if (choice == def.u.pd.dephault) {
          dephault = choices.substr(begin, end - begin);
        }
        begin = end + 1;
      }
      std::printf("  %zu  %-8s popup, choices \"%s\", default %d (\"%s\")%s\n", i + 1, name.c_str(),
                  choices.c_str(), def.u.pd.dephault, dephault.c_str(),
                  (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0 ? "" : ", can change over time");
    } else if (def.param_type == PF_Param_SLIDER) {
      std::printf(
          "  %zu  %-8s slider, values %d to %d, dragged %d to %d, default %d%s\n", i + 1,
          name.c_str(), def.u.sd.valid_min, def.u.sd.valid_max, def.u.sd.slider_min,
          def.u.sd.slider_max, def.u.sd.dephault,
          (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0 ? ", cannot change over time" : "");
    } else {
      std::printf("  %zu  %-8s type %d\n", i + 1, name.c_str(), def.param_type);
    }
  }
}

// Minimum, maximum and count of everything; the median of a uniform sample,
// so that memory stays flat however many frames are rendered.
class Summary {
 public:
  static constexpr std::size_t SAMPLE_SIZE = 100'000;

  // The sample's memory is taken at the start, so that the process does not
  // grow while the sample fills.
  Summary() : sample(SAMPLE_SIZE) {}

  void Add(double value) {
    ++count;
    low = std::min(low, value);
    high = std::max(high, value);
    if (count <= SAMPLE_SIZE) {
      sample[count - 1] = value;
    } else {
      std::uniform_int_distribution<std::uint64_t> pick(0, count - 1);
      const std::uint64_t slot = pick(random);
      if (slot < SAMPLE_SIZE) {
        sample[slot] = value;
      }
    }
  }

  [[nodiscard]] bool empty() const { return count == 0; }
  [[nodiscard]] std::uint64_t size() const { return count; }
  [[nodiscard]] double min() const { return low; }
  [[nodiscard]] double max() const { return high; }
  [[nodiscard]] double Median() {
    const auto filled = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(count, SAMPLE_SIZE));
    if (filled == 0) {
      return 0.0;
    }
    const auto first = sample.begin();
    const auto middle = first + filled / 2;
    std::nth_element(first, middle, first + filled);
    double median = *middle;
    if (filled % 2 == 0) {
      median = (median + *std::max_element(first, middle)) / 2.0;
    }
    return median;
  }

 private:
  std::uint64_t count = 0;
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  std::vector<double> sample;
  std::mt19937_64 random{0x7469'6D65};
};

// Progress on standard error, once a run has taken more than a moment.
class Progress {
 public:
  explicit Progress(long total_frames)
      : total(total_frames), started(Clock::now()), to_terminal(StandardErrorIsTerminal()) {}

  void Frame(long done) {
    const Clock::time_point now = Clock::now();
    if (now - started < std::chrono::milliseconds(1500) || now - shown < interval()) {
      return;
    }
    shown = now;
    std::fprintf(stderr, "%sframe %ld of %ld (%.0f%%)%s", to_terminal ? "\r" : "", done, total,
                 100.0 * static_cast<double>(done) / static_cast<double>(total),
                 to_terminal ? "" : "\n");
    std::fflush(stderr);
    open_line = to_terminal;
  }

  void Done() const {
    if (open_line) {
      std::fputc('\n', stderr);
    }
  }

 private:
  [[nodiscard]] std::chrono::milliseconds interval() const {
    return std::chrono::milliseconds(to_terminal ? 250 : 5000);
  }

  long total;
  Clock::time_point started;
  Clock::time_point shown{};
  bool to_terminal;
  bool open_line = false;
};

std::string Decimal(double value) {
  return Fixed(value, 9);
}

std::string Ms(double value) {
  return Fixed(value, 6) + " ms";
}

// Global set-down, sent once on every way out after a successful set-up.
class SetDown {
 public:
  explicit SetDown(Host& frame_host) : host(frame_host) {}
  ~SetDown() {
    if (!done) {
      try {
        host.GlobalSetdown();
      } catch (...) {  // NOLINT(bugprone-empty-catch): already on the way out
      }
    }
  }
  SetDown(const SetDown&) = delete;
  SetDown& operator=(const SetDown&) = delete;
  SetDown(SetDown&&) = delete;
  SetDown& operator=(SetDown&&) = delete;

  // Sets the module down, then gives back what the host itself still holds
  // of it, and prints what the module left behind. Whether it left nothing.
  bool Now() {
    done = true;
    SetActivity("while setting the module down");
    const PF_Err err = host.GlobalSetdown();
    SetActivity("outside any command");
    // Pre-render data no render took is the host's to give back, not the
    // module's: reported apart from what the module left.
    const std::vector<PF_Handle> held = host.PreRenderDataHeld();
    std::size_t held_bytes = 0;
    for (const PF_Handle handle : held) {
      held_bytes += host.HandleBlock(handle).size();
      host.DiscardHandle(handle);
    }
    std::vector<std::string> left = host.Audit();
    if (err != PF_Err_NONE) {
      left.push_back("the global set-down failed with error " + std::to_string(err));
    }
    if (host.OutstandingSuites() > 0) {
      left.push_back(std::to_string(host.OutstandingSuites()) + " suite(s) not released");
    }
    std::printf("global set-down: %s\n", left.empty() ? "nothing left behind: no handle, no suite"
                                                      : "the module left behind:");
    for (const std::string& problem : left) {
      std::printf("  %s\n", problem.c_str());
    }
    if (!held.empty()) {
      std::printf(
          "the host's leftover: %zu pre-render data handle%s (%zu bytes) that no render took; "
          "the host gives %s back itself\n",
          held.size(), held.size() == 1 ? "" : "s", held_bytes, held.size() == 1 ? "it" : "them");
    }
    return left.empty();
  }

 private:
  Host& host;
  bool done = false;
};

int RunScenario(Host& host, SetDown& set_down, const Options& options) {
  const std::string& name = *options.scenario;
  const ScenarioOptions& settings = options.scenario_settings;
  std::printf(
      "scenario: %s, frames of %d x %d pixels, %d bits a channel; the effect busy-waits %g ms on "
      "odd frames, %g ms on even ones\n",
      name.c_str(), settings.width, settings.height, static_cast<int>(settings.depth),
      settings.effect_ms, 2 * settings.effect_ms);
  SetActivity("while rendering");
  const ScenarioResult result = hostsim::RunScenario(name, host, settings);
  SetActivity("outside any command");
  for (const std::string& line : result.setting) {
    std::printf("  %s\n", line.c_str());
  }
  std::printf(
      "module ms: the Info panel's reading; host ms: the host's measure from the Start the module "
      "stamped last; should ms: from the end of its own Start's render, less other work; held: "
      "pre-render data the host holds\n\n");
  for (const std::string& line : ScenarioTable(result)) {
    std::printf("%s\n", line.c_str());
  }
  for (const std::string& failure : result.failures) {
    std::printf("failed: %s\n", failure.c_str());
  }
  std::printf("\n");
  const bool clean = set_down.Now();
  return clean && result.failures.empty() ? 0 : EXIT_FAILED;
}

int Run(const Options& options) {
  const std::filesystem::path module_path = options.module.value_or(DefaultModulePath());

  // Every output is checked before the module is touched.
  SetActivity("while checking the outputs");
  std::vector<RefusedFile> refused{{module_path, "the module file"}};
  std::optional<OutputFile> csv;
  std::optional<OutputFile> svg;
  if (options.csv) {
    csv.emplace("--csv", *options.csv, refused);
    refused.push_back({csv->target(), "the --csv file"});
  }
  if (options.svg) {
    svg.emplace("--svg", *options.svg, refused);
  }

  SetActivity("while loading the module");
  PluginModule module(module_path);
  SetActivity("outside any command");

  std::printf("module: %s\n", module.path().string().c_str());
  std::printf("property list: %zu bytes, %zu properties\n", module.property_list_bytes().size(),
              module.property_list().properties.size());
  for (const std::string& line : DescribePropertyList(module.property_list())) {
    std::printf("  %s\n", PrintableText(line).c_str());
  }

  Host host(module.entry_point());
  const Host::CommandResult about = host.About();
  std::printf("About: %s\n", Indented(about.out_data.return_msg, "       ").c_str());

  const Host::CommandResult setup = host.GlobalSetup();
  if (setup.err != PF_Err_NONE) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the module's global set-up failed with error %d\n", PROGRAM,
                 setup.err);
    return EXIT_SETUP;
  }
  SetDown set_down(host);
  std::printf("global set-up: version %s, out flags %s, out flags 2 %s\n",
              Hex(setup.out_data.my_version).c_str(),
              Hex(static_cast<std::uint32_t>(setup.out_data.out_flags)).c_str(),
              Hex(static_cast<std::uint32_t>(setup.out_data.out_flags2)).c_str());
  // The host reads the version and flags twice, and they must agree.
  if (const std::vector<std::string> disagreements =
          SetupDisagreements(module.property_list(), setup.out_data);
      !disagreements.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: '%s' declares otherwise at set-up than in its property list: %s\n",
                 PROGRAM, PrintableText(module.path().string()).c_str(),
                 JoinProblems(disagreements).c_str());
    return EXIT_SETUP;
  }
  const Host::CommandResult params = host.ParamsSetup();
  if (params.err != PF_Err_NONE) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the module's parameter set-up failed with error %d\n", PROGRAM,
                 params.err);
    return EXIT_SETUP;
  }
  PrintParameters(host.declared_params());

  if (options.scenario) {
    return RunScenario(host, set_down, options);
  }

  SetActivity("while making the composition's images");
  TimingRun composition(host, options.composition);
  SetActivity("outside any command");
  const TimingOptions& settings = options.composition;
  std::printf(
      "composition: one layer of %d x %d pixels, %d bits a channel%s, %ld frame%s, "
      "rendered %s\n  %s\n",
      settings.width, settings.height, static_cast<int>(settings.depth),
      settings.depth == Depth::Float32 ? " (float)" : "", options.frames,
      options.frames == 1 ? "" : "s", std::string(OrderName(settings.order)).c_str(),
      composition.Describe().c_str());
  std::printf(
      "host measure: from the Start render's last call to the host to the return of the Stop "
      "render's checkout_output\n\n");
  std::fflush(stdout);

  std::optional<Chart> chart;
  if (svg) {
    chart.emplace(options.frames);
  }
  std::optional<std::string> output_error;
  const auto write_csv = [&](const std::string& line) {
    if (csv && !output_error) {
      try {
        csv->Write(line);
      } catch (const OutputError& error) {
        output_error = error.what();
      }
    }
  };
  write_csv("frame,line1,line2,module_ms,host_ms,difference_ms,outer_ms,effect_ms\n");

  // Nothing is recorded from here on, so that long runs stay flat in memory.
  host.SetRecording(false);
  Summary module_ms;
  Summary host_ms;
  Summary difference_ms;
  long failed = 0;
  Progress progress(options.frames);
  std::optional<std::size_t> resident_after_first;
  SetActivity("while rendering");
  for (long frame = 0; frame < options.frames && !output_error; ++frame) {
    const FrameReport report = composition.RenderFrame(static_cast<A_long>(frame));
    if (frame == 0) {
      resident_after_first = ResidentBytes();
    }
    if (report.err != PF_Err_NONE || !report.reading_ms) {
      ++failed;
      std::printf("frame %ld: the render failed with error %d\n", frame + 1, report.err);
      continue;
    }
    const double reading = *report.reading_ms;
    module_ms.Add(reading);
    host_ms.Add(report.host_ms);
    difference_ms.Add(reading - report.host_ms);
    if (!options.quiet) {
      std::printf("frame %4ld  %s | %s    host %s\n", frame + 1,
                  PrintableText(report.info->first).c_str(),
                  PrintableText(report.info->second).c_str(), Ms(report.host_ms).c_str());
    }
    write_csv(std::to_string(frame + 1) + ',' + report.info->first + ',' + report.info->second +
              ',' + Decimal(reading) + ',' + Decimal(report.host_ms) + ',' +
              Decimal(reading - report.host_ms) + ',' + Decimal(report.outer_ms) + ',' +
              Decimal(report.work_ms) + '\n');
    if (chart) {
      chart->Add(frame, reading, report.host_ms);
    }
    progress.Frame(frame + 1);
  }
  SetActivity("outside any command");
  progress.Done();

  std::printf("\nsummary of %llu frame%s%s:\n", static_cast<unsigned long long>(module_ms.size()),
              module_ms.size() == 1 ? "" : "s",
              module_ms.size() > Summary::SAMPLE_SIZE ? " (medians of a uniform sample)" : "");
  if (!module_ms.empty()) {
    std::printf("  %-22s %18s %18s %18s\n", "", "minimum", "median", "maximum");
    const auto row = [](const char* name, Summary& summary) {
      const double median = summary.Median();
      std::printf("  %-22s %18s %18s %18s\n", name, Ms(summary.min()).c_str(), Ms(median).c_str(),
                  Ms(summary.max()).c_str());
    };
    row("module (Info panel)", module_ms);
    row("host measure", host_ms);
    row("module - host", difference_ms);
  }
  if (failed > 0) {
    std::printf("  %ld frame%s failed\n", failed, failed == 1 ? "" : "s");
  }
  std::printf("one reading of the counter costs %.1f ns here\n", CounterReadNanoseconds());
  if (resident_after_first) {
    if (const std::optional<std::size_t> resident_now = ResidentBytes()) {
      std::printf("resident memory: %.1f MiB after the first frame, %.1f MiB after the last\n",
                  static_cast<double>(*resident_after_first) / 1048576.0,
                  static_cast<double>(*resident_now) / 1048576.0);
    }
  }

  host.SetRecording(true);
  const bool clean = set_down.Now();

  // The outputs take their names only now that the run is through.
  SetActivity("while writing the outputs");
  if (output_error) {
    throw OutputError(*output_error);
  }
  if (csv) {
    csv->Commit();
    std::printf("per-frame figures written to %s\n", csv->target().string().c_str());
  }
  if (svg) {
    svg->Write(chart->Svg(composition.Describe() + ", " + std::to_string(settings.width) + " x " +
                          std::to_string(settings.height) + ", " +
                          std::string(OrderName(settings.order))));
    svg->Commit();
    std::printf("chart drawn into %s\n", svg->target().string().c_str());
  }
  SetActivity("outside any command");
  return clean && failed == 0 ? 0 : EXIT_FAILED;
}

// One line on standard error, after what was printed so far.
int Fail(int status, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(std::span(argv, static_cast<std::size_t>(argc)));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "%s: %s (see --help)\n", PROGRAM, error.what());
    return EXIT_USAGE;
  }
  if (options.help) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (options.scenario == "list") {
    for (const ScenarioInfo& info : Scenarios()) {
      std::printf("%-14s %s\n", std::string(info.name).c_str(), std::string(info.summary).c_str());
    }
    return 0;
  }
  InstallCrashReport(PROGRAM, EXIT_CRASH);
  try {
    return Run(options);
  } catch (const ModuleError& error) {
    return Fail(EXIT_MODULE, error.what());
  } catch (const OutputError& error) {
    return Fail(EXIT_OUTPUT, error.what());
  } catch (const std::bad_alloc&) {
    return Fail(EXIT_MEMORY, std::string("out of memory ") + Activity());
  } catch (const std::exception& error) {
    return Fail(EXIT_FAILED, std::string(error.what()) + " (" + Activity() + ")");
  }
}
