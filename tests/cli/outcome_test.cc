// The tool's words for a run's outcome, its exit codes and its reading of
// the report into lines.
#include "cli/outcome.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/survey.h"

namespace tolvan::cli {
namespace {

RunOutcome Failed(FailureKind kind, int section = 0, std::int64_t line = 0) {
  RunOutcome outcome;
  outcome.result = ResultForFailure(kind);
  outcome.failure.kind = kind;
  outcome.failure.section = section;
  outcome.failure.line = line;
  return outcome;
}

RunOutcome FailedIo(FailureKind kind, IoStep step, int code) {
  RunOutcome outcome = Failed(kind);
  outcome.failure.io = IoError{step, code, static_cast<unsigned long>(code)};
  return outcome;
}

RunOutcome NotFitting(const ValueNotFitting& value) {
  RunOutcome outcome = Failed(FailureKind::kValueDoesNotFit);
  outcome.failure.value = value;
  return outcome;
}

TEST(DescribeResultTest, SaysWhatEachOutcomeMeansWithTheSystemsReason) {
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
      {FailedIo(FailureKind::kInputNotOpened, IoStep::kOpen, ENOENT),
       "cannot open the input: No such file or directory"},
      {FailedIo(FailureKind::kInputNotOpened, IoStep::kOpen, EISDIR),
       "cannot open the input: Is a directory"},
      {FailedIo(FailureKind::kInputNotOpened, IoStep::kOpen, EACCES),
       "cannot open the input: Permission denied"},
      {FailedIo(FailureKind::kInputNotOpened, IoStep::kOpen, 0),
       "cannot open the input: the system gave no reason"},
      {FailedIo(FailureKind::kOutputNotOpened, IoStep::kOpen, EACCES),
       "cannot open out.grd for writing: Permission denied; nothing was written"},
      {FailedIo(FailureKind::kOutputNotOpened, IoStep::kCreate, ENAMETOOLONG),
       "cannot create a temporary file beside out.grd: File name too long; nothing was written"},
      {FailedIo(FailureKind::kOutputNotWritten, IoStep::kWrite, ENOSPC),
       "cannot write out.grd: No space left on device; out.grd was left as it was"},
      {FailedIo(FailureKind::kOutputNotWritten, IoStep::kSync, EIO),
       "cannot force out.grd to the disk: Input/output error; out.grd was left as it was"},
      {FailedIo(FailureKind::kOutputNotWritten, IoStep::kClose, EDQUOT),
       "cannot close out.grd: Disk quota exceeded; out.grd was left as it was"},
      {FailedIo(FailureKind::kOutputNotWritten, IoStep::kRename, EXDEV),
       "cannot move the converted file over out.grd: Invalid cross-device link; out.grd was left as it was"},
      {Failed(FailureKind::kValueDoesNotFit), "cannot be written: a value does not fit its columns"},
      {Failed(FailureKind::kRecordUnreadable, 1, 1),
       "cannot be read: the header record (line 1) is missing or unreadable"},
      {Failed(FailureKind::kRecordUnreadable, 2, 7), "cannot be read: section 2 (point records), line 7"},
      {Failed(FailureKind::kRecordUnreadable, 3, 12), "cannot be read: section 3 (size table), line 12"},
      {Failed(FailureKind::kRecordUnreadable, 4, 40000000000),
       "cannot be read: section 4 (growth records), line 40000000000"},
      {Failed(FailureKind::kOutOfSequence, 4, 1),
       "refused: the growth records are not in the expected sequence: growth record 1 carries another rule number than its point"},
      {Failed(FailureKind::kInterMark),
       "refused: a line carries the INTER mark (INTER in columns 41 to 45 and a blank line type), so the piece cannot be read whole; nothing was written"},
      {Failed(FailureKind::kOutOfMemory), "failed inside the library (out of memory); nothing was written"},
      {Failed(FailureKind::kInternalError), "failed inside the library; nothing was written"},
  };
  // clang-format on
  ResultContext context;
  context.output = "out.grd";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(DescribeResult(c.outcome, context), c.says);
  }
}

TEST(DescribeResultTest, CallsAnOutputWithoutANameTheOutput) {
  EXPECT_EQ(DescribeResult(FailedIo(FailureKind::kOutputNotWritten,
                                    IoStep::kWrite, ENOSPC),
                           ResultContext{}),
            "cannot write the output: No space left on device; the output was "
            "left as it was");
}

TEST(DescribeResultTest, PlacesTheRecordInTheFileAndSaysWhy) {
  // A header, two point records (the second too long), the terminator.
  const FileSurvey survey(
      "HEADER\n"
      "    1    1             0         0PERIMA       NO\n" +
      std::string(93, 'x') + "\n" + std::string(40, '0') + "\n");
  ResultContext context;
  context.survey = &survey;
  EXPECT_EQ(
      DescribeResult(Failed(FailureKind::kRecordUnreadable, 2, 2), context),
      "cannot be read: section 2 (point records), line 2 (line 3 of "
      "the file): it is 93 characters long; a line holds at most 80");
}

