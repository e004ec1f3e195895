// Exit codes of the tool, and the plain words it uses for a run's outcome.
#ifndef TOLVAN_TOOLS_OUTCOME_H_
#define TOLVAN_TOOLS_OUTCOME_H_

#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"
#include "plugin/run.h"

namespace tolvan::cli {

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

// What a run's outcome means for the file at `input`, in a few plain words,
// for example "cannot be read: section 2 (point records), line 2". Result 1
// gives "converted", 2 "no conversion needed".
std::string DescribeResult(const RunOutcome& outcome, const std::string& input);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_OUTCOME_H_
