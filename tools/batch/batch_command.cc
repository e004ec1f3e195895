// tolvan batch SRC DEST: converts every grade file under a folder into the
// same place under another, several at a time. The pieces live in batch/:
// the per-file job, the folders' places, the progress, the log and the
// summary.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/commit.h"
#include "batch/folders.h"
#include "batch/job.h"
#include "batch/log.h"
#include "batch/progress.h"
#include "batch/summary.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "cli/run_on_threads.h"
#include "export/export_run.h"
#include "files/file_walk.h"
#include "files/output_guard.h"
#include "files/platform.h"
#include "files/standard_output.h"
#include "files/standard_streams.h"
#include "interchange/text.h"
#include "report/log_report.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kFooter[] =
    "Converts every grade file under SRC into the same relative path under "
    "DEST, creating folders as needed. A grade file is a regular file whose "
    "name ends in .grd, in any case (A.GRD too); --all takes every regular "
    "file, --glob PATTERN (repeatable; *, ?, [set] on the file name, "
    "case-sensitive) takes the files whose name matches. Linked files count, "
    "linked folders are not entered. A folder or file under SRC that cannot "
    "be read is named and counts as failed.\n"
    "Files that need no conversion are copied to DEST unchanged, unless "
    "--changed-only. A file that fails leaves its DEST path as it was. "
    "Nothing is ever written over an input, and no run report (QRVGRADE.REP) "
    "is written: the messages go to the summary and to the --log file.\n"
    "DEST may lie inside SRC only when it does not exist yet or is an "
    "output folder of an earlier run (batch marks every DEST it creates with "
    "a file .tolvan-batch); DEST is then not taken as input. An existing "
    "folder inside SRC without the mark is refused: give a folder beside "
    "SRC.\n"
    "--export dxf exports every file instead, as 'tolvan export' does: "
    "DEST gets a DXF (the file's path with .dxf) and a RUL beside it, with "
    "the export options given (--units is required; --changed-only does "
    "not apply). Two files whose exports would land on one path (front.grd "
    "and front.GRD) are refused, naming both, before anything is written. "
    "With --style-per-folder each folder of SRC that holds grade files is "
    "one style instead: DEST/REL/NAME.dxf and .rul, NAME the folder's own "
    "name (SRC's own files: SRC's name), and a style that cannot be "
    "exported is one failed item.\n"
    "--log FILE writes one record per file, in the order of the paths: JSON "
    "lines, or CSV when FILE ends in .csv. While the run goes, each file's "
    "record is added to FILE.partial as it finishes; FILE itself is replaced "
    "only at the end, and FILE.partial then removed. --log - writes the "
    "JSON lines to standard output at the end, and the summary to standard "
    "error.\n"
    "--html PAGE writes the report page of the run at the end, the page that "
    "'tolvan html' makes of its JSON log (docs/report.md).\n"
    "\n"
    "Exit codes:\n"
    "  0  every file was converted, copied or skipped\n"
    "  1  some file failed, or a folder or file under SRC cannot be read "
    "(see the summary)\n"
    "  2  bad command line (also: DEST is SRC, DEST is an unmarked folder "
    "inside SRC, the log or the page is an input or leads to an output)\n"
    "  3  SRC cannot be opened\n"
    "  4  DEST, the log file or the page cannot be created or written, or "
    "standard output cannot be written\n"
    "  7  out of memory, or a thread of the group commit cannot start";

class BatchCommand : public Command {
 public:
  void Configure(Arguments& arguments) override {
    arguments.Positional("SRC", &source_, "Folder of grade files to convert")
        .Required()
        .NamesAFile("/");
    arguments
        .Positional("DEST", &destination_,
                    "Folder for the converted files (created if needed)")
        .Required()
        .NamesAFile("/");
    arguments
        .Option("-j,--jobs", &jobs_,
                "Files converted at once (default: the number of cores)")
        .ValueName("N")
        .InRange(1, 1024);
    const Argument& all =
        arguments.Flag("--all", &all_, "Take every regular file under SRC");
    arguments
        .Option("--glob", &globs_,
                "Take the files whose name matches PATTERN (repeatable)")
        .ValueName("PATTERN")
        .OneWordEach()
        .Excludes(all);
    arguments.Flag("--changed-only", &changed_only_,
                   "Do not copy files that need no conversion");
    arguments
        .Option("--log", &log_path_,
                "Write a record per file: JSON lines, or CSV for *.csv; "
                "'-' writes JSON lines to standard output")
        .ValueName("FILE")
        .NamesAFile("jsonl csv");
    arguments
        .Option("--html", &html_path_,
                "Also write the report page of the run (see 'tolvan html')")
        .ValueName("PAGE")
        .NamesAFile("html");
    arguments
        .Option("--export", &export_,
                "Export every file instead of converting it: dxf (DXF + "
                "RUL beside it, see 'tolvan export'; needs --units)")
        .OneOf({"dxf"});
    export_line_.Configure(arguments);
    arguments.Flag("--style-per-folder", &style_per_folder_,
                   "With --export: each folder's grade files as one style, "
                   "DEST/REL/NAME.dxf with NAME the folder's name");
    arguments.VerbosityFlags(
        &verbosity_,
        "No progress and no summary; each failed file as an "
        "error",
        "One line per file, also on a terminal, with what the "
        "conversion changed or what became of the file");
    arguments.Footer(kFooter);
  }

