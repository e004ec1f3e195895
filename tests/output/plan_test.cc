// The output plan: which points are written graded, their rule numbers, the
// graded neighbours of promoted points and every written point's position.
#include "output/plan.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "doc_builder.h"

namespace tolvan {
namespace {

using output_testing::Graded;
using output_testing::TestDoc;
using output_testing::Ungraded;

// Adds a line described point by point: '*' a graded point, '.' an ungraded
// point with a blank attribute code, any other character an ungraded point
// whose attribute code is that character. Point i lies at (100 i, 0); graded
// points grow by (10, 5) in size 1.
QRVPointList& AddLine(TestDoc& t, char type, int closure,
                      const std::string& points) {
  QRVPointList& line = t.AddLine(type, closure);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const int x = static_cast<int>(i) * 100;
    if (points[i] == '*') {
      line.Append(Graded(-1, 1, "", x, 0, {{10, 5}}));
    } else {
      line.Append(Ungraded(
          -1, points[i] == '.' ? "" : std::string(1, points[i]), x, 0));
    }
  }
  return line;
}

char RoleChar(OutputRole role) {
  switch (role) {
    case OutputRole::kUngraded:
      return '-';
    case OutputRole::kPromoted:
      return 'P';
    case OutputRole::kGraded:
      return 'G';
  }
  return '?';
}

struct RoleCase {
  const char* name;
  char type;
  int closure;
  const char* points;
  const char* roles;  // 'G' graded, 'P' promoted, '-' ungraded.
};

void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }

class RoleTest : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RoleTest, PromotesByCodeAndByLineEnd) {
  const RoleCase& c = GetParam();
  TestDoc t;
  const QRVPointList& line = AddLine(t, c.type, c.closure, c.points);
  const OutputPlan plan(t.doc);
  std::string by_function, by_plan;
  for (std::size_t i = 0; i < line.points.size(); ++i) {
    by_function += RoleChar(RoleInOutput(line, i));
    by_plan += RoleChar(plan.Role(0, i));
  }
  EXPECT_EQ(by_function, c.roles);
  EXPECT_EQ(by_plan, c.roles);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, RoleTest, ::testing::Values(
    RoleCase{"OpenLineBothEnds", 'X', kClosureOpen, "..*..", "P-G-P"},
    RoleCase{"UnendedLineFirstOnly", 'X', kClosureNo, "..*..", "P-G--"},
    RoleCase{"ClosedLineFirstOnly", 'X', kClosureClosed, "..*..", "P-G--"},
    RoleCase{"BlankTypeLikeOthers", ' ', kClosureOpen, ".*.", "PGP"},
    RoleCase{"OnePointOpenLine", 'X', kClosureOpen, ".", "P"},
    RoleCase{"TypeGKeepsItsEnds", 'G', kClosureOpen, "...", "---"},
    RoleCase{"CodesPromoteAnywhere", 'G', kClosureOpen, ".AN12345.", "-PPPPPPP-"},
    RoleCase{"OtherCodesDoNot", 'G', kClosureOpen, "S06anx", "------"},
    RoleCase{"GradedEndsStayGraded", 'X', kClosureOpen, "*.*", "G-G"}),
    [](const ::testing::TestParamInfo<RoleCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

struct NeighbourCase {
  const char* name;
  int closure;
  const char* points;
  // For each point, the index of its previous (next) graded point, '-' for
  // none; points that are not promoted have none.
  const char* previous;
  const char* next;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.name; }

class NeighbourTest : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(NeighbourTest, FindsTheEnclosingGradedPoints) {
  const NeighbourCase& c = GetParam();
  TestDoc t;
  const QRVPointList& line = AddLine(t, 'X', c.closure, c.points);
  const OutputPlan plan(t.doc);
  const auto index_of = [&line](const QRVGPoint* point) {
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      if (line.points[i].get() == point) return static_cast<char>('0' + i);
    }
    return point == nullptr ? '-' : '?';
  };
  std::string previous, next;
  for (std::size_t i = 0; i < line.points.size(); ++i) {
    previous += index_of(plan.Previous(0, i));
    next += index_of(plan.Next(0, i));
  }
  EXPECT_EQ(previous, c.previous);
  EXPECT_EQ(next, c.next);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, NeighbourTest, ::testing::Values(
    NeighbourCase{"OpenLineWrapsOnlyBackwards", kClosureOpen, ".*N*.", "3-1-3", "1-3--"},
    NeighbourCase{"ClosedLineWrapsBothWays", kClosureClosed, "N*N*N", "3-1-3", "1-3-1"},
    NeighbourCase{"UnendedLineWrapsOnlyBackwards", kClosureNo, "N*N*N", "3-1-3", "1-3--"},
    NeighbourCase{"OneGradedPointOpen", kClosureOpen, ".*.", "1-1", "1--"},
    NeighbourCase{"OneGradedPointClosed", kClosureClosed, "N*N", "1-1", "1-1"},
    NeighbourCase{"NoGradedPoint", kClosureClosed, "NNN", "---", "---"},
    NeighbourCase{"RunsOfPromotedPoints", kClosureOpen, "*NN*N.", "-00-33", "-33---"}),
    [](const ::testing::TestParamInfo<NeighbourCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST(OutputPlanTest, RuleNumbersRunOnOverLinesAndSkipUngradedPoints) {
  TestDoc t;
  AddLine(t, 'X', kClosureOpen, ".*.*.");  // P G - G P
  AddLine(t, 'X', kClosureNo, "N..*");     // P - - G
  const OutputPlan plan(t.doc);
  const std::vector<int> first = {1, 2, -1, 3, 4};
  const std::vector<int> second = {5, -1, -1, 6};
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(plan.Rule(0, i), first[i]) << "point " << i;
  }
  for (std::size_t i = 0; i < second.size(); ++i) {
    EXPECT_EQ(plan.Rule(1, i), second[i]) << "point " << i;
  }
  EXPECT_EQ(plan.RuleCount(), 6);
}

class PositionTest : public ::testing::Test {
 protected:
  OutputPosition PositionOf(std::size_t line, std::size_t index, int size) {
    const OutputPlan plan(t_.doc);
    OutputPosition position{-1, -1};
    EXPECT_TRUE(plan.Position(line, index, size, &position));
    return position;
  }
  bool Fits(std::size_t line, std::size_t index, int size) {
    const OutputPlan plan(t_.doc);
    OutputPosition position;
    return plan.Position(line, index, size, &position);
  }

  TestDoc t_{{"S", "M"}};
};

TEST_F(PositionTest, GradedPointIsBasePlusItsGrowthInEachSize) {
  t_.AddLine('X', kClosureOpen)
      .Append(Graded(1, 1, "", 100, -20, {{10, 5}, {20, -5}}));
  EXPECT_EQ(PositionOf(0, 0, 1), (OutputPosition{110, -15}));
  EXPECT_EQ(PositionOf(0, 0, 2), (OutputPosition{120, -25}));
}

TEST_F(PositionTest, UngradedPointStaysAtItsBase) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  line.Append(Graded(1, 1, "", 0, 0, {{10, 5}, {20, 5}}));
  line.Append(Ungraded(2, "", 300, 400));
  line.Append(Graded(3, 1, "", 0, 0, {{10, 5}, {20, 5}}));
  EXPECT_EQ(PositionOf(0, 1, 2), (OutputPosition{300, 400}));
}

TEST_F(PositionTest, PromotedLastPointOfOpenLineTakesPreviousGrowth) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  line.Append(Graded(1, 1, "", 0, 0, {{7, -7}, {-9, 9}}));
  line.Append(Ungraded(2, "", 100, 100));
  EXPECT_EQ(PositionOf(0, 1, 1), (OutputPosition{107, 93}));
  EXPECT_EQ(PositionOf(0, 1, 2), (OutputPosition{91, 109}));
}

