// Exit codes of the tool, and the plain words it uses for a run's outcome.
#ifndef TOLVAN_TOOLS_OUTCOME_H_
#define TOLVAN_TOOLS_OUTCOME_H_

#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"
#include "plugin/run.h"

namespace tolvan::cli {

class FileSurvey;

// Exit codes. 3 to 6 are the library's result codes of the same number.
enum ExitCode : int {
  kExitOk = 0,  // Converted, or no conversion needed.
  // check: a file would be converted; batch: a file failed.
  kExitNeedsWork = 1,
  kExitUsage = 2,                             // A bad command line.
  kExitInputNotOpened = kInputNotOpened,      // An input cannot be opened.
  kExitOutputNotWritten = kOutputNotWritten,  // An output not written.
  kExitUnreadable = kRecordUnreadable,        // A record cannot be read.
  kExitSequenceOrInter = kSequenceOrInter,    // Out of sequence, or INTER.
  kExitFailedInLibrary = 7,  // The run failed inside the library (memory).
};

// The exit code of `tolvan convert` for a run's result code.
int ExitCodeForResult(int result);

// The report lines of `report` (each "...\n"), without their line ends.
std::vector<std::string> ReportLines(std::string_view report);

// The name of a failure kind in machine-readable output ("input_not_opened",
// "value_does_not_fit", ...; "none" for kNone). docs/tolvan.schema.json
// lists them.
const char* FailureName(FailureKind kind);

// What messages know besides the outcome itself.
struct ResultContext {
  // What messages call the output, escaped ("out.grd", "standard output");
  // empty: "the output".
  std::string output;
  // The input's bytes, for why a record cannot be read and where an INTER
  // mark stands; null: not known.
  const FileSurvey* survey = nullptr;
};

// What a run's outcome means for its input, in a few plain words, for
// example "cannot be read: section 2 (point records), line 2: line 3 is 93
// characters long; a line holds at most 80". Result 1 gives "converted", 2
// "no conversion needed". The system's reason of a failed open or write is
// its own words (SystemReason).
std::string DescribeResult(const RunOutcome& outcome,
                           const ResultContext& context);
// The same for the file at `input`, which is surveyed here when the outcome
// asks for it (an unreadable record, an INTER mark); `output` as in
// ResultContext.
std::string DescribeResult(const RunOutcome& outcome, const std::string& input,
                           const std::string& output = "");

// Whether the words for `outcome` need the input's survey: an unreadable
// record, growth records out of sequence, an INTER mark. Only these read
// the input again, whole.
bool OutcomeNeedsSurvey(const RunOutcome& outcome);

// What the normalisation changed, in words: "size 2 added, 1 point
// removed, 1 line closed, 3 corners marked"; "nothing" when it changed
// nothing.
std::string DescribeChanges(const NormaliseStats& stats);

// A value that does not fit its columns, in words: "point numbers run past
// 99999 (point number 100000 at line 3 of the converted file)", "x
// -1000000000 does not fit its 10 columns (point 4, size 2)", "size name of
// 7 characters does not fit its 6 columns (size 2)" (a text field's value
// is its length). What the writer did not fill is left out.
std::string DescribeValueNotFitting(const ValueNotFitting& value);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_OUTCOME_H_
