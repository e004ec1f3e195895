#include "render/point_labels.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "model/point_list.h"
#include "model/points.h"
#include "render/picture_text.h"
#include "render/size_list.h"
#include "render/xml_text.h"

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

namespace {

// The line that carries the size names: the outline, or the line with the
// most points when there is no outline; the count of lines when there is
// none with points.
std::size_t NameLine(const Picture& picture) {
  const QRVGradeFile& doc = picture.doc;
  if (const std::optional<std::size_t> boundary = picture.roles.boundary;
      boundary && *boundary < doc.lines.size() &&
      !doc.lines[*boundary]->points.empty()) {
    return *boundary;
  }
  std::size_t best = doc.lines.size();
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    if (line.points.empty()) continue;
    if (best == doc.lines.size() ||
        line.points.size() > doc.lines[best]->points.size()) {
      best = l;
    }
  }
  return best;
}

// Points of line `l` by how far apart the first and the last drawn size
// lie there, widest first; points where either is not placed last. The
// positions are worked out point by point (Positions::Of): one line's, not
// every point's in each size.
std::vector<std::size_t> BySpread(const Picture& picture, std::size_t l) {
  const Nest& nest = picture.nest;
  const std::size_t count = picture.doc.lines[l]->points.size();
  const std::size_t last = nest.sizes.size() - 1;
  std::vector<std::pair<double, std::size_t>> spread;
  for (std::size_t i = 0; i < count; ++i) {
    const Spot a = nest.positions.Of(0, l, i);
    const Spot b = nest.positions.Of(last, l, i);
    const double d = a.placed && b.placed
                         ? std::hypot(double(b.x) - a.x, double(b.y) - a.y)
                         : -1;
    spread.push_back({d, i});
  }
  std::stable_sort(
      spread.begin(), spread.end(),
      [](const auto& p, const auto& q) { return p.first > q.first; });
  std::vector<std::size_t> order;
  for (const auto& [d, i] : spread) order.push_back(i);
  return order;
}

// Most points of the name line at which a size's name is tried.
constexpr std::size_t kNameTries = 16;

void PlaceSizeNames(const Picture& picture, LabelPlacer* placer,
                    PlacedLabels* placed, RenderStats* stats) {
  const Nest& nest = picture.nest;
  if (nest.sizes.empty()) return;
  const std::size_t l = NameLine(picture);
  if (l == picture.doc.lines.size()) return;
  const QRVPointList& line = *picture.doc.lines[l];
  const std::size_t count = line.points.size();
  const std::vector<std::size_t> order = BySpread(picture, l);
  const Mapping& map = picture.map;
  for (std::size_t s = 0; s < nest.sizes.size(); ++s) {
    const std::string name = SizeDisplayName(picture.doc, nest.sizes[s]);
    bool done = false;
    for (std::size_t k = 0; k < order.size() && k < kNameTries && !done; ++k) {
      const std::size_t i = order[k];
      const Spot at = nest.positions.Of(s, l, i);
      if (!at.placed) continue;
      // Along the line: the name sits on its own outline.
      const Spot before = nest.positions.Of(s, l, i > 0 ? i - 1 : i);
      const Spot after = nest.positions.Of(s, l, i + 1 < count ? i + 1 : i);
      double tx = map.X(after.x) - map.X(before.x);
      double ty = map.Y(after.y) - map.Y(before.y);
      const double length = std::hypot(tx, ty);
      if (!before.placed || !after.placed || length == 0) {
        tx = 1;
        ty = 0;
      } else {
        tx /= length;
        ty /= length;
      }
      const std::optional<PlacedLabel> label =
          placer->Place(name, map.X(at.x), map.Y(at.y), tx, ty);
      if (!label) continue;
      placed->sizes.push_back({s, {name, label->x, label->y}});
      done = true;
    }
    if (done) {
      ++stats->size_names_placed;
    } else {
      ++stats->size_names_dropped;
    }
  }
}

// The order in which point labels are placed: corners and graded points,
// then promoted points, then the others.
int LabelRank(const Picture& picture, std::size_t l, std::size_t i) {
  const OutputRole role = picture.nest.plan.Role(l, i);
  if (role == OutputRole::kGraded ||
      AttributeHasAny(*picture.doc.lines[l]->points[i], "N")) {
    return 0;
  }
  return role == OutputRole::kPromoted ? 1 : 2;
}

}  // namespace

PlacedLabels PlaceLabels(const Picture& picture, const LabelBox& region,
                         bool point_labels, RenderStats* stats) {
  LabelPlacer placer(region);
  AddMarkObstacles(picture, &placer);
  PlacedLabels placed;
  PlaceSizeNames(picture, &placer, &placed, stats);
  if (!point_labels) return placed;
  struct Candidate {
    int rank;
    std::size_t l;
    std::size_t i;
  };
  std::vector<Candidate> candidates;
  const QRVGradeFile& doc = picture.doc;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      if (IsClosingCopy(line, i)) continue;
      candidates.push_back({LabelRank(picture, l, i), l, i});
    }
  }
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
  for (const Candidate& c : candidates) {
    std::string text = LabelText(picture, c.l, c.i);
    if (text.empty()) continue;
    const QRVPointList& line = *doc.lines[c.l];
    const QRVPoint& point = *line.points[c.i];
    const auto [nx, ny] = NormalAt(picture, line, c.i);
    const std::optional<PlacedLabel> label = placer.Place(
        text, picture.map.X(point.x), picture.map.Y(point.y), nx, ny);
    if (!label) {
      ++stats->labels_dropped;
      continue;
    }
    ++stats->labels_placed;
    placed.points.push_back({std::move(text), label->x, label->y});
  }
  return placed;
}

void DrawLabels(const Picture& picture, const LabelBox& region,
                bool point_labels, RenderStats* stats, std::string* out) {
  const PlacedLabels placed = PlaceLabels(picture, region, point_labels, stats);
  // A white halo under each label keeps it readable over the lines.
  const char* halo =
      " font-family=\"sans-serif\" font-size=\"9\" stroke=\"#FFFFFF\" "
      "stroke-width=\"2.5\" stroke-linejoin=\"round\" "
      "paint-order=\"stroke\">\n";
  if (!placed.sizes.empty()) {
    *out += "<g class=\"size-names\"";
    *out += halo;
    for (const SizeName& name : placed.sizes) {
      *out += "<text class=\"size-name\" fill=\"" +
              picture.SizeOrBaseColour(name.ordinal) + "\" x=\"";
      AppendPx(name.label.x, out);
      *out += "\" y=\"";
      AppendPx(name.label.y, out);
      *out += "\">" + XmlText(name.label.text) + "</text>\n";
    }
    *out += "</g>\n";
  }
  if (!point_labels) return;
  *out += "<g class=\"labels\" fill=\"#333333\"";
  *out += halo;
  for (const PointLabel& label : placed.points) {
    *out += "<text x=\"";
    AppendPx(label.x, out);
    *out += "\" y=\"";
    AppendPx(label.y, out);
    *out += "\">" + label.text + "</text>\n";
  }
  *out += "</g>\n";
}

}  // namespace tolvan::render
