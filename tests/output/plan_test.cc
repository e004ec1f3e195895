// The plan of a document: which points are written graded, their point and
// rule numbers, the points that promoted and ungraded points take their
// growth from, and every point's position in every size, for the converted
// file and for the file as it stands; checked against the files the writer
// writes, read back.
#include "output/plan.h"

#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/result.h"
#include "normalise/passes.h"
#include "output/writer.h"
#include "support/doc_builder.h"
#include "support/piece_generator.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

using testing_support::LoadedDoc;
using testing_support::TestDoc;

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
  const char* line;   // In brief (support/doc_builder.h).
  const char* roles;  // 'G' graded, 'P' promoted, '-' ungraded.
};

void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }

class RoleTest : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RoleTest, PromotesByCodeAndByLineEnd) {
  const RoleCase& c = GetParam();
  TestDoc t;
  const QRVPointList& line = t.AddLine(c.line);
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
    RoleCase{"OpenLineBothEnds", "X1:IIGII", "P-G-P"},
    RoleCase{"UnendedLineFirstOnly", "X0:IIGII", "P-G--"},
    RoleCase{"ClosedLineFirstOnly", "X2:IIGII", "P-G--"},
    RoleCase{"BlankTypeLikeOthers", "_1:IGI", "PGP"},
    RoleCase{"OnePointOpenLine", "X1:I", "P"},
    RoleCase{"TypeGKeepsItsEnds", "G1:III", "---"},
    RoleCase{"CodesPromoteAnywhere", "G1:IAN12345I", "-PPPPPPP-"},
    RoleCase{"OtherCodesDoNot", "G1:S06anx", "------"},
    RoleCase{"GradedEndsStayGraded", "X1:GIG", "G-G"}),
    [](const ::testing::TestParamInfo<RoleCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

struct NeighbourCase {
  const char* name;
  const char* line;  // In brief (support/doc_builder.h).
  // For each point, the index of the point it takes its growth from before
  // (after) it, '-' for none: a promoted point's graded neighbours, an
  // ungraded point's reference points (graded or promoted); a graded point
  // has none.
  const char* previous;
  const char* next;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.name; }

class NeighbourTest : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(NeighbourTest, FindsTheEnclosingGradedPoints) {
  const NeighbourCase& c = GetParam();
  TestDoc t;
  const QRVPointList& line = t.AddLine(c.line);
  const OutputPlan plan(t.doc);
  const auto index_of = [](std::size_t index) {
    return index == OutputPlan::kNoPoint ? '-' : static_cast<char>('0' + index);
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
    NeighbourCase{"OpenLineWrapsOnlyBackwards", "X1:IGNGI", "3-1-3", "1-3--"},
    NeighbourCase{"ClosedLineWrapsBothWays", "X2:NGNGN", "3-1-3", "1-3-1"},
    NeighbourCase{"UnendedLineWrapsOnlyBackwards", "X0:NGNGN", "3-1-3", "1-3--"},
    NeighbourCase{"OneGradedPointOpen", "X1:IGI", "1-1", "1--"},
    NeighbourCase{"OneGradedPointClosed", "X2:NGN", "1-1", "1-1"},
    NeighbourCase{"NoGradedPoint", "X2:NNN", "---", "---"},
    NeighbourCase{"RunsOfPromotedPoints", "X1:GNNGNI", "-00-33", "-33---"},
    // Ungraded points take graded and promoted points alike; promoted points
    // only graded ones.
    NeighbourCase{"UngradedTakePromotedToo", "X1:NIGII", "20-22", "22-4-"},
    NeighbourCase{"UngradedOnClosedLineWrapBothWays", "X2:GIINI", "-0003", "-3300"},
    NeighbourCase{"UngradedOnUnendedLineWrapOnlyBackwards", "X0:GINI", "-002", "-2--"},
    NeighbourCase{"OneReferenceOpen", "G1:IGI", "1-1", "1--"},
    NeighbourCase{"OneReferenceClosed", "G2:IGI", "1-1", "1-1"},
    NeighbourCase{"NoReference", "G2:III", "---", "---"}),
    [](const ::testing::TestParamInfo<NeighbourCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST(OutputPlanTest, RuleNumbersRunOnOverLinesAndSkipUngradedPoints) {
  TestDoc t;
  t.AddLine("X1:IGIGI");  // P G - G P
  t.AddLine("X0:NIIG");   // P - - G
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

TEST(OutputPlanTest, AsLoadedPromotesNothingAndNumbersOnlyGradedRules) {
  TestDoc t;
  const QRVPointList& first = t.AddLine("X1:IGNGI");
  const QRVPointList& second = t.AddLine("X0:NIIG");
  const OutputPlan plan(t.doc, PlanMode::kAsLoaded);
  EXPECT_EQ(plan.mode(), PlanMode::kAsLoaded);
  std::string roles;
  std::vector<int> rules;
  for (std::size_t l = 0; l < 2; ++l) {
    const QRVPointList& line = l == 0 ? first : second;
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      roles += RoleChar(plan.Role(l, i));
      rules.push_back(plan.Rule(l, i));
    }
    roles += '|';
  }
  EXPECT_EQ(roles, "-G-G-|---G|");
  EXPECT_EQ(rules, (std::vector<int>{-1, 1, -1, 2, -1, -1, -1, -1, 3}));
  EXPECT_EQ(plan.RuleCount(), 3);
}

TEST(OutputPlanTest, RuleNumbersIgnoreTheStoredOnes) {
  // Stored rule numbers 7, 3 and 3 (a file as loaded may repeat them).
  TestDoc t;
  QRVPointList& line = t.AddLine('G', kClosureOpen);
  t.AddGraded(line, 1, 7, "", 0, 0, {{0, 0}});
  t.AddGraded(line, 2, 3, "", 100, 0, {{0, 0}});
  t.AddGraded(line, 3, 3, "", 200, 0, {{0, 0}});
  for (const PlanMode mode : {PlanMode::kConverted, PlanMode::kAsLoaded}) {
    const OutputPlan plan(t.doc, mode);
    EXPECT_EQ(plan.Rule(0, 0), 1);
    EXPECT_EQ(plan.Rule(0, 1), 2);
    EXPECT_EQ(plan.Rule(0, 2), 3);
  }
}

TEST(OutputPlanTest, PointNumbersAreTheOnesTheFileCarries) {
  TestDoc t;
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddUngraded(line, -1, "", 0, 0);  // Promoted, blank: a new number.
  t.AddGraded(line, 0, 1, "", 100, 0, {{0, 0}});   // Graded 0: new.
  t.AddGraded(line, 12, 1, "", 200, 0, {{0, 0}});  // Kept.
  t.AddUngraded(line, 7, "", 300, 0);              // Ungraded: kept.
  t.AddUngraded(line, -1, "", 400, 0);  // Ungraded blank: stays blank.
  t.AddUngraded(line, 0, "N", 500, 0);  // Promoted 0: kept.
  t.AddUngraded(line, -1, "", 600, 0);  // Promoted, blank: new.
  struct Case {
    PlanMode mode;
    int highest;
    std::vector<int> numbers;
    std::string new_ones;
  };
  const std::vector<Case> cases = {
      {PlanMode::kConverted, 12, {13, 14, 12, 7, -1, 0, 15}, "XX----X"},
      // A negative highest number counts as 0, as the writer counts it.
      {PlanMode::kConverted, -1, {1, 2, 12, 7, -1, 0, 3}, "XX----X"},
      // Past the int range the numbers stay at its end.
      {PlanMode::kConverted,
       INT_MAX - 1,
       {INT_MAX, INT_MAX, 12, 7, -1, 0, INT_MAX},
       "XX----X"},
      {PlanMode::kAsLoaded, 12, {-1, 0, 12, 7, -1, 0, -1}, "-------"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highest);
    const OutputPlan plan(t.doc, c.mode, c.highest);
    std::vector<int> numbers;
    std::string new_ones;
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      numbers.push_back(plan.Number(0, i));
      new_ones += plan.GivesNewNumber(0, i) ? 'X' : '-';
    }
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(new_ones, c.new_ones);
  }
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
  t_.AddGraded(t_.AddLine('X', kClosureOpen), 1, 1, "", 100, -20,
               {{10, 5}, {20, -5}});
  EXPECT_EQ(PositionOf(0, 0, 1), (OutputPosition{110, -15}));
  EXPECT_EQ(PositionOf(0, 0, 2), (OutputPosition{120, -25}));
}

TEST_F(PositionTest, UngradedPointStaysAtItsBase) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  t_.AddGraded(line, 1, 1, "", 0, 0, {{10, 5}, {20, 5}});
  t_.AddUngraded(line, 2, "", 300, 400);
  t_.AddGraded(line, 3, 1, "", 0, 0, {{10, 5}, {20, 5}});
  EXPECT_EQ(PositionOf(0, 1, 2), (OutputPosition{300, 400}));
}

TEST_F(PositionTest, PromotedLastPointOfOpenLineTakesPreviousGrowth) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  t_.AddGraded(line, 1, 1, "", 0, 0, {{7, -7}, {-9, 9}});
  t_.AddUngraded(line, 2, "", 100, 100);
  EXPECT_EQ(PositionOf(0, 1, 1), (OutputPosition{107, 93}));
  EXPECT_EQ(PositionOf(0, 1, 2), (OutputPosition{91, 109}));
}

