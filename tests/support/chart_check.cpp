// chart-check: holds the chart timepiece-host drew (--svg) to the run's CSV
// (--csv), in a run of no more frames than the chart has points: one point a
// frame, each where the frame and its figure in the CSV lie on the panel's
// axes, which the panel's labelled ticks give. The
// upper panel's lines, named by the legend, are the module's reading
// (module_ms) and the frame's own span (own_span_ms); the lower panel's one
// line is the error (error_ms).
//
//   chart-check SVG CSV
//
// Exits 0 when everything holds, 1 with a line for each thing that does not.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/csv_rows.h"

namespace {

std::vector<std::string> problems;

void Problem(const std::string& what) {
  problems.push_back(what);
}

double Number(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

struct Point {
  double x = 0;
  double y = 0;
};

// A panel's scales, from its labelled ticks: the value at a height, and
// where a frame lies along the frame axis.
struct Scale {
  double y0 = 0;
  double value0 = 0;
  double per_pixel = 0;  // value per pixel downwards
  double x0 = 0;
  double frame0 = 0;
  double frames_per_pixel = 0;

  [[nodiscard]] double ValueAt(double y) const { return value0 + (y - y0) * per_pixel; }
  [[nodiscard]] double XOf(double frame) const { return x0 + (frame - frame0) / frames_per_pixel; }
};

// The two of `marks` (a place, its label's figure) farthest apart: the
// figure at the first place and the figures per pixel; none for fewer than two.
std::optional<std::pair<std::pair<double, double>, double>> Axis(
    const std::vector<std::pair<double, double>>& marks) {
  if (marks.size() < 2) {
    return std::nullopt;
  }
  const auto [low, high] = std::minmax_element(
      marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (high->first - low->first <= 0) {
    return std::nullopt;
  }
  return std::pair{*low, (high->second - low->second) / (high->first - low->first)};
}

// The ticks of a panel: each value a horizontal line with its label at its
// end, each frame a label under the frame axis.
std::optional<Scale> ScaleOf(const std::string& panel) {
  static const std::regex VALUE_TICK(
      R"re(<line x1="[^"]*" x2="[^"]*" y1="([^"]*)" y2="[^"]*" stroke="[^"]*"/>\n<text x="[^"]*" y="[^"]*" text-anchor="end">([^<]*)</text>)re");
  static const std::regex FRAME_TICK(
      R"re(<text x="([^"]*)" y="[^"]*" text-anchor="middle">([0-9]+)</text>)re");
  std::vector<std::pair<double, double>> values;  // y, value
  for (std::sregex_iterator at(panel.begin(), panel.end(), VALUE_TICK), end; at != end; ++at) {
    values.emplace_back(Number((*at)[1]), Number((*at)[2]));
  }
  std::vector<std::pair<double, double>> frames;  // x, frame
  for (std::sregex_iterator at(panel.begin(), panel.end(), FRAME_TICK), end; at != end; ++at) {
    frames.emplace_back(Number((*at)[1]), Number((*at)[2]));
  }
  const auto value_axis = Axis(values);
  const auto frame_axis = Axis(frames);
  if (!value_axis || !frame_axis || frame_axis->second <= 0) {
    return std::nullopt;
  }
  return Scale{value_axis->first.first, value_axis->first.second, value_axis->second,
               frame_axis->first.first, frame_axis->first.second, frame_axis->second};
}

// The polylines of a part of the chart, by their stroke's colour.
std::map<std::string, std::vector<Point>> LinesOf(const std::string& part) {
  static const std::regex LINE(
      R"re(<polyline fill="none" stroke="([^"]*)"[^>]* points="([^"]*)"/>)re");
  std::map<std::string, std::vector<Point>> lines;
  for (std::sregex_iterator at(part.begin(), part.end(), LINE), end; at != end; ++at) {
    std::vector<Point>& points = lines[(*at)[1]];
    std::istringstream pairs((*at)[2].str());
    for (std::string pair; pairs >> pair;) {
      const std::size_t comma = pair.find(',');
      points.push_back(Point{Number(pair.substr(0, comma)), Number(pair.substr(comma + 1))});
    }
  }
  return lines;
}

// The colour of the legend's line before the label that begins with `label`.
std::string LegendColour(const std::string& svg, const std::string& label) {
  const std::regex entry(R"re(<line [^>]*stroke="([^"]*)"[^>]*/>\n<text [^>]*>)re" + label);
  std::smatch found;
  return std::regex_search(svg, found, entry) ? found[1].str() : std::string();
}

// One line of a panel against a column of the CSV.
void CheckLine(const std::string& name, const std::vector<Point>& points, const Scale& scale,
               const std::map<long, timepiece_test::CsvRow>& rows, const std::string& column) {
  if (points.size() != rows.size()) {
    Problem("the " + name + " line has " + std::to_string(points.size()) + " points, the CSV " +
            std::to_string(rows.size()) + " frames");
    return;
  }
  // Coordinates are written to a tenth of a pixel, the ticks' too.
  const double tolerance = 0.15 * std::fabs(scale.per_pixel);
  std::size_t i = 0;
  for (const auto& [frame, row] : rows) {
    const Point& point = points[i];
    const double frame_x = scale.XOf(static_cast<double>(frame));
    if (std::fabs(point.x - frame_x) > 0.15) {
      Problem("the " + name + " line's point " + std::to_string(i + 1) + " is at x " +
              std::to_string(point.x) + ", not at frame " + std::to_string(frame) + " (" +
              std::to_string(frame_x) + ")");
    }
    const auto field = row.find(column);
    const double figure = field != row.end() ? Number(field->second) : std::nan("");
    const double drawn = scale.ValueAt(point.y);
    if (!(std::fabs(drawn - figure) <= tolerance)) {
      Problem("frame " + std::to_string(frame) + ": the " + name + " line is drawn at " +
              std::to_string(drawn) + ", the CSV's " + column + " is " +
              (field != row.end() ? field->second : std::string("missing")) + " (within " +
              std::to_string(tolerance) + ")");
    }
    ++i;
  }
}

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: chart-check SVG CSV\n", stderr);
    return 2;
  }
  const std::string svg = Read(argv[1]);
  const std::optional<std::map<long, timepiece_test::CsvRow>> rows =
      timepiece_test::ReadCsvRows(argv[2]);
  if (svg.empty() || !rows || rows->empty()) {
    std::fprintf(stderr, "chart-check: cannot read the chart '%s', or no frame in the CSV '%s'\n",
                 argv[1], argv[2]);
    return 1;
  }
  if (svg.find("each point the mean of") != std::string::npos) {
    Problem("the chart's points are means of several frames: a run of fewer frames is checked");
  }
  // The lower panel begins at its title.
  const std::size_t lower_at = svg.find(">error: module - own span");
  if (lower_at == std::string::npos) {
    Problem("the chart has no panel of the error");
  } else {
    const std::string upper = svg.substr(0, lower_at);
    const std::string lower = svg.substr(lower_at);
    const std::optional<Scale> upper_scale = ScaleOf(upper);
    const std::optional<Scale> lower_scale = ScaleOf(lower);
    const std::map<std::string, std::vector<Point>> upper_lines = LinesOf(upper);
    const std::map<std::string, std::vector<Point>> lower_lines = LinesOf(lower);
    const std::string module_colour = LegendColour(svg, "module: ");
    const std::string span_colour = LegendColour(svg, "own span: ");
    if (!upper_scale || !lower_scale) {
      Problem("a panel has fewer than two labelled ticks of its values, or of its frames");
    } else if (module_colour.empty() || span_colour.empty() ||
               !upper_lines.contains(module_colour) || !upper_lines.contains(span_colour) ||
               lower_lines.size() != 1) {
      Problem(
          "the legend's module and own span lines are not both in the upper panel, or the "
          "lower panel has not one line");
    } else {
      CheckLine("module", upper_lines.at(module_colour), *upper_scale, *rows, "module_ms");
      CheckLine("own span", upper_lines.at(span_colour), *upper_scale, *rows, "own_span_ms");
      CheckLine("error", lower_lines.begin()->second, *lower_scale, *rows, "error_ms");
    }
  }
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "chart-check: %s\n", problem.c_str());
  }
  if (problems.empty()) {
    std::printf(
        "chart-check: %zu frames, each a point of the module, own span and error lines "
        "at the CSV's figures\n",
        rows->size());
  }
  return problems.empty() ? 0 : 1;
}
