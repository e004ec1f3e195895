#include "batch/summary.h"

#include <iterator>

#include <fmt/format.h>

#include "outcome.h"

namespace tolvan::cli {
namespace {

constexpr std::array<const char*, kRowCount> kRowLabels = {
    "converted",
    "copied (no conversion needed)",
    "skipped (no conversion needed)",
    "cannot open the input (3)",
    "cannot write the output (4)",
    "cannot be read (5)",
    "out of sequence or INTER mark (6)",
    "refused: the output is an input",
    "failed inside the library (0)",
};

}  // namespace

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
                        unsigned workers, double seconds) {
  const Tally tally = TallyOutcomes(outcomes);
  std::string text;
  auto out = std::back_inserter(text);
  fmt::format_to(out,
                 "{} files in {:.2f} s with {} {}: {} converted, {} failed\n\n",
                 jobs.size(), seconds, workers, workers == 1 ? "job" : "jobs",
                 tally.rows[kRowConverted], tally.failed);
  fmt::format_to(out, "{:<36}{:>7}\n", "outcome", "files");
  for (std::size_t row = 0; row < kRowCount; ++row) {
    if (tally.rows[row] == 0 && row != kRowConverted) continue;
    fmt::format_to(out, "{:<36}{:>7}\n", kRowLabels[row], tally.rows[row]);
  }
  fmt::format_to(out, "{:<36}{:>7}\n", "total", jobs.size());
  if (tally.failed == 0) return text;
  fmt::format_to(out, "\nfailed:\n");
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!outcomes[i].failed()) continue;
    fmt::format_to(out, "  {}: {}\n", jobs[i].relative.generic_string(),
                   outcomes[i].detail);
    for (const std::string& message : ReportLines(outcomes[i].report)) {
      fmt::format_to(out, "    {}\n", message);
    }
  }
  return text;
}

}  // namespace tolvan::cli
