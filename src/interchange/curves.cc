// The arithmetic of curves.h: points on bulges, arcs, ellipses and
// B-splines, and the count of chords that keeps each within a tolerance.
#include "interchange/curves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace tolvan::interchange::curves {
namespace {

// Samples inside each chord's parameter interval when its error is
// measured, and the share of the tolerance the measured error may reach
// (what the samples miss between them is far below the rest).
constexpr int kSamplesPerChord = 16;
constexpr double kMargin = 0.95;

// A positive angle turns counter-clockwise, so BulgePoint can pass its signed sweep straight
// through.
Point Rotated(Point p, Point centre, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double dx = p.x - centre.x;
  const double dy = p.y - centre.y;
  return {centre.x + c * dx - s * dy, centre.y + s * dx + c * dy};
}

}  // namespace

// Projects p onto the line through a and b, with t held to 0..1 so that a point past an end is
// measured to that end. For a = (0, 0), b = (2, 0) and p = (5, 4), t is 2.5, clamped to 1, and the
// distance is hypot(3, 4) = 5.
double DistanceToSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = 0.0;
  // When a and b coincide there is no direction to project on; t stays 0 and the result is the
  // distance to a.
  if (length2 > 0.0) {
    t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
  }
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double Sagitta(double radius, double sweep) {
  // r (1 - cos(sweep / 2)), written so that small angles keep their digits.
  const double s = std::sin(std::fabs(sweep) / 4.0);
  return 2.0 * std::fabs(radius) * s * s;
}

std::optional<int> ArcSegments(double radius, double sweep, double tolerance) {
  const double angle = std::fabs(sweep);
  // Written as a negated comparison so that a NaN tolerance is refused along with zero and
  // negative ones.
  if (!(tolerance > 0.0) || !std::isfinite(radius) || !std::isfinite(angle)) {
    return std::nullopt;
  }
  // This return also guards the lines below: a zero radius leaves here, and past it the tolerance
  // is under twice the radius, so the argument of acos stays above -1.
  if (Sagitta(radius, angle) <= tolerance) return 1;
  // The largest angle a segment may have: r (1 - cos(a / 2)) = tolerance.
  const double largest = 2.0 * std::acos(1.0 - tolerance / std::fabs(radius));
  // With radius 10, a sweep of pi and tolerance 1, the largest angle is 2 acos(0.9), about 0.902,
  // and pi / 0.902 = 3.48 rounds up to 4.
  const double estimate = std::ceil(angle / largest);
  // Must come before the cast to int: a tolerance tiny against the radius can make the largest
  // angle 0 and the estimate infinite.
  if (!(estimate <= kMaxSegments)) return std::nullopt;
  int n = std::max(1, static_cast<int>(estimate));
  // Rounding in acos can leave the estimate slightly low, so the sagitta itself decides and the
  // count is raised until it fits.
  while (Sagitta(radius, angle / n) > tolerance) {
    if (++n > kMaxSegments) return std::nullopt;
  }
  return n;
}

// A bulge of 1 gives 4 atan(1) = pi, half a turn; the sign of the bulge carries over to the sweep.
double BulgeSweep(const Bulge& segment) {
  return 4.0 * std::atan(segment.bulge);
}

double BulgeRadius(const Bulge& segment) {
  const double chord =
      std::hypot(segment.b.x - segment.a.x, segment.b.y - segment.a.y);
  const double half = std::sin(BulgeSweep(segment) / 2.0);
  // The sign of the sweep is dropped here; callers that need the direction take it from
  // BulgeSweep.
  return half == 0.0 ? INFINITY : std::fabs(chord / (2.0 * half));
}

Point BulgePoint(const Bulge& segment, double t) {
  const Point a = segment.a;
  const Point b = segment.b;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double chord = std::hypot(dx, dy);
  // Both cases would break the centre's formula: a zero bulge makes the tangent 0, and a zero
  // chord is divided by.
  if (segment.bulge == 0.0 || chord == 0.0) {
    return {a.x + t * dx, a.y + t * dy};
  }
  const double sweep = BulgeSweep(segment);
  // The centre lies off the chord's midpoint, to the left of a -> b for a
  // counter-clockwise arc of less than half a turn.
  const double offset = (chord / 2.0) / std::tan(sweep / 2.0);
  // The tangent's sign moves the centre to the other side of the chord for clockwise arcs and for
  // those beyond half a turn. From (0, 0) to (2, 0) with bulge 1 the centre is (1, 0), and t = 0.5
  // gives (1, -1).
  const Point centre{(a.x + b.x) / 2.0 - offset * dy / chord,
                     (a.y + b.y) / 2.0 + offset * dx / chord};
  return Rotated(a, centre, t * sweep);
}

