#include "batch/log.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/json_text.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "files/temporaries.h"
#include "output/replace_file.h"
#include "report/file_stamp.h"
#include "report/piece_changes.h"

namespace tolvan::cli {

LogFormat LogFormatFor(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension == ".csv" ? LogFormat::kCsv : LogFormat::kJsonLines;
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

std::string CsvTextField(const std::string& text) {
  const bool formula =
      !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' ||
                        text[0] == '@' || text[0] == '\t' || text[0] == '\r');
  return CsvField(formula ? "'" + text : text);
}

std::string LogHeader(LogFormat format) {
  return format == LogFormat::kCsv
             ? "path,source,destination,outcome,result,failure,message,"
               "report\n"
             : "";
}

std::string LogRecord(const Job& job, const JobOutcome& outcome,
                      LogFormat format) {
  const std::vector<std::string> report = ReportLines(outcome.report);
  const std::string path =
      job.relative.generic_string() + (job.folder ? "/" : "");
  const bool has_result = outcome.result != kNoResult;
  if (format == LogFormat::kCsv) {
    std::string joined;
    for (const std::string& line : report) {
      joined += (joined.empty() ? "" : "; ") + line;
    }
    return CsvTextField(path) + ',' + CsvTextField(job.source.string()) + ',' +
           CsvTextField(job.destination.string()) + ',' + outcome.word() + ',' +
           (has_result ? std::to_string(outcome.result) : "") + ',' +
           (outcome.failed() ? outcome.failure : "none") + ',' +
           CsvTextField(outcome.detail) + ',' + CsvTextField(joined) + '\n';
  }
  Json record = Json::object();
  PutText(record, "path", path);
  PutText(record, "source", job.source.string());
  if (job.destination.empty()) {
    record["destination"] = nullptr;
  } else {
    PutText(record, "destination", job.destination.string());
  }
  record["outcome"] = outcome.word();
  record["result"] = has_result ? Json(outcome.result) : Json(nullptr);
  record["failure"] = outcome.failed() ? outcome.failure : "none";
  record["message"] = outcome.detail;
  record["report"] = report;
  record["changes"] =
      outcome.counts ? ChangesJson(*outcome.counts) : Json(nullptr);
  if (outcome.input) {
    Json input = Json::object();
    input["size"] = outcome.input->size;
    input["modified"] =
        UtcTime(outcome.input->seconds, outcome.input->nanoseconds);
    record["input"] = std::move(input);
  } else {
    record["input"] = nullptr;
  }
  std::string text = Dump(record, -1);
  if (outcome.exported) {
    // The export's object is the record's last member.
    text.pop_back();
    text += ",\"export\":" + *outcome.exported + '}';
  }
  return text + '\n';
}

std::string RunRecord(const RunFacts& run, LogFormat format) {
  if (format == LogFormat::kCsv) return "";
  Json facts = Json::object();
  facts["tool"] = "tolvan";
  facts["version"] = TOLVAN_TOOL_VERSION;
  PutText(facts, "source", run.source);
  PutText(facts, "destination", run.destination);
  facts["jobs"] = run.jobs;
  facts["started"] = UtcTime(run.started);
  facts["seconds"] = run.seconds ? Json(*run.seconds) : Json(nullptr);
  Json record = Json::object();
  record["run"] = std::move(facts);
  return Dump(record, -1) + '\n';
}

BatchLog::BatchLog(std::ostream& out, LogFormat format)
    : out_(out), format_(format) {
  out_ << LogHeader(format_);
}

void BatchLog::Add(const Job& job, const JobOutcome& outcome) {
  out_ << LogRecord(job, outcome, format_);
}

PartialLog::~PartialLog() {
  if (fd_ >= 0) close(fd_);
}

bool PartialLog::Open(const std::string& path, LogFormat format,
                      std::string* why) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *why = SystemReason(errno);
    return false;
  }
  path_ = path;
  format_ = format;
  Write(LogHeader(format));
  if (error_ == 0) return true;
  *why = SystemReason(error_);
  return false;
}

void PartialLog::Add(const Job& job, const JobOutcome& outcome) {
  // A file that fails while a signal ends the run failed because its
  // temporary file was removed: the record would blame the file.
  if (fd_ < 0 || ProcessIsEnding()) return;
  Write(LogRecord(job, outcome, format_));
}

void PartialLog::AddRun(const RunFacts& run) {
  if (fd_ < 0) return;
  Write(RunRecord(run, format_));
}

void PartialLog::Write(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::size_t done = 0;
  while (error_ == 0 && done < text.size()) {
    const ssize_t n = write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string PartialLog::error() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return error_ == 0 ? std::string() : SystemReason(error_);
}

void PartialLog::Remove() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(path_.c_str());
}

std::string PartialPath(const std::string& log_path) {
  return log_path + ".partial";
}

bool UsesPartial(const std::string& log_path) {
  if (OwnDescriptorOf(log_path) >= 0) return false;
  struct stat info {};
  return stat(log_path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

}  // namespace tolvan::cli
