// One file of `tolvan batch`: where it comes from and goes to, running it,
// and what became of it.
#ifndef TOLVAN_TOOLS_BATCH_JOB_H_
#define TOLVAN_TOOLS_BATCH_JOB_H_

#include <cstddef>
#include <filesystem>
#include <string>

#include "model/result.h"

namespace tolvan::cli {

class PathGuard;

// One line of the summary table; a file lands on exactly one.
enum Row : std::size_t {
  kRowConverted,
  kRowCopied,
  kRowSkipped,
  kRowNotOpened,
  kRowNotWritten,
  kRowUnreadable,
  kRowRefused,
  kRowOverwrite,
  kRowLibrary,
  kRowCount,
};

struct Job {
  std::filesystem::path relative;     // Under SRC and under DEST.
  std::filesystem::path source;       // SRC / relative.
  std::filesystem::path destination;  // DEST / relative.
};

struct JobOutcome {
  Row row = kRowLibrary;
  int result = kRunFailedInLibrary;
  std::string report;  // The run's messages.
  std::string detail;  // What happened, in plain words.

  bool failed() const {
    return row != kRowConverted && row != kRowCopied && row != kRowSkipped;
  }
  // "converted", "copied", "skipped" or "failed".
  const char* word() const;
};

struct JobOptions {
  // Files that need no conversion are not copied.
  bool changed_only = false;
  // Refuses destinations that are inputs. Not owned; must be set.
  const PathGuard* guard = nullptr;
};

// Converts one file into its destination, creating its folder; copies it
// there unchanged when it needs no conversion (unless changed_only).
// Whatever goes wrong stays with this file: it ends up in the outcome.
JobOutcome RunJob(const Job& job, const JobOptions& options);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_JOB_H_