TEST_F(PositionTest, AveragedLastPointGetsHalfThePreviousGrowthTruncated) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  t_.AddGraded(line, 1, 1, "", 0, 0, {{7, -7}, {-9, 9}});
  t_.AddUngraded(line, 2, "A", 100, 100);
  EXPECT_EQ(PositionOf(0, 1, 1), (OutputPosition{103, 97}));
  EXPECT_EQ(PositionOf(0, 1, 2), (OutputPosition{96, 104}));
}

TEST_F(PositionTest, ClosedLineInterpolatesTowardsItsFirstGradedPoint) {
  // The promoted point comes after the last graded point; its next graded
  // point is the line's first one, at (1000, 0).
  QRVPointList& line = t_.AddLine('X', kClosureClosed);
  t_.AddGraded(line, 1, 1, "N", 1000, 0, {{20, 0}, {20, 0}});
  t_.AddGraded(line, 2, 1, "", 0, 0, {{10, 0}, {10, 0}});
  t_.AddUngraded(line, 3, "N", 500, 0);
  // The similarity transform gives (14, 0), not (15, 0).
  EXPECT_EQ(PositionOf(0, 2, 1), (OutputPosition{514, 0}));
}

TEST_F(PositionTest, PromotedPointWithoutGradedNeighboursStaysAtItsBase) {
  QRVPointList& line = t_.AddLine('X', kClosureClosed);
  t_.AddUngraded(line, 1, "N", 10, 20);
  t_.AddUngraded(line, 2, "A", 30, 40);
  EXPECT_EQ(PositionOf(0, 0, 1), (OutputPosition{10, 20}));
  EXPECT_EQ(PositionOf(0, 1, 2), (OutputPosition{30, 40}));
}

