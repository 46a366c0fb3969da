#include "hostsim/report/chart.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

constexpr long MAX_POINTS = 1000;
constexpr double WIDTH = 960;
constexpr double LEFT = 90;
constexpr double RIGHT = 30;
constexpr double TITLE_HEIGHT = 128;
constexpr double PANEL_HEIGHT = 300;
constexpr double ERROR_HEIGHT = 160;
constexpr double GAP = 56;
constexpr double BOTTOM = 50;
constexpr char MODULE_COLOUR[] = "#1f5fa8";
constexpr char SPAN_COLOUR[] = "#d9731a";
constexpr char ERROR_COLOUR[] = "#3c8d40";

std::uint32_t Bit(Verdict verdict) {
  return 1U << VerdictIndex(verdict);
}

// The verdicts the chart marks, a row each along the top of the upper panel,
// as VERDICTS orders them.
std::vector<const VerdictEntry*> MarkedVerdicts() {
  std::vector<const VerdictEntry*> marked;
  for (const VerdictEntry& verdict : VERDICTS) {
    if (verdict.mark != MarkShape::None) {
      marked.push_back(&verdict);
    }
  }
  return marked;
}

// A verdict's mark at (x, y), in its shape and colour.
std::string Mark(const VerdictEntry& verdict, double x, double y) {
  const std::string at_x = Fixed(x, 1);
  const std::string at_y = Fixed(y, 1);
  const std::string colour(verdict.colour);
  switch (verdict.mark) {
    case MarkShape::None:
      break;
    case MarkShape::Circle:
      return "<circle cx=\"" + at_x + "\" cy=\"" + at_y + "\" r=\"3\" fill=\"" + colour + "\"/>";
    case MarkShape::Square:
      return "<rect x=\"" + Fixed(x - 3, 1) + "\" y=\"" + Fixed(y - 3, 1) +
             "\" width=\"6\" height=\"6\" fill=\"" + colour + "\"/>";
    case MarkShape::Diamond:
      return "<path d=\"M" + at_x + ' ' + Fixed(y - 4, 1) + " l4 4 l-4 4 l-4 -4 z\" fill=\"" +
             colour + "\"/>";
    case MarkShape::Cross:
      return "<path d=\"M" + Fixed(x - 3, 1) + ' ' + Fixed(y - 3, 1) + " l6 6 m0 -6 l-6 6\" " +
             "stroke=\"" + colour + "\" stroke-width=\"1.6\"/>";
    case MarkShape::Triangle:
      return "<path d=\"M" + at_x + ' ' + Fixed(y - 4, 1) + " l4 7 l-8 0 z\" fill=\"" + colour +
             "\"/>";
    case MarkShape::Star:
      return "<path d=\"M" + Fixed(x - 4, 1) + ' ' + at_y +
             " l8 0 m-4 -4 l0 8 m-3 -3 l6 -6 m-6 0 " + "l6 6\" stroke=\"" + colour +
             "\" stroke-width=\"1.2\"/>";
  }
  return {};
}

