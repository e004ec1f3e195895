// The piece generator makes files that load as generated: the loader takes
// every variant with result 1 and finds the lines, points and sizes the
// generator counted, the conversion accepts every value, and the switches for
// near-duplicates and corners do what they say.
#include "support/piece_generator.h"

#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/result.h"
#include "model/run_state.h"
#include "normalise/passes.h"
#include "plugin/run.h"
#include "support/doc_builder.h"
#include "support/test_support.h"

namespace tolvan::testing_support {
namespace {

struct GeneratorCase {
  const char* name;
  PieceOptions options;
};

void PrintTo(const GeneratorCase& c, std::ostream* os) { *os << c.name; }

PieceOptions With(void (*change)(PieceOptions&)) {
  PieceOptions options;
  change(options);
  return options;
}

const GeneratorCase kCases[] = {
    {"Defaults", PieceOptions{}},
    {"OneNumericSize", With([](PieceOptions& o) { o.sizes = 1; })},
    {"TwentyThreeAlphanumericSizes", With([](PieceOptions& o) {
       o.sizes = 23;
       o.alphanumeric = true;
     })},
    {"HundredSizes", With([](PieceOptions& o) { o.sizes = 100; })},
    {"ClosedLinesOnly", With([](PieceOptions& o) {
       o.closures = {2};
       o.line_types = "A";
     })},
    {"LastLineOpenEnded", With([](PieceOptions& o) { o.closures = {0}; })},
    {"OnePointLines", With([](PieceOptions& o) {
       o.lines = 9;
       o.points_per_line = 1;
     })},
    {"AllGradedFirstRuleSeven", With([](PieceOptions& o) {
       o.graded_share = 1;
       o.first_rule = 7;
     })},
    {"NothingGraded", With([](PieceOptions& o) { o.graded_share = 0; })},
    {"NearDuplicatesAndCorners", With([](PieceOptions& o) {
       o.near_duplicates = true;
       o.near_duplicate_share = 0.2;
       o.corners = true;
       o.corner_share = 0.2;
     })},
    {"SmallRange", With([](PieceOptions& o) {
       o.coordinate_range = 1000;
       o.total_points = 500;
     })},
    {"LargestPiece", With([](PieceOptions& o) {
       o.lines = 30;
       o.total_points = kMaxGeneratedPoints;
       o.sizes = 2;
       o.numbered_share = 1;
     })},
};

class PieceGeneratorTest : public ::testing::TestWithParam<GeneratorCase> {
 protected:
  TempDir dir_;
};

TEST_P(PieceGeneratorTest, LoadsAsCounted) {
  PieceStats stats;
  const std::string text = GeneratePiece(GetParam().options, &stats);
  EXPECT_EQ(stats.bytes, static_cast<std::int64_t>(text.size()));

  // Every record fits the 79 data columns.
  std::istringstream lines(text);
  std::string record;
  int line_number = 0;
  while (std::getline(lines, record)) {
    ++line_number;
    ASSERT_LE(record.size(), 79u) << "line " << line_number;
  }

  LoadedDoc loaded(text, dir_.Path("out.grd"));
  QRVGradeFile& doc = loaded.doc;
  ASSERT_EQ(loaded.result, kConverted);
  EXPECT_EQ(loaded.run.inter_flag, 0);
  EXPECT_EQ(static_cast<int>(doc.lines.size()), stats.lines);
  EXPECT_EQ(static_cast<int>(doc.graded.size()), stats.graded);
  EXPECT_EQ(doc.size_count, stats.sizes);
  EXPECT_EQ(stats.growth_records, stats.graded * stats.sizes);
  int points = 0;
  for (const auto& line : doc.lines) points += line->Count();
  EXPECT_EQ(points, stats.points);

  // Every value stays in range through the conversion: the writer accepts
  // the piece, and what it writes loads again.
  const int result = ConvertGradeFile(&doc);
  ASSERT_TRUE(result == kConverted || result == kNoConversionNeeded) << result;
  if (result == kConverted) {
    const LoadedDoc written(AtPath{dir_.Path("out.grd")});
    EXPECT_EQ(written.result, kConverted);
    EXPECT_EQ(written.run.inter_flag, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, PieceGeneratorTest,
                         ::testing::ValuesIn(kCases),
                         [](const auto& param_info) {
                           return param_info.param.name;
                         });

TEST(PieceGenerator, CycledLineKindsComeInOrder) {
  PieceOptions options;
  options.lines = 7;
  options.line_types = " AG";
  options.closures = {2, 1, 0};
  options.cycle_line_kinds = true;
  const LoadedDoc loaded(GeneratePiece(options));
  const QRVGradeFile& doc = loaded.doc;
  ASSERT_EQ(loaded.result, kConverted);
  ASSERT_EQ(doc.lines.size(), 7u);
  // A closure of 0 before the last line is made OPEN.
  const char kTypes[] = " AG AG ";
  const int kClosures[] = {2, 1, 1, 2, 1, 1, 2};
  for (std::size_t l = 0; l < 7; ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(doc.lines[l]->line_type, kTypes[l]);
    EXPECT_EQ(doc.lines[l]->closure, kClosures[l]);
  }
}

TEST(PieceGenerator, SameOptionsSameTextOtherSeedOtherText) {
  PieceOptions options;
  options.seed = 42;
  const std::string first = GeneratePiece(options);
  EXPECT_EQ(GeneratePiece(options), first);
  options.seed = 43;
  EXPECT_NE(GeneratePiece(options), first);
}

// Normalisation removes points only where near-duplicates were asked for,
// and marks corners only where corners were asked for (lines of 7 points or
// more have none of their own).
TEST(PieceGenerator, NearDuplicatesAndCornersOnlyWhenAsked) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    PieceOptions options;
    options.seed = 7;
    options.lines = 6;
    options.points_per_line = 200;
    options.near_duplicates = on;
    options.corners = on;
    LoadedDoc loaded(GeneratePiece(options));
    ASSERT_EQ(loaded.result, kConverted);
    const NormaliseOutcome outcome = Normalise(loaded.doc);
    if (on) {
      EXPECT_GT(outcome.stats.points_removed, 0);
      EXPECT_GT(outcome.stats.corners_marked, 0);
    } else {
      EXPECT_EQ(outcome.stats.points_removed, 0);
      EXPECT_EQ(outcome.stats.corners_marked, 0);
    }
  }
}

}  // namespace
}  // namespace tolvan::testing_support
