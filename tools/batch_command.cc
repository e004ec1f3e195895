// tolvan batch SRC DEST: converts every grade file under a folder into the
// same place under another, several at a time.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "command.h"
#include "file_walk.h"
#include "model/messages.h"
#include "model/result.h"
#include "model/run_state.h"
#include "outcome.h"
#include "output/replace_file.h"
#include "platform.h"
#include "plugin/run.h"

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

constexpr std::array<const char*, kRowCount> kRowLabels = {
    "converted",
    "copied (no conversion needed)",
    "skipped (no conversion needed)",
    "cannot open the input (3)",
    "cannot write the output (4)",
    "cannot be read (5)",
    "out of sequence or INTER mark (6)",
    "refused: the output is an input",
    "failed inside the library (0)",
};

struct Job {
  fs::path relative;
  fs::path source;
  fs::path destination;
};

struct JobOutcome {
  Row row = kRowLibrary;
  int result = kRunFailedInLibrary;
  std::string report;  // The run's messages.
  std::string detail;  // What happened, in plain words.

  bool failed() const {
    return row != kRowConverted && row != kRowCopied && row != kRowSkipped;
  }
  const char* word() const {
    switch (row) {
      case kRowConverted:
        return "converted";
      case kRowCopied:
        return "copied";
      case kRowSkipped:
        return "skipped";
      default:
        return "failed";
    }
  }
};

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
    default:
      return kRowLibrary;
  }
}

// Copies `from` to `to` so that `to` holds either its old content or the
// whole copy.
bool CopyWhole(const fs::path& from, const fs::path& to, std::string* why) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    *why = "cannot open " + from.string() + " to copy it";
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  if (in.bad()) {
    *why = "cannot read " + from.string() + " to copy it";
    return false;
  }
  ReplaceFile out;
  if (!out.Open(to.string())) {
    *why = "cannot create " + to.string();
    return false;
  }
  if (!out.Write(bytes) || !out.Commit()) {
    *why = "cannot write " + to.string() + " whole; it was left as it was";
    return false;
  }
  return true;
}

struct BatchOptions {
  bool changed_only = false;
  // Every input, as canonical paths: an output that is one of them is
  // refused.
  std::set<fs::path> inputs;
};

JobOutcome RunJob(const Job& job, const BatchOptions& options) {
  JobOutcome outcome;
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(job.destination, ec);
  if (!ec && options.inputs.count(target) != 0) {
    outcome.row = kRowOverwrite;
    outcome.detail = "refused: the output " + job.destination.string() +
                     " is an input; nothing was written";
    return outcome;
  }
  const fs::path folder = job.destination.parent_path();
  fs::create_directories(folder, ec);
  if (ec && !fs::is_directory(folder)) {
    outcome.row = kRowNotWritten;
    outcome.result = kOutputNotWritten;
    outcome.detail =
        "cannot create the folder " + folder.string() + ": " + ec.message();
    return outcome;
  }

  RunState state;
  state.CopyReportTo(&outcome.report);
  try {
    outcome.result = RunGradeMain(job.source.string().c_str(),
                                  job.destination.string().c_str(),
                                  /*write_report=*/false, &state);
  } catch (const std::bad_alloc&) {
    outcome.result = kRunFailedInLibrary;
  }
  const std::string source = job.source.string();
  if (outcome.result == kNoConversionNeeded) {
    if (options.changed_only) {
      outcome.row = kRowSkipped;
      outcome.detail = "no conversion needed; not copied";
    } else if (std::string why; CopyWhole(job.source, job.destination, &why)) {
      outcome.row = kRowCopied;
      outcome.detail = "no conversion needed; copied";
    } else {
      outcome.row = kRowNotWritten;
      outcome.detail = "no conversion needed, but the copy failed: " + why;
    }
    return outcome;
  }
  outcome.row = RowForResult(outcome.result);
  outcome.detail = DescribeResult(outcome.result, outcome.report,
                                  state.inter_flag != 0, source);
  return outcome;
}

// Whatever goes wrong in one file stays with that file.
JobOutcome RunJobSafely(const Job& job, const BatchOptions& options) {
  try {
    return RunJob(job, options);
  } catch (const std::exception& e) {
    JobOutcome outcome;
    outcome.detail = std::string("failed: ") + e.what();
    return outcome;
  }
}

