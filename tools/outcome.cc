#include "outcome.h"

#include <filesystem>
#include <system_error>

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

// A record that cannot be read, as "section s (what), line n".
std::string DescribeUnreadable(const RunFailure& failure) {
  // The only unreadable record without a message of its own.
  if (failure.section <= 1) {
    return "cannot be read: the header record (line 1) is missing or "
           "unreadable";
  }
  const char* what = failure.section == 2   ? " (point records)"
                     : failure.section == 3 ? " (size table)"
                     : failure.section == 4 ? " (growth records)"
                                            : "";
  return "cannot be read: section " + std::to_string(failure.section) + what +
         ", line " + std::to_string(failure.line);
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

std::string DescribeResult(const RunOutcome& outcome,
                           const std::string& input) {
  if (outcome.result == kConverted) return "converted";
  if (outcome.result == kNoConversionNeeded) return "no conversion needed";
  switch (outcome.failure.kind) {
    case FailureKind::kInputNotOpened:
      return DescribeMissingInput(input);
    case FailureKind::kOutputNotOpened:
      return "cannot create the output (a missing folder, a folder, or no "
             "permission); nothing was written";
    case FailureKind::kOutputNotWritten:
      return "cannot write the output whole (the disk is full, or a write, "
             "the close or the move into place failed); the output was left "
             "as it was";
    case FailureKind::kValueDoesNotFit:
      return "cannot be written: a value does not fit its columns";
    case FailureKind::kRecordUnreadable:
      return DescribeUnreadable(outcome.failure);
    case FailureKind::kOutOfSequence:
      return "refused: the growth records are not in the expected sequence";
    case FailureKind::kInterMark:
      return "refused: a line carries the INTER mark (INTER with a blank "
             "line type), so the piece cannot be read whole; nothing was "
             "written";
    case FailureKind::kInternalError:
      return "failed inside the library; nothing was written";
    case FailureKind::kOutOfMemory:
    case FailureKind::kNone:
      break;
  }
  return "failed inside the library (out of memory); nothing was written";
}

}  // namespace tolvan::cli
