/*
 * Gathers two timings a frame, the module's and the host's, into a bounded number of points and
 * draws both as lines in one SVG plot. The constructor fixes how many frames share a point, Add
 * sums each frame into its point, and Write turns the sums into means, fits a value axis with
 * round ticks to them and saves the document. Since only sums and counts are kept, Write changes
 * nothing and shows whatever has been added so far.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace hostsim {

namespace {

// Beyond this many frames, neighbours share a point, which bounds both the sums held and the
// length of the polylines.
constexpr long MAX_POINTS = 1000;
// In SVG units. The margins leave a plot of 840 by 350 and hold the title, the legend and the axis
// labels.
constexpr double WIDTH = 960;
constexpr double HEIGHT = 480;
constexpr double LEFT = 90;
constexpr double RIGHT = 30;
constexpr double TOP = 70;
constexpr double BOTTOM = 60;
constexpr char MODULE_COLOUR[] = "#1f5fa8";
constexpr char HOST_COLOUR[] = "#d9731a";

std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A round step that cuts `span` into about `parts` pieces.
double NiceStep(double span, int parts) {
  // The span must be above zero, since its logarithm picks the power of ten. A span of 4.1 in 5
  // parts gives raw 0.82 and magnitude 0.1; even 0.5 is too small, so the step is 1.
  const double raw = span / parts;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
    if (raw <= factor * magnitude) {
      return factor * magnitude;
    }
  }
  return 10.0 * magnitude;
}

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

// Both divisions round up: 2500 frames give 3 a point and 834 points, the last with a single
// frame. The lower bound of 1 keeps the second division valid for zero frames.
Chart::Chart(long frames) : frames_per_point(std::max(1L, (frames + MAX_POINTS - 1) / MAX_POINTS)) {
  points.resize(static_cast<std::size_t>((frames + frames_per_point - 1) / frames_per_point));
}

void Chart::Add(long frame, double module_ms, double host_ms) {
  const auto index = static_cast<std::size_t>(frame / frames_per_point);
  // A frame past the last point is dropped, so a run longer than announced does not write out of
  // bounds.
  if (index >= points.size()) {
    return;
  }
  Point& point = points[index];
  ++point.frames;
  point.module_sum += module_ms;
  point.host_sum += host_ms;
}

void Chart::Write(const std::string& path, const std::string& subtitle) const {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const Point& point : points) {
    if (point.frames > 0) {
      const auto count = static_cast<double>(point.frames);
      for (const double value : {point.module_sum / count, point.host_sum / count}) {
        low = std::min(low, value);
        high = std::max(high, value);
      }
    }
  }
  // Still infinite when no frame was added; the empty plot then gets an axis from 0 to 1.
  if (!std::isfinite(low)) {
    low = 0.0;
    high = 1.0;
  }
  low = std::min(0.0, low);
  // Readings that are all zero leave no span, which NiceStep and y_of both need.
  if (high <= low) {
    high = low + 1.0;
  }
  const double step = NiceStep(high - low, 5);
  // Both ends move outward to multiples of the step, so that the outer ticks meet the plot's
  // edges. A top of 4.1 with step 1 becomes 5.
  low = std::floor(low / step) * step;
  high = std::ceil(high * 1.05 / step) * step;
  // One digit more than the step's leading one, as 0.25 needs: its logarithm floors to -1, which
  // gives 2 digits. A step of 20 gives none.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))) + 1);

  const double plot_width = WIDTH - LEFT - RIGHT;
  const double plot_height = HEIGHT - TOP - BOTTOM;
  const long last_frame = static_cast<long>(points.size()) * frames_per_point;
  // A lone frame has no distance to divide by and goes to the middle.
  const auto x_of = [&](double frame) {
    return LEFT + plot_width * (last_frame > 1 ? frame / static_cast<double>(last_frame - 1) : 0.5);
  };
  // SVG's y grows downward, hence the subtraction from 1.
  const auto y_of = [&](double value) {
    return TOP + plot_height * (1.0 - (value - low) / (high - low));
  };

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << HEIGHT
      << "\" viewBox=\"0 0 " << WIDTH << ' ' << HEIGHT
      << "\" font-family=\"sans-serif\" font-size=\"13\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << LEFT << "\" y=\"28\" font-size=\"17\" font-weight=\"bold\">"
      << "Stop reading and host measure, per frame</text>\n"
      << "<text x=\"" << LEFT << "\" y=\"48\" fill=\"#555\">" << Escaped(subtitle)
      << (frames_per_point > 1
              ? ", each point the mean of " + std::to_string(frames_per_point) + " frames"
              : std::string())
      << "</text>\n";
  const auto ticks = static_cast<int>(std::lround((high - low) / step));
  for (int tick = 0; tick <= ticks; ++tick) {
    const double value = low + step * tick;
    const double y = y_of(value);
    svg << "<line x1=\"" << LEFT << "\" x2=\"" << WIDTH - RIGHT << "\" y1=\"" << y << "\" y2=\""
        << y << "\" stroke=\"#e3e3e3\"/>\n"
        << "<text x=\"" << LEFT - 8 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
        << Number(value, decimals) << "</text>\n";
  }
  svg << "<text transform=\"translate(22," << TOP + plot_height / 2
      << ") rotate(-90)\" text-anchor=\"middle\">milliseconds</text>\n"
      << "<text x=\"" << LEFT + plot_width / 2 << "\" y=\"" << HEIGHT - 16
      << "\" text-anchor=\"middle\">frame</text>\n"
      << "<text x=\"" << LEFT << "\" y=\"" << TOP + plot_height + 20 << "\">1</text>\n"
      << "<text x=\"" << WIDTH - RIGHT << "\" y=\"" << TOP + plot_height + 20
      << "\" text-anchor=\"end\">" << last_frame << "</text>\n"
      << "<rect x=\"" << LEFT << "\" y=\"" << TOP << "\" width=\"" << plot_width << "\" height=\""
      << plot_height << "\" fill=\"none\" stroke=\"#999\"/>\n";

  const auto series = [&](bool module, const char* colour, const char* dash) {
    svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.6\"" << dash
        << " points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& point = points[i];
      if (point.frames == 0) {
        continue;
      }
      const double value =
          (module ? point.module_sum : point.host_sum) / static_cast<double>(point.frames);
      // The middle of the frames a point holds: with 3 a point, point 0 covers frames 0 to 2 and
      // sits at 1.
      const double frame =
          (static_cast<double>(i) + 0.5) * static_cast<double>(frames_per_point) - 0.5;
      svg << Number(x_of(frames_per_point > 1 ? frame : static_cast<double>(i)), 1) << ','
          << Number(y_of(value), 1) << ' ';
    }
    svg << "\"/>\n";
  };
  // Later elements cover earlier ones, so the module's solid line lies over the host's dashes.
  series(false, HOST_COLOUR, " stroke-dasharray=\"6 3\"");
  series(true, MODULE_COLOUR, "");

  const double legend_x = WIDTH - RIGHT - 330;
  svg << "<line x1=\"" << legend_x << "\" x2=\"" << legend_x + 28
      << "\" y1=\"24\" y2=\"24\" stroke=\"" << MODULE_COLOUR << "\" stroke-width=\"2\"/>\n"
      << "<text x=\"" << legend_x + 36 << "\" y=\"28\">module: Info panel reading</text>\n"
      << "<line x1=\"" << legend_x << "\" x2=\"" << legend_x + 28
      << "\" y1=\"44\" y2=\"44\" stroke=\"" << HOST_COLOUR
      << "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n"
      << "<text x=\"" << legend_x + 36 << "\" y=\"48\">host: its own measure</text>\n"
      << "</svg>\n";

  std::ofstream out(path, std::ios::trunc);
  out << svg.str();
  // Closing flushes the buffer, so the check after it catches a failed last write as well as a
  // file that never opened.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace hostsim
