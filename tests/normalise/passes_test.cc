#include "normalise/passes.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/run_state.h"
#include "support/doc_builder.h"

namespace tolvan {
namespace {

using testing_support::Code;
using testing_support::PointShape;
using testing_support::TestDoc;

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

std::vector<int> Numbers(const QRVPointList& line) {
  std::vector<int> numbers;
  for (const auto& point : line.points) numbers.push_back(point->number);
  return numbers;
}

std::vector<std::string> Codes(const QRVPointList& line) {
  std::vector<std::string> codes;
  for (const auto& point : line.points) codes.push_back(point->attribute);
  return codes;
}

// Padded attribute codes, for comparing with Codes().
std::vector<std::string> PaddedCodes(const std::vector<std::string>& texts) {
  std::vector<std::string> codes;
  for (const std::string& text : texts) codes.push_back(Code(text));
  return codes;
}

// One document per test (or per case, with a local TestDoc).
class DocFixture : public testing::Test {
 protected:
  void SetNumericOneSize(const char* name, int step) {
    doc_.alphanumeric = 0;
    doc_.size_count = 1;
    std::strcpy(doc_.size_names[0], name);
    doc_.size_step = step;
  }

  TestDoc t_;
  QRVGradeFile& doc_ = t_.doc;
};

using NearDuplicateFixture = DocFixture;
using CloseExplicitlyFixture = DocFixture;
using MarkCornersFixture = DocFixture;
using NormaliseFixture = DocFixture;

// ---------------------------------------------------------------------------
// Pass 1: one-size extension.

using ExtendOneSizeTest = DocFixture;

TEST_F(ExtendOneSizeTest, NumericOneSizeGetsSizeTwoWithSizeOneGrowth) {
  SetNumericOneSize("    10", 2);
  QRVPointList& line = t_.AddLine('A', kClosureOpen);
  QRVGPoint& a = t_.AddGraded(line, 1, 1, "", 0, 0);
  QRVGPoint& b = t_.AddGraded(line, 2, 1, "", 100, 0);
  a.growth.Set(1, {5, -7});
  b.growth.Set(1, {-3, 9});
  NormaliseStats stats;

  EXPECT_TRUE(ExtendOneSize(doc_, &stats));

  EXPECT_EQ(doc_.size_count, 2);
  EXPECT_STREQ(doc_.size_names[0], "    10");
  EXPECT_STREQ(doc_.size_names[1], "12");
  EXPECT_FALSE(doc_.size_name_overflow);
  EXPECT_TRUE(stats.size_added);
  ASSERT_EQ(a.growth.Count(), 3);
  EXPECT_EQ(a.growth.Get(2), (QRVGrowth{5, -7}));
  ASSERT_EQ(b.growth.Count(), 3);
  EXPECT_EQ(b.growth.Get(2), (QRVGrowth{-3, 9}));
  EXPECT_EQ(b.growth.Get(1), (QRVGrowth{-3, 9}));
}

TEST(ExtendOneSizeNameTest, SizeTwoNameIsSizeOneValuePlusStep) {
  struct Case {
    const char* name1;
    int step;
    const char* want;
    bool overflow;
  };
  const Case cases[] = {
      {"    10", 2, "12", false},
      {"10", -12, "-2", false},
      {"  +7", 3, "10", false},
      {" -5", 3, "-2", false},
      {"12AB", 1, "13", false},  // Digits up to the first other character.
      {"ABC", 4, "4", false},    // No digits: the value is 0.
      {"", -1, "-1", false},
      {" - 5", 1, "1", false},  // A sign must be followed by its digits.
      {"99998", 1, "99999", false},
      {"999999", 0, "999999", false},
      {"-99999", 0, "-99999", false},
      // Too long for the six-character slot: cut, and marked for refusal.
      {"999999", 1, "100000", true},
      {"-99999", -2, "-10000", true},
      // The sum leaves 32 bits; it is computed exactly all the same.
      {"999999", kIntMax, "214848", true},
      {"-99999", kIntMin, "-21475", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name 1 \"") + c.name1 + "\", step " +
                 std::to_string(c.step));
    TestDoc local;
    QRVGradeFile& doc = local.doc;
    doc.alphanumeric = 0;
    doc.size_count = 1;
    std::strcpy(doc.size_names[0], c.name1);
    doc.size_step = c.step;
    std::strcpy(doc.size_names[1], "OLDOLD");

    EXPECT_TRUE(ExtendOneSize(doc));  // Also with no graded point at all.
    EXPECT_EQ(doc.size_count, 2);
    EXPECT_STREQ(doc.size_names[1], c.want);
    EXPECT_EQ(doc.size_name_overflow, c.overflow);
  }
}

TEST(ExtendOneSizeSkipTest, OtherSizeTablesAreLeftAlone) {
  struct Case {
    const char* name;
    int alphanumeric;
    int size_count;
  };
  const Case cases[] = {
      {"AlphanumericOneSize", 1, 1},
      {"NumericTwoSizes", 0, 2},
      {"NumericNoSize", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoc local;
    QRVGradeFile& doc = local.doc;
    doc.alphanumeric = c.alphanumeric;
    doc.size_count = c.size_count;
    std::strcpy(doc.size_names[0], "    10");
    std::strcpy(doc.size_names[1], "    20");
    doc.size_step = 2;
    QRVGPoint& point =
        local.AddGraded(local.AddLine('A', kClosureOpen), -1, 1, "", 0, 0);
    point.growth.Set(1, {4, 4});
    NormaliseStats stats;

    EXPECT_FALSE(ExtendOneSize(doc, &stats));
    EXPECT_EQ(doc.size_count, c.size_count);
    EXPECT_STREQ(doc.size_names[1], "    20");
    EXPECT_EQ(point.growth.Count(), 2);
    EXPECT_FALSE(stats.size_added);
  }
}

// ---------------------------------------------------------------------------
// Pass 2: near-duplicate removal.

struct NearCase {
  const char* name;
  int closure;
  std::vector<PointShape> points;  // Numbered 1, 2, 3, ...
  std::vector<int> remaining;      // Numbers left, in order.
};
void PrintTo(const NearCase& c, std::ostream* os) { *os << c.name; }

class NearDuplicateTest : public DocFixture,
                          public testing::WithParamInterface<NearCase> {};

TEST_P(NearDuplicateTest, LeavesTheExpectedPoints) {
  const NearCase& c = GetParam();
  QRVPointList& line = t_.AddLine('A', c.closure, c.points);
  NormaliseStats stats;

  RemoveNearDuplicates(doc_, &stats);

  EXPECT_EQ(Numbers(line), c.remaining);
  EXPECT_EQ(stats.points_removed,
            static_cast<int>(c.points.size() - c.remaining.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NearDuplicateTest,
    testing::Values(
        NearCase{"At30OnBothAxesTheFirstGoes",
                 kClosureOpen,
                 {{'I', "", 0, 0}, {'I', "", 30, 30}},
                 {2}},
        NearCase{"At30BackwardsTheFirstGoes",
                 kClosureOpen,
                 {{'I', "", 0, 0}, {'I', "", -30, -30}},
                 {2}},
        NearCase{"At31OnXBothStay",
                 kClosureOpen,
                 {{'I', "", 0, 0}, {'I', "", 31, 0}},
                 {1, 2}},
        NearCase{"At31OnYBothStay",
                 kClosureOpen,
                 {{'I', "", 0, 0}, {'I', "", 0, -31}},
                 {1, 2}},
        NearCase{"UngradedBeforeGradedGoes",
                 kClosureOpen,
                 {{'I', "", 0, 0}, {'G', "", 10, 10}},
                 {2}},
        NearCase{"UngradedAfterGradedGoes",
                 kClosureOpen,
                 {{'G', "", 0, 0}, {'I', "", 10, 10}, {'I', "", 500, 0}},
                 {1, 3}},
        NearCase{"GradedIsComparedWithThePointAfterTheRemovedOne",
                 kClosureOpen,
                 {{'G', "", 0, 0}, {'I', "", 20, 0}, {'I', "", 30, 0}},
                 {1}},
        NearCase{"GradedStaysPreviousWhileTheRunMovesAway",
                 kClosureOpen,
                 {{'G', "", 0, 0}, {'I', "", 20, 0}, {'I', "", 40, 0}},
                 {1, 3}},
        NearCase{"TwoGradedStay",
                 kClosureOpen,
                 {{'G', "", 0, 0}, {'G', "", 0, 0}},
                 {1, 2}},
        NearCase{"ProtectedThenPlainThePlainGoes",
                 kClosureOpen,
                 {{'I', "3", 0, 0}, {'I', "", 10, 0}},
                 {1}},
        NearCase{"PlainThenProtectedThePlainGoes",
                 kClosureOpen,
                 {{'I', "", 0, 0}, {'I', " 1", 10, 0}},
                 {2}},
        NearCase{"BothProtectedBothStay",
                 kClosureOpen,
                 {{'I', "3", 0, 0}, {'I', "NS5", 10, 0}},
                 {1, 2}},
        NearCase{"OtherDigitsAndLettersDoNotProtect",
                 kClosureOpen,
                 {{'I', "6NS0A", 0, 0}, {'I', "", 10, 0}},
                 {2}},
        NearCase{"RunOfThreeShrinksToItsLast",
                 kClosureOpen,
                 {{'I', "", 0, 0}, {'I', "", 20, 0}, {'I', "", 40, 0}},
                 {3}},
        NearCase{"RunBetweenFarPointsShrinksToItsLast",
                 kClosureOpen,
                 {{'G', "", -1000, 0},
                  {'I', "", 0, 0},
                  {'I', "", 25, 25},
                  {'I', "", 50, 50},
                  {'G', "", 1000, 0}},
                 {1, 4, 5}},
        NearCase{"ClosedLineEndsAreNotCompared",
                 kClosureClosed,
                 {{'I', "", 0, 0}, {'I', "", 500, 0}, {'I', "", 10, 0}},
                 {1, 2, 3}},
        NearCase{"OnePointLine", kClosureClosed, {{'I', "", 0, 0}}, {1}},
        // Differences of 2^32 - 1 that 32-bit arithmetic would wrap to 1.
        NearCase{"ExtremesOnXAreFarApart",
                 kClosureOpen,
                 {{'I', "", kIntMin, 0}, {'I', "", kIntMax, 0}},
                 {1, 2}},
        NearCase{"ExtremesOnYAreFarApart",
                 kClosureOpen,
                 {{'I', "", 7, kIntMax}, {'I', "", 7, kIntMin}},
                 {1, 2}},
        NearCase{"CloseAtTheTopOfTheRange",
                 kClosureOpen,
                 {{'I', "", kIntMax, kIntMin},
                  {'I', "", kIntMax - 30, kIntMin + 30}},
                 {2}}),
    [](const testing::TestParamInfo<NearCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(NearDuplicateFixture, RemovalWalksEveryLineOfEveryTypeAndClosure) {
  QRVPointList& blank =
      t_.AddLine(' ', kClosureNo, {{'I', "", 0, 0}, {'I', "", 1, 1}});
  QRVPointList& typed =
      t_.AddLine('G', kClosureClosed, {{'I', "", 0, 0}, {'I', "", 1, 1}});
  RemoveNearDuplicates(doc_);
  EXPECT_EQ(Numbers(blank), (std::vector<int>{2}));
  EXPECT_EQ(Numbers(typed), (std::vector<int>{2}));
}

// ---------------------------------------------------------------------------
// Pass 3: start and end points.

struct RotationCase {
  const char* name;
  char type;
  std::vector<PointShape> points;  // Numbered 1, 2, 3, ...; closed line.
  std::vector<int> order;
  bool changed;
  bool rotated;
};
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

class ClosedLineStartTest : public DocFixture,
                            public testing::WithParamInterface<RotationCase> {};

TEST_P(ClosedLineStartTest, StartsWhereExpected) {
  const RotationCase& c = GetParam();
  QRVPointList& line = t_.AddLine(c.type, kClosureClosed, c.points);
  const std::vector<std::string> codes_before = Codes(line);
  NormaliseStats stats;

  EXPECT_EQ(SetStartAndEndPoints(doc_, &stats), c.changed);

  EXPECT_EQ(Numbers(line), c.order);
  EXPECT_EQ(stats.lines_rotated, c.rotated ? 1 : 0);
  EXPECT_EQ(stats.end_marks_cleared, 0);
  // A closed line keeps its "S" marks; only its order changes.
  std::vector<std::string> codes_after;
  for (int number : Numbers(line)) {
    codes_after.push_back(codes_before[static_cast<std::size_t>(number - 1)]);
  }
  EXPECT_EQ(Codes(line), codes_after);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ClosedLineStartTest,
    testing::Values(
        RotationCase{"ThirdPointIsGradedN",
                     ' ',
                     {{'I', ""}, {'G', ""}, {'G', "N"}, {'I', ""}},
                     {3, 4, 1, 2},
                     true,
                     true},
        RotationCase{"FirstPointIsGradedN",
                     'A',
                     {{'G', "  N"}, {'I', ""}, {'G', "N"}},
                     {1, 2, 3},
                     false,
                     false},
        RotationCase{"UngradedNIsNoStart",
                     ' ',
                     {{'I', "N"}, {'I', "N"}, {'G', "SN"}},
                     {3, 1, 2},
                     true,
                     true},
        RotationCase{"FirstOfSeveralGradedNWins",
                     ' ',
                     {{'I', "S"}, {'G', "N"}, {'G', "N"}},
                     {2, 3, 1},
                     true,
                     true},
        RotationCase{"NoNStartsAtTheFirstPointWithoutS",
                     ' ',
                     {{'I', "S"}, {'G', "AS"}, {'I', ""}, {'I', "S"}},
                     {3, 4, 1, 2},
                     true,
                     true},
        RotationCase{"NoNAndNoSKeepsTheOrderButChanges",
                     ' ',
                     {{'I', ""}, {'G', ""}},
                     {1, 2},
                     true,
                     false},
        RotationCase{"EveryPointHoldsSKeepsTheOrderButChanges",
                     ' ',
                     {{'I', "S"}, {'G', "S"}, {'I', "S"}},
                     {1, 2, 3},
                     true,
                     false},
        RotationCase{
            "OneUngradedPointChanges", ' ', {{'I', ""}}, {1}, true, false},
        RotationCase{"OneGradedNPointDoesNotChange",
                     ' ',
                     {{'G', "N"}},
                     {1},
                     false,
                     false},
        RotationCase{"LineTypeGIsNeverRotated",
                     'G',
                     {{'I', ""}, {'G', "N"}},
                     {1, 2},
                     false,
                     false}),
    [](const testing::TestParamInfo<RotationCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(EndPointTest, EndPointsOfUnclosedLinesLoseTheirFirstS) {
  struct Case {
    const char* name;
    char type;
    int closure;
    std::vector<PointShape> points;
    std::vector<std::string> codes;  // Unpadded; compared padded.
    bool changed;
    int cleared;
  };
  const Case cases[] = {
      {"OneUngradedPointWithTwoS",
       ' ',
       kClosureOpen,
       {{'I', "SS"}},
       {""},
       true,
       2},
      {"GradedEndsWithoutSDoNotChange",
       'A',
       kClosureOpen,
       {{'G', "N"}, {'I', "S"}, {'G', ""}},
       {"N", "S", ""},
       false,
       0},
      {"OnlyTheFirstSOfEachEnd",
       'A',
       kClosureOpen,
       {{'G', "XSS"}, {'I', "S"}, {'G', "S S"}},
       {"X S", "S", "  S"},
       true,
       2},
      {"UngradedEndWithoutSChanges",
       ' ',
       kClosureOpen,
       {{'G', ""}, {'I', ""}},
       {"", ""},
       true,
       0},
      {"LineWithoutClosureRecord",
       ' ',
       kClosureNo,
       {{'G', "S"}, {'G', ""}},
       {"", ""},
       true,
       1},
      {"LineTypeGKeepsItsS",
       'G',
       kClosureOpen,
       {{'G', "S"}, {'I', "S"}},
       {"S", "S"},
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoc local;
    QRVGradeFile& doc = local.doc;
    QRVPointList& line = local.AddLine(c.type, c.closure, c.points);
    NormaliseStats stats;

    EXPECT_EQ(SetStartAndEndPoints(doc, &stats), c.changed);

    EXPECT_EQ(Codes(line), PaddedCodes(c.codes));
    EXPECT_EQ(stats.end_marks_cleared, c.cleared);
  }
}

// The definition rotates a closed line one point at a time; the pass computes
// the final start and rotates once. Both must agree on the order and on the
// changed flag.
struct ReferenceResult {
  std::vector<int> order;
  bool changed = false;
};

ReferenceResult RotateStepByStep(const std::vector<PointShape>& shapes) {
  struct Item {
    int number;
    const PointShape* shape;
  };
  std::deque<Item> line;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    line.push_back({static_cast<int>(i) + 1, &shapes[i]});
  }
  auto has = [](const Item& item, char c) {
    return item.shape->code.find(c) != std::string::npos;
  };
  ReferenceResult result;
  const std::size_t n = line.size();
  bool found = false;
  for (std::size_t step = 0; step < n; ++step) {
    if (line.front().shape->kind != 'I' && has(line.front(), 'N')) {
      found = true;
      break;
    }
    line.push_back(line.front());
    line.pop_front();
    result.changed = true;
  }
  if (!found) {
    for (std::size_t step = 0; step < n; ++step) {
      if (!has(line.front(), 'S')) break;
      line.push_back(line.front());
      line.pop_front();
      result.changed = true;
    }
  }
  for (const Item& item : line) result.order.push_back(item.number);
  return result;
}

TEST(ClosedLineRotationTest, MatchesTheStepByStepRotationOnRandomLines) {
  std::mt19937 random(20240611);
  const char* const kCodes[] = {"", "N", "S", "NS", " S N", "A"};
  std::uniform_int_distribution<int> length(0, 9);
  std::uniform_int_distribution<int> code_index(0, 5);
  std::bernoulli_distribution graded(0.3);
  for (int round = 0; round < 3000; ++round) {
    std::vector<PointShape> shapes(static_cast<std::size_t>(length(random)));
    for (PointShape& shape : shapes) {
      shape.kind = graded(random) ? 'G' : 'I';
      shape.code = kCodes[code_index(random)];
    }
    const ReferenceResult want = RotateStepByStep(shapes);

    TestDoc local;
    QRVGradeFile& doc = local.doc;
    QRVPointList& line = local.AddLine('A', kClosureClosed, shapes);

    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(SetStartAndEndPoints(doc), want.changed);
    ASSERT_EQ(Numbers(line), want.order);
  }
}

// ---------------------------------------------------------------------------
// Pass 4: explicit closing.

TEST_F(CloseExplicitlyFixture,
       ClosingCopyRepeatsTheFirstPointWithoutItsNumber) {
  QRVPointList& line = t_.AddLine('A', kClosureClosed);
  QRVGPoint& first =
      t_.AddGraded(line, 7, 9, "NA", 120, -40, {{3, 4}, {-5, 6}}, 33);
  t_.AddUngraded(line, 8, "", 500, 0);
  NormaliseStats stats;

  EXPECT_TRUE(CloseExplicitly(doc_, &stats));

  EXPECT_EQ(line.closure, kClosureOpen);
  ASSERT_EQ(line.Count(), 3);
  EXPECT_EQ(&line.First(), &first);
  QRVPoint& last = line.Last();
  ASSERT_EQ(last.GetPointType(), kGradedPoint);
  auto& copy = static_cast<QRVGPoint&>(last);
  EXPECT_NE(&copy, &first);
  EXPECT_EQ(copy.number, -1);
  EXPECT_STREQ(copy.attribute, first.attribute);
  EXPECT_EQ(copy.x, 120);
  EXPECT_EQ(copy.y, -40);
  EXPECT_EQ(copy.aux, 33);
  EXPECT_EQ(copy.rule, 9);
  EXPECT_EQ(copy.growth.entries(), first.growth.entries());
  EXPECT_EQ(first.number, 7);
  EXPECT_EQ(doc_.graded.size(), 1u);  // The copy is not in the index.
  EXPECT_EQ(stats.lines_closed, 1);

  copy.growth.Set(1, {100, 100});
  EXPECT_EQ(first.growth.Get(1), (QRVGrowth{3, 4}));
}

TEST(CloseExplicitlyTest, OnlyClosedLinesOfNonBlankTypeAreClosedExplicitly) {
  struct Case {
    const char* name;
    char type;
    int closure;
    char first_kind;  // 'G', 'I', or 0 for a line without points.
    bool changed;
    int closure_after;
    int count_after;
  };
  const Case cases[] = {
      {"GradedFirstPoint", 'A', kClosureClosed, 'G', true, kClosureOpen, 3},
      {"LineTypeGTakesPart", 'G', kClosureClosed, 'G', true, kClosureOpen, 3},
      {"UngradedFirstPointStaysClosedButChanges", 'A', kClosureClosed, 'I',
       true, kClosureClosed, 2},
      {"BlankTypeIsNeverClosed", ' ', kClosureClosed, 'G', false,
       kClosureClosed, 2},
      {"OpenLine", 'A', kClosureOpen, 'G', false, kClosureOpen, 2},
      {"LineWithoutClosureRecord", 'A', kClosureNo, 'G', false, kClosureNo, 2},
      {"ClosedLineWithoutPointsIsPassedOver", 'A', kClosureClosed, 0, false,
       kClosureClosed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoc local;
    QRVGradeFile& doc = local.doc;
    QRVPointList& line = local.AddLine(c.type, c.closure);
    if (c.first_kind == 'G') local.AddGraded(line, -1, 1, "", 0, 0);
    if (c.first_kind == 'I') local.AddUngraded(line, -1, "", 0, 0);
    if (c.first_kind != 0) local.AddUngraded(line, -1, "", 9, 9);
    const std::size_t indexed = doc.graded.size();

    EXPECT_EQ(CloseExplicitly(doc), c.changed);
    EXPECT_EQ(line.closure, c.closure_after);
    EXPECT_EQ(line.Count(), c.count_after);
    EXPECT_EQ(doc.graded.size(), indexed);
  }
}

// ---------------------------------------------------------------------------
// Pass 5: corner marking.

struct CornerCase {
  const char* name;
  double x1, y1, x3, y3;  // The neighbours; the middle point is (0, 0).
  bool corner;
};
void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name; }

class IsCornerAngleTest : public testing::TestWithParam<CornerCase> {};

TEST_P(IsCornerAngleTest, GivesTheExpectedAnswerEitherWayRound) {
  const CornerCase& c = GetParam();
  EXPECT_EQ(IsCornerAngle(c.x1, c.y1, 0, 0, c.x3, c.y3), c.corner);
  EXPECT_EQ(IsCornerAngle(c.x3, c.y3, 0, 0, c.x1, c.y1), c.corner);
  // Moving the three points together changes nothing.
  EXPECT_EQ(IsCornerAngle(c.x1 + 5000, c.y1 - 7000, 5000, -7000, c.x3 + 5000,
                          c.y3 - 7000),
            c.corner);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, IsCornerAngleTest,
    testing::Values(
        CornerCase{"RightAngle", 0, 100, 100, 0, true},
        CornerCase{"About119Point9Degrees", 100, 0, -50, 87, true},
        CornerCase{"About120Point2Degrees", 100, 0, -50, 86, false},
        CornerCase{"135Degrees", 100, 0, -100, 100, false},
        CornerCase{"StraightLine", -100, 0, 100, 0, false},
        CornerCase{"StraightLineVertical", 0, -1, 0, 1, false},
        CornerCase{"BothNeighboursAtOnePlace", 100, 0, 100, 0, true},
        // Directions just either side of the negative x axis are close
        // together even though their atan2 values are almost 2 pi apart.
        CornerCase{"AcrossTheNegativeXAxis", -100, 1, -100, -1, true},
        // A neighbour on the middle point counts as direction 0.
        CornerCase{"NeighbourOnTheMiddleFacingZero", 0, 0, 100, 0, true},
        CornerCase{"NeighbourOnTheMiddleFacingPi", 0, 0, -100, 0, false},
        CornerCase{"NeighbourOnTheMiddleFacingUp", 0, 0, 0, 100, true}),
    [](const testing::TestParamInfo<CornerCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(IsCornerAngleLimitTest, TheLimitIsTwoPointZeroNineFourFourRadians) {
  // Neighbours at angles 0 and just under or over 2.0944 from it. Both lie
  // above 2 pi / 3, so the first one tells the constant from 2 pi / 3.
  const double below = 2.0944 - 1e-9;
  const double above = 2.0944 + 1e-9;
  EXPECT_TRUE(IsCornerAngle(1e6, 0, 0, 0, 1e6 * std::cos(below),
                            1e6 * std::sin(below)));
  EXPECT_FALSE(IsCornerAngle(1e6, 0, 0, 0, 1e6 * std::cos(above),
                             1e6 * std::sin(above)));
}

TEST_F(MarkCornersFixture, CornersOfAnOpenLineAreMarkedInTheirFirstBlank) {
  // A zigzag: every middle point is a right angle.
  QRVPointList& line = t_.AddLine('A', kClosureOpen,
                                  {{'I', "", 0, 100},
                                   {'G', "AB", 0, 0},
                                   {'I', "", 100, 0},
                                   {'I', "ABCDEFGHIJ", 100, 100},
                                   {'I', "S", 200, 100},
                                   {'I', "1N", 200, 0},
                                   {'I', "", 300, 0},
                                   {'I', "", 300, 100}});
  NormaliseStats stats;
  MarkCorners(doc_, &stats);
  EXPECT_EQ(Codes(line), (std::vector<std::string>{
                             Code(""),            // First point: never tested.
                             Code("ABN"),         // Graded points are marked.
                             Code("N"),           // Previous mark not read.
                             Code("ABCDEFGHIJ"),  // No blank: unchanged.
                             Code("S"),           // Holds "S": not tested.
                             Code("1N"),          // Holds "N": not tested.
                             Code("N"),
                             Code(""),  // Last point of an open line.
                         }));
  EXPECT_EQ(stats.corners_marked, 3);
}

TEST(MarkCornersTest, LastPointOfAClosedLineIsTestedAgainstTheFirst) {
  struct Case {
    const char* name;
    int closure;
    std::vector<PointShape> points;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"ClosedTriangle",
       kClosureClosed,
       {{'G', "", 0, 0}, {'I', "", 100, 0}, {'I', "", 100, 10}},
       {"", "N", "N"}},
      {"OpenTriangle",
       kClosureOpen,
       {{'G', "", 0, 0}, {'I', "", 100, 0}, {'I', "", 100, 10}},
       {"", "N", ""}},
      {"ClosedLineOfTwoPoints",
       kClosureClosed,
       {{'I', "", 0, 0}, {'I', "", 100, 0}},
       {"", "N"}},
      {"ClosedLineOfOnePoint", kClosureClosed, {{'I', "", 0, 0}}, {""}},
      {"OpenLineOfTwoPoints",
       kClosureOpen,
       {{'I', "", 0, 0}, {'I', "", 100, 0}},
       {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoc local;
    QRVGradeFile& doc = local.doc;
    QRVPointList& line = local.AddLine('A', c.closure, c.points);

    MarkCorners(doc);

    EXPECT_EQ(Codes(line), PaddedCodes(c.codes));
  }
}

// ---------------------------------------------------------------------------
// Pass 6: change scan.

TEST(ChangeScanTest, FindsWhatMustBeWrittenAndTheHighestNumber) {
  struct Point {
    char kind;
    const char* code;
    int number;
  };
  struct Case {
    const char* name;
    std::vector<Point> points;
    bool changed;
    int highest;
  };
  const Case cases[] = {
      {"NothingToWrite",
       {{'G', "N", 3}, {'I', "S", 17}, {'G', "", 5}},
       false,
       17},
      {"PointNumberZero", {{'G', "", 0}}, true, 0},
      {"UngradedWithA", {{'I', "A", 2}}, true, 2},
      {"GradedWithA", {{'G', "A", 2}}, false, 2},
      {"UngradedWithN", {{'I', "  N", 2}}, true, 2},
      {"UngradedWithDigitOne", {{'I', "1", 2}}, true, 2},
      {"UngradedWithDigitFive", {{'I', "5", 2}}, true, 2},
      {"UngradedWithOtherDigitOrS", {{'I', "06S", 2}}, false, 2},
      {"EveryNumberBlank", {{'G', "", -1}, {'I', "", -1}}, false, 0},
      {"NegativeNumbersDoNotCount", {{'G', "", -5}, {'G', "", -1}}, false, 0},
      {"HighestAcrossLines", {{'G', "", 99999}, {'G', "", 12}}, false, 99999},
      {"NoPoints", {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoc local;
    QRVGradeFile& doc = local.doc;
    for (const Point& p : c.points) {
      // One line per point: the scan covers every line.
      QRVPointList& line = local.AddLine('A', kClosureOpen);
      if (p.kind == 'G') {
        local.AddGraded(line, p.number, 1, p.code, 0, 0);
      } else {
        local.AddUngraded(line, p.number, p.code, 0, 0);
      }
    }
    int highest = -99;
    EXPECT_EQ(ScanForChanges(doc, &highest), c.changed);
    EXPECT_EQ(highest, c.highest);
  }
}

// ---------------------------------------------------------------------------
// All passes together.

TEST_F(NormaliseFixture, RunsThePassesInOrder) {
  // A one-size piece with one closed line: a graded corner point P1 and two
  // ungraded points.
  SetNumericOneSize("    10", 2);
  QRVPointList& line = t_.AddLine('A', kClosureClosed);
  QRVGPoint& p1 = t_.AddGraded(line, 1, 1, "N", 0, 0);
  p1.growth.Set(1, {5, -5});
  t_.AddUngraded(line, 2, "", 1000, 0);
  t_.AddUngraded(line, 3, "", 1000, 1000);

  const NormaliseOutcome outcome = Normalise(doc_);

  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(outcome.highest, 3);
  EXPECT_EQ(doc_.size_count, 2);
  EXPECT_STREQ(doc_.size_names[1], "12");
  EXPECT_EQ(line.closure, kClosureOpen);
  EXPECT_EQ(Numbers(line), (std::vector<int>{1, 2, 3, -1}));
  // The closing copy carries size 2, and is the second neighbour of P3.
  const auto& copy = static_cast<const QRVGPoint&>(line.Last());
  ASSERT_EQ(copy.growth.Count(), 3);
  EXPECT_EQ(copy.growth.Get(2), (QRVGrowth{5, -5}));
  EXPECT_EQ(Codes(line), (std::vector<std::string>{Code("N"), Code("N"),
                                                   Code("N"), Code("N")}));
  EXPECT_TRUE(outcome.stats.size_added);
  EXPECT_EQ(outcome.stats.points_removed, 0);
  EXPECT_EQ(outcome.stats.lines_rotated, 0);
  EXPECT_EQ(outcome.stats.lines_closed, 1);
  EXPECT_EQ(outcome.stats.corners_marked, 2);
}

TEST_F(NormaliseFixture, CornerMarkingSeesTheRotatedLine) {
  // Rotation comes first: the old first point is then a middle point and is
  // marked, and the new last point turns back to the graded start.
  QRVPointList& line =
      t_.AddLine(' ', kClosureClosed,
                 {{'I', "", 1000, 0}, {'I', "", 1000, 1000}, {'G', "N", 0, 0}});
  const NormaliseOutcome outcome = Normalise(doc_);
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(Numbers(line), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(line.closure, kClosureClosed);  // Blank type: stays closed.
  EXPECT_EQ(Codes(line),
            (std::vector<std::string>{Code("N"), Code("N"), Code("N")}));
  EXPECT_EQ(outcome.stats.lines_rotated, 1);
}

TEST_F(NormaliseFixture, RemovalAloneNeedsNoConversion) {
  QRVPointList& line = t_.AddLine(' ', kClosureOpen,
                                  {{'G', "", 0, 0},
                                   {'I', "", 500, 0},
                                   {'I', "", 510, 10},
                                   {'G', "", 1000, 0}});
  const NormaliseOutcome outcome = Normalise(doc_);
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(outcome.highest, 4);
  EXPECT_EQ(Numbers(line), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(outcome.stats.points_removed, 1);
}

TEST(NormaliseTest, OnlyAnUngradedCornerMakesTheFileNeedWriting) {
  for (const char middle : {'G', 'I'}) {
    SCOPED_TRACE(std::string("middle point ") + middle);
    TestDoc local;
    QRVGradeFile& doc = local.doc;
    QRVPointList& line = local.AddLine(
        ' ', kClosureOpen,
        {{'G', "", 100, 0}, {middle, "", 0, 0}, {'G', "", 0, 100}});

    const NormaliseOutcome outcome = Normalise(doc);

    EXPECT_EQ(line.points[1]->attribute, Code("N"));
    EXPECT_EQ(outcome.changed, middle == 'I');
  }
}

}  // namespace
}  // namespace tolvan
