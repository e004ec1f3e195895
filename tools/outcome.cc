#include "outcome.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "model/result.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Reads the number at the start of `text`; false when there is none.
bool LeadingNumber(std::string_view text, long long* value) {
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end != text.data();
}

// "UNABLE TO READ SECTION s - LINE n." as "section s (what), line n".
std::string DescribeUnreadable(const std::vector<std::string>& lines) {
  constexpr std::string_view kPrefix = "UNABLE TO READ SECTION ";
  constexpr std::string_view kLine = " - LINE ";
  for (const std::string& line : lines) {
    std::string_view text = line;
    if (!StartsWith(text, kPrefix)) continue;
    text.remove_prefix(kPrefix.size());
    long long section = 0;
    long long number = 0;
    const std::size_t dash = text.find(kLine);
    if (dash == std::string_view::npos || !LeadingNumber(text, &section) ||
        !LeadingNumber(text.substr(dash + kLine.size()), &number)) {
      continue;
    }
    const char* what = section == 2   ? " (point records)"
                       : section == 3 ? " (size table)"
                       : section == 4 ? " (growth records)"
                                      : "";
    return "cannot be read: section " + std::to_string(section) + what +
           ", line " + std::to_string(number);
  }
  // The only unreadable record without a message of its own.
  return "cannot be read: the header record (line 1) is missing or unreadable";
}

std::string DescribeMissingInput(const std::string& input) {
  std::error_code ec;
  const fs::file_status status = fs::status(input, ec);
  if (!fs::exists(status)) return "cannot open the input: no such file";
  if (fs::is_directory(status)) {
    return "cannot open the input: it is a folder, not a file";
  }
  return "cannot open the input: permission denied or not readable";
}

std::string DescribeNotWritten(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (StartsWith(line, "UNABLE TO OPEN FILE")) {
      return "cannot create the output (a missing folder, a folder, or no "
             "permission); nothing was written";
    }
  }
  for (const std::string& line : lines) {
    if (StartsWith(line, "UNABLE TO WRITE FILE")) {
      return "cannot write the output whole (a value does not fit its "
             "columns, or the disk is full); the output was left as it was";
    }
  }
  return "cannot be written: a value does not fit its columns";
}

}  // namespace

int ExitCodeForResult(int result) {
  switch (result) {
    case kConverted:
    case kNoConversionNeeded:
      return kExitOk;
    case kInputNotOpened:
      return kExitInputNotOpened;
    case kOutputNotWritten:
      return kExitOutputNotWritten;
    case kRecordUnreadable:
      return kExitUnreadable;
    case kSequenceOrInter:
      return kExitSequenceOrInter;
    default:
      return kExitFailedInLibrary;
  }
}

std::vector<std::string> ReportLines(std::string_view report) {
  std::vector<std::string> lines;
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    lines.emplace_back(report.substr(0, end));
    if (end == std::string_view::npos) break;
    report.remove_prefix(end + 1);
  }
  return lines;
}

std::string DescribeResult(int result, std::string_view report, bool inter,
                           const std::string& input) {
  const std::vector<std::string> lines = ReportLines(report);
  switch (result) {
    case kConverted:
      return "converted";
    case kNoConversionNeeded:
      return "no conversion needed";
    case kInputNotOpened:
      return DescribeMissingInput(input);
    case kOutputNotWritten:
      return DescribeNotWritten(lines);
    case kRecordUnreadable:
      return DescribeUnreadable(lines);
    case kSequenceOrInter:
      if (inter) {
        return "refused: a line carries the INTER mark (INTER with a blank "
               "line type), so the piece cannot be read whole; nothing was "
               "written";
      }
      return "refused: the growth records are not in the expected sequence";
    default:
      return "failed inside the library (out of memory); nothing was written";
  }
}

}  // namespace tolvan::cli