std::string Duration(double seconds) {
  const auto whole = static_cast<std::int64_t>(seconds + 0.5);
  if (whole >= 3600) {
    return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60,
                       whole % 60);
  }
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// Progress on standard error: a bar redrawn in place on a terminal, one
// line per finished file otherwise. Called from every worker.
class Progress {
 public:
  Progress(std::size_t total, bool terminal, bool quiet)
      : total_(total), terminal_(terminal), quiet_(quiet) {}

  void FileDone(const Job& job, const JobOutcome& outcome) {
    if (quiet_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (!terminal_) {
      std::cerr << fmt::format("[{}/{}] {} {}", done_, total_, outcome.word(),
                               job.relative.generic_string());
      if (outcome.failed()) std::cerr << ": " << outcome.detail;
      std::cerr << "\n";
      return;
    }
    const Clock::time_point now = Clock::now();
    if (done_ == total_ || now - last_draw_ >= std::chrono::milliseconds(100)) {
      last_draw_ = now;
      Draw(now);
    }
  }

  // Ends the bar's line; the last file has drawn it full.
  void Finish() {
    if (quiet_ || !terminal_ || total_ == 0) return;
    std::cerr << "\n" << std::flush;
  }

 private:
  void Draw(Clock::time_point now) {
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    const std::string left =
        rate > 0 ? Duration(static_cast<double>(total_ - done_) / rate)
                 : "--:--";
    std::cerr << fmt::format("\r[{}{}] {}/{} files  {:.1f} files/s  {} left",
                             std::string(filled, '#'),
                             std::string(kWidth - filled, '.'), done_, total_,
                             rate, left)
              << "\x1b[K" << std::flush;
  }

  std::mutex mutex_;
  const std::size_t total_;
  std::size_t done_ = 0;
  const bool terminal_;
  const bool quiet_;
  const Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_{};
};

bool EndsWithCsv(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension == ".csv";
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Writes one record per file, in the order of `jobs`.
void WriteLog(std::ostream& log, bool csv, const std::vector<Job>& jobs,
              const std::vector<JobOutcome>& outcomes) {
  if (csv) {
    log << "path,source,destination,outcome,result,detail,messages\n";
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    const JobOutcome& outcome = outcomes[i];
    const std::vector<std::string> messages = ReportLines(outcome.report);
    if (csv) {
      std::string joined;
      for (const std::string& m : messages) {
        joined += (joined.empty() ? "" : "; ") + m;
      }
      log << CsvField(job.relative.generic_string()) << ','
          << CsvField(job.source.string()) << ','
          << CsvField(job.destination.string()) << ',' << outcome.word() << ','
          << outcome.result << ',' << CsvField(outcome.detail) << ','
          << CsvField(joined) << '\n';
    } else {
      nlohmann::ordered_json record;
      record["path"] = job.relative.generic_string();
      record["source"] = job.source.string();
      record["destination"] = job.destination.string();
      record["outcome"] = outcome.word();
      record["result"] = outcome.result;
      record["detail"] = outcome.detail;
      record["messages"] = messages;
      // Paths are bytes, not always UTF-8: such sequences become U+FFFD.
      log << record.dump(-1, ' ', false,
                         nlohmann::ordered_json::error_handler_t::replace)
          << '\n';
    }
  }
}

void PrintSummary(const std::vector<Job>& jobs,
                  const std::vector<JobOutcome>& outcomes, unsigned workers,
                  double seconds) {
  std::array<std::size_t, kRowCount> counts{};
  for (const JobOutcome& outcome : outcomes) ++counts[outcome.row];
  const std::size_t failed = jobs.size() - counts[kRowConverted] -
                             counts[kRowCopied] - counts[kRowSkipped];
  fmt::print("{} files in {:.2f} s with {} {}: {} converted, {} failed\n\n",
             jobs.size(), seconds, workers, workers == 1 ? "job" : "jobs",
             counts[kRowConverted], failed);
  fmt::print("{:<36}{:>7}\n", "outcome", "files");
  for (std::size_t row = 0; row < kRowCount; ++row) {
    if (counts[row] == 0 && row != kRowConverted) continue;
    fmt::print("{:<36}{:>7}\n", kRowLabels[row], counts[row]);
  }
  fmt::print("{:<36}{:>7}\n", "total", jobs.size());
  if (failed == 0) return;
  fmt::print("\nfailed:\n");
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!outcomes[i].failed()) continue;
    fmt::print("  {}: {}\n", jobs[i].relative.generic_string(),
               outcomes[i].detail);
    for (const std::string& message : ReportLines(outcomes[i].report)) {
      fmt::print("    {}\n", message);
    }
  }
}