std::optional<int> BulgeSegments(const Bulge& segment, double tolerance) {
  // A straight segment has an infinite radius, which ArcSegments refuses, so it is answered first.
  if (segment.bulge == 0.0) return 1;
  return ArcSegments(BulgeRadius(segment), BulgeSweep(segment), tolerance);
}

Point ArcPoint(const Arc& arc, double t) {
  const double angle = arc.start + t * arc.sweep;
  return {arc.centre.x + arc.radius * std::cos(angle),
          arc.centre.y + arc.radius * std::sin(angle)};
}

double EllipseSweep(const Ellipse& ellipse) {
  const double turn = 2.0 * std::numbers::pi;
  double sweep = std::fmod(ellipse.end - ellipse.start, turn);
  // fmod keeps the sign of the difference, so a range that crosses zero comes out negative: from 3
  // pi / 2 to pi / 2 it is -pi, and one turn more makes it pi.
  if (sweep <= 0.0) sweep += turn;
  return sweep;
}

Point EllipsePoint(const Ellipse& ellipse, double t) {
  const double p = ellipse.start + t * EllipseSweep(ellipse);
  // The minor axis: the major turned a quarter counter-clockwise, scaled.
  const Point minor{-ellipse.major.y * ellipse.ratio,
                    ellipse.major.x * ellipse.ratio};
  return {
      ellipse.centre.x + ellipse.major.x * std::cos(p) + minor.x * std::sin(p),
      ellipse.centre.y + ellipse.major.y * std::cos(p) + minor.y * std::sin(p)};
}

std::optional<std::string> SplineProblem(const Spline& spline) {
  const std::size_t n = spline.control.size();
  const int p = spline.degree;
  // The degree and the counts are checked first because the later checks index the knots by them.
  if (p < 1) return "degree " + std::to_string(p) + " (at least 1)";
  if (n <= static_cast<std::size_t>(p)) {
    return std::to_string(n) + " control points for degree " +
           std::to_string(p) + " (at least degree + 1)";
  }
  if (spline.knots.size() != n + static_cast<std::size_t>(p) + 1) {
    return std::to_string(spline.knots.size()) + " knots for " +
           std::to_string(n) + " control points of degree " +
           std::to_string(p) + " (control points + degree + 1)";
  }
  for (std::size_t i = 0; i < spline.knots.size(); ++i) {
    // Tested before the order, since a NaN compares false and would pass as not decreasing.
    if (!std::isfinite(spline.knots[i])) return "a knot that is no number";
    if (i > 0 && spline.knots[i] < spline.knots[i - 1]) {
      return "knots that decrease (knot " + std::to_string(i + 1) + ")";
    }
  }
  if (!(spline.knots[n] > spline.knots[static_cast<std::size_t>(p)])) {
    return std::string("an empty parameter range");
  }
  if (!spline.weights.empty()) {
    if (spline.weights.size() != n) {
      return std::to_string(spline.weights.size()) + " weights for " +
             std::to_string(n) + " control points";
    }
    for (const double w : spline.weights) {
      // Positive weights keep the weight that SplinePoint divides by from becoming zero.
      if (!(w > 0.0) || !std::isfinite(w))
        return "a weight that is not positive";
    }
  }
  for (const Point& c : spline.control) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) {
      return "a control point that is no number";
    }
  }
  return std::nullopt;
}