// A round step that cuts `span` into about `parts` pieces.
double NiceStep(double span, int parts) {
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

// How a series is drawn: its stroke's attributes. The host's measure is a
// wide, pale band and the module's reading a thin line on it, so that both
// show where they lie on top of each other.
struct Series {
  std::vector<double> values;  // one a point; NaN where a point has no frame
  const char* colour;
  const char* stroke;  // the stroke's width, opacity, dashes
};

// One plot: a value axis with round ticks from zero (or below), a frame axis
// with round steps, a line per series, and along the top a row of marks for
// each verdict other than exact, one above each point that holds such a
// reading.
// A coordinate or a label of the chart, the same under any locale; a
// value too large for a plain figure is written with its exponent.
std::string Figure(double value, int decimals) {
  return Readable(value, decimals);
}

// A value axis with round ticks from zero (or below), over every finite
// value of the lines. Halves are taken throughout, so that the span of any
// two finite values is finite too.
struct Scale {
  double low = 0.0;
  double high = 1.0;
  double half_step = 0.125;

  explicit Scale(const std::vector<Series>& lines) {
    double least = 0.0;
    double most = -std::numeric_limits<double>::infinity();
    for (const Series& series : lines) {
      for (const double value : series.values) {
        if (std::isfinite(value)) {
          least = std::min(least, value);
          most = std::max(most, value);
        }
      }
    }
    if (!std::isfinite(most) || most / 2 - least / 2 <= 0) {
      most = least + std::max(1.0, std::fabs(least));
    }
    const double half = NiceStep(most / 2 - least / 2, 4);
    const double from = std::floor(least / 2 / half) * half * 2;
    const double to = std::ceil(most / 2 * 1.05 / half) * half * 2;
    if (std::isfinite(from) && std::isfinite(to) && half > 0 && to > from) {
      low = from;
      high = to;
      half_step = half;
    }
  }
  // How far up the panel `value` lies, from 0 (its foot) to 1 (its top).
  [[nodiscard]] double Share(double value) const {
    return (value / 2 - low / 2) / (high / 2 - low / 2);
  }
};

// Where frame `frame` (from 1, or between two frames) lies across a panel
// of frames 1 to `last_frame`: the axis's ticks and the lines' points alike.
double XOfFrame(double frame, long last_frame) {
  const double width = WIDTH - LEFT - RIGHT;
  return LEFT +
         width * (last_frame > 1 ? (frame - 1.0) / static_cast<double>(last_frame - 1) : 0.5);
}

// Frames 1 to the last along the foot of a panel, at round steps.
void FrameAxis(std::ostringstream& svg, double foot, long last_frame) {
  // Whole frames: a step of 2.5 becomes 3.
  const auto frame_step =
      static_cast<long>(std::ceil(std::max(1.0, NiceStep(static_cast<double>(last_frame), 8))));
  for (long frame = 1; frame <= last_frame;
       frame = frame == 1 && frame_step > 1 ? frame_step : frame + frame_step) {
    const std::string x = Fixed(XOfFrame(static_cast<double>(frame), last_frame), 1);
    svg << "<line x1=\"" << x << "\" x2=\"" << x << "\" y1=\"" << Fixed(foot, 1) << "\" y2=\""
        << Fixed(foot + 4, 1) << "\" stroke=\"#999\"/>\n"
        << "<text x=\"" << x << "\" y=\"" << Fixed(foot + 18, 1) << "\" text-anchor=\"middle\">"
        << frame << "</text>\n";
  }
}

void Panel(std::ostringstream& svg, double top, double height, const std::string& unit,
           const std::vector<Series>& lines, const std::vector<std::uint32_t>& verdicts,
           long frames_per_point, long last_frame) {
  const Scale scale(lines);
  const double step = 2 * scale.half_step;
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))) + 1, 0, 12);
  const double width = WIDTH - LEFT - RIGHT;
  // A point stands at the middle of the frames it holds.
  const auto x_of = [&](std::size_t point) {
    const double from_zero =
        frames_per_point > 1
            ? (static_cast<double>(point) + 0.5) * static_cast<double>(frames_per_point) - 0.5
            : static_cast<double>(point);
    return XOfFrame(from_zero + 1.0, last_frame);
  };
  const auto y_of = [&](double value) { return top + height * (1.0 - scale.Share(value)); };

  const auto ticks =
      static_cast<int>(std::lround((scale.high / 2 - scale.low / 2) / scale.half_step));
  for (int tick = 0; tick <= ticks; ++tick) {
    const double value = scale.low + step * tick;
    const std::string y = Fixed(y_of(value), 1);
    svg << "<line x1=\"" << Fixed(LEFT, 1) << "\" x2=\"" << Fixed(WIDTH - RIGHT, 1) << "\" y1=\""
        << y << "\" y2=\"" << y << "\" stroke=\"" << (value == 0.0 ? "#aaa" : "#e3e3e3") << "\"/>\n"
        << "<text x=\"" << Fixed(LEFT - 8, 1) << "\" y=\"" << Fixed(y_of(value) + 4, 1)
        << "\" text-anchor=\"end\">" << Figure(value, decimals) << "</text>\n";
  }
  svg << "<text transform=\"translate(22," << Fixed(top + height / 2, 1)
      << ") rotate(-90)\" text-anchor=\"middle\">" << unit << "</text>\n"
      << "<rect x=\"" << Fixed(LEFT, 1) << "\" y=\"" << Fixed(top, 1) << "\" width=\""
      << Fixed(width, 1) << "\" height=\"" << Fixed(height, 1)
      << "\" fill=\"none\" stroke=\"#999\"/>\n";
  FrameAxis(svg, top + height, last_frame);
  const std::vector<const VerdictEntry*> marked = MarkedVerdicts();
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    for (std::size_t row = 0; row < marked.size(); ++row) {
      if ((verdicts[i] & Bit(marked[row]->value)) != 0) {
        svg << Mark(*marked[row], x_of(i), top + 7 + 9 * static_cast<double>(row)) << '\n';
      }
    }
  }
  for (const Series& series : lines) {
    svg << "<polyline fill=\"none\" stroke=\"" << series.colour << "\"" << series.stroke
        << " points=\"";
    for (std::size_t i = 0; i < series.values.size(); ++i) {
      if (std::isfinite(series.values[i])) {
        svg << Fixed(x_of(i), 1) << ',' << Fixed(y_of(series.values[i]), 1) << ' ';
      }
    }
    svg << "\"/>\n";
  }
}

// The subtitle in lines of its own, one for each part before a "; ".
std::string SubtitleLines(const std::string& subtitle) {
  std::string lines;
  double y = 48;
  std::size_t at = 0;
  while (at <= subtitle.size()) {
    const std::size_t end = std::min(subtitle.find("; ", at), subtitle.size());
    lines += "<text x=\"" + Fixed(LEFT, 0) + "\" y=\"" + Fixed(y, 0) + "\" fill=\"#555\">" +
             Escaped(subtitle.substr(at, end - at)) + "</text>\n";
    y += 16;
    at = end + 2;
  }
  return lines;
}

