// The batch progress: the bar's text, the plain lines when standard error
// is no terminal, and silence when asked.
#include "batch/progress.h"

#include <algorithm>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "job_outcomes.h"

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

ProgressDisplay Display(ProgressDisplay::Style style, bool can_erase = true,
                        int (*columns)() = nullptr) {
  ProgressDisplay display;
  display.style = style;
  display.can_erase = can_erase;
  display.columns = columns;
  return display;
}

TEST(ProgressBarTest, FitsTheTerminalsWidth) {
  struct Case {
    std::size_t columns;
    const char* bar;
  };
  // clang-format off
  for (const Case& c : {
           Case{80, "[###############...............] 5/10 files  0.5 files/s  0:10 left"},
           Case{60, "[###########...........] 5/10 files  0.5 files/s  0:10 left"},
           Case{49, "[#####......] 5/10 files  0.5 files/s  0:10 left"},
           Case{48, "[#####.....] 5/10 files  0.5 files/s  0:10 left"},
           Case{47, "5/10 files  0.5 files/s  0:10 left"},
           Case{35, "5/10 files  0.5 files/s  0:10 left"},
           Case{34, "5/10 files  0:10 left"},
           Case{22, "5/10 files  0:10 left"},
           Case{21, "5/10"},
           Case{4, "5/1"},
           Case{1, ""},
           Case{0, ""},
       }) {
    // clang-format on
    SCOPED_TRACE(c.columns);
    const std::string bar = ProgressBar(5, 10, 10, c.columns);
    EXPECT_EQ(bar, c.bar);
    EXPECT_LT(bar.size(), std::max<std::size_t>(c.columns, 1));
  }
}

TEST(ProgressTest, WritesOneLinePerFileWhenNotATerminal) {
  std::ostringstream out;
  Progress progress(out, 3, Display(ProgressDisplay::kLines));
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

TEST(ProgressTest, VerboseLinesSayWhatBecameOfEveryFile) {
  std::ostringstream out;
  ProgressDisplay display = Display(ProgressDisplay::kLines);
  display.details = true;
  Progress progress(out, 2, display);
  progress.FileDone(JobFor("c.grd"),
                    OutcomeOf(kRowCopied, "no conversion needed; copied"));
  JobOutcome converted = OutcomeOf(kRowConverted, "converted");
  converted.changes = "size 2 added";
  progress.FileDone(JobFor("d.grd"), converted);
  EXPECT_EQ(out.str(),
            "[1/2] copied c.grd: no conversion needed; copied\n"
            "[2/2] converted d.grd: changed: size 2 added\n");
}

TEST(ProgressTest, AFileNameCannotStartALineOfItsOwn) {
  std::ostringstream out;
  Progress progress(out, 1, Display(ProgressDisplay::kLines));
  progress.FileDone(JobFor("a\n[1/1] converted b.grd\x1b[2J"),
                    OutcomeOf(kRowUnreadable, "cannot open c\nd"));
  EXPECT_EQ(out.str(),
            "[1/1] failed a\\x0a[1/1] converted b.grd\\x1b[2J: cannot open "
            "c\\x0ad\n");
}

TEST(ProgressTest, RedrawsOneBarOnATerminalAndEndsItsLine) {
  std::ostringstream out;
  Progress progress(out, 1, Display(ProgressDisplay::kBar));
  progress.FileDone(JobFor("one.grd"), OutcomeOf(kRowConverted));
  progress.Finish();
  const std::string text = out.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), '\r');
  EXPECT_NE(text.find("[##############################] 1/1 files"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\x1b[K\n");
}

int g_columns = 80;
int Columns() { return g_columns; }

TEST(ProgressTest, FollowsAResizeAndPadsWhereItCannotErase) {
  std::ostringstream out;
  Progress progress(out, 2, Display(ProgressDisplay::kBar, false, &Columns));
  g_columns = 80;
  progress.FileDone(JobFor("one.grd"), OutcomeOf(kRowConverted));
  const std::size_t wide = out.str().size() - 1;  // Less the "\r".
  EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
  g_columns = 40;
  out.str("");
  progress.FileDone(JobFor("two.grd"), OutcomeOf(kRowConverted));
  progress.Finish();
  const std::string narrow = out.str();
  EXPECT_EQ(narrow.find('\x1b'), std::string::npos);
  EXPECT_EQ(narrow.front(), '\r');
  EXPECT_EQ(narrow.back(), '\n');
  // The drawing fits 39 columns, and the blanks after it reach no further.
  EXPECT_EQ(narrow.size(), 1 + 39 + 1u);
  EXPECT_LT(39u, wide);
  EXPECT_EQ(narrow.substr(1, 10), "2/2 files ");
}

TEST(ProgressTest, SaysNothingWhenQuiet) {
  std::ostringstream out;
  Progress progress(out, 1, Display(ProgressDisplay::kNone));
  progress.FileDone(JobFor("one.grd"), OutcomeOf(kRowUnreadable, "bad"));
  progress.Finish();
  EXPECT_EQ(out.str(), "");
}

TEST(ProgressTest, AnEmptyBatchDrawsNoBar) {
  std::ostringstream out;
  Progress progress(out, 0, Display(ProgressDisplay::kBar));
  progress.Finish();
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tolvan::cli
