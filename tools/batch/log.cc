#include "batch/log.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "outcome.h"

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

BatchLog::BatchLog(std::ostream& out, LogFormat format)
    : out_(out), format_(format) {
  if (format_ == LogFormat::kCsv) {
    out_ << "path,source,destination,outcome,result,detail,messages\n";
  }
}

void BatchLog::Add(const Job& job, const JobOutcome& outcome) {
  const std::vector<std::string> messages = ReportLines(outcome.report);
  if (format_ == LogFormat::kCsv) {
    std::string joined;
    for (const std::string& m : messages) {
      joined += (joined.empty() ? "" : "; ") + m;
    }
    out_ << CsvField(job.relative.generic_string()) << ','
         << CsvField(job.source.string()) << ','
         << CsvField(job.destination.string()) << ',' << outcome.word() << ','
         << outcome.result << ',' << CsvField(outcome.detail) << ','
         << CsvField(joined) << '\n';
    return;
  }
  nlohmann::ordered_json record;
  record["path"] = job.relative.generic_string();
  record["source"] = job.source.string();
  record["destination"] = job.destination.string();
  record["outcome"] = outcome.word();
  record["result"] = outcome.result;
  record["detail"] = outcome.detail;
  record["messages"] = messages;
  // Paths are bytes, not always UTF-8: such sequences become U+FFFD.
  out_ << record.dump(-1, ' ', false,
                      nlohmann::ordered_json::error_handler_t::replace)
       << '\n';
}

}  // namespace tolvan::cli