void Legend(std::ostringstream& svg, double x, double y, const Series& series,
            const std::string& label) {
  svg << "<line x1=\"" << Fixed(x, 1) << "\" x2=\"" << Fixed(x + 28, 1) << "\" y1=\""
      << Fixed(y - 4, 1) << "\" y2=\"" << Fixed(y - 4, 1) << "\" stroke=\"" << series.colour << "\""
      << series.stroke << "/>\n"
      << "<text x=\"" << Fixed(x + 36, 1) << "\" y=\"" << Fixed(y, 1) << "\">" << Escaped(label)
      << "</text>\n";
}

}  // namespace

Chart::Chart(long frames) : frames_per_point(std::max(1L, (frames + MAX_POINTS - 1) / MAX_POINTS)) {
  points.resize(static_cast<std::size_t>((frames + frames_per_point - 1) / frames_per_point));
}

void Chart::Add(long frame, const Reading& reading) {
  const auto index = static_cast<std::size_t>(frame / frames_per_point);
  if (index >= points.size()) {
    return;
  }
  Point& point = points[index];
  // A number that is no finite one has its verdict's mark and no point.
  point.verdicts |= Bit(reading.judgement.verdict);
  if (!reading.judgement.module_ms) {
    return;
  }
  ++point.frames;
  point.module_sum += *reading.judgement.module_ms;
  if (reading.judgement.own_span_ms) {
    ++point.spans;
    point.span_sum += *reading.judgement.own_span_ms;
    point.error_sum += *reading.error_ms();
  }
}

std::string Chart::Svg(const std::string& subtitle) const {
  constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
  Series module{{}, MODULE_COLOUR, " stroke-width=\"1.4\""};
  Series span{{}, SPAN_COLOUR, " stroke-width=\"6\" stroke-opacity=\"0.35\""};
  Series error{{}, ERROR_COLOUR, " stroke-width=\"1.6\""};
  std::vector<std::uint32_t> verdicts;
  std::uint32_t seen = 0;
  for (const Point& point : points) {
    const auto count = static_cast<double>(point.frames);
    const auto spans = static_cast<double>(point.spans);
    module.values.push_back(point.frames > 0 ? point.module_sum / count : NONE);
    span.values.push_back(point.spans > 0 ? point.span_sum / spans : NONE);
    error.values.push_back(point.spans > 0 ? point.error_sum / spans : NONE);
    verdicts.push_back(point.verdicts);
    seen |= point.verdicts;
  }
  const long last_frame = static_cast<long>(points.size()) * frames_per_point;
  const double second_top = TITLE_HEIGHT + PANEL_HEIGHT + GAP;
  const double height = second_top + ERROR_HEIGHT + BOTTOM;

  std::ostringstream svg;
  svg.imbue(std::locale::classic());  // whole numbers without a locale's grouping
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Fixed(WIDTH, 0) << "\" height=\""
      << Fixed(height, 0) << "\" viewBox=\"0 0 " << Fixed(WIDTH, 0) << ' ' << Fixed(height, 0)
      << "\" font-family=\"sans-serif\" font-size=\"13\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << Fixed(LEFT, 0) << "\" y=\"28\" font-size=\"17\" font-weight=\"bold\">"
      << "Stop reading and the frame's own span, per frame</text>\n"
      << SubtitleLines(subtitle + (frames_per_point > 1
                                       ? ", each point the mean of " +
                                             std::to_string(frames_per_point) + " frames"
                                       : std::string()));
  // The legend in rows of its own, under the subtitle.
  Legend(svg, LEFT, 88, module, "module: Info panel reading (thin line)");
  Legend(svg, LEFT + 300, 88, span, "own span: what it should show (wide band)");
  double x = LEFT;
  for (const VerdictEntry* verdict : MarkedVerdicts()) {
    if ((seen & Bit(verdict->value)) != 0) {
      const std::string label(verdict->name);
      svg << Mark(*verdict, x + 4, 108) << "\n<text x=\"" << Fixed(x + 14, 1) << "\" y=\"112\">"
          << Escaped(label) << "</text>\n";
      x += 30 + 8 * static_cast<double>(label.size());
    }
  }
  Panel(svg, TITLE_HEIGHT, PANEL_HEIGHT, "milliseconds", {span, module}, verdicts, frames_per_point,
        last_frame);
  svg << "<text x=\"" << Fixed(LEFT, 0) << "\" y=\"" << Fixed(second_top - 12, 0)
      << "\" fill=\"#333\">"
      << "error: module - own span, in milliseconds: what each reading got wrong</text>\n";
  Panel(svg, second_top, ERROR_HEIGHT, "milliseconds", {error}, {}, frames_per_point, last_frame);
  svg << "<text x=\"" << Fixed(LEFT + (WIDTH - LEFT - RIGHT) / 2, 0) << "\" y=\""
      << Fixed(height - 14, 0) << "\" text-anchor=\"middle\">frame</text>\n"
      << "</svg>\n";
  return svg.str();
}

void Chart::Write(const std::string& path, const std::string& subtitle) const {
  std::ofstream out(path, std::ios::trunc);
  out << Svg(subtitle);
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace hostsim
