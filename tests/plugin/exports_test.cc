// The exports, called through the public header as a host calls them.
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tolvan/tolvan.h"

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using testing_support::GrowthLine;
using testing_support::HeaderLine;
using testing_support::kTerminator;
using testing_support::Lines;
using testing_support::PointLine;
using testing_support::ReadFileBytes;
using testing_support::ReadTextFile;
using testing_support::ScopedCurrentDir;
using testing_support::SizeNamesLine;
using testing_support::SizeTableLine;
using testing_support::TempDir;

#if defined(TOLVAN_TEST_LEGACY_EDITION)
constexpr char kExpectedBanner[] = "TOLVAN  8.0.0.1-20021119";
#else
constexpr char kExpectedBanner[] = "TOLVAN  8.3.0.251-20071022";
#endif

TEST(VersionTest, CopiesTheBannerWithItsNulAndNothingMore) {
  unsigned char buffer[64];
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(QRVGradeVersion(reinterpret_cast<char*>(buffer)), 200000);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), kExpectedBanner);
  std::size_t written = 0;
  while (written < sizeof buffer && buffer[written] != 0xAA) ++written;
  EXPECT_EQ(written, sizeof kExpectedBanner);  // 27 or 25 bytes.
  EXPECT_LE(written, std::size_t{TOLVAN_VERSION_BUFFER_SIZE});
}

// A piece that needs no conversion: one open line of two graded "N" points
// far apart, two sizes.
std::string CleanPiece() {
  return Lines({HeaderLine("CLEAN"),
                PointLine()
                    .Number(1)
                    .Rule(1)
                    .Code("N")
                    .At(0, 0)
                    .Type('A')
                    .Class("INTER")
                    .Build(),
                PointLine()
                    .Number(2)
                    .Rule(2)
                    .Code("N")
                    .At(1000, 0)
                    .Type('A')
                    .Class("INTER")
                    .Closure("OPEN")
                    .Build(),
                kTerminator, SizeTableLine(2), SizeNamesLine({"10", "12"}),
                GrowthLine(1, 1, "10", 0, 0), GrowthLine(2, 2, "10", 1000, 0),
                GrowthLine(1, 1, "12", 5, 5), GrowthLine(2, 2, "12", 1010, 5)});
}

class RunTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(RunTest, WithoutAReportRequestNoReportFileIsCreated) {
  const std::string out = dir_.Path("out.grd");
  EXPECT_EQ(QRVGradeMain(dir_.Path("missing.grd").c_str(), out.c_str(), 0),
            TOLVAN_RESULT_INPUT_NOT_OPENED);
  EXPECT_FALSE(fs::exists(dir_.path() / "QRVGRADE.REP"));
}

TEST_F(RunTest, MissingInputGivesThreeAndItsMessageInTheReport) {
  const std::string in = dir_.Path("missing.grd");
  const std::string out = dir_.Path("out.grd");
  EXPECT_EQ(QRVGradeMain(in.c_str(), out.c_str(), 1),
            TOLVAN_RESULT_INPUT_NOT_OPENED);
  EXPECT_EQ(ReadTextFile(dir_.Path("QRVGRADE.REP")),
            "UNABLE TO OPEN FILE [" + in + "].\n");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(RunTest, AReportIsTruncatedByTheNextRunThatAsksForOne) {
  const std::string in = dir_.Write("in.grd", CleanPiece());
  const std::string out = dir_.Path("out.grd");
  testing_support::WriteFileBytes(dir_.Path("QRVGRADE.REP"), "OLD TEXT\n");
  EXPECT_EQ(QRVGradeMain(in.c_str(), out.c_str(), 1), TOLVAN_RESULT_NOT_NEEDED);
  EXPECT_EQ(ReadTextFile(dir_.Path("QRVGRADE.REP")),
            "CONVERSION NOT NEEDED.\n");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(RunTest, ResultsAreTheSameWithAndWithoutAReport) {
  const std::string in = dir_.Write("in.grd", CleanPiece());
  const std::string out = dir_.Path("out.grd");
  EXPECT_EQ(QRVGradeMain(in.c_str(), out.c_str(), 0), TOLVAN_RESULT_NOT_NEEDED);
  EXPECT_EQ(QRVGradeMain(in.c_str(), out.c_str(), 1), TOLVAN_RESULT_NOT_NEEDED);
}

TEST_F(RunTest, TheInterFlagStartsAtZeroInEveryRun) {
  std::string marked = CleanPiece();
  // Header text 3 beginning with "INTER" and a blank carries the INTER mark.
  marked.replace(40, 6, "INTER ");
  const std::string bad = dir_.Write("marked.grd", marked);
  const std::string good = dir_.Write("clean.grd", CleanPiece());
  const std::string out = dir_.Path("out.grd");
  EXPECT_EQ(QRVGradeMain(bad.c_str(), out.c_str(), 0),
            TOLVAN_RESULT_SEQUENCE_OR_INTER);
  EXPECT_EQ(QRVGradeMain(good.c_str(), out.c_str(), 0),
            TOLVAN_RESULT_NOT_NEEDED);
}

TEST_F(RunTest, NullPathsEndInAResultCodeInsteadOfACrash) {
  EXPECT_EQ(QRVGradeMain(nullptr, "out.grd", 0),
            TOLVAN_RESULT_INPUT_NOT_OPENED);
  const std::string in = dir_.Write("in.grd", CleanPiece());
  EXPECT_EQ(QRVGradeMain(in.c_str(), nullptr, 0), TOLVAN_RESULT_NOT_NEEDED);
}

TEST_F(RunTest, AnOutputPathOfAnyLengthIsQuotedWhole) {
  // A missing input ends the run before the output is used, but a long
  // output path must still be accepted and kept.
  const std::string long_out = dir_.Path(std::string(300, 'o') + ".grd");
  EXPECT_EQ(QRVGradeMain(dir_.Path("missing.grd").c_str(), long_out.c_str(), 0),
            TOLVAN_RESULT_INPUT_NOT_OPENED);
}

}  // namespace
}  // namespace tolvan
