#include "batch/job.h"

#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "batch/folders.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "export/export_json.h"
#include "export/export_run.h"
#include "files/output_guard.h"
#include "model/messages.h"
#include "output/sink.h"
#include "plugin/run.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

Row RowForResult(int result) {
  switch (result) {
    case kConverted:
      return kRowConverted;
    case kInputNotOpened:
      return kRowNotOpened;
    case kOutputNotWritten:
      return kRowNotWritten;
    case kRecordUnreadable:
      return kRowUnreadable;
    case kSequenceOrInter:
      return kRowRefused;
    case kRunFailedInLibrary:
      return kRowLibrary;
    default:
      return kRowToolError;
  }
}

// Reads the whole file `from` into `bytes`, to copy it; false with the
// reason in `why`.
bool ReadWhole(const fs::path& from, std::string* bytes, std::string* why) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    *why = "cannot open " + Escaped(from.string()) +
           " to copy it: " + SystemReason(errno);
    return false;
  }
  bytes->assign((std::istreambuf_iterator<char>(in)),
                std::istreambuf_iterator<char>());
  if (in.bad()) {
    *why = "cannot read " + Escaped(from.string()) +
           " to copy it: " + SystemReason(errno);
    return false;
  }
  return true;
}

// Copies `from` to `to` so that `to` holds either its old content or the
// whole copy.
bool CopyWhole(const fs::path& from, const fs::path& to, OutputGuard* guard,
               std::string* why) {
  std::string bytes;
  if (!ReadWhole(from, &bytes, why)) return false;
  if (std::string reason; !guard->WriteWhole(to.string(), bytes, &reason)) {
    *why = "cannot write " + Escaped(to.string()) + ": " + reason;
    return false;
  }
  return true;
}

// The outcome of a file that needs no conversion: skipped when
// `changed_only`, else copied by `copy(&why)`, which says why not when it
// fails.
template <typename Copy>
void NoConversionNeeded(bool changed_only, const Copy& copy,
                        JobOutcome* outcome) {
  if (changed_only) {
    outcome->row = kRowSkipped;
    outcome->detail = "no conversion needed; not copied";
  } else if (std::string why; copy(&why)) {
    outcome->row = kRowCopied;
    outcome->detail = "no conversion needed; copied";
  } else {
    outcome->row = kRowNotWritten;
    outcome->failure = FailureName(FailureKind::kOutputNotWritten);
    outcome->detail = "no conversion needed, but the copy failed: " + why;
  }
}

// The outcome of a job refused because its output `output` is an input.
void RefuseOverInput(const std::string& output, JobOutcome* outcome) {
  outcome->row = kRowOverwrite;
  outcome->failure = kFailureOutputIsInput;
  outcome->detail = "refused: the output " + Escaped(output) +
                    " is an input; nothing was written";
}

// The outcome of a part of SRC that cannot be read.
void RefuseUnreadable(const Job& job, JobOutcome* outcome) {
  outcome->row = kRowNotListed;
  outcome->failure = kFailureUnreadablePart;
  outcome->detail = std::string(job.folder ? "cannot read the folder: "
                                           : "cannot be read: ") +
                    job.unreadable;
}

// Runs the conversion of `request` (its output set by the caller) from the
// job's source into `outcome`; a file that needs no conversion is skipped
// when `changed_only`, else copied by `copy(&why)`, which says why not when
// it fails.
template <typename Copy>
void Convert(const Job& job, bool changed_only, RunRequest request,
             const Copy& copy, JobOutcome* outcome) {
  const std::string source = job.source.string();
  request.input_path = source.c_str();
  std::vector<std::string> messages;
  request.message_list = &messages;
  ChangeCounter counter;
  request.observer = &counter;
  const RunOutcome run = RunConversion(request);
  outcome->report = EscapedReport(messages);
  outcome->result = run.result;
  outcome->failure = FailureName(run.failure.kind);
  if (run.result == kNoConversionNeeded) {
    NoConversionNeeded(changed_only, copy, outcome);
    return;
  }
  outcome->row = RowForResult(run.result);
  outcome->detail =
      DescribeResult(run, source, Escaped(job.destination.string()));
  if (run.result == kConverted) {
    outcome->changes = DescribeChanges(run.normalise.stats);
    outcome->counts = PieceChanges{run.normalise.stats, counter.promoted()};
  }
}

