/*
 * Gathers the module's and the host's timing of each frame into a bounded number of points and
 * draws them as an SVG of two stacked plots on the same frame scale: both series in milliseconds,
 * and below them their difference in microseconds. Add only accumulates; Svg derives the means and
 * hands them to Panel, which scales and draws one plot, while Legend draws a key with the series'
 * own stroke. Write puts Svg's text into a file. Points without a frame travel as NaN, which Panel
 * leaves out of both scale and lines.
 */
#include "hostsim/cli/chart.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

constexpr long MAX_POINTS = 1000;
constexpr double WIDTH = 960;
constexpr double LEFT = 90;
constexpr double RIGHT = 30;
// The heights stack from the top: the first plot starts at 92, the second at 92 + 300 + 56 = 448,
// and the image ends at 448 + 160 + 50 = 658.
constexpr double TITLE_HEIGHT = 92;
constexpr double PANEL_HEIGHT = 300;
constexpr double DIFFERENCE_HEIGHT = 160;
// Must hold the first plot's frame labels, 18 below it, and the second plot's caption, 12 above
// it.
constexpr double GAP = 56;
constexpr double BOTTOM = 50;
constexpr char MODULE_COLOUR[] = "#1f5fa8";
constexpr char HOST_COLOUR[] = "#d9731a";
constexpr char DIFFERENCE_COLOUR[] = "#3c8d40";
constexpr char NOT_EXACT_COLOUR[] = "#c0392b";

// A round step that cuts `span` into about `parts` pieces.
double NiceStep(double span, int parts) {
  // The power of ten at or below the raw step is scaled by the first factor that reaches it. The
  // step is thus never smaller than raw, and `parts` is an upper bound on the pieces.
  const double raw = span / parts;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
    if (raw <= factor * magnitude) {
      return factor * magnitude;
    }
  }
  return 10.0 * magnitude;
}

// For text between tags only: quotes stay as they are, so the result does not fit an attribute.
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

// How a series is drawn: its stroke's attributes. The host's measure is a
// wide, pale band and the module's reading a thin line on it, so that both
// show where they lie on top of each other.
struct Series {
  // Index i is point i of the chart, so the series of one Panel line up with each other and with
  // `not_exact`.
  std::vector<double> values;  // one a point; NaN where a point has no frame
  const char* colour;
  // Pasted straight after a closing quote, so it must begin with a space.
  const char* stroke;  // the stroke's width, opacity, dashes
};

