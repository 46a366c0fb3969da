// The stopwatch's own cost per command, through the module's entry point,
// against a host whose callbacks do almost nothing; and for scale, one read of
// the counter the module reads, on the same machine in the same run.
//
// After the table the program prints each command's time again as a multiple
// of one counter read.
#include <benchmark/benchmark.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime is POSIX

#include <cstdint>
#include <exception>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effect/records.h"
#include "hostsim/module/plugin_module.h"
#include "minimal_host.h"

namespace timepiece_bench {

namespace {

const char* const COUNTER_READ = "BM_CounterRead";
constexpr std::int64_t NANOSECONDS_PER_SECOND = 1'000'000'000;

hostsim::PluginModule& Module() {
  static const std::unique_ptr<hostsim::PluginModule> module =
      std::make_unique<hostsim::PluginModule>(hostsim::DefaultModulePath());
  return *module;
}

// The module's counter off Windows, read the way the module reads it.
std::int64_t ReadCounter() {
  timespec now{};
  static_cast<void>(clock_gettime(CLOCK_MONOTONIC, &now));
  return static_cast<std::int64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
}

// Fails the benchmark unless the host saw what the commands had to do: no bad
// call, every suite given back, no handle left but the global one.
void CheckHost(benchmark::State& state, std::uint64_t copies, std::uint64_t info_draws) {
  const Tally& seen = HostTally();
  if (state.error_occurred()) {
    return;
  }
  if (seen.bad_calls != 0) {
    state.SkipWithError("the module made host calls the host could not serve");
  } else if (seen.suites_acquired != seen.suites_released) {
    state.SkipWithError("the module did not give back every suite it acquired");
  } else if (LiveHandles() != 1) {
    state.SkipWithError("handles other than the global one are alive");
  } else if (seen.copies != copies) {
    state.SkipWithError("the renders did not each copy their input once");
  } else if (seen.info_draws != info_draws) {
    state.SkipWithError("the renders did not each show the Info panel lines expected");
  }
}

// The module loaded and set up for one benchmark, or null (and the benchmark
// failed) when it cannot be.
std::unique_ptr<MinimalHost> SetUpHost(benchmark::State& state) {
  try {
    return std::make_unique<MinimalHost>(Module().entry_point());
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

std::uint64_t Frames(const benchmark::State& state) {
  return static_cast<std::uint64_t>(state.iterations());
}

void BM_CounterRead(benchmark::State& state) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    benchmark::DoNotOptimize(ReadCounter());
  }
}

// A render of a frame whose pre-render captured `mode`. The handle of each
// frame's record comes from the host's block list, as the pre-render would
// have had it made; the render gives it back.
void RenderLoop(benchmark::State& state, MinimalHost& host, Instance& instance) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    void* const frame = MinimalHost::NewFrameRecord(instance.mode);
    const PF_Err err = host.Render(instance, frame);
    if (err != PF_Err_NONE) {
      state.SkipWithError("the render failed");
      break;
    }
  }
}

void BM_StartRender(benchmark::State& state) {
  const std::unique_ptr<MinimalHost> host = SetUpHost(state);
  if (!host) {
    return;
  }
  Instance start{timepiece::MODE_START};
  ResetTally();
  RenderLoop(state, *host, start);
  CheckHost(state, Frames(state), 0);
}

void BM_StopRender(benchmark::State& state) {
  const std::unique_ptr<MinimalHost> host = SetUpHost(state);
  if (!host) {
    return;
  }
  Instance start{timepiece::MODE_START};
  Instance stop{timepiece::MODE_STOP};
  // Each Stop then reports the time since this Start, as in a timed frame.
  const PF_Err err = host->Render(start, MinimalHost::NewFrameRecord(start.mode));
  if (err != PF_Err_NONE) {
    state.SkipWithError("the Start render failed");
    return;
  }
  ResetTally();
  RenderLoop(state, *host, stop);
  CheckHost(state, Frames(state), Frames(state));
}