// Whether the job's outputs (all in one folder) may be written: none is an
// input, and their folder exists or was created. Otherwise `outcome` says
// why and false is returned.
bool Writable(const std::vector<std::string>& outputs, const OutputGuard& guard,
              JobOutcome* outcome) {
  for (const std::string& output : outputs) {
    if (guard.IsInput(output)) {
      RefuseOverInput(output, outcome);
      return false;
    }
  }
  std::error_code ec;
  const fs::path folder = fs::path(outputs.front()).parent_path();
  fs::create_directories(folder, ec);
  if (ec && !fs::is_directory(folder)) {
    outcome->row = kRowNotWritten;
    outcome->result = kNoResult;
    outcome->failure = FailureName(FailureKind::kOutputNotOpened);
    outcome->detail = "cannot create the folder " + Escaped(folder.string()) +
                      ": " + SystemReason(ec.value());
    return false;
  }
  return true;
}

// The row of an export that failed.
Row RowForExport(const ExportOutcome& export_outcome) {
  if (export_outcome.refused) return kRowNotExported;
  switch (export_outcome.exit_code) {
    case kExitInputNotOpened:
      return kRowNotOpened;
    case kExitUnreadable:
      return kRowUnreadable;
    case kExitSequenceOrInter:
      return kRowRefused;
    case kExitFailedInLibrary:
      return kRowLibrary;
    default:
      return kRowNotWritten;
  }
}

// Exports one file to its destination (DXF) and the RUL beside it.
JobOutcome RunExportJob(const Job& job, const JobOptions& options) {
  JobOutcome outcome;
  const std::string dxf = job.destination.string();
  if (!Writable({dxf, RulPathFor(dxf)}, *options.guard, &outcome)) {
    return outcome;
  }
  ExportRequest request;
  request.input = job.source.string();
  request.input_name = request.input;
  for (const fs::path& more : job.more_sources) {
    request.more_pieces.push_back({more.string(), more.string()});
  }
  request.dxf_path = dxf;
  request.unit = &options.exports->unit;
  request.options = options.exports->options;
  request.guard = options.guard;
  const ExportOutcome exported = RunExport(request);
  outcome.result = exported.result;
  for (const std::string& warning : exported.warnings) {
    outcome.report += "warning: " + warning + "\n";
  }
  if (exported.exit_code != kExitOk) {
    outcome.row = RowForExport(exported);
    outcome.failure = exported.refused ? kFailureNotExportable
                      : exported.failure != FailureKind::kNone
                          ? FailureName(exported.failure)
                      : exported.exit_code == kExitOutputNotWritten
                          ? FailureName(FailureKind::kOutputNotWritten)
                          : kFailureToolError;
    outcome.detail = exported.message;
    return outcome;
  }
  outcome.failure = FailureName(FailureKind::kNone);
  outcome.changes = exported.changes;
  outcome.exported = Dump(ExportJson(exported, dxf), -1);
  outcome.row = kRowExported;
  outcome.detail = std::string("exported ") +
                   (exported.as_converted ? "as converted"
                                          : "as loaded (no conversion needed)");
  return outcome;
}

// The job with its output committed alone: through the output's path, as
// any subcommand writes (links followed, devices and descriptors written in
// place).
JobOutcome RunAlone(const Job& job, const JobOptions& options) {
  JobOutcome outcome;
  if (!Writable({job.destination.string()}, *options.guard, &outcome)) {
    return outcome;
  }

  const std::string destination = job.destination.string();
  options.guard->PrepareFolder(destination);
  RunRequest request;
  request.output_path = destination.c_str();
  Convert(
      job, options.changed_only, request,
      [&](std::string* why) {
        return CopyWhole(job.source, job.destination, options.guard, why);
      },
      &outcome);
  return outcome;
}

// The converted file's bytes into a staged file.
class StagedSink : public OutputSink {
 public:
  StagedSink(const std::string& path, const OutputFolder& folder,
             std::string name, const OutputEntry& entry, StagedFile* file)
      : path_(path),
        folder_(folder),
        name_(std::move(name)),
        entry_(entry),
        file_(file) {}

  const char* name() const override { return path_.c_str(); }
  bool Open() override { return file_->Open(folder_, name_, entry_); }
  bool Write(std::string_view bytes) override { return file_->Write(bytes); }
  bool Finish() override { return file_->Stage(); }
  void Discard() override { file_->Discard(); }
  IoError error() const override { return file_->error(); }

 private:
  const std::string& path_;
  const OutputFolder& folder_;
  const std::string name_;
  const OutputEntry entry_;
  StagedFile* const file_;
};

