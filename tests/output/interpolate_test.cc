#include "output/interpolate.h"

#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "model/points.h"

namespace tolvan {

// Lets failures show growth entries as (dx, dy).
void PrintTo(const QRVGrowth& g, std::ostream* os) {
  *os << "(" << g.dx << ", " << g.dy << ")";
}

namespace {

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

// ---------------------------------------------------------------------------
// AverageGrowth

TEST(AverageGrowthTest, HalvesTheSumTowardZero) {
  struct Case {
    const char* name;
    std::optional<QRVGrowth> previous, next;
    QRVGrowth want;
  };
  const Case cases[] = {
      {"OnlyPreviousNegativeX", QRVGrowth{-3, 3}, std::nullopt, {-1, 1}},
      {"SumsOfSevenAndMinusSeven", QRVGrowth{7, -7}, QRVGrowth{0, 0}, {3, -3}},
      {"OnlyPreviousOddY", QRVGrowth{10, -5}, std::nullopt, {5, -2}},
      {"OnlyNext", std::nullopt, QRVGrowth{-3, 9}, {-1, 4}},
      {"Neither", std::nullopt, std::nullopt, {0, 0}},
      {"Both", QRVGrowth{10, 20}, QRVGrowth{30, -21}, {20, 0}},
      // The sums leave 32 bits; the means do not.
      {"LargestValues",
       QRVGrowth{kIntMax, kIntMin},
       QRVGrowth{kIntMax, kIntMin},
       {kIntMax, kIntMin}},
      {"OppositeExtremes",
       QRVGrowth{kIntMax, kIntMin},
       QRVGrowth{kIntMin, kIntMax},
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRVGrowth out{99, 99};
    AverageGrowth(c.previous ? &*c.previous : nullptr, &out,
                  c.next ? &*c.next : nullptr);
    EXPECT_EQ(out, c.want);
  }
}

// ---------------------------------------------------------------------------
// InterpolateGrowth

// Written into `out` before each call, to show where it is left unchanged.
constexpr QRVGrowth kUntouched{12345, -12345};

struct Neighbour {
  int x, y;
  QRVGrowth delta;
};

struct InterpolateCase {
  const char* name;
  std::optional<Neighbour> previous;
  int rx, ry;
  std::optional<Neighbour> next;
  bool ok;
  QRVGrowth want;
};
void PrintTo(const InterpolateCase& c, std::ostream* os) { *os << c.name; }

class InterpolateGrowthTest : public testing::TestWithParam<InterpolateCase> {};

TEST_P(InterpolateGrowthTest, GivesTheExpectedGrowth) {
  const InterpolateCase& c = GetParam();
  std::optional<QRVGPoint> previous, next;
  if (c.previous) previous.emplace(1, "", c.previous->x, c.previous->y, -1, 1);
  if (c.next) next.emplace(3, "", c.next->x, c.next->y, -1, 3);
  // The promoted point arrives as a copy of an ungraded point's base part.
  const QRVIPoint promoted(2, "          ", c.rx, c.ry, -1);
  QRVGrowth out = kUntouched;

  const bool ok = InterpolateGrowth(previous ? &*previous : nullptr,
                                    c.previous ? &c.previous->delta : nullptr,
                                    promoted, &out, next ? &*next : nullptr,
                                    c.next ? &c.next->delta : nullptr);

  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(out, c.ok ? c.want : kUntouched);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, InterpolateGrowthTest,
    testing::Values(
        // Truncation of a position a hair under the whole number.
        InterpolateCase{"StretchAlongX",
                        Neighbour{0, 0, {10, 0}},
                        500,
                        0,
                        Neighbour{1000, 0, {20, 0}},
                        true,
                        {14, 0}},
        InterpolateCase{"ShrinkAlongX",
                        Neighbour{0, 0, {-10, 0}},
                        500,
                        0,
                        Neighbour{1000, 0, {-20, 0}},
                        true,
                        {-16, 0}},
        InterpolateCase{"QuarterTurnAboutP",
                        Neighbour{0, 0, {0, 0}},
                        50,
                        10,
                        Neighbour{100, 0, {-100, 100}},
                        true,
                        {-59, 39}},
        InterpolateCase{"PureShift",
                        Neighbour{0, 0, {5, 5}},
                        500,
                        0,
                        Neighbour{1000, 0, {5, 5}},
                        true,
                        {4, 5}},
        InterpolateCase{"PointOnPGetsPsGrowth",
                        Neighbour{0, 0, {10, 0}},
                        0,
                        0,
                        Neighbour{1000, 0, {20, 0}},
                        true,
                        {10, 0}},
        InterpolateCase{"PointOnQ",
                        Neighbour{0, 0, {10, 0}},
                        1000,
                        0,
                        Neighbour{1000, 0, {20, 0}},
                        true,
                        {19, 0}},
        InterpolateCase{"NeighboursAtOnePlaceMoveThePointOntoP",
                        Neighbour{300, 400, {7, -3}},
                        350,
                        420,
                        Neighbour{300, 400, {9, 9}},
                        true,
                        {-43, -23}},
        InterpolateCase{"NoGrowthOnEitherSideLeavesOut",
                        Neighbour{0, 0, {0, 0}}, 50, 70,
                        Neighbour{100, 900, {0, 0}}, true, kUntouched},
        InterpolateCase{"OnlyPrevious",
                        Neighbour{0, 0, {3, -4}},
                        50,
                        70,
                        std::nullopt,
                        true,
                        {3, -4}},
        InterpolateCase{"OnlyPreviousWithoutGrowth",
                        Neighbour{0, 0, {0, 0}},
                        50,
                        70,
                        std::nullopt,
                        true,
                        {0, 0}},
        InterpolateCase{"OnlyNext",
                        std::nullopt,
                        50,
                        70,
                        Neighbour{100, 0, {-8, 6}},
                        true,
                        {-8, 6}},
        InterpolateCase{"NeitherLeavesOut", std::nullopt, 50, 70, std::nullopt,
                        true, kUntouched},
        // Differences of the full 32-bit span are exact: P and Q 2^32 - 1
        // apart, a plain shift by one unit.
        InterpolateCase{"FullSpanSegment",
                        Neighbour{kIntMin, 0, {1, 0}},
                        0,
                        0,
                        Neighbour{kIntMax, 0, {1, 0}},
                        true,
                        {1, 0}},
        // Positions at the ends of the 32-bit range still fit.
        InterpolateCase{"PositionAtTheTopOfTheRange",
                        Neighbour{kIntMax, 5, {0, 0}},
                        0,
                        0,
                        Neighbour{kIntMax, 5, {1, 1}},
                        true,
                        {kIntMax, 5}},
        InterpolateCase{"PositionAtTheBottomOfTheRange",
                        Neighbour{kIntMin, 5, {0, 0}},
                        0,
                        0,
                        Neighbour{kIntMin, 5, {1, 1}},
                        true,
                        {kIntMin, 5}},
        // A position outside 32 bits cannot be written.
        InterpolateCase{"PositionJustAboveTheRange",
                        Neighbour{kIntMax, 0, {1, 0}},
                        kIntMax,
                        0,
                        Neighbour{kIntMax, 0, {2, 2}},
                        false,
                        {}},
        InterpolateCase{"PositionJustBelowTheRange",
                        Neighbour{0, kIntMin, {0, -1}},
                        0,
                        kIntMin,
                        Neighbour{0, kIntMin, {2, 2}},
                        false,
                        {}},
        InterpolateCase{"ScaledFarOutOfRange",
                        Neighbour{0, 0, {0, 0}},
                        2000000000,
                        0,
                        Neighbour{1, 0, {1, 0}},
                        false,
                        {}},
        InterpolateCase{"ScaledFarBelowTheRange",
                        Neighbour{0, 0, {0, 0}},
                        0,
                        -2000000000,
                        Neighbour{1, 0, {1, 0}},
                        false,
                        {}},
        // The position fits but lies more than 2^31 from the point.
        InterpolateCase{"OffsetTooLarge",
                        Neighbour{kIntMin, 0, {0, 0}},
                        1,
                        0,
                        Neighbour{kIntMin, 0, {1, 1}},
                        false,
                        {}},
        InterpolateCase{"OffsetTooLargeAfterAHalfTurn",
                        Neighbour{0, 0, {0, 0}},
                        -2000000000,
                        0,
                        Neighbour{1, 0, {-2, 0}},
                        false,
                        {}}),
    [](const testing::TestParamInfo<InterpolateCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace tolvan
