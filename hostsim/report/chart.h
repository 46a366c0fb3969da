// A self-contained SVG chart of the per-frame readings beside what each
// should have shown, the frame's own span, and below them what each got
// wrong; a mark for each verdict other than exact. Frames are gathered into
// at most a thousand points, so a chart of a long run takes no more memory
// than one of a short run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/judge/reading.h"

namespace hostsim {

class Chart {
 public:
  explicit Chart(long frames);

  // Frame `frame` (from 0), which gave a reading.
  void Add(long frame, const Reading& reading);
  // The chart as an SVG document.
  [[nodiscard]] std::string Svg(const std::string& subtitle) const;
  // Throws std::runtime_error when the file cannot be written.
  void Write(const std::string& path, const std::string& subtitle) const;

 private:
  struct Point {
    long frames = 0;
    double module_sum = 0.0;
    long spans = 0;  // frames with an own span, whose sums follow
    double span_sum = 0.0;
    double error_sum = 0.0;
    std::uint32_t verdicts = 0;  // a bit for each verdict a frame of it got
  };

  long frames_per_point;
  std::vector<Point> points;
};

}  // namespace hostsim
