// Curves made vertices: the bulges of polylines, ARCs, CIRCLEs, ELLIPSEs
// and SPLINEs given by control points on line layers become chords within
// --tolerance of the curve. The same curve in several sizes is sampled at
// the same parameters in each (as many as the size that needs the most), so
// that its vertices pair up as graded points.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pieces/importer.h"

namespace tolvan::interchange::importing {
namespace {

using curves::Point;

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kTurn = 2.0 * std::numbers::pi;

Point PointOf(const DxfPoint& p) { return {p.x.ToDouble(), p.y.ToDouble()}; }

// A counter-clockwise sweep from `start` to `end`, more than 0 and at most
// `turn` (equal ends: a whole turn).
double SweepBetween(double start, double end, double turn) {
  double sweep = std::fmod(end - start, turn);
  if (sweep <= 0.0) sweep += turn;
  return sweep;
}

// A sampled coordinate as a decimal, to a billionth of the DXF's unit (far
// below any grade file's unit); nullopt beyond what a Decimal holds.
std::optional<Decimal> DecimalOf(double value) {
  char text[512];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value,
                                          std::chars_format::fixed, 9);
  if (error != std::errc()) return std::nullopt;
  return Decimal::Parse(
      std::string_view(text, static_cast<std::size_t>(end - text)));
}

// "ARC" or "straight line", for messages.
std::string KindText(const BlockLine& line) {
  return line.curve ? line.curve->entity : std::string("straight line");
}

// What must stay the same in every size for a curve's samples to pair up:
// its kind, and its count of vertices (bulges), or of control points and
// knot spans (splines).
std::string Shape(const BlockLine& line) {
  if (!line.curve) return "straight";
  const LineCurve& curve = *line.curve;
  switch (curve.kind) {
    case LineCurve::Kind::kBulges:
      return "bulges " + std::to_string(line.vertices.size()) + " vertices" +
             (line.closed ? ", closed" : "");
    case LineCurve::Kind::kSpline:
      return "SPLINE of " + std::to_string(curve.spline.control.size()) +
             " control points and " +
             std::to_string(curves::SplineBreaks(curve.spline).size() - 1) +
             " knot spans";
    default:
      return curve.entity;
  }
}

bool WholeEllipse(const curves::Ellipse& ellipse) {
  return curves::EllipseSweep(ellipse) >= kTurn * (1.0 - 1e-12);
}

// The segments each piece of the curve needs within `tolerance`: one count a
// segment for bulges, one for the whole curve otherwise; nullopt when it
// would need more than curves::kMaxSegments.
std::optional<std::vector<int>> SegmentsNeeded(const BlockLine& line,
                                               double tolerance) {
  const LineCurve& curve = *line.curve;
  std::vector<int> counts;
  switch (curve.kind) {
    case LineCurve::Kind::kBulges: {
      const std::size_t n = line.vertices.size();
      const std::size_t segments = line.closed ? n : n - 1;
      long long total = 0;
      for (std::size_t i = 0; i < segments; ++i) {
        const Vertex& a = line.vertices[i];
        const Vertex& b = line.vertices[(i + 1) % n];
        const std::optional<int> count =
            curves::BulgeSegments({{a.x.ToDouble(), a.y.ToDouble()},
                                   {b.x.ToDouble(), b.y.ToDouble()},
                                   curve.bulges[i]},
                                  tolerance);
        if (!count || (total += *count) > curves::kMaxSegments) {
          return std::nullopt;
        }
        counts.push_back(*count);
      }
      return counts;
    }
    case LineCurve::Kind::kArc:
    case LineCurve::Kind::kCircle: {
      const std::optional<int> count =
          curves::ArcSegments(curve.arc.radius, curve.arc.sweep, tolerance);
      if (!count) return std::nullopt;
      // A circle is a closed line of at least three vertices.
      counts.push_back(curve.kind == LineCurve::Kind::kCircle
                           ? std::max(*count, 3)
                           : *count);
      return counts;
    }
    case LineCurve::Kind::kEllipse: {
      const curves::Ellipse& ellipse = curve.ellipse;
      const std::optional<int> count = curves::StepsPerPiece(
          [&ellipse](double t) { return curves::EllipsePoint(ellipse, t); },
          {0.0, 1.0}, tolerance);
      if (!count) return std::nullopt;
      counts.push_back(WholeEllipse(ellipse) ? std::max(*count, 3) : *count);
      return counts;
    }
    case LineCurve::Kind::kSpline: {
      const curves::Spline& spline = curve.spline;
      const std::optional<int> count = curves::StepsPerPiece(
          [&spline](double u) { return curves::SplinePoint(spline, u); },
          curves::SplineBreaks(spline), tolerance);
      if (!count) return std::nullopt;
      counts.push_back(*count);
      return counts;
    }
  }
  return std::nullopt;
}

// The curve's points at the parameters `counts` give (see SegmentsNeeded),
// in the DXF's coordinates, and whether they make a closed line. A bulged
// polyline keeps its own vertices exactly.
struct Samples {
  std::vector<Point> points;
  // Index into points of each of the polyline's own vertices (bulges).
  std::vector<std::size_t> own;
  bool closed = false;
};

Samples Sample(const BlockLine& line, const std::vector<int>& counts) {
  const LineCurve& curve = *line.curve;
  Samples out;
  const int n = counts.front();
  switch (curve.kind) {
    case LineCurve::Kind::kBulges: {
      const std::size_t size = line.vertices.size();
      for (std::size_t i = 0; i < size; ++i) {
        const Vertex& a = line.vertices[i];
        out.own.push_back(out.points.size());
        out.points.push_back({a.x.ToDouble(), a.y.ToDouble()});
        if (i >= counts.size()) continue;  // The end of an open line.
        const Vertex& b = line.vertices[(i + 1) % size];
        const curves::Bulge segment{{a.x.ToDouble(), a.y.ToDouble()},
                                    {b.x.ToDouble(), b.y.ToDouble()},
                                    curve.bulges[i]};
        for (int s = 1; s < counts[i]; ++s) {
          out.points.push_back(
              curves::BulgePoint(segment, static_cast<double>(s) / counts[i]));
        }
      }
      out.closed = line.closed;
      return out;
    }
    case LineCurve::Kind::kArc:
    case LineCurve::Kind::kCircle: {
      const bool circle = curve.kind == LineCurve::Kind::kCircle;
      for (int s = 0; s < (circle ? n : n + 1); ++s) {
        out.points.push_back(
            curves::ArcPoint(curve.arc, static_cast<double>(s) / n));
      }
      out.closed = circle;
      return out;
    }
    case LineCurve::Kind::kEllipse: {
      const bool whole = WholeEllipse(curve.ellipse);
      for (int s = 0; s < (whole ? n : n + 1); ++s) {
        out.points.push_back(
            curves::EllipsePoint(curve.ellipse, static_cast<double>(s) / n));
      }
      out.closed = whole;
      return out;
    }
    case LineCurve::Kind::kSpline: {
      for (const double u :
           curves::Parameters(curves::SplineBreaks(curve.spline), n)) {
        out.points.push_back(curves::SplinePoint(curve.spline, u));
      }
      // A spline that ends where it starts is a closed line.
      const Point first = out.points.front();
      const Point last = out.points.back();
      const double scale =
          std::max({1.0, std::fabs(first.x), std::fabs(first.y)});
      if (out.points.size() > 2 &&
          std::hypot(first.x - last.x, first.y - last.y) <= 1e-9 * scale) {
        out.points.pop_back();
        out.closed = true;
      }
      return out;
    }
  }
  return out;
}

}  // namespace

