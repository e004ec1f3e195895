// One file of `tolvan batch`: where it comes from and goes to, running it,
// and what became of it.
#ifndef TOLVAN_TOOLS_BATCH_JOB_H_
#define TOLVAN_TOOLS_BATCH_JOB_H_

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/staged_file.h"
#include "cli/json_text.h"
#include "model/result.h"
#include "report/file_stamp.h"
#include "report/piece_changes.h"

namespace tolvan::cli {

class DestinationFolders;
class OutputGuard;
struct ExportSettings;

// One line of the summary table; a file lands on exactly one.
enum Row : std::size_t {
  kRowConverted,
  kRowExported,  // --export: DXF (+ RUL) written.
  kRowCopied,
  kRowSkipped,
  kRowNotOpened,
  kRowNotWritten,
  kRowNotExported,  // --export: the piece, as asked, cannot be exported.
  kRowUnreadable,
  kRowRefused,
  kRowNotListed,  // A folder or entry of SRC that cannot be read.
  kRowOverwrite,  // The output is an input.
  kRowToolError,  // An error of the tool's own work around the run.
  kRowLibrary,    // Result 0: failed inside the library (out of memory).
  kRowCount,
};

// The failures of a file that are the tool's, not a run's.
inline constexpr char kFailureUnreadablePart[] = "unreadable_part";
inline constexpr char kFailureOutputIsInput[] = "output_is_input";
inline constexpr char kFailureToolError[] = "tool_error";
// --export: the piece, as asked, cannot be exported (kRowNotExported).
inline constexpr char kFailureNotExportable[] = "not_exportable";

// The result of an outcome for which the library gave none (the run did not
// happen, or its result is not what failed): the log writes null.
inline constexpr int kNoResult = -1;

struct Job {
  std::filesystem::path relative;  // Under SRC and under DEST.
  std::filesystem::path source;    // SRC / relative.
  // DEST / relative; with --export, with the extension .dxf (the RUL goes
  // beside it).
  std::filesystem::path destination;
  // Set for a part of SRC that cannot be read (see Unreadable): the job
  // then fails with this reason and runs nothing.
  std::string unreadable;
  bool folder = false;  // With `unreadable`: the part is a folder.
  // With --style-per-folder: the folder's other grade files after `source`,
  // in order, exported with it as one style.
  std::vector<std::filesystem::path> more_sources = {};
};

struct JobOutcome {
  Row row = kRowToolError;
  int result = kNoResult;  // The library's result code, or kNoResult.
  // Why it failed, as the log's `failure` names it (docs/tolvan.schema.json):
  // a run's FailureName, or one of the tool's own (kFailureUnreadablePart,
  // kFailureOutputIsInput, kFailureToolError, kFailureNotExportable); "none"
  // when it did not.
  const char* failure = kFailureToolError;
  std::string report;  // The run's messages.
  std::string detail;  // What happened, in plain words.
  // A converted file's changes ("size 2 added, 1 line closed"), for -v;
  // empty otherwise.
  std::string changes;
  // The same as counts, for the log; none unless the file was converted.
  std::optional<PieceChanges> counts;
  // The input's size and modification time just before the run read it;
  // none for a part of SRC that cannot be read or an input that cannot be
  // looked at.
  std::optional<FileStamp> input;
  // An export that was written: what ExportJson says of it, for the JSON
  // log, as compact JSON text (the record takes it as it is, without
  // copying a nested document).
  std::optional<std::string> exported;

  bool failed() const {
    return row != kRowConverted && row != kRowExported && row != kRowCopied &&
           row != kRowSkipped;
  }
  // "converted", "exported", "copied", "skipped" or "failed".
  const char* word() const;
};

struct JobOptions {
  // Files that need no conversion are not copied.
  bool changed_only = false;
  // Refuses destinations that are inputs, and writes the copies. Not owned;
  // must be set.
  OutputGuard* guard = nullptr;
  // Batch mode: DEST's open folders (not owned; job.destination must be
  // DEST / job.relative). With them, an output that is new or replaces a
  // regular file is staged (see StartJob) for the caller to commit in a
  // group; without them, and for any other output (a link, a device), the
  // file is committed alone as soon as it is written.
  DestinationFolders* folders = nullptr;
  // With --export: the unit and options every file is exported with, to
  // DXF + RUL instead of being converted (RunExport, as `tolvan export`
  // would; each export is committed alone). Not owned.
  const ExportSettings* exports = nullptr;
};

// An output written whole but not yet at its name (batch mode), with the
// folder it goes to, kept open until it is committed.
struct StagedOutput {
  std::shared_ptr<const OutputFolder> folder;
  std::unique_ptr<StagedFile> file;  // Staged; null when nothing is.
};

struct StartedJob {
  // The outcome; while `staged` holds a file, the outcome it will have once
  // the file is committed (see FinishStaged).
  JobOutcome outcome;
  StagedOutput staged;
};

// Converts one file into its destination, creating its folder; copies it
// there unchanged when it needs no conversion (unless changed_only); with
// `exports`, exports it there instead. Whatever goes wrong stays with this
// file: it ends up in the outcome. In batch mode the output may come back
// staged instead of in place: the caller commits it (StagedFile::CommitStaged,
// with others) and then calls FinishStaged.
StartedJob StartJob(const Job& job, const JobOptions& options);

// The outcome of a job whose staged output went through CommitStaged: as
// StartJob said when the file is in place, else failed with the reason.
void FinishStaged(const Job& job, const StagedFile& file, JobOutcome* outcome);

// StartJob with a staged output committed alone at once.
JobOutcome RunJob(const Job& job, const JobOptions& options);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_JOB_H_
