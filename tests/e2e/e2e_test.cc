// Whole conversions through the public header, on the fixture files of
// tests/fixtures/e2e: result code, exact report bytes, and the output file.
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/grade_file.h"
#include "model/result.h"
#include "support/doc_builder.h"
#include "support/run_cases.h"
#include "support/test_support.h"
#include "tolvan/tolvan.h"

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using testing_support::AtPath;
using testing_support::CaseRunOptions;
using testing_support::CaseSkipReason;
using testing_support::FixturePath;
using testing_support::LoadedDoc;
using testing_support::ReadFileBytes;
using testing_support::ReadTextFile;
using testing_support::RunCase;
using testing_support::RunTableCase;
using testing_support::TempDir;
using testing_support::WholeRunCases;

std::string E2e(const std::string& name) { return FixturePath("e2e/" + name); }

TEST(CaseTableTest, ReadsAndHasTheCasesOfEveryResult) {
  std::string error;
  const std::vector<RunCase> cases = WholeRunCases(&error);
  ASSERT_FALSE(cases.empty()) << error;
  std::set<int> results;
  for (const RunCase& c : cases) results.insert(c.result);
  EXPECT_EQ(results, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

class ConversionTest : public ::testing::TestWithParam<RunCase> {
 protected:
  TempDir dir_;
};

// Every case runs with absolute paths, through the public header; a case
// that does not fix the output path's state runs twice, with no file there
// and with an old output that must survive a run that does not write.
TEST_P(ConversionTest, GivesItsResultReportAndOutput) {
  const RunCase& c = GetParam();
  const std::string skip = CaseSkipReason(c);
  if (!skip.empty()) GTEST_SKIP() << skip;
  const int variants = c.existing || c.in_place ? 1 : 2;
  for (int variant = 0; variant < variants; ++variant) {
    const bool old_output = variant == 1;
    SCOPED_TRACE(old_output ? "over an old output" : "as the table says");
    const fs::path folder = dir_.path() / (old_output ? "old" : "new");
    fs::create_directory(folder);
    CaseRunOptions options;
    options.absolute_paths = true;
    options.old_output = old_output;
    for (const std::string& fault :
         RunTableCase(c, E2e(""), folder, QRVGradeMain, options)) {
      ADD_FAILURE() << fault;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ConversionTest, ::testing::ValuesIn(WholeRunCases()),
    [](const ::testing::TestParamInfo<RunCase>& param_info) {
      return param_info.param.name;
    });

using WholeRunTest = testing_support::InTempDirTest;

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
  const LoadedDoc loaded(AtPath{out});
  const QRVGradeFile& doc = loaded.doc;
  ASSERT_EQ(loaded.result, kConverted);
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