bool IsCurveEntity(const DxfEntity& entity) {
  return std::holds_alternative<DxfArc>(entity.data) ||
         std::holds_alternative<DxfCircle>(entity.data) ||
         std::holds_alternative<DxfEllipse>(entity.data) ||
         std::holds_alternative<DxfSpline>(entity.data);
}

std::optional<LineCurve> CurveOfEntity(const DxfEntity& entity,
                                       std::string* problem) {
  LineCurve curve;
  curve.entity = std::string(entity.kind());
  if (const auto* arc = std::get_if<DxfArc>(&entity.data)) {
    curve.kind = LineCurve::Kind::kArc;
    const double start = arc->start_angle.ToDouble();
    curve.arc = {
        PointOf(arc->centre), arc->radius.ToDouble(), start * kDegree,
        SweepBetween(start, arc->end_angle.ToDouble(), 360.0) * kDegree};
    if (!(curve.arc.radius > 0.0)) *problem = "a radius that is not positive";
  } else if (const auto* circle = std::get_if<DxfCircle>(&entity.data)) {
    curve.kind = LineCurve::Kind::kCircle;
    curve.arc = {PointOf(circle->centre), circle->radius.ToDouble(), 0.0,
                 kTurn};
    if (!(curve.arc.radius > 0.0)) *problem = "a radius that is not positive";
  } else if (const auto* ellipse = std::get_if<DxfEllipse>(&entity.data)) {
    curve.kind = LineCurve::Kind::kEllipse;
    curve.ellipse = {PointOf(ellipse->centre), PointOf(ellipse->major),
                     ellipse->ratio.ToDouble(), ellipse->start.ToDouble(),
                     ellipse->end.ToDouble()};
    const bool axis =
        curve.ellipse.major.x != 0.0 || curve.ellipse.major.y != 0.0;
    if (!axis || !(curve.ellipse.ratio > 0.0) || curve.ellipse.ratio > 1.0) {
      *problem = "no major axis, or a ratio of its axes outside (0, 1]";
    }
  } else if (const auto* spline = std::get_if<DxfSpline>(&entity.data)) {
    curve.kind = LineCurve::Kind::kSpline;
    if (spline->control.empty()) {
      *problem = spline->fit.empty()
                     ? "no control points"
                     : "given by fit points only: its curve depends on how "
                       "its writer fits them";
      return std::nullopt;
    }
    curves::Spline& out = curve.spline;
    out.degree = spline->degree;
    for (const Decimal& knot : spline->knots) {
      out.knots.push_back(knot.ToDouble());
    }
    for (const DxfPoint& point : spline->control) {
      out.control.push_back(PointOf(point));
    }
    // Weights count where the spline says it is rational, or where one is
    // not 1.
    const bool rational =
        (spline->flags & 4) != 0 ||
        std::any_of(
            spline->weights.begin(), spline->weights.end(),
            [](const Decimal& w) { return w != Decimal::FromInteger(1); });
    if (rational) {
      for (const Decimal& weight : spline->weights) {
        out.weights.push_back(weight.ToDouble());
      }
    }
    if (const std::optional<std::string> bad = curves::SplineProblem(out)) {
      *problem = *bad;
    }
  } else {
    return std::nullopt;
  }
  if (!problem->empty()) return std::nullopt;
  return curve;
}

