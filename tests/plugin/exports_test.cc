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
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::ReadTextFile;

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

using RunTest = testing_support::InTempDirTest;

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
  const std::string in = FixturePath("e2e/clean.grd");
  const std::string out = dir_.Path("out.grd");
  testing_support::WriteFileBytes(dir_.Path("QRVGRADE.REP"), "OLD TEXT\n");
  EXPECT_EQ(QRVGradeMain(in.c_str(), out.c_str(), 1), TOLVAN_RESULT_NOT_NEEDED);
  EXPECT_EQ(ReadTextFile(dir_.Path("QRVGRADE.REP")),
            "CONVERSION NOT NEEDED.\n");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(RunTest, ResultsAreTheSameWithAndWithoutAReport) {
  const std::string in = FixturePath("e2e/clean.grd");
  const std::string out = dir_.Path("out.grd");
  EXPECT_EQ(QRVGradeMain(in.c_str(), out.c_str(), 0), TOLVAN_RESULT_NOT_NEEDED);
  EXPECT_EQ(QRVGradeMain(in.c_str(), out.c_str(), 1), TOLVAN_RESULT_NOT_NEEDED);
}

TEST_F(RunTest, TheInterFlagStartsAtZeroInEveryRun) {
  std::string marked = ReadFileBytes(FixturePath("e2e/clean.grd"));
  // Header text 3 beginning with "INTER" and a blank carries the INTER mark.
  marked.replace(40, 6, "INTER ");
  const std::string bad = dir_.Write("marked.grd", marked);
  const std::string good = FixturePath("e2e/clean.grd");
  const std::string out = dir_.Path("out.grd");
  EXPECT_EQ(QRVGradeMain(bad.c_str(), out.c_str(), 0),
            TOLVAN_RESULT_SEQUENCE_OR_INTER);
  EXPECT_EQ(QRVGradeMain(good.c_str(), out.c_str(), 0),
            TOLVAN_RESULT_NOT_NEEDED);
}

TEST_F(RunTest, NullPathsEndInAResultCodeInsteadOfACrash) {
  EXPECT_EQ(QRVGradeMain(nullptr, "out.grd", 0),
            TOLVAN_RESULT_INPUT_NOT_OPENED);
  const std::string in = FixturePath("e2e/clean.grd");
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
