// The batch progress: the bar's text, the plain lines when standard error
// is no terminal, and silence when asked.
#include "batch/progress.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tolvan::cli {
namespace {

TEST(DurationTest, ShowsMinutesAndSecondsOrHours) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c :
       {Case{0, "0:00"}, Case{0.4, "0:00"}, Case{0.5, "0:01"},
        Case{59.6, "1:00"}, Case{754, "12:34"}, Case{3599.4, "59:59"},
        Case{3600, "1:00:00"}, Case{90061, "25:01:01"}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(Duration(c.seconds), c.text);
  }
}

TEST(ProgressBarTest, FillsInProportionAndEstimatesWhatIsLeft) {
  EXPECT_EQ(ProgressBar(0, 10, 0),
            "[..............................] 0/10 files  0.0 files/s  --:-- "
            "left");
  EXPECT_EQ(ProgressBar(5, 10, 10),
            "[###############...............] 5/10 files  0.5 files/s  0:10 "
            "left");
  EXPECT_EQ(ProgressBar(10, 10, 4),
            "[##############################] 10/10 files  2.5 files/s  0:00 "
            "left");
  // One file of three: a third of thirty columns.
  EXPECT_EQ(ProgressBar(1, 3, 1).substr(0, 32),
            "[##########....................]");
  EXPECT_EQ(ProgressBar(0, 0, 0).substr(0, 32),
            "[##############################]");
}

Job JobFor(const char* relative) { return Job{relative, "", "", "", false}; }

JobOutcome OutcomeOf(Row row, const char* detail = "") {
  JobOutcome outcome;
  outcome.row = row;
  outcome.detail = detail;
  return outcome;
}

TEST(ProgressTest, WritesOneLinePerFileWhenNotATerminal) {
  std::ostringstream out;
  Progress progress(out, 3, /*terminal=*/false, /*quiet=*/false);
  progress.FileDone(JobFor("a/one.grd"), OutcomeOf(kRowConverted));
  progress.FileDone(JobFor("two.grd"),
                    OutcomeOf(kRowUnreadable, "cannot be read: section 2"));
  progress.FileDone(JobFor("three.grd"), OutcomeOf(kRowCopied));
  progress.Finish();
  EXPECT_EQ(out.str(),
            "[1/3] converted a/one.grd\n"
            "[2/3] failed two.grd: cannot be read: section 2\n"
            "[3/3] copied three.grd\n");
}

TEST(ProgressTest, RedrawsOneBarOnATerminalAndEndsItsLine) {
  std::ostringstream out;
  Progress progress(out, 1, /*terminal=*/true, /*quiet=*/false);
  progress.FileDone(JobFor("one.grd"), OutcomeOf(kRowConverted));
  progress.Finish();
  const std::string text = out.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), '\r');
  EXPECT_NE(text.find("[##############################] 1/1 files"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\x1b[K\n");
}

TEST(ProgressTest, SaysNothingWhenQuiet) {
  for (const bool terminal : {false, true}) {
    std::ostringstream out;
    Progress progress(out, 1, terminal, /*quiet=*/true);
    progress.FileDone(JobFor("one.grd"), OutcomeOf(kRowUnreadable, "bad"));
    progress.Finish();
    EXPECT_EQ(out.str(), "");
  }
}

TEST(ProgressTest, AnEmptyBatchDrawsNoBar) {
  std::ostringstream out;
  Progress progress(out, 0, /*terminal=*/true, /*quiet=*/false);
  progress.Finish();
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tolvan::cli
