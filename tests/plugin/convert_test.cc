// Convert on loaded files: the decision, the INTER refusal and the whole
// road from a grade file to its converted file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/doc_builder.h"
#include "model/grade_file.h"
#include "model/messages.h"
#include "model/result.h"
#include "model/run_state.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using output_testing::FolderEntries;
using output_testing::kOldOutput;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::ReadTextFile;
using testing_support::TempDir;

using Names = std::vector<std::string>;

std::string Fixture(const std::string& name) {
  return FixturePath("e2e/" + name);
}

class ConvertTest : public ::testing::Test {
 protected:
  // Loads `input` and converts it to `output`; `inter` sets the INTER flag
  // between the two, as a marked line would have.
  int Convert(const std::string& input, const std::string& output,
              bool inter = false) {
    run_.Reset(output);
    run_.CopyReportTo(&report_);
    QRVGradeFile doc(input.c_str(), &run_);
    EXPECT_EQ(doc.Load(), kConverted);
    if (inter) run_.inter_flag = 1;
    return doc.Convert();
  }

  TempDir dir_;
  RunState run_;
  std::string report_;
};

struct FixtureCase {
  const char* name;
  const char* input;
  int result;
  const char* expected;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class ConvertFixtureTest : public ConvertTest,
                           public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(ConvertFixtureTest, WritesTheExpectedFile) {
  const FixtureCase& c = GetParam();
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture(c.input), out), c.result);
  EXPECT_EQ(report_, "");
  EXPECT_EQ(ReadTextFile(out), ReadFileBytes(Fixture(c.expected)));
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"out.grd"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fixtures, ConvertFixtureTest, ::testing::Values(
    FixtureCase{"RoadOfOneFile", "road.grd", kConverted, "road.out.grd"},
    FixtureCase{"WorkedLine", "worked.grd", kConverted, "worked.out.grd"},
    FixtureCase{"WorkedLineAveraged", "worked_average.grd", kConverted, "worked_average.out.grd"},
    FixtureCase{"WorkedLineOfTypeG", "worked_g.grd", kConverted, "worked_g.out.grd"}),
    [](const ::testing::TestParamInfo<FixtureCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST_F(ConvertTest, PointNumbersRunningOutGiveTheWriteMessage) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture("numbers_run_out.grd"), out), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotWrite(out));
  EXPECT_EQ(ReadFileBytes(out), kOldOutput);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"out.grd"});
}

TEST_F(ConvertTest, FileNeedingNoConversionIsReportedAndNotWritten) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture("clean.grd"), out), kNoConversionNeeded);
  EXPECT_EQ(report_, kMsgConversionNotNeeded);
  EXPECT_EQ(ReadFileBytes(out), kOldOutput);
}

TEST_F(ConvertTest, InterMarkStopsTheWriteWithoutOpeningOrReporting) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture("road.grd"), out, true), kSequenceOrInter);
  EXPECT_EQ(report_, "");
  EXPECT_EQ(ReadFileBytes(out), kOldOutput);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"out.grd"});

  // Not even an output that cannot be opened is looked at.
  EXPECT_EQ(Convert(Fixture("road.grd"), dir_.Path("no/such/out.grd"), true),
            kSequenceOrInter);
  EXPECT_EQ(report_, "");
}

TEST_F(ConvertTest, InterMarkStillLetsNoConversionBeReported) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture("clean.grd"), out, true), kNoConversionNeeded);
  EXPECT_EQ(report_, kMsgConversionNotNeeded);
}

TEST_F(ConvertTest, InputAndOutputMayBeOneFile) {
  const std::string path = dir_.Path("piece.grd");
  fs::copy_file(Fixture("road.grd"), path);
  EXPECT_EQ(Convert(path, path), kConverted);
  EXPECT_EQ(ReadTextFile(path), ReadFileBytes(Fixture("road.out.grd")));
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"piece.grd"});
}

TEST_F(ConvertTest, ConvertedFileLoadsBackAsWritten) {
  const std::string out = dir_.Path("out.grd");
  ASSERT_EQ(Convert(Fixture("road.grd"), out), kConverted);
  const std::string again = dir_.Path("again.grd");
  EXPECT_EQ(Convert(out, again), kNoConversionNeeded);
  EXPECT_FALSE(fs::exists(again));
}

}  // namespace
}  // namespace tolvan
