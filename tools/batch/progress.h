// The progress of `tolvan batch` on standard error: a bar redrawn in place
// on a terminal, one line per finished file otherwise.
#ifndef TOLVAN_TOOLS_BATCH_PROGRESS_H_
#define TOLVAN_TOOLS_BATCH_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

#include "batch/job.h"

namespace tolvan::cli {

// A duration as "m:ss", or "h:mm:ss" from an hour on, rounded to seconds.
std::string Duration(double seconds);

// One drawing of the bar after `done` of `total` files in `seconds`, for
// example "[###...] 3/10 files  1.5 files/s  0:05 left".
std::string ProgressBar(std::size_t done, std::size_t total, double seconds);

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // Writes to `out`: the bar when `terminal`, else plain lines; nothing when
  // `quiet`.
  Progress(std::ostream& out, std::size_t total, bool terminal, bool quiet);

  // One file finished. Called from every worker; a terminal's bar is
  // redrawn at most every 100 ms, and for the last file.
  void FileDone(const Job& job, const JobOutcome& outcome);

  // Ends the bar's line; the last file has drawn it full.
  void Finish();

 private:
  std::ostream& out_;
  std::mutex mutex_;
  const std::size_t total_;
  std::size_t done_ = 0;
  const bool terminal_;
  const bool quiet_;
  const Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_{};
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_PROGRESS_H_