// Expects a spline for which SplineProblem returns nullopt: the knots, control points and weights
// are indexed here without checks.
Point SplinePoint(const Spline& spline, double u) {
  const auto p = static_cast<std::size_t>(spline.degree);
  const std::size_t n = spline.control.size();
  const std::vector<double>& knots = spline.knots;
  u = std::clamp(u, knots[p], knots[n]);
  // The span k with knots[k] <= u < knots[k + 1]; the last non-empty span
  // at the domain's end.
  std::size_t k = p;
  while (k + 1 < n && knots[k + 1] <= u) ++k;
  while (k > p && knots[k] == knots[k + 1]) --k;
  struct Homogeneous {
    double x, y, w;
  };
  std::vector<Homogeneous> d(p + 1);
  for (std::size_t j = 0; j <= p; ++j) {
    const std::size_t i = j + k - p;
    const double w = spline.weights.empty() ? 1.0 : spline.weights[i];
    // Only the degree + 1 control points k - p to k shape the span; each is multiplied by its
    // weight, which the last line divides out again.
    d[j] = {spline.control[i].x * w, spline.control[i].y * w, w};
  }
  for (std::size_t r = 1; r <= p; ++r) {
    // j runs downwards because d[j] needs d[j - 1] from the previous round, which an upward loop
    // would already have overwritten.
    for (std::size_t j = p; j >= r; --j) {
      const double left = knots[j + k - p];
      const double right = knots[j + 1 + k - r];
      const double alpha = right == left ? 0.0 : (u - left) / (right - left);
      d[j] = {(1.0 - alpha) * d[j - 1].x + alpha * d[j].x,
              (1.0 - alpha) * d[j - 1].y + alpha * d[j].y,
              (1.0 - alpha) * d[j - 1].w + alpha * d[j].w};
    }
  }
  return {d[p].x / d[p].w, d[p].y / d[p].w};
}

// Repeated knots collapse into one break, which relies on knots that do not decrease. Degree 2
// with knots {0, 0, 0, 1, 1, 2, 2, 2} gives {0, 1, 2}.
std::vector<double> SplineBreaks(const Spline& spline) {
  const auto p = static_cast<std::size_t>(spline.degree);
  const std::size_t n = spline.control.size();
  std::vector<double> breaks;
  for (std::size_t i = p; i <= n; ++i) {
    if (breaks.empty() || spline.knots[i] > breaks.back()) {
      breaks.push_back(spline.knots[i]);
    }
  }
  return breaks;
}

std::vector<double> Parameters(const std::vector<double>& breaks,
                               int per_piece) {
  std::vector<double> parameters;
  if (breaks.empty()) return parameters;
  parameters.push_back(breaks.front());
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    for (int s = 1; s < per_piece; ++s) {
      parameters.push_back(breaks[i] +
                           (breaks[i + 1] - breaks[i]) * s / per_piece);
    }
    // The break itself is stored, not a computed step, so neighbouring pieces meet at exactly that
    // parameter. Breaks {0, 1, 3} with 2 steps give 0, 0.5, 1, 2, 3.
    parameters.push_back(breaks[i + 1]);
  }
  return parameters;
}

double ChordError(const CurveFunction& curve, const std::vector<double>& breaks,
                  int per_piece) {
  const std::vector<double> parameters = Parameters(breaks, per_piece);
  double error = 0.0;
  for (std::size_t i = 0; i + 1 < parameters.size(); ++i) {
    const double t0 = parameters[i];
    const double t1 = parameters[i + 1];
    const Point a = curve(t0);
    const Point b = curve(t1);
    // The samples at both ends are left out, as they are the chord's own end points.
    for (int s = 1; s < kSamplesPerChord; ++s) {
      const Point p = curve(t0 + (t1 - t0) * s / kSamplesPerChord);
      error = std::max(error, DistanceToSegment(p, a, b));
    }
  }
  return error;
}

std::optional<int> StepsPerPiece(const CurveFunction& curve,
                                 const std::vector<double>& breaks,
                                 double tolerance) {
  // Fewer than two breaks make no piece, and the count of pieces is a divisor below.
  if (breaks.size() < 2 || !(tolerance > 0.0)) return std::nullopt;
  const auto pieces = static_cast<int>(breaks.size() - 1);
  const double target = tolerance * kMargin;
  const auto fits = [&](int steps) {
    const double error = ChordError(curve, breaks, steps);
    return error <= target;
  };
  // Doubling until the error fits, then halving the gap: `high` fits and
  // `low` does not (0: none tried).
  int low = 0;
  int high = 1;
  while (!fits(high)) {
    low = high;
    // Before a doubling would pass the limit, the largest count allowed is tried instead. With 3
    // pieces, 32768 steps cannot double, so 33333 is the last candidate.
    if (static_cast<long long>(high) * 2 * pieces > kMaxSegments) {
      const int last = kMaxSegments / pieces;
      if (last <= high || !fits(last)) return std::nullopt;
      high = last;
      break;
    }
    high *= 2;
  }
  // If 5 steps are the fewest that fit, 4 fails and 8 fits, then 6 and 5 are tried and 5 is
  // returned. The halving takes it that more steps do not fit worse; whatever is returned has
  // itself been measured to fit.
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}

}  // namespace tolvan::interchange::curves