TEST_F(PositionTest, GradedPositionPast32BitsDoesNotFit) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  t_.AddGraded(line, 1, 1, "", INT_MAX, 0, {{1, 0}, {0, 0}});
  t_.AddGraded(line, 2, 1, "", 0, INT_MIN, {{0, 0}, {0, -1}});
  EXPECT_FALSE(Fits(0, 0, 1));
  EXPECT_TRUE(Fits(0, 0, 2));
  EXPECT_TRUE(Fits(0, 1, 1));
  EXPECT_FALSE(Fits(0, 1, 2));
}

TEST_F(PositionTest, AveragedPositionPast32BitsDoesNotFit) {
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  t_.AddGraded(line, 1, 1, "", 0, 0, {{2, 0}, {1, 0}});
  t_.AddUngraded(line, 2, "A", INT_MAX, 0);
  EXPECT_FALSE(Fits(0, 1, 1));  // Half of 2 is 1: one past the range.
  EXPECT_TRUE(Fits(0, 1, 2));   // Half of 1 is 0.
}

TEST_F(PositionTest, InterpolationThatCannotPlaceThePointDoesNotFit) {
  // The segment doubles in length, so a point two thousand million units
  // from P would land twice as far.
  QRVPointList& line = t_.AddLine('X', kClosureOpen);
  t_.AddGraded(line, 1, 1, "", 0, 0, {{0, 0}, {0, 0}});
  t_.AddUngraded(line, 2, "N", 2000000000, 0);
  t_.AddGraded(line, 3, 1, "", 1, 0, {{1, 0}, {0, 0}});
  EXPECT_FALSE(Fits(0, 1, 1));
  EXPECT_TRUE(Fits(0, 1, 2));  // Both entries (0, 0): no transform.
}

