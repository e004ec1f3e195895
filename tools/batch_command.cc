// tolvan batch SRC DEST: converts every grade file under a folder into the
// same place under another, several at a time. The pieces live in batch/:
// the per-file job, the path guard, the progress, the log and the summary.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch/job.h"
#include "batch/log.h"
#include "batch/path_guard.h"
#include "batch/progress.h"
#include "batch/summary.h"
#include "command.h"
#include "file_walk.h"
#include "outcome.h"
#include "platform.h"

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
    "linked folders are not entered, and DEST is not entered when it lies "
    "under SRC.\n"
    "Files that need no conversion are copied to DEST unchanged, unless "
    "--changed-only. A file that fails leaves its DEST path as it was. "
    "Nothing is ever written over an input, and no run report (QRVGRADE.REP) "
    "is written: the messages go to the summary and to the --log file.\n"
    "--log FILE writes one record per file, in the order of the paths: JSON "
    "lines, or CSV when FILE ends in .csv.\n"
    "\n"
    "Exit codes:\n"
    "  0  every file was converted, copied or skipped\n"
    "  1  some file failed (see the summary)\n"
    "  2  bad command line\n"
    "  3  SRC cannot be opened\n"
    "  4  DEST or the log file cannot be created or written";

// Runs `run(i)` for every i below `count` on `workers` threads, this one
// included.
template <typename Run>
void RunOnThreads(std::size_t count, unsigned workers, const Run& run) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) run(i);
  };
  std::vector<std::jthread> threads;
  for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
}  // The jthreads join here.

class BatchCommand : public Command {
 public:
  void Configure(CLI::App& app) override {
    app.add_option("SRC", source_, "Folder of grade files to convert")
        ->required();
    app.add_option("DEST", destination_,
                   "Folder for the converted files (created if needed)")
        ->required();
    app.add_option("-j,--jobs", jobs_,
                   "Files converted at once (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    CLI::Option* all =
        app.add_flag("--all", all_, "Take every regular file under SRC");
    app.add_option("--glob", globs_,
                   "Take the files whose name matches PATTERN (repeatable)")
        ->type_name("PATTERN")
        ->allow_extra_args(false)
        ->excludes(all);
    app.add_flag("--changed-only", changed_only_,
                 "Do not copy files that need no conversion");
    app.add_option("--log", log_path_,
                   "Write a record per file: JSON lines, or CSV for *.csv")
        ->type_name("FILE");
    app.add_flag("-q,--quiet", quiet_, "Show no progress");
    app.footer(kFooter);
  }

  int Run() override {
    const fs::path source(source_);
    const fs::path destination(destination_);
    fs::path source_canon;
    if (!OpenSource(&source_canon)) return kExitInputNotOpened;
    PathGuard guard(source_canon, destination);
    if (guard.DestinationIsSource()) {
      throw UsageError("DEST is SRC: batch never writes over its inputs");
    }
    const std::vector<Job> jobs = ListJobs(source, destination, &guard);
    std::ofstream log;
    if (!OpenLog(guard, &log) || !MakeFolder(destination)) {
      return kExitOutputNotWritten;
    }
    if (jobs.empty()) {
      std::cerr << "tolvan batch: no grade files under " << source_
                << (all_ || !globs_.empty()
                        ? "\n"
                        : " (files ending in .grd; --all or --glob takes "
                          "others)\n");
    }

    const unsigned workers = Workers(jobs.size());
    const Clock::time_point start = Clock::now();
    std::vector<JobOutcome> outcomes(jobs.size());
    Progress progress(std::cerr, jobs.size(), StderrIsTerminal(), quiet_);
    const JobOptions options{changed_only_, &guard};
    RunOnThreads(jobs.size(), workers, [&](std::size_t i) {
      outcomes[i] = RunJob(jobs[i], options);
      progress.FileDone(jobs[i], outcomes[i]);
    });
    progress.Finish();
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count();

    std::cout << SummaryText(jobs, outcomes, workers, seconds) << std::flush;
    if (log.is_open() && !WriteLog(jobs, outcomes, &log)) {
      return kExitOutputNotWritten;
    }
    return TallyOutcomes(outcomes).failed > 0 ? kExitNeedsWork : kExitOk;
  }

 private:
  // Checks that SRC is a folder (a file is a usage error) and gives its
  // canonical path; false, with the reason on standard error, when it cannot
  // be opened.
  bool OpenSource(fs::path* canonical) const {
    std::error_code ec;
    const fs::file_status status = fs::status(source_, ec);
    if (!fs::exists(status)) {
      std::cerr << "tolvan batch: cannot open the folder " << source_
                << ": no such folder\n";
      return false;
    }
    if (!fs::is_directory(status)) {
      throw UsageError("SRC " + source_ +
                       " is not a folder; 'tolvan convert' converts one file");
    }
    *canonical = fs::canonical(source_, ec);
    if (ec) {
      std::cerr << "tolvan batch: cannot open the folder " << source_ << ": "
                << ec.message() << "\n";
      return false;
    }
    return true;
  }

  // Creates or truncates the --log file, if one was asked for; an input is
  // a usage error. False when it cannot be created.
  bool OpenLog(const PathGuard& guard, std::ofstream* log) const {
    if (log_path_.empty()) return true;
    if (guard.IsInput(log_path_)) {
      throw UsageError("the log file " + log_path_ + " is one of the inputs");
    }
    log->open(log_path_, std::ios::binary | std::ios::trunc);
    if (*log) return true;
    std::cerr << "tolvan batch: cannot create the log file " << log_path_
              << "\n";
    return false;
  }

  // Creates DEST with its parents; false when it is no folder afterwards.
  bool MakeFolder(const fs::path& destination) const {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (fs::is_directory(destination)) return true;
    std::cerr << "tolvan batch: cannot create the folder " << destination_
              << (ec ? ": " + ec.message() : "") << "\n";
    return false;
  }

  // Writes one record per file, in the order of the paths, and closes the
  // log. False when that fails.
  bool WriteLog(const std::vector<Job>& jobs,
                const std::vector<JobOutcome>& outcomes,
                std::ofstream* log) const {
    BatchLog records(*log, LogFormatFor(log_path_));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      records.Add(jobs[i], outcomes[i]);
    }
    log->close();
    if (*log) return true;
    std::cerr << "tolvan batch: cannot write the log file " << log_path_
              << "\n";
    return false;
  }

  // The files under `source` that the selection takes, each with its place
  // under `destination`; every one becomes an input of `guard`. Folders that
  // cannot be read are named on standard error.
  std::vector<Job> ListJobs(const fs::path& source, const fs::path& destination,
                            PathGuard* guard) const {
    FileSelection selection;
    selection.all = all_;
    selection.globs = globs_;
    std::vector<std::string> problems;
    const std::vector<fs::path> files = ListFiles(
        source, selection, guard->DestinationInsideSource(), &problems);
    for (const std::string& problem : problems) {
      std::cerr << "tolvan batch: " << problem << "\n";
    }
    std::vector<Job> jobs;
    jobs.reserve(files.size());
    for (const fs::path& relative : files) {
      Job job{relative, source / relative, destination / relative};
      guard->AddInput(job.source);
      jobs.push_back(std::move(job));
    }
    return jobs;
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

  std::string source_;
  std::string destination_;
  int jobs_ = 0;
  bool all_ = false;
  std::vector<std::string> globs_;
  bool changed_only_ = false;
  std::string log_path_;
  bool quiet_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeBatchCommand() {
  return std::make_unique<BatchCommand>();
}

}  // namespace tolvan::cli