TEST(DescribeResultTest, SaysWhereTheInterMarkEndedTheRead) {
  const FileSurvey survey(
      "HEADER\n"
      "    1    1             0         0PERIMA       NO\n"
      "                             0         0INTER        CLOSED\n"
      "NUMERIC   DIGITIZER               2         1\n");
  ResultContext context;
  context.survey = &survey;
  RunOutcome refused = Failed(FailureKind::kInterMark);
  refused.inter = true;
  refused.loaded = true;
  refused.normalise.changed = true;
  EXPECT_EQ(DescribeResult(refused, context),
            "refused: line 3 carries the INTER mark (INTER in columns 41 to "
            "45 and a blank line type): the point records end there and the "
            "lines after it were read as the size table, so the piece was "
            "not read whole; nothing was written");
  // What was read needs no conversion: the report said so, and the message
  // says what that means.
  refused.normalise.changed = false;
  EXPECT_EQ(DescribeResult(refused, context),
            "refused: line 3 carries the INTER mark (INTER in columns 41 to "
            "45 and a blank line type): the point records end there and the "
            "lines after it were read as the size table, so the piece was "
            "not read whole; nothing was written (the report's CONVERSION "
            "NOT NEEDED. speaks of the lines before line 3 only)");
}

TEST(DescribeValueNotFittingTest, NamesTheFieldTheValueAndThePlace) {
  struct Case {
    ValueNotFitting value;
    const char* says;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {{}, "a value does not fit its columns"},
      {{"point number", 100000, 5, 3, -1, 0},
       "point numbers run past 99999 (point number 100000 at line 3 of the converted file)"},
      {{"rule number", 100000, 5, 0, 17, 0},
       "rule numbers run past 99999 (rule number 100000 at point 17)"},
      {{"point number", 100000, 5, 0, -1, 0}, "point numbers run past 99999"},
      {{"x", -1000000000, 10, 12, 4, 2},
       "x -1000000000 does not fit its 10 columns and 32 bits (point 4, size 2, line 12 of the converted file)"},
      {{"interpolated position", 0, 0, 9, 3, 0},
       "interpolated position does not fit 32 bits (point 3, line 9 of the converted file)"},
      {{"size name", 0, 6, 0, -1, 2}, "size name does not fit its 6 columns (size 2)"},
      {{"size name", 7, 6, 0, -1, 2}, "size name of 7 characters does not fit its 6 columns (size 2)"},
      {{"header text 1", 21, 20, 1, -1, 0},
       "header text 1 of 21 characters does not fit its 20 columns (line 1 of the converted file)"},
      {{"auxiliary number", 10000, 4, 5, 7, 0},
       "auxiliary number 10000 does not fit its 4 columns (point 7, line 5 of the converted file)"},
      {{"growth offset", 3000000000, 0, 40, 9, 3},
       "growth offset 3000000000 does not fit 32 bits (point 9, size 3, line 40 of the converted file)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(DescribeValueNotFitting(c.value), c.says);
    EXPECT_EQ(DescribeResult(NotFitting(c.value), ResultContext{}),
              std::string("cannot be written: ") + c.says);
  }
}

TEST(DescribeChangesTest, CountsEachPassInWords) {
  EXPECT_EQ(DescribeChanges({}), "nothing");
  NormaliseStats stats;
  stats.size_added = true;
  stats.points_removed = 1;
  stats.lines_rotated = 2;
  stats.end_marks_cleared = 1;
  stats.lines_closed = 3;
  stats.corners_marked = 1;
  EXPECT_EQ(DescribeChanges(stats),
            "size 2 added, 1 point removed, 2 lines rotated, 1 end mark "
            "cleared, 3 lines closed, 1 corner marked");
  NormaliseStats corners;
  corners.corners_marked = 4;
  EXPECT_EQ(DescribeChanges(corners), "4 corners marked");
}

TEST(FailureNameTest, NamesEveryKindForTheSchema) {
  struct Case {
    FailureKind kind;
    const char* name;
  };
  for (const Case& c :
       {Case{FailureKind::kNone, "none"},
        Case{FailureKind::kInputNotOpened, "input_not_opened"},
        Case{FailureKind::kOutputNotOpened, "output_not_opened"},
        Case{FailureKind::kOutputNotWritten, "output_not_written"},
        Case{FailureKind::kValueDoesNotFit, "value_does_not_fit"},
        Case{FailureKind::kRecordUnreadable, "record_unreadable"},
        Case{FailureKind::kOutOfSequence, "out_of_sequence"},
        Case{FailureKind::kInterMark, "inter_mark"},
        Case{FailureKind::kOutOfMemory, "out_of_memory"},
        Case{FailureKind::kInternalError, "internal_error"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(FailureName(c.kind), c.name);
  }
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
