#include "batch/summary.h"

#include <iterator>

#include <fmt/format.h>

#include "cli/messages.h"
#include "cli/outcome.h"

namespace tolvan::cli {
namespace {

constexpr std::array<const char*, kRowCount> kRowLabels = {
    "converted",
    "exported",
    "copied (no conversion needed)",
    "skipped (no conversion needed)",
    "cannot open the input (3)",
    "cannot write the output (4)",
    "cannot be exported as asked",
    "cannot be read (5)",
    "out of sequence or INTER mark (6)",
    "unreadable folder or entry",
    "refused: the output is an input",
    "failed in the tool (no result)",
    "failed inside the library (0)",
};

}  // namespace

std::string ShownPath(const Job& job) {
  return Escaped(job.relative.generic_string() + (job.folder ? "/" : ""));
}

Tally TallyOutcomes(const std::vector<JobOutcome>& outcomes) {
  Tally tally;
  for (const JobOutcome& outcome : outcomes) {
    ++tally.rows[outcome.row];
    if (outcome.failed()) ++tally.failed;
  }
  tally.total = outcomes.size();
  return tally;
}

std::string SummaryText(const std::vector<Job>& jobs,
                        const std::vector<JobOutcome>& outcomes,
                        unsigned workers, double seconds, bool exports) {
  const Tally tally = TallyOutcomes(outcomes);
  // The row that is always shown, and the word of the headline.
  const Row done = exports ? kRowExported : kRowConverted;
  std::string text;
  auto out = std::back_inserter(text);
  std::size_t folders = 0;
  for (const Job& job : jobs) {
    if (job.folder) ++folders;
  }
  // The headline adds up: converted + copied + skipped + failed = files. An
  // unreadable folder is no file; it is named beside them.
  fmt::format_to(out, "{} files", jobs.size() - folders);
  if (folders > 0) {
    fmt::format_to(out, " and {} unreadable {}", folders,
                   folders == 1 ? "folder" : "folders");
  }
  const std::size_t failed_files = tally.failed - folders;
  if (exports) {
    // An export copies and skips nothing: exported + failed = files.
    fmt::format_to(out, " in {:.2f} s with {} {}: {} exported, {} failed\n\n",
                   seconds, workers, workers == 1 ? "job" : "jobs",
                   tally.rows[kRowExported], failed_files);
  } else {
    fmt::format_to(out,
                   " in {:.2f} s with {} {}: {} converted, {} copied, {} "
                   "skipped, {} failed\n\n",
                   seconds, workers, workers == 1 ? "job" : "jobs",
                   tally.rows[kRowConverted], tally.rows[kRowCopied],
                   tally.rows[kRowSkipped], failed_files);
  }
  fmt::format_to(out, "{:<36}{:>7}\n", "outcome", "files");
  for (std::size_t row = 0; row < kRowCount; ++row) {
    if (tally.rows[row] == 0 && row != done) continue;
    fmt::format_to(out, "{:<36}{:>7}\n", kRowLabels[row], tally.rows[row]);
  }
  fmt::format_to(out, "{:<36}{:>7}\n", "total", tally.total);
  if (tally.failed == 0) return text;
  fmt::format_to(out, "\nfailed:\n");
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!outcomes[i].failed()) continue;
    // Text from file names and reports cannot start a line of its own.
    fmt::format_to(out, "  {}: {}\n", ShownPath(jobs[i]),
                   Escaped(outcomes[i].detail));
    for (const std::string& message : ReportLines(outcomes[i].report)) {
      fmt::format_to(out, "    {}\n", Escaped(message));
    }
  }
  return text;
}

}  // namespace tolvan::cli