double Importer::ToleranceIn(const DxfFile& file) const {
  return options_.tolerance_mm / MillimetresPerUnit(file.unit);
}

bool Importer::SampleCurves(const std::vector<const DxfFile*>& files,
                            const std::vector<const PieceBlock*>& blocks,
                            const std::vector<std::string>& names) {
  // The blocks belong to the files this import read (Run owns them); the
  // kinds of source hand them round as const, and this pass alone changes
  // them, before any is used.
  std::vector<PieceBlock*> sizes;
  for (const PieceBlock* block : blocks) {
    sizes.push_back(const_cast<PieceBlock*>(block));
  }
  std::size_t lines = 0;
  for (const PieceBlock* block : sizes) {
    lines = std::max(lines, block->lines.size());
  }
  for (std::size_t l = 0; l < lines; ++l) {
    // The sizes that have line l, and the first of them that has a curve.
    std::vector<std::size_t> have;
    const BlockLine* reference = nullptr;
    std::size_t reference_size = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      if (l >= sizes[k]->lines.size()) continue;
      have.push_back(k);
      const BlockLine& line = sizes[k]->lines[l];
      if (line.curve && reference == nullptr) {
        reference = &line;
        reference_size = k;
      }
    }
    if (reference == nullptr) continue;
    // A polyline without bulges in one size is the same polyline, straight.
    if (reference->curve->kind == LineCurve::Kind::kBulges) {
      for (const std::size_t k : have) {
        BlockLine& line = sizes[k]->lines[l];
        if (!line.curve && line.vertices.size() >= 2) {
          line.curve = LineCurve{LineCurve::Kind::kBulges,
                                 reference->curve->entity,
                                 std::vector<double>(line.vertices.size()),
                                 {},
                                 {},
                                 {}};
        }
      }
    }
    std::vector<int> counts;
    for (const std::size_t k : have) {
      const BlockLine& line = sizes[k]->lines[l];
      const std::string& file = files[k]->source->name;
      if (Shape(line) != Shape(*reference)) {
        const std::string& other = files[reference_size]->source->name;
        return Fail(ImportFailure::kBadInput, file, line.line,
                    "line " + std::to_string(l + 1) + " of piece " +
                        QuoteForMessage(sizes[k]->name) + ", a " + Shape(line) +
                        " in " + names[k] + ", is a " + Shape(*reference) +
                        " in " + names[reference_size] + " (" + other +
                        ": line " + std::to_string(reference->line) +
                        "): a curve keeps its kind and its control points "
                        "in every size, so that its points pair up");
      }
      const std::optional<std::vector<int>> needed =
          SegmentsNeeded(line, ToleranceIn(*files[k]));
      if (!needed) {
        return Fail(ImportFailure::kRefused, file, line.line,
                    "the " + KindText(line) + " on " + LayerText(line.layer) +
                        " needs more than " +
                        std::to_string(curves::kMaxSegments) +
                        " chords to stay within --tolerance " +
                        options_.tolerance_text);
      }
      if (counts.empty()) counts.assign(needed->size(), 0);
      for (std::size_t i = 0; i < counts.size() && i < needed->size(); ++i) {
        counts[i] = std::max(counts[i], (*needed)[i]);
      }
    }
    for (const std::size_t k : have) {
      BlockLine& line = sizes[k]->lines[l];
      const Samples samples = Sample(line, counts);
      std::vector<Vertex> vertices;
      std::size_t own = 0;
      for (std::size_t i = 0; i < samples.points.size(); ++i) {
        if (own < samples.own.size() && samples.own[own] == i) {
          vertices.push_back(line.vertices[own++]);
          continue;
        }
        const std::optional<Decimal> x = DecimalOf(samples.points[i].x);
        const std::optional<Decimal> y = DecimalOf(samples.points[i].y);
        if (!x || !y) {
          return Fail(ImportFailure::kRefused, files[k]->source->name,
                      line.line,
                      "a point of the " + KindText(line) + " on " +
                          LayerText(line.layer) +
                          " lies beyond the coordinates a grade file holds");
        }
        vertices.push_back({*x, *y, line.line});
      }
      line.vertices = std::move(vertices);
      line.closed = samples.closed;
      line.curve.reset();
    }
    ++report_->curves;
    if (building_ != nullptr) ++building_->curves;
  }
  return true;
}

}  // namespace tolvan::interchange::importing
