// The report made from a batch log: the records read back, each input
// looked at again (missing, or changed since the run), and the pictures of
// the pieces that changed or failed drawn from the inputs as they are.
#ifndef TOLVAN_TOOLS_REPORT_LOG_REPORT_H_
#define TOLVAN_TOOLS_REPORT_LOG_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "report/report_page.h"

namespace tolvan::cli {

// Whether `text` looks like a CSV log: its first line is the CSV header.
bool IsCsvLog(std::string_view text);

// Reads a JSON log ($defs/batch_run, then $defs/batch_record per line) into
// `report`. False, with the line and what is wrong in `why`, for text that
// is no such log.
bool ReadLog(std::string_view text, Report* report, std::string* why);

// A record's path under SRC as bytes: path_bytes when the log has them.
std::string RecordPath(const JsonValue& record);
// The run's SRC or DEST ("source", "destination") as bytes.
std::string RunPath(const JsonValue& run, const char* key);

// Looks at every file's input under the run's SRC, marks those missing or
// changed since the run, and draws the pictures of the files that were
// converted or failed, on `workers` threads.
void ExamineFiles(Report* report, unsigned workers);

// What PageOfLog made besides the page.
struct PageFacts {
  std::size_t pictures = 0;  // Files with a picture.
  // Files marked since the run: input missing or changed, output missing.
  std::size_t marked = 0;
  // Every file's input under SRC, which nothing may be written over.
  std::vector<std::string> inputs;
};

// The page of the JSON log `text` (named `log_name` on the page): ReadLog,
// ExamineFiles and ReportPage. False, with the reason in `why`, when `text`
// is no JSON log.
bool PageOfLog(std::string_view text, const std::string& log_name,
               unsigned workers, std::string* page, PageFacts* facts,
               std::string* why);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_REPORT_LOG_REPORT_H_