  int Run() override {
    const Messages messages("batch", verbosity_);
    const fs::path source(source_);
    const fs::path destination(destination_);
    const std::optional<ExportSettings> exports = ResolveExport();
    if (!OpenSource(messages)) return kExitInputNotOpened;
    const Folders folders(source, destination);
    CheckDestination(folders);
    // A DEST inside SRC that exists holds batch's own output: not entered.
    const bool skip_destination =
        folders.place() == DestinationPlace::kInsideSource &&
        folders.destination_exists();
    std::vector<Job> jobs =
        ListJobs(source, destination,
                 skip_destination ? destination : fs::path(), messages);
    if (style_per_folder_) {
      if (!exports) {
        throw UsageError(
            "--style-per-folder is an option of the export: "
            "give --export dxf");
      }
      jobs = StylesPerFolder(std::move(jobs), source, destination);
    }
    if (exports) ExportDestinations(&jobs);
    guard_.RefuseInput("-", "standard output");
    CheckLogPaths(destination, jobs);
    if (!MakeDestination(folders, messages)) return kExitOutputNotWritten;
    RunFacts facts = FactsOf(source, destination, Workers(jobs.size()));
    PartialLog partial;
    if (!OpenPartialLog(&partial, messages)) return kExitOutputNotWritten;
    partial.AddRun(facts);
    if (jobs.empty()) {
      messages.Warning("no grade files under " + Escaped(source_) +
                       (all_ || !globs_.empty()
                            ? ""
                            : " (files ending in .grd; --all or --glob takes "
                              "others)"));
    }

    std::vector<JobOutcome> outcomes(jobs.size());
    const Timing timing =
        ConvertAll(jobs, folders, exports, &partial, &outcomes, messages);
    facts.seconds = timing.seconds;
    const bool failed = TallyOutcomes(outcomes).failed > 0;
    if (!messages.quiet()) {
      SaySummary(SummaryText(jobs, outcomes, timing.workers, timing.seconds,
                             exports.has_value()));
    } else if (failed) {
      SayFailures(jobs, outcomes, messages);
    }
    if (!log_path_.empty()) {
      if (const std::string error = partial.error(); !error.empty()) {
        messages.Warning("cannot write " + Escaped(PartialPath(log_path_)) +
                         ": " + error);
      }
      if (!WriteLog(facts, jobs, outcomes, messages)) {
        return kExitOutputNotWritten;
      }
      partial.Remove();
    }
    if (!html_path_.empty() &&
        !WritePage(facts, jobs, outcomes, timing.workers, messages)) {
      return kExitOutputNotWritten;
    }
    return failed ? kExitNeedsWork : kExitOk;
  }

 private:
  // How the files were converted: by how many workers, in how long.
  struct Timing {
    unsigned workers = 1;
    double seconds = 0;
  };

  // The export's settings with --export; none without it, when the export's
  // own options are refused.
  std::optional<ExportSettings> ResolveExport() const {
    if (!export_.empty()) {
      if (changed_only_) {
        throw UsageError(
            "--changed-only does not go with --export: a file that needs no "
            "conversion is exported as it is");
      }
      return export_line_.Resolve();
    }
    if (const std::vector<std::string> given = export_line_.Given();
        !given.empty()) {
      throw UsageError(given.front() +
                       " is an option of the export: give --export dxf");
    }
    return std::nullopt;
  }