// The display rule on small lines: one point written ungraded, placed in
// sizes 1 and 2 between its reference points. Graded points grow by A(s) =
// (10, 0), (20, -10) and B(s) = (20, 0), (40, -20) in sizes 1 and 2.
struct DisplayCase {
  const char* name;
  PlanMode mode;
  void (*build)(TestDoc& t);
  std::size_t index;  // The ungraded point of line 0.
  OutputPosition size1;
  OutputPosition size2;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

void GradedA(TestDoc& t, QRVPointList& line, int x, int y) {
  t.AddGraded(line, -1, 1, "", x, y, {{10, 0}, {20, -10}});
}
void GradedB(TestDoc& t, QRVPointList& line, int x, int y) {
  t.AddGraded(line, -1, 1, "", x, y, {{20, 0}, {40, -20}});
}

class DisplayRuleTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayRuleTest, PlacesUngradedPointsBetweenTheirReferences) {
  const DisplayCase& c = GetParam();
  TestDoc t({"S", "M"});
  c.build(t);
  const OutputPlan plan(t.doc, c.mode);
  ASSERT_EQ(plan.Role(0, c.index), OutputRole::kUngraded);
  const QRVPoint& point = t.Point(0, c.index);
  const OutputPosition expected[] = {c.size1, c.size2};
  for (int size = 1; size <= 2; ++size) {
    SCOPED_TRACE(size);
    OutputPosition position{-1, -1};
    ASSERT_TRUE(
        plan.Position(0, c.index, size, &position, UngradedRule::kDisplay));
    EXPECT_EQ(position, expected[size - 1]);
    // The file's own rule: its base position.
    ASSERT_TRUE(plan.Position(0, c.index, size, &position));
    EXPECT_EQ(position, (OutputPosition{point.x, point.y}));
    // Points written graded sit where the file puts them under both rules.
    for (std::size_t i = 0; i < t.doc.lines[0]->points.size(); ++i) {
      if (plan.Role(0, i) == OutputRole::kUngraded) continue;
      OutputPosition file, display;
      ASSERT_TRUE(plan.Position(0, i, size, &file));
      ASSERT_TRUE(plan.Position(0, i, size, &display, UngradedRule::kDisplay));
      EXPECT_EQ(file, display) << "point " << i;
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, DisplayRuleTest, ::testing::Values(
    // The similarity transform truncates toward zero: (14, 0), not (15, 0).
    DisplayCase{"BetweenTwoGradedPoints", PlanMode::kConverted,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('X', kClosureOpen);
          GradedA(piece, line, 0, 0);
          piece.AddUngraded(line, -1, "", 500, 0);
          GradedB(piece, line, 1000, 0);
        }, 1, {514, 0}, {529, -14}},
    // The promoted end takes A's growth: a pure shift, one unit short in x.
    DisplayCase{"PromotedReferenceByInterpolation", PlanMode::kConverted,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('X', kClosureOpen);
          GradedA(piece, line, 0, 0);
          piece.AddUngraded(line, -1, "", 500, 0);
          piece.AddUngraded(line, -1, "", 1000, 0);
        }, 1, {509, 0}, {519, -10}},
    // The promoted end averages A with nothing: half A's growth.
    DisplayCase{"PromotedReferenceByAveraging", PlanMode::kConverted,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('X', kClosureOpen);
          GradedA(piece, line, 0, 0);
          piece.AddUngraded(line, -1, "", 500, 0);
          piece.AddUngraded(line, -1, "A", 1000, 0);
        }, 1, {507, 0}, {514, -7}},
    DisplayCase{"ClosedLineWrapsForwardToItsFirstReference", PlanMode::kConverted,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('X', kClosureClosed);
          GradedB(piece, line, 1000, 0);
          GradedA(piece, line, 0, 0);
          piece.AddUngraded(line, -1, "", 500, 0);
        }, 2, {514, 0}, {529, -14}},
    // Closure 0: no next reference, so the previous one's growth.
    DisplayCase{"UnendedLineDoesNotWrapForward", PlanMode::kConverted,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('X', kClosureNo);
          GradedB(piece, line, 1000, 0);
          GradedA(piece, line, 0, 0);
          piece.AddUngraded(line, -1, "", 500, 0);
        }, 2, {510, 0}, {520, -10}},
    // Before the first reference the previous one is the line's last: the
    // transform runs from B to A, and truncates the other way.
    DisplayCase{"BeforeTheFirstReferenceWrapsBackward", PlanMode::kConverted,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('G', kClosureOpen);
          piece.AddUngraded(line, -1, "", 500, 0);
          GradedA(piece, line, 0, 0);
          GradedB(piece, line, 1000, 0);
        }, 0, {515, 0}, {530, -15}},
    // The only reference is both neighbours: InterpolateGrowth puts the
    // point on it, as the writer puts a promoted point.
    DisplayCase{"OneReferenceIsBothNeighbours", PlanMode::kConverted,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('G', kClosureOpen);
          piece.AddUngraded(line, -1, "", 0, 0);
          GradedA(piece, line, 1000, 0);
        }, 0, {1010, 0}, {1020, -10}},
    DisplayCase{"AfterTheOnlyReferenceOfAnOpenLine", PlanMode::kConverted,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('G', kClosureOpen);
          GradedA(piece, line, 1000, 0);
          piece.AddUngraded(line, -1, "", 1500, 0);
        }, 1, {1510, 0}, {1520, -10}},
    DisplayCase{"NoReferenceStaysAtItsBase", PlanMode::kConverted,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('G', kClosureClosed);
          piece.AddUngraded(line, -1, "", 0, 0);
          piece.AddUngraded(line, -1, "", 500, 7);
        }, 1, {500, 7}, {500, 7}},
    // As loaded the open line's end is not promoted and is no reference.
    DisplayCase{"AsLoadedOnlyGradedPointsAreReferences", PlanMode::kAsLoaded,
        [](TestDoc& piece) {
          QRVPointList& line = piece.AddLine('X', kClosureOpen);
          GradedA(piece, line, 0, 0);
          piece.AddUngraded(line, -1, "N", 500, 0);
          piece.AddUngraded(line, -1, "A", 1000, 0);
        }, 1, {510, 0}, {520, -10}}),
    [](const ::testing::TestParamInfo<DisplayCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST(DisplayRuleTest, ReferenceThatCannotBePlacedLeavesThePointUnplaced) {
  // The promoted point at two thousand million units cannot be placed in
  // size 1 (see PositionTest), so the ungraded point after it cannot either.
  TestDoc t({"S", "M"});
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddGraded(line, 1, 1, "", 0, 0, {{0, 0}, {0, 0}});
  t.AddUngraded(line, 2, "N", 2000000000, 0);
  t.AddUngraded(line, 3, "", 1000, 0);
  t.AddGraded(line, 4, 1, "", 1, 0, {{1, 0}, {0, 0}});
  const OutputPlan plan(t.doc);
  ASSERT_EQ(plan.Previous(0, 2), 1u);
  OutputPosition position;
  EXPECT_FALSE(plan.Position(0, 2, 1, &position, UngradedRule::kDisplay));
  EXPECT_TRUE(plan.Position(0, 2, 1, &position));  // Its base position.
  EXPECT_TRUE(plan.Position(0, 2, 2, &position, UngradedRule::kDisplay));
  EXPECT_EQ(position, (OutputPosition{1000, 0}));
}

// HasGrowth says, without a throw, whether Position can read every growth
// table it needs: for each point, size (the missing ones included) and
// rule, it is true exactly when Position does not throw. Q's table lacks
// size 3, and the points that take their growth from it lack it too.
TEST(HasGrowthTest, IsTrueExactlyWhenPositionReadsOnlyEntriesThatExist) {
  TestDoc t({"S", "M", "L"});
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddUngraded(line, 1, "", -500, 0);  // Promoted in the converted file.
  t.AddGraded(line, 2, 1, "", 0, 0, {{-5, 0}, {0, 0}, {5, 0}});
  t.AddUngraded(line, 3, "N", 300, 100);  // Promoted by its code.
  t.AddUngraded(line, 4, "", 600, 100);
  t.AddGraded(line, 5, 2, "", 1000, 0, {{-9, 3}, {0, 0}});  // Lacks size 3.
  t.AddUngraded(line, 6, "A", 1500, 0);  // Promoted by its code.
  for (const PlanMode mode : {PlanMode::kConverted, PlanMode::kAsLoaded}) {
    const OutputPlan plan(t.doc, mode);
    int lacking = 0;
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      for (int size = -1; size <= 4; ++size) {
        for (const UngradedRule rule :
             {UngradedRule::kFile, UngradedRule::kDisplay}) {
          SCOPED_TRACE(
              testing::Message()
              << (mode == PlanMode::kConverted ? "converted" : "as loaded")
              << ", point " << i << ", size " << size << ", "
              << (rule == UngradedRule::kFile ? "file" : "display") << " rule");
          bool threw = false;
          try {
            OutputPosition position;
            (void)plan.Position(0, i, size, &position, rule);
          } catch (const std::out_of_range&) {
            threw = true;
          }
          EXPECT_EQ(plan.HasGrowth(0, i, size, rule), !threw);
          if (size == 3 && threw) ++lacking;
        }
      }
    }
    // Q in both rules, and at least the ungraded point beside it under the
    // display rule.
    EXPECT_GE(lacking, 3);
    EXPECT_TRUE(plan.HasGrowth(0, 4, 2));
    EXPECT_FALSE(plan.HasGrowth(0, 4, 3));
    EXPECT_TRUE(plan.HasGrowth(0, 1, 3));
    EXPECT_FALSE(plan.AtBase(3));
  }
}

