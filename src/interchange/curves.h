// Curves of a drawing as chains of points: bulged polyline segments, arcs,
// circles, ellipses and B-splines (rational or not), evaluated in doubles
// and cut into chords so that no point of the curve lies farther than a
// tolerance from them. A curve is sampled at parameters that depend only on
// a count of segments, so that the same curve in several sizes can be
// sampled at the same parameters in each (the caller takes the largest count
// any size needs). Depends on nothing else.
#ifndef TOLVAN_INTERCHANGE_CURVES_H_
#define TOLVAN_INTERCHANGE_CURVES_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvan::interchange::curves {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// The most segments one curve is cut into (a grade file holds fewer points).
inline constexpr int kMaxSegments = 100000;

// The distance from `p` to the segment from `a` to `b`.
double DistanceToSegment(Point p, Point a, Point b);

// The largest distance of a circular arc of `radius` and included angle
// `sweep` (radians, either sign) from its chord: the sagitta.
double Sagitta(double radius, double sweep);
// The fewest equal segments of such an arc whose sagitta is within
// `tolerance`; nullopt beyond kMaxSegments.
std::optional<int> ArcSegments(double radius, double sweep, double tolerance);

// A polyline segment from `a` to `b` with a bulge (tan of a quarter of the
// included angle, positive counter-clockwise; 0 is straight).
struct Bulge {
  Point a;
  Point b;
  double bulge = 0.0;
};
// Its radius (infinite for a straight segment) and included angle.
double BulgeRadius(const Bulge& segment);
double BulgeSweep(const Bulge& segment);
// The point a fraction `t` (0 to 1) of its included angle from `a`: on the
// chord, at the same fraction, for a straight segment.
Point BulgePoint(const Bulge& segment, double t);
// The fewest equal segments of its arc within `tolerance`; 1 when straight.
std::optional<int> BulgeSegments(const Bulge& segment, double tolerance);

// A circular arc: centre, radius, start angle and counter-clockwise sweep
// (radians). A circle sweeps 2 pi.
struct Arc {
  Point centre;
  double radius = 0.0;
  double start = 0.0;
  double sweep = 0.0;
};
// The point at angle start + t * sweep.
Point ArcPoint(const Arc& arc, double t);

// An ellipse: centre, the end of its major axis relative to the centre, the
// ratio of minor to major axis, and its parameter range (radians, counter-
// clockwise from start to end).
struct Ellipse {
  Point centre;
  Point major;
  double ratio = 1.0;
  double start = 0.0;
  double end = 0.0;
};
// The point at parameter start + t * (end - start), end taken past start.
Point EllipsePoint(const Ellipse& ellipse, double t);
// The parameter range as the import samples it: end past start, by at most
// one turn (an equal start and end is a whole turn).
double EllipseSweep(const Ellipse& ellipse);

// A B-spline of `degree` with its knot vector and control points, and one
// weight a control point when it is rational (empty: all 1).
struct Spline {
  int degree = 0;
  std::vector<double> knots;
  std::vector<Point> control;
  std::vector<double> weights;
};
// Why the spline describes no curve (a knot count other than control points
// + degree + 1, knots that decrease, a weight that is not positive, a weight
// count other than the control points', an empty domain, a degree below 1
// or not below the count of control points); nullopt when it is sound.
std::optional<std::string> SplineProblem(const Spline& spline);
// The point at parameter u (de Boor's algorithm, in homogeneous coordinates
// when rational), u within the domain [knots[degree], knots[n]], n the
// count of control points.
Point SplinePoint(const Spline& spline, double u);
// The spline's knot spans of non-zero length within its domain, as their
// ends: {u0, u1, ..., uk}, k spans.
std::vector<double> SplineBreaks(const Spline& spline);

// A curve as a function of its parameter over pieces [breaks[i],
// breaks[i+1]], each cut into `per_piece` equal steps.
using CurveFunction = std::function<Point(double)>;
// The parameters of such a cutting: breaks[0], then per_piece steps of every
// piece, ending at breaks.back().
std::vector<double> Parameters(const std::vector<double>& breaks,
                               int per_piece);
// The largest distance of the curve from its chords when so cut, measured
// at dense samples of every chord's parameter interval (each sample against
// its own chord).
double ChordError(const CurveFunction& curve, const std::vector<double>& breaks,
                  int per_piece);
// The fewest steps a piece so that ChordError stays within `tolerance`
// (with a margin for what dense samples may miss); nullopt when more than
// kMaxSegments segments in all would be needed.
std::optional<int> StepsPerPiece(const CurveFunction& curve,
                                 const std::vector<double>& breaks,
                                 double tolerance);

}  // namespace tolvan::interchange::curves

#endif  // TOLVAN_INTERCHANGE_CURVES_H_