  // Refuses a DEST that is SRC, or that lies inside SRC and is not batch's
  // own output folder.
  void CheckDestination(const Folders& folders) const {
    if (folders.place() == DestinationPlace::kSame) {
      throw UsageError("DEST is SRC: batch never writes over its inputs");
    }
    if (folders.DestinationRefused()) {
      throw UsageError(
          "DEST " + Quoted(destination_) + " lies inside SRC " +
          Quoted(source_) + " and holds no output of an earlier run (no " +
          kOutputFolderMarker +
          " file in it), so its files could be inputs; give a folder beside "
          "SRC instead, for example " +
          Quoted(folders.SiblingSuggestion()));
    }
  }

  // Opens FILE.partial, which takes each record as its file is done, when
  // the log goes to a file that keeps one; false, with the reason on
  // standard error, when it cannot be created.
  bool OpenPartialLog(PartialLog* partial, const Messages& messages) const {
    if (log_path_.empty() || IsStandardStream(log_path_) ||
        !UsesPartial(log_path_)) {
      return true;
    }
    const std::string partial_path = PartialPath(log_path_);
    if (std::string why;
        !partial->Open(partial_path, LogFormatFor(log_path_), &why)) {
      messages.Error("cannot create the log file " + Escaped(partial_path) +
                     ": " + why);
      return false;
    }
    return true;
  }

  // Converts (or exports) every file on the workers, each output committed
  // at its name, into `outcomes`; each file's record goes to `partial` and
  // the progress moves on as it is done.
  Timing ConvertAll(const std::vector<Job>& jobs, const Folders& folders,
                    const std::optional<ExportSettings>& exports,
                    PartialLog* partial, std::vector<JobOutcome>* outcomes,
                    const Messages& messages) {
    Timing timing;
    timing.workers = Workers(jobs.size());
    const Clock::time_point start = Clock::now();
    Progress progress(std::cerr, jobs.size(), DisplayFor(messages));
    // A file is done (its record written, the bar moved on) once its output
    // is at its name and on the disk: for a staged one, when its group was
    // committed.
    const auto done = [&](std::size_t i) {
      partial->Add(jobs[i], (*outcomes)[i]);
      progress.FileDone(jobs[i], (*outcomes)[i]);
    };
    const StagingLimits limits = StagingLimitsFor(timing.workers);
    DestinationFolders outputs(fs::path(destination_),
                               !folders.destination_exists(), &guard_,
                               limits.folders);
    GroupCommit commit(limits.files, limits.named_files, &outputs,
                       [&](std::size_t i, const StagedFile& file) {
                         FinishStaged(jobs[i], file, &(*outcomes)[i]);
                         done(i);
                       });
    const JobOptions options{changed_only_, &guard_, &outputs,
                             exports ? &*exports : nullptr};
    // A worker's exception (memory running out while it records a file)
    // must not leave its thread: the file's record or line is lost, and the
    // run says so at the end as for the group commit.
    std::atomic<bool> lost{false};
    RunOnThreads(jobs.size(), timing.workers, [&](std::size_t i) noexcept {
      try {
        StartedJob started = StartJob(jobs[i], options);
        (*outcomes)[i] = std::move(started.outcome);
        if (started.staged.file != nullptr) {
          commit.Add(i, std::move(started.staged));
        } else {
          done(i);
        }
      } catch (...) {
        lost.store(true);
      }
    });
    commit.Finish();
    if (commit.failed() || lost.load()) {
      throw std::runtime_error(
          "ran out of memory while committing the files: some may not have "
          "reached the disk or the log");
    }
    progress.Finish();
    timing.seconds =
        std::chrono::duration<double>(Clock::now() - start).count();
    return timing;
  }

  // With the log on standard output, the summary goes beside the progress,
  // as convert's outcome line does beside the piece.
  void SaySummary(const std::string& summary) const {
    if (IsStandardStream(log_path_)) {
      std::cerr << summary << std::flush;
    } else {
      WriteStandardOutput(summary);
    }
  }

  // Checks that SRC is a folder that can be read (a file is a usage error);
  // false, with the reason on standard error, when it cannot be opened.
  bool OpenSource(const Messages& messages) const {
    std::error_code ec;
    const fs::file_status status = fs::status(source_, ec);
    if (!fs::exists(status)) {
      messages.Error("cannot open the folder " + Escaped(source_) + ": " +
                     SystemReason(ec ? ec.value() : ENOENT));
      return false;
    }
    if (!fs::is_directory(status)) {
      throw UsageError("SRC " + Quoted(source_) +
                       " is not a folder; 'tolvan convert' converts one file");
    }
    const fs::directory_iterator listing(source_, ec);
    if (ec) {
      messages.Error("cannot open the folder " + Escaped(source_) + ": " +
                     SystemReason(ec.value()));
      return false;
    }
    return true;
  }