// True when `inner` is `outer` or lies under it (both canonical).
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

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
    std::error_code ec;
    const fs::path source(source_);
    const fs::path destination(destination_);
    const fs::file_status status = fs::status(source, ec);
    if (!fs::exists(status)) {
      std::cerr << "tolvan batch: cannot open the folder " << source_
                << ": no such folder\n";
      return kExitInputNotOpened;
    }
    if (!fs::is_directory(status)) {
      throw UsageError("SRC " + source_ +
                       " is not a folder; 'tolvan convert' converts one file");
    }
    const fs::path source_canon = fs::canonical(source, ec);
    if (ec) {
      std::cerr << "tolvan batch: cannot open the folder " << source_ << ": "
                << ec.message() << "\n";
      return kExitInputNotOpened;
    }
    const fs::path destination_canon = fs::weakly_canonical(destination, ec);
    if (!ec && destination_canon == source_canon) {
      throw UsageError("DEST is SRC: batch never writes over its inputs");
    }
    // DEST under SRC: its files are outputs, never inputs.
    const fs::path skip = !ec && IsWithin(destination_canon, source_canon)
                              ? destination_canon
                              : fs::path();

    FileSelection selection;
    selection.all = all_;
    selection.globs = globs_;
    std::vector<std::string> problems;
    const std::vector<fs::path> files =
        ListFiles(source, selection, skip, &problems);
    for (const std::string& problem : problems) {
      std::cerr << "tolvan batch: " << problem << "\n";
    }

    BatchOptions options;
    options.changed_only = changed_only_;
    std::vector<Job> jobs;
    jobs.reserve(files.size());
    for (const fs::path& relative : files) {
      Job job{relative, source / relative, destination / relative};
      fs::path input = fs::weakly_canonical(job.source, ec);
      if (!ec) options.inputs.insert(std::move(input));
      jobs.push_back(std::move(job));
    }

    std::ofstream log;
    if (!log_path_.empty()) {
      const fs::path log_canon = fs::weakly_canonical(log_path_, ec);
      if (!ec && options.inputs.count(log_canon) != 0) {
        throw UsageError("the log file " + log_path_ + " is one of the inputs");
      }
      log.open(log_path_, std::ios::binary | std::ios::trunc);
      if (!log) {
        std::cerr << "tolvan batch: cannot create the log file " << log_path_
                  << "\n";
        return kExitOutputNotWritten;
      }
    }
    fs::create_directories(destination, ec);
    if (!fs::is_directory(destination)) {
      std::cerr << "tolvan batch: cannot create the folder " << destination_
                << (ec ? ": " + ec.message() : "") << "\n";
      return kExitOutputNotWritten;
    }
    if (jobs.empty()) {
      std::cerr << "tolvan batch: no grade files under " << source_
                << (all_ || !globs_.empty()
                        ? "\n"
                        : " (files ending in .grd; --all or --glob takes "
                          "others)\n");
    }

    unsigned workers = jobs_ > 0
                           ? static_cast<unsigned>(jobs_)
                           : std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(workers, jobs.size())));

    const Clock::time_point start = Clock::now();
    std::vector<JobOutcome> outcomes(jobs.size());
    Progress progress(jobs.size(), StderrIsTerminal(), quiet_);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
        outcomes[i] = RunJobSafely(jobs[i], options);
        progress.FileDone(jobs[i], outcomes[i]);
      }
    };
    {
      std::vector<std::jthread> threads;
      for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
      work();
    }  // The jthreads join here.
    progress.Finish();
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count();

    PrintSummary(jobs, outcomes, workers, seconds);
    std::cout << std::flush;
    int code = std::any_of(outcomes.begin(), outcomes.end(),
                           [](const JobOutcome& o) { return o.failed(); })
                   ? kExitNeedsWork
                   : kExitOk;
    if (log.is_open()) {
      WriteLog(log, EndsWithCsv(log_path_), jobs, outcomes);
      log.close();
      if (!log) {
        std::cerr << "tolvan batch: cannot write the log file " << log_path_
                  << "\n";
        code = kExitOutputNotWritten;
      }
    }
    return code;
  }

 private:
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