// One plot: a value axis with round ticks from zero (or below), a frame axis
// with round steps, a line per series, and a mark above each point that
// holds a reading that was not exact.
void Panel(std::ostringstream& svg, double top, double height, const std::string& unit,
           const std::vector<Series>& lines, const std::vector<bool>& not_exact,
           long frames_per_point, long last_frame) {
  // Starting from zero instead of infinity keeps the axis from beginning above zero.
  double low = 0.0;
  double high = -std::numeric_limits<double>::infinity();
  for (const Series& series : lines) {
    for (const double value : series.values) {
      if (std::isfinite(value)) {
        low = std::min(low, value);
        high = std::max(high, value);
      }
    }
  }
  // Without a finite value, or with zeros only, there is no span to scale by.
  if (!std::isfinite(high) || high <= low) {
    high = low + 1.0;
  }
  // Differences from -0.3 to 1.9 give a raw step of 0.55 and a step of 1. The low end becomes -1,
  // the high end goes from 1.9 over 1.995 to 2, and the ticks are -1, 0, 1 and 2.
  const double step = NiceStep(high - low, 4);
  low = std::floor(low / step) * step;
  high = std::ceil(high * 1.05 / step) * step;
  // Enough digits to tell neighbouring ticks apart: 0.25 gives 2, 2.5 gives 1, and steps from 10
  // up give none.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))) + 1);

  const double width = WIDTH - LEFT - RIGHT;
  // Counts frames from 0, and puts a point of several frames at their middle: with 3 a point,
  // point 1 holds frames 3 to 5 and sits at 4.
  const auto x_of = [&](std::size_t point) {
    const double frame =
        frames_per_point > 1
            ? (static_cast<double>(point) + 0.5) * static_cast<double>(frames_per_point) - 0.5
            : static_cast<double>(point);
    return LEFT + width * (last_frame > 1 ? frame / static_cast<double>(last_frame - 1) : 0.5);
  };
  const auto y_of = [&](double value) {
    return top + height * (1.0 - (value - low) / (high - low));
  };

  // Rounded, because a quotient a hair below a whole number would lose the top tick if it were
  // cut.
  const auto ticks = static_cast<int>(std::lround((high - low) / step));
  for (int tick = 0; tick <= ticks; ++tick) {
    const double value = low + step * tick;
    const double y = y_of(value);
    // The exact comparison with zero holds because `low` is itself a whole multiple of the step,
    // so the tick that reaches zero cancels it without a remainder.
    svg << "<line x1=\"" << LEFT << "\" x2=\"" << WIDTH - RIGHT << "\" y1=\"" << y << "\" y2=\""
        << y << "\" stroke=\"" << (value == 0.0 ? "#aaa" : "#e3e3e3") << "\"/>\n"
        << "<text x=\"" << LEFT - 8 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
        << Fixed(value, decimals) << "</text>\n";
  }
  svg << "<text transform=\"translate(22," << top + height / 2
      << ") rotate(-90)\" text-anchor=\"middle\">" << unit << "</text>\n"
      << "<rect x=\"" << LEFT << "\" y=\"" << top << "\" width=\"" << width << "\" height=\""
      << height << "\" fill=\"none\" stroke=\"#999\"/>\n";
  // Frames 1 to the last, at round steps.
  const auto x_of_frame = [&](double frame) {
    // Labels count frames from 1, so label n stands where x_of puts frame n - 1.
    return LEFT +
           width * (last_frame > 1 ? (frame - 1.0) / static_cast<double>(last_frame - 1) : 0.5);
  };
  // Whole frames: a step of 2.5 becomes 3.
  const auto frame_step =
      static_cast<long>(std::ceil(std::max(1.0, NiceStep(static_cast<double>(last_frame), 8))));
  // After frame 1 come multiples of the step: a step of 100 labels 1, 100, 200, not 1, 101, 201.
  // With a step of 1 it simply counts on.
  for (long frame = 1; frame <= last_frame;
       frame = frame == 1 && frame_step > 1 ? frame_step : frame + frame_step) {
    const double x = x_of_frame(static_cast<double>(frame));
    svg << "<line x1=\"" << x << "\" x2=\"" << x << "\" y1=\"" << top + height << "\" y2=\""
        << top + height + 4 << "\" stroke=\"#999\"/>\n"
        << "<text x=\"" << x << "\" y=\"" << top + height + 18 << "\" text-anchor=\"middle\">"
        << frame << "</text>\n";
  }
  // The marks share one height, since they tell which point is meant and not its value. An empty
  // list draws none.
  for (std::size_t i = 0; i < not_exact.size(); ++i) {
    if (not_exact[i]) {
      svg << "<circle cx=\"" << Fixed(x_of(i), 1) << "\" cy=\"" << top + 6 << "\" r=\"3\" fill=\""
          << NOT_EXACT_COLOUR << "\"/>\n";
    }
  }
  for (const Series& series : lines) {
    svg << "<polyline fill=\"none\" stroke=\"" << series.colour << "\"" << series.stroke
        << " points=\"";
    for (std::size_t i = 0; i < series.values.size(); ++i) {
      // A skipped point leaves no gap: the polyline joins its neighbours directly.
      if (std::isfinite(series.values[i])) {
        svg << Fixed(x_of(i), 1) << ',' << Fixed(y_of(series.values[i]), 1) << ' ';
      }
    }
    svg << "\"/>\n";
  }
}

// `y` is the label's baseline; the sample stroke lies 4 above it.
void Legend(std::ostringstream& svg, double x, double y, const Series& series,
            const std::string& label) {
  svg << "<line x1=\"" << x << "\" x2=\"" << x + 28 << "\" y1=\"" << y - 4 << "\" y2=\"" << y - 4
      << "\" stroke=\"" << series.colour << "\"" << series.stroke << "/>\n"
      << "<text x=\"" << x + 36 << "\" y=\"" << y << "\">" << Escaped(label) << "</text>\n";
}

}  // namespace

