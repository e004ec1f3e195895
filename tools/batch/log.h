// The --log file of `tolvan batch`: one record per file, as JSON lines or as
// CSV.
#ifndef TOLVAN_TOOLS_BATCH_LOG_H_
#define TOLVAN_TOOLS_BATCH_LOG_H_

#include <chrono>
#include <mutex>
#include <optional>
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

// `text` as a CSV text cell that a spreadsheet will not take for a formula:
// a leading apostrophe when it starts with '=', '+', '-', '@', a tab or a
// carriage return (as OWASP advises against CSV injection), then CsvField.
// Numeric cells (the result) do not go through it and stay numbers.
std::string CsvTextField(const std::string& text);

// The header line of a log ("" for JSON lines, which have none).
std::string LogHeader(LogFormat format);

// What the run record of a JSON log says about the run: $defs/batch_run of
// docs/tolvan.schema.json.
struct RunFacts {
  std::string source;       // SRC as an absolute path.
  std::string destination;  // DEST as an absolute path.
  unsigned jobs = 1;        // Files converted at once.
  std::chrono::system_clock::time_point started;
  // How long the files took; none while the run goes (FILE.partial).
  std::optional<double> seconds;
};

// The run record, with its line end: {"run": {...}}, the first line of a
// JSON log. CSV logs have none ("" for kCsv).
std::string RunRecord(const RunFacts& run, LogFormat format);

// One record, with its line end: $defs/batch_record of
// docs/tolvan.schema.json, or a CSV line with the same columns. `result` is
// null (JSON) or empty (CSV) when the outcome has no result of the library
// (kNoResult), and so is `destination` for a part of SRC that cannot be
// read, which has none. Paths that are not UTF-8 get their `_bytes` twin in
// JSON; CSV keeps every path's bytes as they are.
std::string LogRecord(const Job& job, const JobOutcome& outcome,
                      LogFormat format);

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

// The records of a --log FILE as the files finish, in the order they
// finish, at FILE.partial (PartialPath): each record reaches the kernel in
// one write as its file finishes (no fsync), so that whatever ends the run
// leaves the records of the files that finished beside the old FILE. It is
// no temporary file: nothing removes it but Remove, once FILE is written
// whole.
class PartialLog {
 public:
  PartialLog() = default;
  PartialLog(const PartialLog&) = delete;
  PartialLog& operator=(const PartialLog&) = delete;
  ~PartialLog();

  // Creates or truncates `path` and writes the header. False, with the
  // system's reason in `why`, when it cannot be created.
  bool Open(const std::string& path, LogFormat format, std::string* why);

  // Appends the record; safe from several threads. A failed write is kept
  // (see error) and ends the writing.
  void Add(const Job& job, const JobOutcome& outcome);
  // Appends the run record (JSON lines only), before any file's.
  void AddRun(const RunFacts& run);

  // The system's reason of the first failed write; empty while none failed.
  std::string error() const;

  // Closes the file and removes it.
  void Remove();

 private:
  void Write(const std::string& text);

  mutable std::mutex mutex_;
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
  LogFormat format_ = LogFormat::kJsonLines;
};

// FILE.partial.
std::string PartialPath(const std::string& log_path);

// Whether a --log FILE gets a FILE.partial: not when FILE is one of the
// process's descriptors (/dev/stdout) or an existing file that is no
// regular file (a device, a pipe), beside which nothing belongs.
bool UsesPartial(const std::string& log_path);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_LOG_H_
