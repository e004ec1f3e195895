// The summary `tolvan batch` prints at the end: how many files landed on
// each outcome, and what went wrong with each file that failed.
#ifndef TOLVAN_TOOLS_BATCH_SUMMARY_H_
#define TOLVAN_TOOLS_BATCH_SUMMARY_H_

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "batch/job.h"

namespace tolvan::cli {

struct Tally {
  std::array<std::size_t, kRowCount> rows{};  // Files per row.
  std::size_t failed = 0;                     // Files on a failure row.
  std::size_t total = 0;
};

Tally TallyOutcomes(const std::vector<JobOutcome>& outcomes);

// A job's path as the summary and the progress show it: escaped, a folder
// with its slash.
std::string ShownPath(const Job& job);

// The whole summary: a headline whose counts add up to the files
// (converted + copied + skipped + failed; exported + failed for a run of
// `exports`), the table of rows (a row without files left out, except
// "converted", or "exported" for a run of `exports`), and the failed files
// with their messages. `jobs` and `outcomes` go together, index by index.
std::string SummaryText(const std::vector<Job>& jobs,
                        const std::vector<JobOutcome>& outcomes,
                        unsigned workers, double seconds, bool exports = false);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_SUMMARY_H_
