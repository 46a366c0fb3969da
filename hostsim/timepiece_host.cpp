// timepiece-host: loads an effect module as the host does, sets it up, and
// renders a composition that brackets an effect of the host's own between a
// Start and a Stop instance, printing what the Stop instance shows in the
// Info panel beside the host's own measure of the same interval.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chart.h"
#include "composition.h"
#include "host.h"
#include "plugin_module.h"
#include "process_info.h"

namespace {

using namespace hostsim;

// Also returned when a frame failed, though the run went on to its end.
constexpr int EXIT_LEFT_BEHIND = 1;
constexpr int EXIT_USAGE = 2;
// Also given for other exceptions out of Run, such as a CSV file that cannot be opened.
constexpr int EXIT_MODULE = 3;
constexpr int EXIT_SETUP = 4;

// The default for --frames repeats the one in Options. Nothing ties the text to the code, so a
// changed default or accepted value has to be changed here too.
constexpr char USAGE[] = R"(usage: timepiece-host [options]

Loads an effect module, shows its property list, its About text and its
parameters, then renders a one-layer composition of
  Start instance -> the host's own effect -> Stop instance
and prints, for every frame, the two Info panel lines the Stop instance
drew beside the host's own measure of the same interval.

options:
  --module PATH           the module file (default: the one beside this program)
  --frames N              frames to render (default 24)
  --width N, --height N   frame size in pixels (default 1920 x 1080)
  --depth 8|16|32         bits a channel; 32 is float (default 8)
  --effect blur|busy|none the effect between Start and Stop (default blur)
  --radius N              the blur's radius in pixels (default 8)
  --busy-ms MS            the busy-wait's length in milliseconds (default 10)
  --order on-demand|sequential
                          how the host renders the effects (default on-demand)
  --csv FILE              write the per-frame figures to FILE
  --svg FILE              draw the per-frame figures as a chart into FILE
  --quiet                 no line per frame; the summary only
  --help                  this text
)";

struct Options {
  // When unset, Run takes DefaultModulePath instead.
  std::optional<std::filesystem::path> module;
  long frames = 24;
  CompositionOptions composition;
  std::optional<std::string> csv;
  std::optional<std::string> svg;
  bool quiet = false;
  bool help = false;
};

// A type of its own lets main tell a bad command line, which points to --help and exits with
// EXIT_USAGE, from a failure during the run.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Both limits are allowed values. The parse has to consume the whole text, so "12x" is refused
// although 12 was read; empty text and a number too large for long come back with an error status.
long WholeNumber(std::string_view option, std::string_view text, long low, long high) {
  long value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
  }
  return value;
}

double Milliseconds(std::string_view option, std::string_view text) {
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // strtod also reads "inf", "nan" and exponents: "1e3" gives 1000, while the finite test turns
  // the first two away. The end test refuses trailing text such as "10ms".
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value < 0 ||
      value > 60'000) {
    throw UsageError(std::string(option) +
                     " needs a number of milliseconds from 0 to 60000, not '" + copy + "'");
  }
  return value;
}

