#include "batch/job.h"

#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "export_run.h"
#include "messages.h"
#include "outcome.h"
#include "output_guard.h"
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

// Copies `from` to `to` so that `to` holds either its old content or the
// whole copy.
bool CopyWhole(const fs::path& from, const fs::path& to, OutputGuard* guard,
               std::string* why) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    *why = "cannot open " + Escaped(from.string()) +
           " to copy it: " + SystemReason(errno);
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  if (in.bad()) {
    *why = "cannot read " + Escaped(from.string()) +
           " to copy it: " + SystemReason(errno);
    return false;
  }
  if (std::string reason; !guard->WriteWhole(to.string(), bytes, &reason)) {
    *why = "cannot write " + Escaped(to.string()) + ": " + reason;
    return false;
  }
  return true;
}

// Whether the job's outputs (all in one folder) may be written: none is an
// input, and their folder exists or was created. Otherwise `outcome` says
// why and false is returned.
bool Writable(const std::vector<std::string>& outputs, const OutputGuard& guard,
              JobOutcome* outcome) {
  for (const std::string& output : outputs) {
    if (guard.IsInput(output)) {
      outcome->row = kRowOverwrite;
      outcome->failure = kFailureOutputIsInput;
      outcome->detail = "refused: the output " + Escaped(output) +
                        " is an input; nothing was written";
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
  outcome.row = kRowExported;
  outcome.detail = std::string("exported ") +
                   (exported.as_converted ? "as converted"
                                          : "as loaded (no conversion needed)");
  return outcome;
}

JobOutcome Run(const Job& job, const JobOptions& options) {
  JobOutcome outcome;
  if (!job.unreadable.empty()) {
    outcome.row = kRowNotListed;
    outcome.failure = kFailureUnreadablePart;
    outcome.detail = std::string(job.folder ? "cannot read the folder: "
                                            : "cannot be read: ") +
                     job.unreadable;
    return outcome;
  }
  if (options.exports != nullptr) return RunExportJob(job, options);
  if (!Writable({job.destination.string()}, *options.guard, &outcome)) {
    return outcome;
  }

  const std::string source = job.source.string();
  const std::string destination = job.destination.string();
  options.guard->PrepareFolder(destination);
  RunRequest request;
  request.input_path = source.c_str();
  request.output_path = destination.c_str();
  request.messages = &outcome.report;
  const RunOutcome run = RunConversion(request);
  outcome.result = run.result;
  outcome.failure = FailureName(run.failure.kind);
  if (run.result == kNoConversionNeeded) {
    if (options.changed_only) {
      outcome.row = kRowSkipped;
      outcome.detail = "no conversion needed; not copied";
    } else if (std::string why;
               CopyWhole(job.source, job.destination, options.guard, &why)) {
      outcome.row = kRowCopied;
      outcome.detail = "no conversion needed; copied";
    } else {
      outcome.row = kRowNotWritten;
      outcome.failure = FailureName(FailureKind::kOutputNotWritten);
      outcome.detail = "no conversion needed, but the copy failed: " + why;
    }
    return outcome;
  }
  outcome.row = RowForResult(run.result);
  outcome.detail = DescribeResult(run, source, Escaped(destination));
  if (run.result == kConverted) {
    outcome.changes = DescribeChanges(run.normalise.stats);
  }
  return outcome;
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

JobOutcome RunJob(const Job& job, const JobOptions& options) {
  // The conversion throws nothing, but the job's own work (its paths, the
  // copy) allocates, and an exception must not leave a worker thread.
  try {
    return Run(job, options);
  } catch (const std::exception& e) {
    JobOutcome outcome;
    outcome.detail = std::string("failed in the tool: ") + e.what();
    return outcome;
  }
}

}  // namespace tolvan::cli
