// What timepiece-host keeps of a long run: statistics that take the same
// memory after a hundred frames as after a hundred million, and progress on
// standard error once a run takes more than a moment.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hostsim/base/clock.h"
#include "hostsim/base/process_info.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"

namespace hostsim {

// Minimum, maximum and count of everything; the median of a uniform sample,
// so that memory stays flat however many frames are rendered.
class Summary {
 public:
  static constexpr std::size_t SAMPLE_SIZE = 100'000;

  // The sample's memory is taken at the start, so that the process does not
  // grow while the sample fills.
  explicit Summary(std::size_t sample_size = SAMPLE_SIZE) : sample(sample_size) {}

  void Add(double value) {
    ++count;
    // A running mean, which no run of large values overflows as a sum would.
    const auto n = static_cast<double>(count);
    mean = mean - mean / n + value / n;
    low = std::min(low, value);
    high = std::max(high, value);
    if (count <= sample.size()) {
      sample[count - 1] = value;
    } else {
      std::uniform_int_distribution<std::uint64_t> pick(0, count - 1);
      const std::uint64_t slot = pick(random);
      if (slot < sample.size()) {
        sample[slot] = value;
      }
    }
  }

  [[nodiscard]] bool empty() const { return count == 0; }
  [[nodiscard]] double Mean() const { return mean; }
  // The value `share` of the sample lies at or below (0.95: the 95th
  // percentile), nearest rank.
  [[nodiscard]] double Percentile(double share) {
    const auto filled = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(count, sample.size()));
    if (filled == 0) {
      return 0.0;
    }
    const auto rank = std::clamp<std::ptrdiff_t>(
        static_cast<std::ptrdiff_t>(std::ceil(share * static_cast<double>(filled))) - 1, 0,
        filled - 1);
    const auto first = sample.begin();
    std::nth_element(first, first + rank, first + filled);
    return *(first + rank);
  }
  [[nodiscard]] std::uint64_t size() const { return count; }
  // Whether the median and percentiles are of a sample rather than of every value.
  [[nodiscard]] bool sampled() const { return count > sample.size(); }
  [[nodiscard]] double min() const { return low; }
  [[nodiscard]] double max() const { return high; }
  [[nodiscard]] double Median() {
    const auto filled = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(count, sample.size()));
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
  double mean = 0.0;
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  std::vector<double> sample;
  std::mt19937_64 random{0x7469'6D65};
};

// Progress on standard error, once a run has taken more than a moment: redrawn
// in place when standard error is a terminal, and otherwise only when asked
// for (`shown_anyway`), a line every few seconds.
class Progress {
 public:
  Progress(long total_frames, bool shown_anyway)
      : total(total_frames),
        started(Clock::now()),
        to_terminal(StandardErrorIsTerminal()),
        shown_at_all(to_terminal || shown_anyway) {}

  void Frame(long done) {
    const Clock::time_point now = Clock::now();
    if (!shown_at_all || now - started < std::chrono::milliseconds(1500) ||
        now - shown < interval()) {
      return;
    }
    shown = now;
    const std::string share =
        Fixed(100.0 * static_cast<double>(done) / static_cast<double>(total), 0);
    DrawProgress(
        "frame " + std::to_string(done) + " of " + std::to_string(total) + " (" + share + "%)",
        to_terminal);
  }

  // The run is through: what follows begins a line of its own.
  static void Done() { EndProgress(); }

 private:
  [[nodiscard]] std::chrono::milliseconds interval() const {
    return std::chrono::milliseconds(to_terminal ? 250 : 5000);
  }

  long total;
  Clock::time_point started;
  Clock::time_point shown{};
  bool to_terminal;
  bool shown_at_all;
};

}  // namespace hostsim