  // How the progress shows: a bar on a terminal, else (and with -v) a line
  // per file, nothing with -q.
  ProgressDisplay DisplayFor(const Messages& messages) const {
    ProgressDisplay display;
    display.style = messages.quiet() ? ProgressDisplay::kNone
                    : messages.verbose() || !StderrIsTerminal()
                        ? ProgressDisplay::kLines
                        : ProgressDisplay::kBar;
    display.can_erase = TerminalIsCapable();
    display.details = messages.verbose();
    display.columns = &StderrColumns;
    return display;
  }

  // With -q the summary stays unsaid; each failed file is an error then
  // (the parts of SRC that cannot be read were named when they were met).
  static void SayFailures(const std::vector<Job>& jobs,
                          const std::vector<JobOutcome>& outcomes,
                          const Messages& messages) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (!outcomes[i].failed() || !jobs[i].unreadable.empty()) continue;
      messages.Report(outcomes[i].report, true);
      messages.Error(ShownPath(jobs[i]) + ": " + Escaped(outcomes[i].detail));
    }
  }

  // Refuses a --log FILE (and FILE.partial) and an --html PAGE that is an
  // input, a folder, or the output of one of the files: in a DEST inside or
  // beside SRC it might be.
  void CheckLogPaths(const fs::path& destination,
                     const std::vector<Job>& jobs) const {
    if (!html_path_.empty()) {
      if (IsStandardStream(html_path_)) {
        throw UsageError("--html writes a file: give its name, not '-'");
      }
      if (html_path_ == log_path_) {
        throw UsageError("--html and --log name the same file " +
                         Quoted(html_path_));
      }
      CheckSideOutput(html_path_, "the report page", destination, jobs);
    }
    // Standard output ('-') was refused as an input already.
    if (!log_path_.empty() && !IsStandardStream(log_path_)) {
      CheckSideOutput(log_path_, "the log file", destination, jobs);
      if (UsesPartial(log_path_)) {
        CheckSideOutput(PartialPath(log_path_), "the log file", destination,
                        jobs);
      }
    }
    // Also through a link, which the paths above do not show.
    RefuseSharedOutputs(destination, jobs);
  }

  // Refuses `path`, an output of the run beside the files' (`what` names
  // it), when it is a folder, an input or a file's output.
  void CheckSideOutput(const std::string& path, const std::string& what,
                       const fs::path& destination,
                       const std::vector<Job>& jobs) const {
    if (fs::is_directory(path)) {
      throw UsageError(what + " " + Quoted(path) + " is a folder");
    }
    std::error_code ec;
    const fs::path dest = fs::weakly_canonical(destination, ec);
    guard_.RefuseInput(path, what);
    const fs::path side = fs::weakly_canonical(path, ec);
    if (ec || dest.empty() || !IsWithin(side, dest)) return;
    const fs::path relative = side.lexically_relative(dest);
    const bool taken =
        relative == kOutputFolderMarker ||
        std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) {
          if (!job.unreadable.empty()) return false;
          const fs::path output =
              job.destination.lexically_relative(fs::path(destination_));
          return output == relative ||
                 (!export_.empty() &&
                  fs::path(RulPathFor(output.string())) == relative);
        });
    if (taken) {
      throw UsageError(what + " " + Quoted(path) +
                       " is the output of another file of the run");
    }
  }

  // Refuses a log (or its .partial file) or a report page that leads,
  // through a link, to the output of a file, its RUL, DEST's marker or the
  // other of the two, and two outputs that lead to one file (through a link
  // in DEST).
  void RefuseSharedOutputs(const fs::path& destination,
                           const std::vector<Job>& jobs) const {
    std::vector<OutputGuard::NamedOutput> outputs;
    if (!log_path_.empty()) outputs.push_back({log_path_, "the log file"});
    if (!log_path_.empty() && !IsStandardStream(log_path_) &&
        UsesPartial(log_path_)) {
      outputs.push_back({PartialPath(log_path_), "the log file"});
    }
    if (!html_path_.empty()) {
      outputs.push_back({html_path_, "the report page"});
    }
    outputs.push_back(
        {(destination / kOutputFolderMarker).string(), "DEST's marker"});
    for (const Job& job : jobs) {
      if (!job.unreadable.empty()) continue;
      outputs.push_back({job.destination.string(), "the output"});
      if (!export_.empty()) {
        outputs.push_back({RulPathFor(job.destination.string()), "the RUL"});
      }
    }
    guard_.RefuseSharedFiles(outputs);
  }

  // Why DEST is no folder after create_directories gave `ec`, in the
  // system's words where it gave some.
  std::string WhyNoFolder(const std::error_code& ec) const {
    if (ec) return SystemReason(ec.value());
    std::error_code ignored;
    if (fs::is_symlink(fs::symlink_status(destination_, ignored))) {
      return "it is a symbolic link to " +
             Quoted(fs::read_symlink(destination_, ignored).string()) +
             ", which does not exist (no folder is made for a link)";
    }
    if (fs::exists(destination_, ignored)) return "it is not a folder";
    // Ask the system once more, for its reason.
    fs::create_directory(destination_, ignored);
    return SystemReason(ignored ? ignored.value() : EIO);
  }

  // Creates DEST with its parents, marked as batch's output folder; false,
  // with the reason on standard error, when it is no folder afterwards.
  bool MakeDestination(const Folders& folders, const Messages& messages) {
    std::error_code ec;
    if (!folders.destination_exists()) {
      fs::create_directories(destination_, ec);
      if (fs::is_directory(destination_)) {
        const std::string marker =
            (fs::path(destination_) / kOutputFolderMarker).string();
        if (std::string why;
            !guard_.WriteWhole(marker, OutputFolderMarkerText(), &why)) {
          messages.Error("cannot write " + Escaped(marker) + ": " + why);
          return false;
        }
        return true;
      }
    }
    if (fs::is_directory(destination_)) return true;
    messages.Error("cannot create the folder " + Escaped(destination_) + ": " +
                   WhyNoFolder(ec));
    return false;
  }

  // Writes one record per file, in the order of the paths, through the
  // guard: FILE holds its old content until the whole log is written. False
  // when that fails.
  bool WriteLog(const RunFacts& facts, const std::vector<Job>& jobs,
                const std::vector<JobOutcome>& outcomes,
                const Messages& messages) {
    // A log that goes to a descriptor (/dev/stdout) comes after the
    // summary there.
    if (std::string reason; !FlushStandardOutput(&reason)) {
      // main() reports it at the end.
    }
    const LogFormat format = LogFormatFor(log_path_);
    std::string text = LogHeader(format) + RunRecord(facts, format);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      text += LogRecord(jobs[i], outcomes[i], format);
    }
    // A failed write to standard output is main()'s to report.
    if (IsStandardStream(log_path_)) {
      WriteStandardOutput(text);
      return true;
    }
    if (std::string why; !guard_.WriteWhole(log_path_, text, &why)) {
      messages.Error("cannot write the log file " + Escaped(log_path_) + ": " +
                     why);
      return false;
    }
    return true;
  }

  // Writes the report page of the run, made as `tolvan html` makes it from
  // the JSON log of the run. False when that fails.
  bool WritePage(const RunFacts& facts, const std::vector<Job>& jobs,
                 const std::vector<JobOutcome>& outcomes, unsigned workers,
                 const Messages& messages) {
    std::string log = RunRecord(facts, LogFormat::kJsonLines);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      log += LogRecord(jobs[i], outcomes[i], LogFormat::kJsonLines);
    }
    std::string page;
    PageFacts made;
    std::string why;
    if (!PageOfLog(log, log_path_.empty() ? "(no --log)" : log_path_, workers,
                   &page, &made, &why) ||
        !guard_.WriteWhole(html_path_, page, &why)) {
      messages.Error("cannot write the report page " + Escaped(html_path_) +
                     ": " + why);
      return false;
    }
    return true;
  }

  // The files under `source` that the selection takes, each with its place
  // under `destination`, and every part of `source` that cannot be read,
  // in the order of their paths; each file taken is an input of the guard.
  // The parts that cannot be read are named on standard error.
  std::vector<Job> ListJobs(const fs::path& source, const fs::path& destination,
                            const fs::path& skip, const Messages& messages) {
    FileSelection selection;
    selection.all = all_;
    selection.globs = globs_;
    const Listing listing = ListFiles(source, selection, skip);
    std::vector<Job> jobs;
    jobs.reserve(listing.files.size() + listing.unreadable.size());
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
      const fs::path& relative = listing.files[i];
      jobs.push_back(
          Job{relative, source / relative, destination / relative, "", false});
      guard_.AddInput(listing.identities[i].device,
                      listing.identities[i].inode);
    }
    const auto files_end = static_cast<std::ptrdiff_t>(jobs.size());
    for (const Unreadable& part : listing.unreadable) {
      messages.Error(
          std::string("cannot read ") + (part.folder ? "the folder " : "") +
          Escaped((source / part.relative).string()) + ": " + part.reason);
      jobs.push_back(Job{
          part.relative, source / part.relative, {}, part.reason, part.folder});
    }
    // Both lists come sorted.
    std::inplace_merge(
        jobs.begin(), jobs.begin() + files_end, jobs.end(),
        [](const Job& a, const Job& b) { return a.relative < b.relative; });
    return jobs;
  }

  // Gives every file its DXF under DEST (the RUL goes beside it), and
  // refuses, before anything is written, two files whose exports would
  // land on one path: front.grd and front.GRD both become front.dxf. Paths
  // are compared without case, since DXF receivers and the folders they
  // read from often do not tell case apart.
  void ExportDestinations(std::vector<Job>* jobs) const {
    std::map<std::string, const Job*> taken;
    for (Job& job : *jobs) {
      if (!job.unreadable.empty()) continue;
      job.destination.replace_extension(".dxf");
      const std::string key = interchange::UpperAscii(
          job.destination.lexically_normal().generic_string());
      const auto [at, fresh] = taken.emplace(key, &job);
      if (!fresh) {
        throw UsageError(Quoted(at->second->source.string()) + " and " +
                         Quoted(job.source.string()) +
                         " would both be exported to " +
                         Quoted(job.destination.string()) + " (and " +
                         Quoted(RulPathFor(job.destination.string())) +
                         "); nothing was written: rename one of them");
      }
    }
  }

  // With --style-per-folder: the files of each folder as one job, a style,
  // in the order of their paths, exported to DEST/REL/NAME.dxf with NAME
  // the folder's own name (SRC's for its own files). Parts that cannot be
  // read stay jobs of their own.
  static std::vector<Job> StylesPerFolder(std::vector<Job> jobs,
                                          const fs::path& source,
                                          const fs::path& destination) {
    std::vector<Job> styles;
    std::map<fs::path, std::size_t> style_of;  // Folder -> index in styles.
    for (Job& job : jobs) {
      if (!job.unreadable.empty()) {
        styles.push_back(std::move(job));
        continue;
      }
      const fs::path folder = job.relative.parent_path();
      const auto [at, fresh] = style_of.emplace(folder, styles.size());
      if (!fresh) {
        styles[at->second].more_sources.push_back(job.source);
        continue;
      }
      fs::path name = folder.filename();
      if (name.empty()) {
        const fs::path whole = fs::absolute(source).lexically_normal();
        name = whole.has_filename() ? whole.filename()
                                    : whole.parent_path().filename();
      }
      job.relative = folder / name;
      job.relative += ".dxf";
      job.destination = destination / job.relative;
      styles.push_back(std::move(job));
    }
    return styles;
  }

  // What the run record says of the run, from its start on.
  static RunFacts FactsOf(const fs::path& source, const fs::path& destination,
                          unsigned workers) {
    // Absolute by spelling, without a final '/': links are followed when
    // the report reads the files again.
    const auto absolute = [](const fs::path& path) {
      std::error_code ec;
      fs::path full = fs::absolute(path, ec).lexically_normal();
      if (!full.has_filename() && full != full.root_path()) {
        full = full.parent_path();
      }
      return full.string();
    };
    RunFacts facts;
    facts.source = absolute(source);
    facts.destination = absolute(destination);
    facts.jobs = workers;
    facts.started = std::chrono::system_clock::now();
    return facts;
  }

  // --jobs, or the number of cores; never more than there are files, and at
  // least one.
  unsigned Workers(std::size_t files) const {
    const unsigned wanted =
        jobs_ > 0 ? static_cast<unsigned>(jobs_)
                  : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(wanted, files)));
  }

  OutputGuard guard_;
  std::string export_;
  ExportCommandLine export_line_;
  std::string source_;
  std::string destination_;
  int jobs_ = 0;
  bool all_ = false;
  std::vector<std::string> globs_;
  bool changed_only_ = false;
  bool style_per_folder_ = false;
  std::string log_path_;
  std::string html_path_;
  Verbosity verbosity_ = Verbosity::kNormal;
};

}  // namespace

std::unique_ptr<Command> MakeBatchCommand() {
  return std::make_unique<BatchCommand>();
}

}  // namespace tolvan::cli
