#include "render/point_labels.h"

#include <cmath>
#include <optional>
#include <utility>

#include "model/point_list.h"
#include "model/points.h"
#include "render/picture_text.h"

namespace tolvan::render {
namespace {

// The unit normal in pixels of `line` at point `i`, from its neighbours,
// turned toward the middle of the drawing: labels go inside the piece
// first, where the nest leaves room.
std::pair<double, double> NormalAt(const Picture& picture,
                                   const QRVPointList& line, std::size_t i) {
  const Mapping& map = picture.map;
  const Box& box = picture.box;
  const std::size_t count = line.points.size();
  const bool copy_closed = IsClosingCopy(line, count - 1);
  const bool closed = line.closure == kClosureClosed || copy_closed;
  // On a line closed by its copy, the copy stands for the first point.
  const std::size_t ring = copy_closed ? count - 1 : count;
  std::size_t previous = i;
  std::size_t next = i;
  if (i > 0) {
    previous = i - 1;
  } else if (closed && ring > 1) {
    previous = ring - 1;
  }
  if (i + 1 < ring) {
    next = i + 1;
  } else if (closed && ring > 1) {
    next = 0;
  }
  const QRVPoint& a = *line.points[previous];
  const QRVPoint& b = *line.points[next];
  double tx = map.X(b.x) - map.X(a.x);
  double ty = map.Y(b.y) - map.Y(a.y);
  double length = std::hypot(tx, ty);
  if (length == 0) {
    tx = 1;
    ty = 0;
    length = 1;
  }
  double nx = -ty / length;
  double ny = tx / length;
  const QRVPoint& point = *line.points[i];
  const double to_mid_x =
      map.X(static_cast<double>(box.min_x + box.max_x) / 2) - map.X(point.x);
  const double to_mid_y =
      map.Y(static_cast<double>(box.min_y + box.max_y) / 2) - map.Y(point.y);
  if (nx * to_mid_x + ny * to_mid_y < 0) {
    nx = -nx;
    ny = -ny;
  }
  return {nx, ny};
}

// The marks at the base positions are obstacles: a label never hides one.
void AddMarkObstacles(const Picture& picture, LabelPlacer* placer) {
  for (const auto& line : picture.doc.lines) {
    for (const auto& point : line->points) {
      const double x = picture.map.X(point->x);
      const double y = picture.map.Y(point->y);
      const double half = kDiamondHalf + 0.7;
      placer->AddObstacle({x - half, y - half, x + half, y + half});
    }
  }
}

}  // namespace

std::string LabelText(const Picture& picture, std::size_t l, std::size_t i) {
  const OutputPlan& plan = picture.nest.plan;
  const QRVPoint& point = *picture.doc.lines[l]->points[i];
  const int number = plan.Number(l, i);
  // As loaded, a graded point shows the rule number the file gives it,
  // which need not be the writer's.
  int rule = plan.Rule(l, i);
  if (picture.options.stage != Stage::kConverted && point.IsGraded()) {
    rule = static_cast<const QRVGPoint&>(point).rule;
  }
  std::string text;
  if (number != -1) text = std::to_string(number);
  if (rule != -1) {
    if (!text.empty()) text += ' ';
    text += 'R' + std::to_string(rule);
  }
  return text;
}

std::vector<PointLabel> PlaceLabels(const Picture& picture,
                                    const LabelBox& region,
                                    RenderStats* stats) {
  LabelPlacer placer(region);
  AddMarkObstacles(picture, &placer);
  std::vector<PointLabel> labels;
  const QRVGradeFile& doc = picture.doc;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      if (IsClosingCopy(line, i)) continue;
      std::string text = LabelText(picture, l, i);
      if (text.empty()) continue;
      const QRVPoint& point = *line.points[i];
      const auto [nx, ny] = NormalAt(picture, line, i);
      const std::optional<PlacedLabel> placed = placer.Place(
          text, picture.map.X(point.x), picture.map.Y(point.y), nx, ny);
      if (!placed) {
        ++stats->labels_dropped;
        continue;
      }
      ++stats->labels_placed;
      labels.push_back({std::move(text), placed->x, placed->y});
    }
  }
  return labels;
}

void DrawLabels(const Picture& picture, const LabelBox& region,
                RenderStats* stats, std::string* out) {
  // A white halo under each label keeps it readable over the lines.
  *out +=
      "<g class=\"labels\" font-family=\"sans-serif\" font-size=\"9\" "
      "fill=\"#333333\" stroke=\"#FFFFFF\" stroke-width=\"2.5\" "
      "stroke-linejoin=\"round\" paint-order=\"stroke\">\n";
  for (const PointLabel& label : PlaceLabels(picture, region, stats)) {
    *out += "<text x=\"";
    AppendPx(label.x, out);
    *out += "\" y=\"";
    AppendPx(label.y, out);
    *out += "\">" + label.text + "</text>\n";
  }
  *out += "</g>\n";
}

}  // namespace tolvan::render
