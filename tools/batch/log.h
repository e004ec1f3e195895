// The --log file of `tolvan batch`: one record per file, as JSON lines or as
// CSV.
#ifndef TOLVAN_TOOLS_BATCH_LOG_H_
#define TOLVAN_TOOLS_BATCH_LOG_H_

#include <ostream>
#include <string>

#include "batch/job.h"

namespace tolvan::cli {

enum class LogFormat { kJsonLines, kCsv };

// CSV for a path ending in ".csv" in any case, else JSON lines.
LogFormat LogFormatFor(const std::string& path);

// `text` as one CSV field: quoted, with quotes doubled, when it holds a
// comma, a quote or a line end.
std::string CsvField(const std::string& text);

// Writes records to `out` in the order they are added. A CSV log starts with
// its header line.
class BatchLog {
 public:
  BatchLog(std::ostream& out, LogFormat format);

  void Add(const Job& job, const JobOutcome& outcome);

 private:
  std::ostream& out_;
  const LogFormat format_;
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_LOG_H_
