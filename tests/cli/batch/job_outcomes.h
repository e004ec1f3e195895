// Batch outcomes for the tests of the summary and the progress display.
#ifndef TOLVAN_TESTS_CLI_BATCH_JOB_OUTCOMES_H_
#define TOLVAN_TESTS_CLI_BATCH_JOB_OUTCOMES_H_

#include "batch/job.h"

namespace tolvan::cli {

// A file's outcome in `row`, with the message `detail` and the run's
// `report`.
inline JobOutcome OutcomeOf(Row row, const char* detail = "",
                            const char* report = "") {
  JobOutcome outcome;
  outcome.row = row;
  outcome.detail = detail;
  outcome.report = report;
  return outcome;
}

}  // namespace tolvan::cli

#endif  // TOLVAN_TESTS_CLI_BATCH_JOB_OUTCOMES_H_
