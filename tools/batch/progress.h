// The progress of `tolvan batch` on standard error: a bar redrawn in place
// on a terminal, fitted to its width; one line per finished file otherwise.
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
// example "[###...] 3/10 files  1.5 files/s  0:05 left", at most
// `columns` - 1 characters long (a terminal wraps a line that reaches its
// last column): the bar narrows, down to 10 columns, then goes, then the
// rate, and last only "3/10" is left.
std::string ProgressBar(std::size_t done, std::size_t total, double seconds,
                        std::size_t columns = 80);

// How the progress shows.
struct ProgressDisplay {
  enum Style {
    kNone,   // -q: nothing.
    kLines,  // One line per finished file: no terminal, or -v.
    kBar,    // A bar redrawn in place.
  };
  Style style = kLines;
  // The terminal takes "\x1b[K" to erase the rest of a line (not with
  // TERM=dumb); else a shorter drawing is padded with blanks.
  bool can_erase = true;
  // Each line also says what became of a file that did not fail (-v).
  bool details = false;
  // The terminal's width, asked before every drawing so that the bar
  // follows a resize.
  int (*columns)() = nullptr;
};

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  Progress(std::ostream& out, std::size_t total, ProgressDisplay display);

  // One file finished. Called from every worker; a terminal's bar is
  // redrawn at most every 100 ms, and for the last file. Paths and details
  // are escaped: a file name cannot start a line of its own.
  void FileDone(const Job& job, const JobOutcome& outcome);

  // Ends the bar's line with a line feed; the last file has drawn it full.
  void Finish();

 private:
  std::ostream& out_;
  std::mutex mutex_;
  const std::size_t total_;
  std::size_t done_ = 0;
  const ProgressDisplay display_;
  std::size_t drawn_ = 0;  // Length of the last drawing.
  const Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_{};
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_PROGRESS_H_
