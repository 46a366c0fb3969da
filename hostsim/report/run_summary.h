// A timing run's summary: what its readings were, what they should have
// been, what they got wrong, by verdict, and what the stopwatch adds;
// gathered frame by frame in memory that does not grow with the run.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/judge/reading.h"
#include "hostsim/record/vocabulary.h"
#include "hostsim/report/columns.h"
#include "hostsim/report/summary.h"

namespace hostsim {

// Milliseconds as the report's lines show them: "0.500123 ms".
std::string ReportMs(double value);

class RunSummary {
 public:
  // A frame that gave a reading, and one that did not. A reading that is no
  // finite number is counted by its verdict and apart, and left out of the
  // figures.
  void Add(const Reading& reading);
  void Failed() { ++failed; }
  // A frame gave no reading, or one that fits no Start: the module's fault.
  [[nodiscard]] bool AnyFailed() const {
    return failed > 0 || verdicts[VerdictIndex(Verdict::FitsNoStart)] > 0;
  }

  // How the run went, besides its readings: the frames a second and the
  // share of that time the module's lock was held.
  struct Pace {
    long rendered = 0;
    double seconds = 0.0;
    double lock_share = 0.0;
  };
  // `counter_read_ns`: what one reading of the counter costs in the module's process.
  void Print(const TimingOptions& settings, const Pace& pace, double counter_read_ns);

  // "3 exact, 19 from another frame's Start, 2 include other work".
  [[nodiscard]] std::string VerdictCounts() const;

 private:
  // The statistics of a set of readings: one for each column of a reading
  // the summary shows (columns.h), in the summary's order.
  struct Figures {
    Figures();
    std::vector<const Column*> shown;
    std::vector<Summary> figures;

    void Add(const Reading& reading);
    void Print();
    // How many readings it holds (every reading has its first figure, the
    // module's), and whether its medians are of a sample.
    [[nodiscard]] std::uint64_t count() const {
      return figures.empty() ? 0 : figures.front().size();
    }
    [[nodiscard]] bool sampled() const { return !figures.empty() && figures.front().sampled(); }
  };
  // The error of the readings of one verdict, over a smaller sample.
  static constexpr std::size_t VERDICT_SAMPLE = 10'000;
  // One summary over that sample for each index given.
  template <std::size_t... Index>
  static std::array<Summary, sizeof...(Index)> SmallSamples(
      std::index_sequence<Index...> /*indices*/) {
    return {(static_cast<void>(Index), Summary(VERDICT_SAMPLE))...};
  }

  Figures all;
  Figures exact;  // of the exact readings alone
  std::array<long, VERDICTS.size()> verdicts{};
  std::array<Summary, VERDICTS.size()> errors =
      SmallSamples(std::make_index_sequence<VERDICTS.size()>());
  std::optional<Reading> first_frame;
  long failed = 0;
  long non_finite = 0;
};

}  // namespace hostsim
