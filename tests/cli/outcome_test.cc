// The tool's words for a run's outcome, its exit codes and its reading of
// the report into lines.
#include "outcome.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvan::cli {
namespace {

using testing_support::TempDir;

RunOutcome Failed(FailureKind kind, int section = 0, std::int64_t line = 0) {
  RunOutcome outcome;
  outcome.result = ResultForFailure(kind);
  outcome.failure.kind = kind;
  outcome.failure.section = section;
  outcome.failure.line = line;
  return outcome;
}

TEST(DescribeResultTest, SaysWhatEachOutcomeMeans) {
  struct Case {
    RunOutcome outcome;
    const char* says;
  };
  RunOutcome converted;
  converted.result = kConverted;
  RunOutcome not_needed;
  not_needed.result = kNoConversionNeeded;
  // clang-format off
  const std::vector<Case> cases = {
      {converted, "converted"},
      {not_needed, "no conversion needed"},
      {Failed(FailureKind::kOutputNotOpened),
       "cannot create the output (a missing folder, a folder, or no permission); nothing was written"},
      {Failed(FailureKind::kOutputNotWritten),
       "cannot write the output whole (the disk is full, or a write, the close or the move into place failed); the output was left as it was"},
      {Failed(FailureKind::kValueDoesNotFit), "cannot be written: a value does not fit its columns"},
      {Failed(FailureKind::kRecordUnreadable, 1, 1),
       "cannot be read: the header record (line 1) is missing or unreadable"},
      {Failed(FailureKind::kRecordUnreadable, 2, 7), "cannot be read: section 2 (point records), line 7"},
      {Failed(FailureKind::kRecordUnreadable, 3, 12), "cannot be read: section 3 (size table), line 12"},
      {Failed(FailureKind::kRecordUnreadable, 4, 40000000000),
       "cannot be read: section 4 (growth records), line 40000000000"},
      {Failed(FailureKind::kOutOfSequence, 4, 1), "refused: the growth records are not in the expected sequence"},
      {Failed(FailureKind::kInterMark),
       "refused: a line carries the INTER mark (INTER with a blank line type), so the piece cannot be read whole; nothing was written"},
      {Failed(FailureKind::kOutOfMemory), "failed inside the library (out of memory); nothing was written"},
      {Failed(FailureKind::kInternalError), "failed inside the library; nothing was written"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(DescribeResult(c.outcome, "in.grd"), c.says);
  }
}

TEST(DescribeResultTest, TellsWhyTheInputCannotBeOpened) {
  const TempDir dir;
  const RunOutcome outcome = Failed(FailureKind::kInputNotOpened);
  EXPECT_EQ(DescribeResult(outcome, dir.Path("missing.grd")),
            "cannot open the input: no such file");
  EXPECT_EQ(DescribeResult(outcome, dir.path().string()),
            "cannot open the input: it is a folder, not a file");
  EXPECT_EQ(DescribeResult(outcome, dir.Write("there.grd", "")),
            "cannot open the input: permission denied or not readable");
}

TEST(ExitCodeTest, FollowsTheResultCodes) {
  struct Case {
    int result;
    int exit_code;
  };
  for (const Case& c : {Case{kConverted, 0}, Case{kNoConversionNeeded, 0},
                        Case{kInputNotOpened, 3}, Case{kOutputNotWritten, 4},
                        Case{kRecordUnreadable, 5}, Case{kSequenceOrInter, 6},
                        Case{kRunFailedInLibrary, 7}, Case{42, 7}}) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(ExitCodeForResult(c.result), c.exit_code);
  }
}

TEST(ReportLinesTest, SplitsAtLineFeedsAndDropsThem) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(ReportLines(""), Lines{});
  EXPECT_EQ(ReportLines("ONE.\n"), Lines{"ONE."});
  EXPECT_EQ(ReportLines("ONE.\nTWO.\n"), (Lines{"ONE.", "TWO."}));
  EXPECT_EQ(ReportLines("ONE.\nCUT"), (Lines{"ONE.", "CUT"}));
  EXPECT_EQ(ReportLines("\n\n"), (Lines{"", ""}));
}

}  // namespace
}  // namespace tolvan::cli