// Reads from index 1, past the program's name. A repeated option overrides the earlier one, and
// --help returns at once, so what follows it is not checked. Every other problem is thrown as a
// UsageError.
Options ParseOptions(std::span<char*> args) {
  Options options;
  CompositionOptions& composition = options.composition;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option == "--help" || option == "-h") {
      options.help = true;
      return options;
    }
    if (option == "--quiet") {
      options.quiet = true;
      continue;
    }
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    if (option.rfind("--", 0) != 0) {
      throw UsageError("unexpected argument '" + std::string(option) + "'");
    }
    // The value after the option; only options that take one ask for it.
    const auto value_of = [&]() -> std::string_view {
      if (i + 1 >= args.size()) {
        throw UsageError(std::string(option) + " needs a value");
      }
      // Advances the loop's own index, so the value is not read again as an option. Each branch
      // must therefore call value_of only once and keep the result if it needs it twice, as
      // --depth does for its message.
      return args[++i];
    };
    if (option == "--module") {
      options.module = std::filesystem::path(std::string(value_of()));
    } else if (option == "--frames") {
      // The upper limit fits a 32-bit integer, which matters because Run casts each frame number
      // to A_long.
      options.frames = WholeNumber(option, value_of(), 1, 100'000'000);
    } else if (option == "--width") {
      composition.width = static_cast<A_long>(WholeNumber(option, value_of(), 1, 16384));
    } else if (option == "--height") {
      composition.height = static_cast<A_long>(WholeNumber(option, value_of(), 1, 16384));
    } else if (option == "--depth") {
      const std::string_view value = value_of();
      if (!ParseDepth(value, composition.depth)) {
        throw UsageError("--depth is 8, 16 or 32, not '" + std::string(value) + "'");
      }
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
    } else {
      throw UsageError("unknown option '" + std::string(option) + "'");
    }
  }
  return options;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  // "0x" and eight digits take 10 characters and the terminator one more, so the 16 are enough.
  // The value 1 gives 0x00000001.
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The module's text, its carriage returns shown as line breaks.
std::string Indented(std::string text, const std::string& indent) {
  // Each break becomes a line feed plus the indent, and the search resumes behind both; otherwise
  // it would find the new line feed again and never end. With an indent of 7, "a\rb" is changed at
  // position 1 and the search goes on at 9, the b. A "\r\n" pair gives two breaks.
  for (std::size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
    text.replace(at, 1, "\n" + indent);
    at += indent.size() + 1;
  }
  return text;
}