// The base size: the first size in which every point the described file
// grades sits at its base position. Sizes S, M and L; graded points P and Q
// on an open line of type X, between them an ungraded point, and (promoted
// in the converted file) an ungraded end.
struct BaseSizeCase {
  const char* name;
  std::vector<QRVGrowth> p;  // Growth of P in sizes 1, 2, 3 (fewer: the
  std::vector<QRVGrowth> q;  // table lacks the later sizes).
  int size_count;
  std::optional<int> base;
};

void PrintTo(const BaseSizeCase& c, std::ostream* os) { *os << c.name; }

class BaseSizeTest : public ::testing::TestWithParam<BaseSizeCase> {};

TEST_P(BaseSizeTest, IsTheFirstSizeWithEveryGrowthAtZero) {
  const BaseSizeCase& c = GetParam();
  TestDoc t({"S", "M", "L"});
  t.doc.size_count = c.size_count;
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  if (!c.p.empty()) t.AddGraded(line, 1, 1, "", 0, 0, c.p);
  t.AddUngraded(line, 2, "", 500, 100);
  if (!c.q.empty()) t.AddGraded(line, 3, 2, "", 1000, 0, c.q);
  t.AddUngraded(line, 4, "", 1500, 0);
  for (const PlanMode mode : {PlanMode::kConverted, PlanMode::kAsLoaded}) {
    SCOPED_TRACE(mode == PlanMode::kConverted ? "converted" : "as loaded");
    const OutputPlan plan(t.doc, mode);
    EXPECT_EQ(plan.BaseSize(c.size_count), c.base);
    for (int size = 1; size <= c.size_count; ++size) {
      if (!plan.AtBase(size)) continue;
      // At the base size every point sits at its base position, the points
      // written ungraded under the display rule too.
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        OutputPosition position;
        ASSERT_TRUE(
            plan.Position(0, i, size, &position, UngradedRule::kDisplay));
        EXPECT_EQ(position,
                  (OutputPosition{line.points[i]->x, line.points[i]->y}))
            << "size " << size << " point " << i;
      }
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pieces, BaseSizeTest, ::testing::Values(
    BaseSizeCase{"MiddleSize", {{-5, 0}, {0, 0}, {5, 0}},
                 {{-9, 3}, {0, 0}, {9, -3}}, 3, 2},
    BaseSizeCase{"FirstOfTwo", {{-5, 0}, {0, 0}, {0, 0}},
                 {{-9, 3}, {0, 0}, {0, 0}}, 3, 2},
    // Every point at zero at once: one point at its base is not enough.
    BaseSizeCase{"EveryPointAtOnce", {{0, 0}, {5, 0}, {0, 0}},
                 {{9, 0}, {0, 0}, {0, 0}}, 3, 3},
    BaseSizeCase{"NoSizeAtTheBase", {{0, 0}, {5, 0}, {7, 0}},
                 {{9, 0}, {0, 0}, {1, 1}}, 3, std::nullopt},
    BaseSizeCase{"NoGradedPoint", {}, {}, 3, 1},
    BaseSizeCase{"NoSizes", {{0, 0}}, {{0, 0}}, 0, std::nullopt},
    // A size that a growth table lacks is not the base.
    BaseSizeCase{"TableWithoutTheSize", {{3, 0}, {5, 0}},
                 {{3, 0}, {1, 0}, {0, 0}}, 3, std::nullopt}),
    [](const ::testing::TestParamInfo<BaseSizeCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

// Real converted files: the plan of a normalised document against the file
// the writer makes of it, loaded back.
std::string FixtureText(const std::string& name) {
  return testing_support::ReadFileBytes(testing_support::FixturePath(name));
}

// Generated pieces with every kind of line, promoted points of every kind,
// corners and near-duplicates for the passes.
std::string GeneratedText(std::uint64_t seed) {
  testing_support::PieceOptions options;
  options.seed = seed;
  options.lines = 6;
  options.points_per_line = 12 + static_cast<int>(seed % 5);
  options.sizes = 1 + static_cast<int>(seed * 7 % 12);
  options.graded_share = 0.1 * static_cast<double>(seed % 6);
  options.graded_ends = seed % 4 == 0;
  options.numbered_share = 0.3;
  options.cycle_line_kinds = true;
  options.line_types = seed % 2 == 0 ? " GA" : "GAA ";
  options.closures = {1, 2, 2, 1, 0};
  options.near_duplicates = seed % 3 == 0;
  options.corners = seed % 2 == 1;
  options.growth_step = 40;
  return testing_support::GeneratePiece(options);
}

TEST(ConvertedFileTest, PlanDescribesTheFileTheWriterWrites) {
  std::vector<std::pair<std::string, std::string>> pieces;
  for (const char* name : {"road.grd", "worked.grd", "worked_average.grd",
                           "worked_g.grd", "clean.grd"}) {
    pieces.emplace_back(name, FixtureText(std::string("e2e/") + name));
  }
  for (std::uint64_t seed = 1; seed <= 24; ++seed) {
    pieces.emplace_back("generated " + std::to_string(seed),
                        GeneratedText(seed));
  }
  std::int64_t promoted = 0;
  std::int64_t ungraded = 0;
  for (const auto& [name, text] : pieces) {
    SCOPED_TRACE(name);
    LoadedDoc input(text);
    ASSERT_EQ(input.result, kConverted);
    QRVGradeFile& doc = input.doc;
    const NormaliseOutcome outcome = Normalise(doc);
    const OutputPlan plan(doc, PlanMode::kConverted, outcome.highest);
    std::string bytes;
    ASSERT_EQ(
        WriteGradeFileTo(doc, PlanMode::kConverted, outcome.highest, &bytes),
        kConverted);

    LoadedDoc output(bytes);
    ASSERT_EQ(output.result, kConverted);
    const QRVGradeFile& file = output.doc;
    // The file as it stands describes itself as the converter wrote it.
    const OutputPlan as_loaded(file, PlanMode::kAsLoaded);
    ASSERT_EQ(file.size_count, doc.size_count);
    ASSERT_EQ(file.lines.size(), doc.lines.size());
    for (std::size_t l = 0; l < doc.lines.size(); ++l) {
      const QRVPointList& line = *doc.lines[l];
      ASSERT_EQ(file.lines[l]->points.size(), line.points.size()) << l;
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(l) + " point " +
                     std::to_string(i));
        const QRVPoint& written = *file.lines[l]->points[i];
        const OutputRole role = plan.Role(l, i);
        promoted += role == OutputRole::kPromoted ? 1 : 0;
        ungraded += role == OutputRole::kUngraded ? 1 : 0;
        // The numbering rule: the numbers the file carries.
        EXPECT_EQ(written.number, plan.Number(l, i));
        EXPECT_EQ(written.IsGraded(), role != OutputRole::kUngraded);
        if (written.IsGraded()) {
          EXPECT_EQ(static_cast<const QRVGPoint&>(written).rule,
                    plan.Rule(l, i));
        }
        EXPECT_EQ(as_loaded.Role(l, i), written.IsGraded()
                                            ? OutputRole::kGraded
                                            : OutputRole::kUngraded);
        EXPECT_EQ(as_loaded.Rule(l, i), plan.Rule(l, i));
        EXPECT_EQ(as_loaded.Number(l, i), plan.Number(l, i));
        for (int size = 1; size <= doc.size_count; ++size) {
          // The position function: where the file puts the point.
          OutputPosition planned{-1, -1};
          ASSERT_TRUE(plan.Position(l, i, size, &planned));
          OutputPosition held{written.x, written.y};
          if (written.IsGraded()) {
            const QRVGrowth& growth =
                static_cast<const QRVGPoint&>(written).growth.Get(size);
            held = {written.x + growth.dx, written.y + growth.dy};
          }
          EXPECT_EQ(planned, held) << "size " << size;
          OutputPosition from_file{-2, -2};
          ASSERT_TRUE(as_loaded.Position(l, i, size, &from_file));
          EXPECT_EQ(from_file, held) << "size " << size;
          // The display rule: the same from the file alone.
          ASSERT_TRUE(
              plan.Position(l, i, size, &planned, UngradedRule::kDisplay));
          ASSERT_TRUE(as_loaded.Position(l, i, size, &from_file,
                                         UngradedRule::kDisplay));
          EXPECT_EQ(planned, from_file) << "size " << size;
        }
      }
    }
  }
  // The pieces hold points of both kinds that the writer does not simply
  // copy.
  EXPECT_GT(promoted, 100);
  EXPECT_GT(ungraded, 100);
}

}  // namespace
}  // namespace tolvan