StartedJob Start(const Job& job, const JobOptions& options) {
  StartedJob started;
  JobOutcome& outcome = started.outcome;
  if (!job.unreadable.empty()) {
    RefuseUnreadable(job, &outcome);
    return started;
  }
  if (options.exports != nullptr) {
    outcome = RunExportJob(job, options);
    return started;
  }
  if (options.folders == nullptr) {
    outcome = RunAlone(job, options);
    return started;
  }
  // The output by its name in its open folder: one look, no walk along its
  // path, and in a folder this run made no look at all (nothing is there; a
  // name that another program made there meanwhile is replaced as it is).
  // Anything but nothing or a regular file there (a link, a device, a
  // folder), or a folder that cannot be had, goes the way of a single file,
  // which also says what is wrong.
  std::string why;
  bool fresh = false;
  std::shared_ptr<const OutputFolder> folder =
      options.folders->Get(job.relative.parent_path(), &why, &fresh);
  const std::string name = job.relative.filename().string();
  OutputEntry entry;
  if (fresh) {
    entry.kind = OutputEntry::Kind::kAbsent;
  } else if (folder != nullptr) {
    entry = folder->Look(name);
  }
  if (entry.kind == OutputEntry::Kind::kOther) {
    outcome = RunAlone(job, options);
    return started;
  }
  if (entry.kind == OutputEntry::Kind::kRegular &&
      options.guard->IsInput(entry.device, entry.inode)) {
    RefuseOverInput(job.destination.string(), &outcome);
    return started;
  }

  const std::string destination = job.destination.string();
  auto file = std::make_unique<StagedFile>();
  StagedSink sink(destination, *folder, name, entry, file.get());
  RunRequest request;
  request.sink = &sink;
  Convert(
      job, options.changed_only, request,
      [&](std::string* reason) {
        std::string bytes;
        if (!ReadWhole(job.source, &bytes, reason)) return false;
        if (file->Open(*folder, name, entry) && file->Write(bytes) &&
            file->Stage()) {
          return true;
        }
        *reason = "cannot write " + Escaped(destination) + ": " +
                  DescribeIoError(file->error()) + "; it was left as it was";
        file->Discard();
        return false;
      },
      &outcome);
  if (file->staged()) {
    started.staged.folder = std::move(folder);
    started.staged.file = std::move(file);
  }
  return started;
}

}  // namespace

const char* JobOutcome::word() const {
  switch (row) {
    case kRowConverted:
      return "converted";
    case kRowExported:
      return "exported";
    case kRowCopied:
      return "copied";
    case kRowSkipped:
      return "skipped";
    default:
      return "failed";
  }
}

StartedJob StartJob(const Job& job, const JobOptions& options) {
  // The conversion throws nothing, but the job's own work (its paths, the
  // copy) allocates, and an exception must not leave a worker thread.
  try {
    std::optional<FileStamp> input;
    if (job.unreadable.empty()) input = StampOf(job.source.string());
    StartedJob started = Start(job, options);
    started.outcome.input = input;
    return started;
  } catch (const std::exception& e) {
    StartedJob started;
    started.outcome.detail = std::string("failed in the tool: ") + e.what();
    return started;
  }
}

void FinishStaged(const Job& job, const StagedFile& file, JobOutcome* outcome) {
  const IoError& error = file.error();
  if (file.placed() && error.step == IoStep::kNone) return;
  const std::string destination = job.destination.string();
  // Said as a run says a write that fails at its end.
  RunOutcome failed;
  failed.result = kOutputNotWritten;
  failed.failure.kind = FailureKind::kOutputNotWritten;
  failed.failure.io = error;
  ResultContext context;
  context.output = Escaped(destination);
  const std::string reason =
      file.placed() ? "it is in place, but its name cannot be forced to the "
                      "disk: " +
                          SystemReason(error.code)
                    : DescribeResult(failed, context);
  outcome->row = kRowNotWritten;
  outcome->failure = FailureName(FailureKind::kOutputNotWritten);
  outcome->changes.clear();
  outcome->counts.reset();
  if (outcome->result == kNoConversionNeeded) {
    outcome->detail = "no conversion needed, but the copy failed: " + reason;
    return;
  }
  outcome->result = kOutputNotWritten;
  outcome->report += MsgCannotWrite(destination);
  outcome->detail = reason;
}

JobOutcome RunJob(const Job& job, const JobOptions& options) {
  StartedJob started = StartJob(job, options);
  if (started.staged.file != nullptr) {
    StagedFile* const file = started.staged.file.get();
    StagedFile::CommitStaged({&file, 1});
    FinishStaged(job, *file, &started.outcome);
  }
  return started.outcome;
}

}  // namespace tolvan::cli
