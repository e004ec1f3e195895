// The arithmetic of curves: points on bulges, arcs, ellipses and splines
// against closed forms, and chord counts that hold the tolerance and no
// more than they need.
#include "interchange/curves.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace tolvan::interchange::curves {
namespace {

constexpr double kPi = std::numbers::pi;

void ExpectNear(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(CurvesTest, BulgesDrawTheirArcs) {
  // Bulge 1: a half circle counter-clockwise from (0,0) to (2,0), through
  // (1,-1); -1 the other way; 0 the chord.
  ExpectNear(BulgePoint({{0, 0}, {2, 0}, 1.0}, 0.5), {1, -1});
  ExpectNear(BulgePoint({{0, 0}, {2, 0}, -1.0}, 0.5), {1, 1});
  ExpectNear(BulgePoint({{0, 0}, {2, 0}, 0.0}, 0.25), {0.5, 0});
  ExpectNear(BulgePoint({{0, 0}, {2, 0}, 1.0}, 1.0), {2, 0});
  EXPECT_NEAR(BulgeRadius({{0, 0}, {2, 0}, 1.0}), 1.0, 1e-12);
  // A quarter circle: bulge tan(pi / 8).
  const Bulge quarter{{1, 0}, {0, 1}, std::tan(kPi / 8)};
  EXPECT_NEAR(BulgeSweep(quarter), kPi / 2, 1e-12);
  ExpectNear(BulgePoint(quarter, 0.5), {std::sqrt(0.5), std::sqrt(0.5)});
}

TEST(CurvesTest, ArcSegmentsAreTheFewestWithinTheSagitta) {
  struct Case {
    double radius, sweep, tolerance;
  };
  for (const Case& c : std::vector<Case>{{100, kPi / 2, 0.1},
                                         {5, 2 * kPi, 0.01},
                                         {1000, 0.001, 0.1},
                                         {3, kPi, 10}}) {
    const std::optional<int> n = ArcSegments(c.radius, c.sweep, c.tolerance);
    ASSERT_TRUE(n);
    EXPECT_LE(Sagitta(c.radius, c.sweep / *n), c.tolerance);
    if (*n > 1) {
      EXPECT_GT(Sagitta(c.radius, c.sweep / (*n - 1)), c.tolerance);
    }
  }
  EXPECT_FALSE(ArcSegments(1e9, 2 * kPi, 1e-9));  // Beyond kMaxSegments.
  EXPECT_FALSE(ArcSegments(1, kPi, 0));
}

TEST(CurvesTest, EllipsesAndArcsRunCounterClockwise) {
  const Ellipse ellipse{{1, 2}, {4, 0}, 0.5, 0, kPi};
  ExpectNear(EllipsePoint(ellipse, 0), {5, 2});
  ExpectNear(EllipsePoint(ellipse, 0.5), {1, 4});
  // Equal ends: a whole turn.
  EXPECT_NEAR(EllipseSweep({{0, 0}, {1, 0}, 1, 1, 1}), 2 * kPi, 1e-12);
  ExpectNear(ArcPoint({{0, 0}, 2, kPi / 2, kPi / 2}, 1), {-2, 0});
}

TEST(CurvesTest, SplinesEvaluateByDeBoor) {
  // A clamped quadratic of one span is the Bezier curve of its control
  // points: at 0.5, (P0 + 2 P1 + P2) / 4.
  const Spline bezier{2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 0}}, {}};
  ASSERT_FALSE(SplineProblem(bezier));
  ExpectNear(SplinePoint(bezier, 0.5), {1, 1});
  ExpectNear(SplinePoint(bezier, 1), {2, 0});
  // Rational: a quarter circle with weights 1, sqrt(1/2), 1.
  const Spline circle{
      2, {0, 0, 0, 1, 1, 1}, {{1, 0}, {1, 1}, {0, 1}}, {1, std::sqrt(0.5), 1}};
  for (double u = 0; u <= 1; u += 0.125) {
    const Point p = SplinePoint(circle, u);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12) << u;
  }
  // Two spans of a cubic with a double knot: three breaks.
  const Spline two{1, {0, 0, 1, 1, 2, 2}, {{0, 0}, {1, 1}, {1, 1}, {2, 0}}, {}};
  EXPECT_EQ(SplineBreaks(two), (std::vector<double>{0, 1, 2}));
  ExpectNear(SplinePoint(two, 2), {2, 0});
}

TEST(CurvesTest, SplineProblemsAreNamed) {
  const std::vector<Point> three = {{0, 0}, {1, 1}, {2, 0}};
  for (const Spline& bad : std::vector<Spline>{
           {2, {0, 0, 0, 1, 1}, three, {}},            // a knot missing
           {2, {0, 0, 1, 0.5, 1, 1}, three, {}},       // decreasing
           {2, {0, 0, 0, 1, 1, 1}, three, {1, 0, 1}},  // weight 0
           {2, {0, 0, 0, 1, 1, 1}, three, {1, 1}},     // a weight missing
           {3, {0, 0, 0, 0, 1, 1, 1}, three, {}},      // too few points
           {0, {0, 1, 2}, three, {}},                  // degree 0
           {2, {0, 0, 0, 0, 0, 0}, three, {}}}) {      // empty range
    EXPECT_TRUE(SplineProblem(bad));
  }
}

TEST(CurvesTest, StepsHoldTheToleranceMeasuredDensely) {
  const Spline s{3,
                 {0, 0, 0, 0, 0.5, 1, 1, 1, 1},
                 {{0, 0}, {30, 100}, {70, -50}, {120, 80}, {150, 0}},
                 {}};
  const CurveFunction f = [&s](double u) { return SplinePoint(s, u); };
  for (const double tolerance : {1.0, 0.1, 0.01}) {
    const std::optional<int> steps =
        StepsPerPiece(f, SplineBreaks(s), tolerance);
    ASSERT_TRUE(steps);
    EXPECT_LE(ChordError(f, SplineBreaks(s), *steps), tolerance);
    if (*steps > 1) {
      EXPECT_GT(ChordError(f, SplineBreaks(s), *steps - 1), 0.95 * tolerance);
    }
  }
  EXPECT_EQ(Parameters({0, 1, 3}, 2), (std::vector<double>{0, 0.5, 1, 2, 3}));
}

}  // namespace
}  // namespace tolvan::interchange::curves