// Rounds up twice: 1001 frames give 2 a point and 501 points. Zero frames give no points, and the
// minimum of 1 keeps the divisor valid.
Chart::Chart(long frames) : frames_per_point(std::max(1L, (frames + MAX_POINTS - 1) / MAX_POINTS)) {
  points.resize(static_cast<std::size_t>((frames + frames_per_point - 1) / frames_per_point));
}

void Chart::Add(long frame, double module_ms, double host_ms, bool exact) {
  const auto index = static_cast<std::size_t>(frame / frames_per_point);
  // Frames beyond the number given to the constructor have no point once the last one is full, and
  // are dropped.
  if (index >= points.size()) {
    return;
  }
  Point& point = points[index];
  ++point.frames;
  point.module_sum += module_ms;
  point.host_sum += host_ms;
  // One reading that was not exact marks its point for good, however many exact ones follow.
  point.not_exact = point.not_exact || !exact;
}

std::string Chart::Svg(const std::string& subtitle) const {
  constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
  Series module{{}, MODULE_COLOUR, " stroke-width=\"1.4\""};
  Series host{{}, HOST_COLOUR, " stroke-width=\"6\" stroke-opacity=\"0.35\""};
  Series difference{{}, DIFFERENCE_COLOUR, " stroke-width=\"1.6\""};
  std::vector<bool> not_exact;
  bool any_not_exact = false;
  for (const Point& point : points) {
    const auto count = static_cast<double>(point.frames);
    module.values.push_back(point.frames > 0 ? point.module_sum / count : NONE);
    host.values.push_back(point.frames > 0 ? point.host_sum / count : NONE);
    // Milliseconds to microseconds: sums of 6.43 and 6.42 over 2 frames give a mean difference of
    // 5.
    difference.values.push_back(point.frames > 0 ? (point.module_sum - point.host_sum) / count * 1e3
                                                 : NONE);
    not_exact.push_back(point.not_exact);
    any_not_exact = any_not_exact || point.not_exact;
  }
  const long last_frame = static_cast<long>(points.size()) * frames_per_point;
  const double second_top = TITLE_HEIGHT + PANEL_HEIGHT + GAP;
  const double height = second_top + DIFFERENCE_HEIGHT + BOTTOM;

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << WIDTH << ' ' << height
      << "\" font-family=\"sans-serif\" font-size=\"13\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << LEFT << "\" y=\"28\" font-size=\"17\" font-weight=\"bold\">"
      << "Stop reading and host measure, per frame</text>\n"
      << "<text x=\"" << LEFT << "\" y=\"48\" fill=\"#555\">" << Escaped(subtitle)
      << (frames_per_point > 1
              ? ", each point the mean of " + std::to_string(frames_per_point) + " frames"
              : std::string())
      << "</text>\n";
  // The legend in a row of its own, under the subtitle.
  Legend(svg, LEFT, 72, module, "module: Info panel reading (thin line)");
  Legend(svg, LEFT + 300, 72, host, "host: its own measure (wide band)");
  if (any_not_exact) {
    svg << "<circle cx=\"" << LEFT + 580 << "\" cy=\"68\" r=\"3\" fill=\"" << NOT_EXACT_COLOUR
        << "\"/>\n"
        << "<text x=\"" << LEFT + 592 << "\" y=\"72\">a reading that was not exact</text>\n";
  }
  // The host comes first because later polylines cover earlier ones; the other way round its wide
  // band would lie over the thin line.
  Panel(svg, TITLE_HEIGHT, PANEL_HEIGHT, "milliseconds", {host, module}, not_exact,
        frames_per_point, last_frame);
  svg << "<text x=\"" << LEFT << "\" y=\"" << second_top - 12 << "\" fill=\"#333\">"
      << "module - host, in microseconds: what the stopwatch adds to what it times</text>\n";
  Panel(svg, second_top, DIFFERENCE_HEIGHT, "microseconds", {difference}, {}, frames_per_point,
        last_frame);
  svg << "<text x=\"" << LEFT + (WIDTH - LEFT - RIGHT) / 2 << "\" y=\"" << height - 14
      << "\" text-anchor=\"middle\">frame</text>\n"
      << "</svg>\n";
  return svg.str();
}

void Chart::Write(const std::string& path, const std::string& subtitle) const {
  std::ofstream out(path, std::ios::trunc);
  out << Svg(subtitle);
  // Closed before the check, because a write that fails while the buffer is flushed shows only
  // then.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace hostsim