void PrintParameters(const std::vector<PF_ParamDef>& params) {
  std::printf("parameters: %zu declared, after the input layer\n", params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    // The list leaves out the input layer, so entry 0 is printed as parameter 1.
    const PF_ParamDef& def = params[i];
    const std::string name = std::string("\"") + def.name + "\"";
    if (def.param_type == PF_Param_POPUP) {
      // A popup without names is shown with an empty list, as building a string from a null
      // pointer is not allowed.
      const std::string choices = def.u.pd.u.namesptr != nullptr ? def.u.pd.u.namesptr : "";
      // Choices are numbered from 1 in the order of their names.
      std::string dephault;
      std::size_t begin = 0;
      // For "Start|Stop", choice 1 spans 0 to 5 and choice 2 spans 6 to 10; begin then becomes 11,
      // past the size of 10, and the loop ends. The test is <= so that an empty last name after a
      // trailing bar still counts as a choice.
      for (A_short choice = 1; begin <= choices.size(); ++choice) {
        // The last name has no bar after it; min turns the npos of that search into the end of the
        // text.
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
      // The note appears here when the flag is set, the reverse of the popup's line, which speaks
      // up when the flag is clear.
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
  // At 8 bytes a double, each Summary holds about 800 kB from its construction on.
  static constexpr std::size_t SAMPLE_SIZE = 100'000;

  // The sample's memory is taken at the start, so that the process does not
  // grow while the sample fills.
  Summary() : sample(SAMPLE_SIZE) {}

  void Add(double value) {
    // Counted first, so that count includes this value both for the slot below and for the draw.
    ++count;
    low = std::min(low, value);
    high = std::max(high, value);
    if (count <= SAMPLE_SIZE) {
      sample[count - 1] = value;
    } else {
      // Reservoir sampling: value number n enters the full sample with a chance of SAMPLE_SIZE / n
      // and pushes out a random older one, which keeps every value so far equally likely to be
      // held. For value 200,000 the draw runs from 0 to 199,999, so it enters half the time.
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
  // Not const, because it reorders the sample in place. Later calls to Add are not harmed, since
  // the order of the slots carries no meaning. Gives 0 when nothing was added.
  [[nodiscard]] double Median() {
    // Until the sample is full, the slots past count still hold their initial zeros and must stay
    // out of the median.
    const auto filled = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(count, SAMPLE_SIZE));
    if (filled == 0) {
      return 0.0;
    }
    const auto first = sample.begin();
    const auto middle = first + filled / 2;
    // Puts the value of rank filled / 2 in its place with nothing greater before it, without
    // sorting the rest.
    std::nth_element(first, middle, first + filled);
    double median = *middle;
    if (filled % 2 == 0) {
      // An even number has two middle values, and the lower is the greatest of the first half. For
      // 1, 2, 3, 4, middle is 3, the greatest before it is 2, and the median is 2.5.
      median = (median + *std::max_element(first, middle)) / 2.0;
    }
    return median;
  }

 private:
  std::uint64_t count = 0;
  // The infinities make the first value both minimum and maximum. They show through min and max
  // while nothing was added, so callers ask empty first.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  std::vector<double> sample;
  // The seed is fixed, so the draws do not differ from one Summary to the next.
  std::mt19937_64 random{0x7469'6D65};
};

// Progress on standard error, once a run has taken more than a moment.
class Progress {
 public:
  explicit Progress(long total_frames)
      : total(total_frames), started(Clock::now()), to_terminal(StandardErrorIsTerminal()) {}

  // Stays silent for the first 1.5 seconds, and after that until the interval since the last
  // message has passed.
  void Frame(long done) {
    const Clock::time_point now = Clock::now();
    if (now - started < std::chrono::milliseconds(1500) || now - shown < interval()) {
      return;
    }
    shown = now;
    // On a terminal the carriage return rewrites the same line. The text never gets shorter as
    // done grows, so no remains of the last message show. Elsewhere each message is a line of its
    // own.
    std::fprintf(stderr, "%sframe %ld of %ld (%.0f%%)%s", to_terminal ? "\r" : "", done, total,
                 100.0 * static_cast<double>(done) / static_cast<double>(total),
                 to_terminal ? "" : "\n");
    std::fflush(stderr);
    open_line = to_terminal;
  }

  void Done() const {
    // The rewritten line has no line break yet; without this one, the next output would continue
    // on it.
    if (open_line) {
      std::fputc('\n', stderr);
    }
  }

 private:
  [[nodiscard]] std::chrono::milliseconds interval() const {
    // A terminal line can be refreshed often, while in a log each message adds a line, hence the
    // longer 5 seconds.
    return std::chrono::milliseconds(to_terminal ? 250 : 5000);
  }

  long total;
  Clock::time_point started;
  Clock::time_point shown{};
  bool to_terminal;
  bool open_line = false;
};

std::string Decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", value);
  return text;
}

std::string Ms(double value, int decimals = 6) {
  char text[64];
  // The star takes the number of decimals from the argument before the value: 2.5 with 3 decimals
  // gives "2.500 ms".
  std::snprintf(text, sizeof text, "%.*f ms", decimals, value);
  return text;
}

// Takes the module through its life in order: load, About, global set-up, parameter set-up,
// frames, set-down, audit. Locals are destroyed in reverse, so the composition goes before the
// host it was given, and the host before the module whose entry point it uses.
int Run(const Options& options) {
  const std::filesystem::path path = options.module.value_or(DefaultModulePath());
  PluginModule module(path);

  std::printf("module: %s\n", module.path().string().c_str());
  std::printf("property list: %zu bytes, %zu properties\n", module.property_list_bytes().size(),
              module.property_list().properties.size());
  for (const std::string& line : DescribePropertyList(module.property_list())) {
    std::printf("  %s\n", line.c_str());
  }

  Host host(module.entry_point());
  const Host::CommandResult about = host.About();
  // The seven spaces are the width of "About: ", so further lines align with the first.
  std::printf("About: %s\n", Indented(about.out_data.return_msg, "       ").c_str());

  const Host::CommandResult setup = host.GlobalSetup();
  if (setup.err != PF_Err_NONE) {
    std::fprintf(stderr, "timepiece-host: the module's global set-up failed with error %d\n",
                 setup.err);
    return EXIT_SETUP;
  }
  std::printf("global set-up: version %s, out flags %s, out flags 2 %s\n",
              Hex(setup.out_data.my_version).c_str(),
              Hex(static_cast<std::uint32_t>(setup.out_data.out_flags)).c_str(),
              Hex(static_cast<std::uint32_t>(setup.out_data.out_flags2)).c_str());
  const Host::CommandResult params = host.ParamsSetup();
  if (params.err != PF_Err_NONE) {
    std::fprintf(stderr, "timepiece-host: the module's parameter set-up failed with error %d\n",
                 params.err);
    return EXIT_SETUP;
  }
  PrintParameters(host.declared_params());

  Composition composition(host, options.composition);
  const CompositionOptions& settings = options.composition;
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
  // Shows the heading before a long render, and ahead of the progress on standard error.
  std::fflush(stdout);

  std::ofstream csv;
  if (options.csv) {
    // Opened before the first frame, so that a path that cannot be written ends the run before the
    // rendering rather than after it.
    csv.open(*options.csv);
    if (!csv) {
      throw std::runtime_error("cannot write " + *options.csv);
    }
    // The columns have to keep the order in which the frame loop writes its fields.
    csv << "frame,line1,line2,module_ms,host_ms,difference_ms,outer_ms,effect_ms\n";
  }
  std::optional<Chart> chart;
  if (options.svg) {
    chart.emplace(options.frames);
  }

  // Nothing is recorded from here on, so that long runs stay flat in memory.
  host.SetRecording(false);
  // The three summaries take a value for the same frames and start from the same seed, so even
  // once sampling sets in they hold the same frames.
  Summary module_ms;
  Summary host_ms;
  Summary difference_ms;
  long failed = 0;
  Progress progress(options.frames);
  std::optional<std::size_t> resident_after_first;
  for (long frame = 0; frame < options.frames; ++frame) {
    const FrameReport report = composition.RenderFrame(static_cast<A_long>(frame));
    if (frame == 0) {
      // Taken after the first frame, so that memory first needed for rendering is part of the
      // baseline and the last figure shows growth over the frames that follow.
      resident_after_first = ResidentBytes();
    }
    // A render without an error but without a reading counts as failed too. Such a frame is left
    // out of the summaries, the CSV and the chart, so their frame numbers can have gaps.
    if (report.err != PF_Err_NONE || !report.reading_ms) {
      ++failed;
      std::printf("frame %ld: the render failed with error %d\n", frame + 1, report.err);
      continue;
    }
    const double reading = *report.reading_ms;
    module_ms.Add(reading);
    host_ms.Add(report.host_ms);
    // Positive when the module measured more than the host.
    difference_ms.Add(reading - report.host_ms);
    if (!options.quiet) {
      std::printf("frame %4ld  %s | %s    host %s\n", frame + 1, report.info->first.c_str(),
                  report.info->second.c_str(), Ms(report.host_ms).c_str());
    }
    if (csv.is_open()) {
      csv << frame + 1 << ',' << report.info->first << ',' << report.info->second << ','
          << Decimal(reading) << ',' << Decimal(report.host_ms) << ','
          << Decimal(reading - report.host_ms) << ',' << Decimal(report.outer_ms) << ','
          << Decimal(report.work_ms) << '\n';
    }
    if (chart) {
      // The chart gets the frame counted from 0, while the printed lines and the CSV count from 1.
      chart->Add(frame, reading, report.host_ms);
    }
    progress.Frame(frame + 1);
  }
  progress.Done();

  // Counts the frames that gave a reading, not those asked for. The cast matches %llu, as the type
  // behind uint64_t differs between platforms.
  std::printf("\nsummary of %llu frame%s%s:\n", static_cast<unsigned long long>(module_ms.size()),
              module_ms.size() == 1 ? "" : "s",
              module_ms.size() > Summary::SAMPLE_SIZE ? " (medians of a uniform sample)" : "");
  if (!module_ms.empty()) {
    std::printf("  %-22s %18s %18s %18s\n", "", "minimum", "median", "maximum");
    // Takes the Summary by plain reference because Median reorders it.
    const auto row = [](const char* name, Summary& summary) {
      const double median = summary.Median();
      std::printf("  %-22s %18s %18s %18s\n", name, Ms(summary.min()).c_str(), Ms(median).c_str(),
                  Ms(summary.max()).c_str());
    };
    row("module (Info panel)", module_ms);
    row("host measure", host_ms);
    // The median of the differences, not the difference of the medians. With module times 1, 5, 9
    // and host times 1, 2, 8, the differences are 0, 3, 1 and their median is 1, while the medians
    // 5 and 2 lie 3 apart.
    row("module - host", difference_ms);
  }
  if (failed > 0) {
    std::printf("  %ld frame%s failed\n", failed, failed == 1 ? "" : "s");
  }
  std::printf("one reading of the counter costs %.1f ns here\n", CounterReadNanoseconds());
  if (resident_after_first) {
    // The line needs both figures; it is left out if either could not be had.
    if (const std::optional<std::size_t> resident_now = ResidentBytes()) {
      std::printf("resident memory: %.1f MiB after the first frame, %.1f MiB after the last\n",
                  static_cast<double>(*resident_after_first) / 1048576.0,
                  static_cast<double>(*resident_now) / 1048576.0);
    }
  }
  if (csv.is_open()) {
    // Closing writes out the rows still buffered before the message names the file.
    csv.close();
    std::printf("per-frame figures written to %s\n", options.csv->c_str());
  }
  if (chart) {
    // The chart exists only when --svg was given, so its path can be read without another test.
    chart->Write(*options.svg, composition.Describe() + ", " + std::to_string(settings.width) +
                                   " x " + std::to_string(settings.height) + ", " +
                                   std::string(OrderName(settings.order)));
    std::printf("chart drawn into %s\n", options.svg->c_str());
  }

  // Recording was off for the frames; it is back on before the set-down call.
  host.SetRecording(true);
  const PF_Err setdown = host.GlobalSetdown();
  // Audited after the set-down, so what the module gives back there does not count as left behind.
  std::vector<std::string> left = host.Audit();
  if (setdown != PF_Err_NONE) {
    left.push_back("the global set-down failed with error " + std::to_string(setdown));
  }
  if (host.OutstandingSuites() > 0) {
    left.push_back(std::to_string(host.OutstandingSuites()) + " suite(s) not released");
  }
  std::printf("global set-down: %s\n", left.empty() ? "nothing left behind: no handle, no suite"
                                                    : "the module left behind:");
  for (const std::string& problem : left) {
    std::printf("  %s\n", problem.c_str());
  }
  // A clean exit needs both an empty list and no failed frame.
  return left.empty() && failed == 0 ? 0 : EXIT_LEFT_BEHIND;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    // Parsed in a try of its own, so a bad command line is reported before any module is loaded.
    options = ParseOptions(std::span(argv, static_cast<std::size_t>(argc)));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "timepiece-host: %s (see --help)\n", error.what());
    return EXIT_USAGE;
  }
  if (options.help) {
    // Help that was asked for is a normal result: it goes to standard output and the program exits
    // with 0.
    std::fputs(USAGE, stdout);
    return 0;
  }
  try {
    return Run(options);
  } catch (const ModuleError& error) {
    // Standard output may still hold buffered lines; writing them first keeps the error message
    // after the output that led up to it.
    std::fflush(stdout);
    std::fprintf(stderr, "timepiece-host: %s\n", error.what());
    return EXIT_MODULE;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "timepiece-host: %s\n", error.what());
    return EXIT_MODULE;
  }
}