// The host takes back each frame's record, as it does with pre-render data
// it does not render.
void BM_PreRender(benchmark::State& state) {
  const std::unique_ptr<MinimalHost> host = SetUpHost(state);
  if (!host) {
    return;
  }
  Instance start{timepiece::MODE_START};
  ResetTally();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    void* published = nullptr;
    const PF_Err err = host->PreRender(start, published);
    if (err != PF_Err_NONE || published == nullptr) {
      state.SkipWithError("the pre-render failed");
      break;
    }
    MinimalHost::DiscardFrameRecord(published);
  }
  CheckHost(state, 0, 0);
}

BENCHMARK(BM_CounterRead)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StartRender)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StopRender)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PreRender)->Unit(benchmark::kNanosecond);

// Passes every report on to the reporter chosen on the command line and keeps
// each benchmark's time per iteration: the median when there are repetitions,
// otherwise the mean of its runs.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  explicit CollectingReporter(benchmark::BenchmarkReporter& display_reporter)
      : display(display_reporter) {}

  bool ReportContext(const Context& context) override { return display.ReportContext(context); }

  void ReportRuns(const std::vector<Run>& reports) override {
    display.ReportRuns(reports);
    for (const Run& run : reports) {
      if (run.error_occurred) {
        continue;
      }
      const std::string& name = run.run_name.function_name;
      if (!timings.contains(name)) {
        order.push_back(name);
      }
      Timing& timing = timings[name];
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        timing.median_ns = Nanoseconds(run);
      } else if (run.run_type == Run::RT_Iteration) {
        timing.sum_ns += Nanoseconds(run);
        ++timing.runs;
      }
    }
  }

  void Finalize() override { display.Finalize(); }

  // Each benchmark's time in nanoseconds and as a multiple of one counter read.
  void PrintSummary(std::ostream& out) const {
    const auto counter = timings.find(COUNTER_READ);
    const double counter_ns = counter != timings.end() ? counter->second.Ns() : 0.0;
    out << std::fixed << std::setprecision(2);
    out << "\nTime per command, and as a multiple of one counter read";
    if (counter_ns > 0.0) {
      out << " (" << counter_ns << " ns)";
    }
    out << ":\n";
    for (const std::string& name : order) {
      const double ns = timings.at(name).Ns();
      out << "  " << std::left << std::setw(16) << name << std::right << std::setw(10) << ns
          << " ns";
      if (counter_ns > 0.0) {
        out << std::setw(10) << ns / counter_ns << " reads\n";
      } else {
        out << "   (no counter read in this run)\n";
      }
    }
  }

 private:
  struct Timing {
    double median_ns = -1.0;
    double sum_ns = 0.0;
    int runs = 0;
    [[nodiscard]] double Ns() const {
      return median_ns >= 0.0 ? median_ns : sum_ns / static_cast<double>(runs);
    }
  };

  static double Nanoseconds(const Run& run) {
    const double per_unit = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    return run.GetAdjustedRealTime() * per_unit;
  }

  benchmark::BenchmarkReporter& display;
  std::map<std::string, Timing> timings;
  std::vector<std::string> order;  // as the benchmarks ran
};

int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  try {
    static_cast<void>(Module());
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  // The default reporter is the library's own, made from the command line; it is not ours to
  // delete.
  benchmark::BenchmarkReporter* const display = benchmark::CreateDefaultDisplayReporter();
  CollectingReporter reporter{*display};
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Beside a machine-readable table the summary goes to the error stream.
  const bool console = dynamic_cast<benchmark::ConsoleReporter*>(display) != nullptr;
  reporter.PrintSummary(console ? std::cout : std::cerr);
  return 0;
}

}  // namespace

}  // namespace timepiece_bench

int main(int argc, char** argv) {
  return timepiece_bench::Main(argc, argv);
}