TEST_F(PositionTest, AveragedLastPointGetsHalfThePreviousGrowthTruncated) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  line.Append(Graded(1, 1, "", 0, 0, {{7, -7}, {-9, 9}}));
  line.Append(Ungraded(2, "A", 100, 100));
  EXPECT_EQ(PositionOf(0, 1, 1), (OutputPosition{103, 97}));
  EXPECT_EQ(PositionOf(0, 1, 2), (OutputPosition{96, 104}));
}

TEST_F(PositionTest, ClosedLineInterpolatesTowardsItsFirstGradedPoint) {
  // The promoted point comes after the last graded point; its next graded
  // point is the line's first one, at (1000, 0).
  QRVPointList& line = t_.AddLine('X', kClosureClosed);
  line.Append(Graded(1, 1, "N", 1000, 0, {{20, 0}, {20, 0}}));
  line.Append(Graded(2, 1, "", 0, 0, {{10, 0}, {10, 0}}));
  line.Append(Ungraded(3, "N", 500, 0));
  // The similarity transform gives (14, 0), not (15, 0).
  EXPECT_EQ(PositionOf(0, 2, 1), (OutputPosition{514, 0}));
}

TEST_F(PositionTest, PromotedPointWithoutGradedNeighboursStaysAtItsBase) {
  QRVPointList& line = t_.AddLine('X', kClosureClosed);
  line.Append(Ungraded(1, "N", 10, 20));
  line.Append(Ungraded(2, "A", 30, 40));
  EXPECT_EQ(PositionOf(0, 0, 1), (OutputPosition{10, 20}));
  EXPECT_EQ(PositionOf(0, 1, 2), (OutputPosition{30, 40}));
}

TEST_F(PositionTest, GradedPositionPast32BitsDoesNotFit) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  line.Append(Graded(1, 1, "", INT_MAX, 0, {{1, 0}, {0, 0}}));
  line.Append(Graded(2, 1, "", 0, INT_MIN, {{0, 0}, {0, -1}}));
  EXPECT_FALSE(Fits(0, 0, 1));
  EXPECT_TRUE(Fits(0, 0, 2));
  EXPECT_TRUE(Fits(0, 1, 1));
  EXPECT_FALSE(Fits(0, 1, 2));
}

TEST_F(PositionTest, AveragedPositionPast32BitsDoesNotFit) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  line.Append(Graded(1, 1, "", 0, 0, {{2, 0}, {1, 0}}));
  line.Append(Ungraded(2, "A", INT_MAX, 0));
  EXPECT_FALSE(Fits(0, 1, 1));  // Half of 2 is 1: one past the range.
  EXPECT_TRUE(Fits(0, 1, 2));   // Half of 1 is 0.
}

TEST_F(PositionTest, InterpolationThatCannotPlaceThePointDoesNotFit) {
  // The segment doubles in length, so a point two thousand million units
  // from P would land twice as far.
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  line.Append(Graded(1, 1, "", 0, 0, {{0, 0}, {0, 0}}));
  line.Append(Ungraded(2, "N", 2000000000, 0));
  line.Append(Graded(3, 1, "", 1, 0, {{1, 0}, {0, 0}}));
  EXPECT_FALSE(Fits(0, 1, 1));
  EXPECT_TRUE(Fits(0, 1, 2));  // Both entries (0, 0): no transform.
}

}  // namespace
}  // namespace tolvan
