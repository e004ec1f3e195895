// Whole conversions through the public header, on the fixture files of
// tests/fixtures/e2e: result code, exact report bytes, and the output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/grade_file.h"
#include "model/result.h"
#include "model/run_state.h"
#include "support/test_support.h"
#include "tolvan/tolvan.h"

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::ReadTextFile;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr char kSentinel[] = "AN OLD OUTPUT THAT MUST SURVIVE\n";

struct RunCase {
  const char* name;
  const char* input;  // Inside tests/fixtures/e2e.
  int result;
  const char* report;    // {IN} and {OUT} stand for the paths.
  const char* expected;  // Expected output file, or null: untouched.
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(std::string text, const std::string& in,
                   const std::string& out) {
  for (std::size_t at; (at = text.find("{IN}")) != std::string::npos;) {
    text.replace(at, 4, in);
  }
  for (std::size_t at; (at = text.find("{OUT}")) != std::string::npos;) {
    text.replace(at, 5, out);
  }
  return text;
}

std::string E2e(const std::string& name) { return FixturePath("e2e/" + name); }

class ConversionTest : public ::testing::TestWithParam<RunCase> {
 protected:
  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.path()};
};

TEST_P(ConversionTest, GivesItsResultReportAndOutput) {
  const RunCase& c = GetParam();
  const std::string in = dir_.Path(c.input);
  if (fs::exists(E2e(c.input))) fs::copy_file(E2e(c.input), in);
  const std::string out = dir_.Path("out.grd");
  WriteFileBytes(out, kSentinel);

  EXPECT_EQ(QRVGradeMain(in.c_str(), out.c_str(), 1), c.result);
  EXPECT_EQ(ReadTextFile(dir_.Path("QRVGRADE.REP")), Expand(c.report, in, out));
  if (c.expected != nullptr) {
    EXPECT_EQ(ReadTextFile(out), ReadFileBytes(E2e(c.expected)));
  } else {
    EXPECT_EQ(ReadFileBytes(out), kSentinel);
  }
  // Nothing but the input, the output and the report is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry :
       fs::directory_iterator(dir_.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, fs::exists(in) ? 3 : 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fixtures, ConversionTest, ::testing::Values(
    RunCase{"RoadOfOneFile", "road.grd", 1, "", "road.out.grd"},
    RunCase{"WorkedLine", "worked.grd", 1, "", "worked.out.grd"},
    RunCase{"WorkedLineAveraged", "worked_average.grd", 1, "", "worked_average.out.grd"},
    RunCase{"WorkedLineOfTypeG", "worked_g.grd", 1, "", "worked_g.out.grd"},
    RunCase{"NotNeeded", "clean.grd", 2, "CONVERSION NOT NEEDED.\n", nullptr},
    RunCase{"MissingInput", "missing.grd", 3, "UNABLE TO OPEN FILE [{IN}].\n", nullptr},
    RunCase{"EmptyFile", "empty.grd", 5, "", nullptr},
    RunCase{"SizeTableUnreadable", "bad_size_table.grd", 5, "UNABLE TO READ SECTION 3 - LINE 1.\n", nullptr},
    RunCase{"MoreThan100Sizes", "too_many_sizes.grd", 5, "UNABLE TO READ SECTION 3 - LINE 1.\n", nullptr},
    RunCase{"SizeNamesUnreadable", "bad_size_names.grd", 5, "UNABLE TO READ SECTION 3 - LINE 2.\n", nullptr},
    RunCase{"GrowthRecordMissing", "growth_missing.grd", 5, "UNABLE TO READ SECTION 4 - LINE 4.\n", nullptr},
    RunCase{"XOutOf32Bits", "x_out_of_range.grd", 5, "UNABLE TO READ SECTION 2 - LINE 1.\n", nullptr},
    RunCase{"PointRecordTooLong", "long_point_record.grd", 5, "UNABLE TO READ SECTION 2 - LINE 2.\n", nullptr},
    RunCase{"PointNumbersRunOut", "numbers_run_out.grd", 4, "UNABLE TO WRITE FILE [{OUT}].\n", nullptr},
    RunCase{"GrowthOutOfSequence", "out_of_sequence.grd", 6, "GROWTH DELTA'S ARE NOT IN THE EXPECTED SEQUENCE.\n", nullptr},
    RunCase{"InterMarkNothingToWrite", "inter_marked.grd", 6, "CONVERSION NOT NEEDED.\n", nullptr},
    RunCase{"InterMarkWritesNothing", "inter_marked_write.grd", 6, "", nullptr}),
    [](const ::testing::TestParamInfo<RunCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

class WholeRunTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(WholeRunTest, InputAndOutputMayBeOneFile) {
  const std::string path = dir_.Path("piece.grd");
  fs::copy_file(E2e("road.grd"), path);
  EXPECT_EQ(QRVGradeMain(path.c_str(), path.c_str(), 0),
            TOLVAN_RESULT_CONVERTED);
  EXPECT_EQ(ReadTextFile(path), ReadFileBytes(E2e("road.out.grd")));
}

TEST_F(WholeRunTest, OutputInAMissingFolderGivesFourWithTheOpenMessage) {
  const std::string out = dir_.Path("no/such/folder/out.grd");
  EXPECT_EQ(QRVGradeMain(E2e("road.grd").c_str(), out.c_str(), 1),
            TOLVAN_RESULT_OUTPUT_NOT_WRITTEN);
  EXPECT_EQ(ReadTextFile(dir_.Path("QRVGRADE.REP")),
            "UNABLE TO OPEN FILE [" + out + "].\n");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(WholeRunTest, AConvertedFileNeedsNoSecondConversion) {
  for (const char* name : {"road.out.grd", "worked.out.grd",
                           "worked_average.out.grd", "worked_g.out.grd"}) {
    SCOPED_TRACE(name);
    const std::string out = dir_.Path("again.grd");
    EXPECT_EQ(QRVGradeMain(E2e(name).c_str(), out.c_str(), 0),
              TOLVAN_RESULT_NOT_NEEDED);
    EXPECT_FALSE(fs::exists(out));
  }
}

// Absolute position of every point of the document in size `size`, graded
// points only, in line order.
std::vector<std::pair<long long, long long>> GradedPositions(
    const QRVGradeFile& doc, int size) {
  std::vector<std::pair<long long, long long>> positions;
  for (const auto& line : doc.lines) {
    for (const auto& point : line->points) {
      if (!point->IsGraded()) continue;
      const auto& graded = static_cast<const QRVGPoint&>(*point);
      const QRVGrowth& g = graded.growth.Get(size);
      positions.emplace_back(graded.x + g.dx, graded.y + g.dy);
    }
  }
  return positions;
}

TEST_F(WholeRunTest, AWrittenFileLoadsBackWithPromotedPointsGraded) {
  const std::string out = dir_.Path("out.grd");
  ASSERT_EQ(QRVGradeMain(E2e("worked.grd").c_str(), out.c_str(), 0),
            TOLVAN_RESULT_CONVERTED);
  RunState run;
  QRVGradeFile doc(out.c_str(), &run);
  ASSERT_EQ(doc.Load(), kConverted);
  ASSERT_EQ(doc.lines.size(), 1u);
  const auto& points = doc.lines[0]->points;
  ASSERT_EQ(points.size(), 4u);
  EXPECT_TRUE(points[0]->IsGraded());   // p1, promoted.
  EXPECT_TRUE(points[1]->IsGraded());   // p2.
  EXPECT_FALSE(points[2]->IsGraded());  // p3 stays ungraded.
  EXPECT_TRUE(points[3]->IsGraded());   // p4, promoted.
  EXPECT_EQ(doc.graded.size(), 3u);
  const std::vector<std::pair<long long, long long>> want = {
      {110, 5}, {110, 5}, {210, 5}};
  EXPECT_EQ(GradedPositions(doc, 1), want);
}

}  // namespace
}  // namespace tolvan
