// A self-contained SVG chart of the per-frame readings beside the host's own
// measure. Frames are gathered into at most a thousand points, so a chart of
// a long run takes no more memory than one of a short run.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

class Chart {
 public:
  explicit Chart(long frames);

  // `exact`: the reading's verdict was exact; a point that holds one that was
  // not is marked.
  void Add(long frame, double module_ms, double host_ms, bool exact = true);
  // The chart as an SVG document.
  [[nodiscard]] std::string Svg(const std::string& subtitle) const;
  // Throws std::runtime_error when the file cannot be written.
  void Write(const std::string& path, const std::string& subtitle) const;

 private:
  struct Point {
    long frames = 0;
    double module_sum = 0.0;
    double host_sum = 0.0;
    bool not_exact = false;
  };

  long frames_per_point;
  std::vector<Point> points;
};

}  // namespace hostsim
