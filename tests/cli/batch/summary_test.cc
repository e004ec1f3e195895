// The batch summary: the tally by outcome and the text printed at the end.
#include "batch/summary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job_outcomes.h"

namespace tolvan::cli {
namespace {

TEST(TallyTest, CountsEveryRowAndTheFailures) {
  const std::vector<JobOutcome> outcomes = {
      OutcomeOf(kRowConverted), OutcomeOf(kRowConverted),
      OutcomeOf(kRowCopied),    OutcomeOf(kRowSkipped),
      OutcomeOf(kRowRefused),   OutcomeOf(kRowLibrary),
      OutcomeOf(kRowOverwrite)};
  const Tally tally = TallyOutcomes(outcomes);
  EXPECT_EQ(tally.total, 7u);
  EXPECT_EQ(tally.failed, 3u);
  EXPECT_EQ(tally.rows[kRowConverted], 2u);
  EXPECT_EQ(tally.rows[kRowCopied], 1u);
  EXPECT_EQ(tally.rows[kRowNotOpened], 0u);
  std::size_t sum = 0;
  for (std::size_t count : tally.rows) sum += count;
  EXPECT_EQ(sum, tally.total);
}

TEST(SummaryTextTest, ListsTheRowsInUseAndEachFailedFileWithItsMessages) {
  const std::vector<Job> jobs = {{"a.grd", "", "", "", false},
                                 {"b/c.grd", "", "", "", false},
                                 {"d.grd", "", "", "", false}};
  const std::vector<JobOutcome> outcomes = {
      OutcomeOf(kRowConverted),
      OutcomeOf(kRowUnreadable, "cannot be read: section 2, line 2",
                "UNABLE TO READ SECTION 2 - LINE 2.\n"),
      OutcomeOf(kRowCopied)};
  EXPECT_EQ(SummaryText(jobs, outcomes, 2, 1.5),
            "3 files in 1.50 s with 2 jobs: 1 converted, 1 copied, 0 skipped, "
            "1 failed\n"
            "\n"
            "outcome                               files\n"
            "converted                                 1\n"
            "copied (no conversion needed)             1\n"
            "cannot be read (5)                        1\n"
            "total                                     3\n"
            "\n"
            "failed:\n"
            "  b/c.grd: cannot be read: section 2, line 2\n"
            "    UNABLE TO READ SECTION 2 - LINE 2.\n");
}

TEST(SummaryTextTest, AnEmptyBatchStillShowsTheConvertedRow) {
  EXPECT_EQ(SummaryText({}, {}, 1, 0),
            "0 files in 0.00 s with 1 job: 0 converted, 0 copied, 0 skipped, 0 "
            "failed\n"
            "\n"
            "outcome                               files\n"
            "converted                                 0\n"
            "total                                     0\n");
}

// converted + copied + skipped + failed = files; an unreadable folder is
// counted apart.
TEST(SummaryTextTest, TheHeadlineAddsUp) {
  const std::vector<Job> jobs = {{"a.grd", "", "", "", false},
                                 {"b.grd", "", "", "", false},
                                 {"c.grd", "", "", "", false},
                                 {"d.grd", "", "", "", false},
                                 {"e.grd", "", "", "not readable", false},
                                 {"locked", "", "", "denied", true}};
  const std::vector<JobOutcome> outcomes = {
      OutcomeOf(kRowConverted), OutcomeOf(kRowCopied),
      OutcomeOf(kRowSkipped),   OutcomeOf(kRowLibrary),
      OutcomeOf(kRowNotListed), OutcomeOf(kRowNotListed)};
  const std::string text = SummaryText(jobs, outcomes, 1, 0);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "5 files and 1 unreadable folder in 0.00 s with 1 job: 1 "
            "converted, 1 copied, 1 skipped, 2 failed");
}

TEST(SummaryTextTest, AFileNameCannotForgeALine) {
  const std::vector<Job> jobs = {
      {"a.grd\n  b.grd: converted\x1b[2J", "", "", "", false}};
  const std::vector<JobOutcome> outcomes = {
      OutcomeOf(kRowNotOpened, "cannot open\nthe input",
                "UNABLE TO OPEN FILE [x\ny].\n")};
  const std::string text = SummaryText(jobs, outcomes, 1, 0);
  EXPECT_NE(text.find("failed:\n"
                      "  a.grd\\x0a  b.grd: converted\\x1b[2J: cannot "
                      "open\\x0athe input\n"
                      "    UNABLE TO OPEN FILE [x\n"
                      "    y].\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace tolvan::cli
