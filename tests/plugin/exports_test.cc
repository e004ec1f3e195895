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

// The report never empties the run's own files: QRVGRADE.REP that leads to
// the input or the output (a link, a dangling link to where the output will
// go, a hard link, the input by that name) is left alone, and the run's
// result and output are what they are without a report.
struct ReportOverOwnFileCase {
  const char* name;
  const char* input;   // In the folder ("" for the fixture itself).
  const char* output;  // In the folder.
  bool output_exists;  // An old output is there before the run.
  // How QRVGRADE.REP comes to be: "symlink:F", "hardlink:F" (F in the
  // folder), or "" when the input is QRVGRADE.REP.
  const char* report;
};

class ReportOverOwnFileTest
    : public testing_support::InTempDirTest,
      public ::testing::WithParamInterface<ReportOverOwnFileCase> {};

TEST_P(ReportOverOwnFileTest, NoReportAndTheRunIsAsWithoutOne) {
  const ReportOverOwnFileCase& c = GetParam();
  const std::string fixture = ReadFileBytes(FixturePath("e2e/worked.grd"));
  const std::string expected = ReadTextFile(FixturePath("e2e/worked.out.grd"));
  const std::string in = dir_.Write(c.input, fixture);
  const std::string out = dir_.Path(c.output);
  const std::string old_output = "OLD OUTPUT\n";
  if (c.output_exists) dir_.Write(c.output, old_output);
  const std::string report = c.report;
  const std::string target =
      report.empty() ? "" : dir_.Path(report.substr(report.find(':') + 1));
  if (report.rfind("symlink:", 0) == 0) {
    fs::create_symlink(target, dir_.path() / "QRVGRADE.REP");
  } else if (report.rfind("hardlink:", 0) == 0) {
    fs::create_hard_link(target, dir_.path() / "QRVGRADE.REP");
  }
  const std::string before = ReadFileBytes(in);
  // The path as the host spells it: relative, from the current folder.
  EXPECT_EQ(QRVGradeMain(c.input, c.output, 1), TOLVAN_RESULT_CONVERTED);
  EXPECT_EQ(ReadTextFile(out), expected);  // The platform's line ends.
  if (std::string(c.input) != c.output) {
    EXPECT_EQ(ReadFileBytes(in), before);
  }
  // A hard link of the old output still holds the old output.
  if (report == std::string("hardlink:") + c.output) {
    EXPECT_EQ(ReadFileBytes(dir_.Path("QRVGRADE.REP")), old_output);
  }
}

const ReportOverOwnFileCase kReportOverOwnFileCases[] = {
    {"InputNamedLikeTheReport", "QRVGRADE.REP", "out.grd", false, ""},
    {"InPlaceInputNamedLikeTheReport", "QRVGRADE.REP", "QRVGRADE.REP", false,
     ""},
    {"HardLinkOfTheInput", "in.grd", "out.grd", false, "hardlink:in.grd"},
    {"HardLinkOfTheOldOutput", "in.grd", "out.grd", true, "hardlink:out.grd"},
#if !defined(_WIN32)
    {"LinkToTheInput", "in.grd", "out.grd", false, "symlink:in.grd"},
    {"LinkToTheOldOutput", "in.grd", "out.grd", true, "symlink:out.grd"},
    {"DanglingLinkToTheOutput", "in.grd", "out.grd", false, "symlink:out.grd"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, ReportOverOwnFileTest,
                         ::testing::ValuesIn(kReportOverOwnFileCases),
                         [](const auto& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(RunTest, AReportBesideTheRunsFilesIsStillWritten) {
  const std::string in =
      dir_.Write("in.grd", ReadFileBytes(FixturePath("e2e/worked.grd")));
  EXPECT_EQ(QRVGradeMain(in.c_str(), "out.grd", 1), TOLVAN_RESULT_CONVERTED);
  EXPECT_TRUE(fs::exists(dir_.path() / "QRVGRADE.REP"));
#if !defined(_WIN32)
  // A link to another file: that file gets the report, as before.
  fs::remove(dir_.path() / "QRVGRADE.REP");
  fs::create_directory(dir_.path() / "reports");
  fs::create_symlink("reports/run.rep", dir_.path() / "QRVGRADE.REP");
  EXPECT_EQ(QRVGradeMain("missing.grd", "out2.grd", 1),
            TOLVAN_RESULT_INPUT_NOT_OPENED);
  EXPECT_EQ(ReadTextFile(dir_.Path("reports/run.rep")),
            "UNABLE TO OPEN FILE [missing.grd].\n");
#endif
}

}  // namespace
}  // namespace tolvan
