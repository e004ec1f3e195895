/*
 * Turns a finished run into an exit code and into the words people and programs read about it.
 * DescribeResult looks at the result code first, then at the failure kind, and hands the longer
 * cases to helpers for unreadable records, growth sequence, the INTER mark, output failures and
 * values too wide. Several helpers take a survey of the input that may be null; they then leave
 * out the places and reasons only it can give. The overload that takes an input path makes that
 * survey itself, and only for the failure kinds whose words use it.
 */
#include "cli/outcome.h"

#include <optional>

#include "cli/messages.h"
#include "files/survey.h"
#include "format/layout.h"
#include "normalise/changes.h"

namespace tolvan::cli {
namespace {

// " (line 7 of the file)" for a record the survey places in the file; else
// empty.
std::string FileLineOf(const FileSurvey* survey, int section,
                       std::int64_t line) {
  // The record number counts from one, so record 7 reads lines()[6], and zero means the survey has
  // no place for it. Zero has to be caught before the subtraction, which would wrap around in an
  // unsigned type.
  if (survey == nullptr) return "";
  const std::size_t record = survey->RecordLineOf(section, line);
  if (record == 0 || record > survey->lines().size()) return "";
  return " (line " + std::to_string(survey->lines()[record - 1].file_line) +
         " of the file)";
}

// A record that cannot be read: "section s (what), line n", where it stands
// in the file, and why.
std::string DescribeUnreadable(const RunFailure& failure,
                               const FileSurvey* survey) {
  const std::string why =
      survey != nullptr ? survey->WhyUnreadable(failure) : "";
  // The only unreadable record without a message of its own.
  if (failure.section <= 1) {
    // With no survey or no reason from it, the text leaves open whether the header is missing or
    // unreadable.
    if (why.empty()) {
      return "cannot be read: the header record (line 1) is missing or "
             "unreadable";
    }
    return "cannot be read: the header record (line 1): " + why;
  }
  const char* what = failure.section == 2   ? " (point records)"
                     : failure.section == 3 ? " (size table)"
                     : failure.section == 4 ? " (growth records)"
                                            : "";
  std::string text = "cannot be read: section " +
                     std::to_string(failure.section) + what + ", line " +
                     std::to_string(failure.line) +
                     FileLineOf(survey, failure.section, failure.line);
  if (!why.empty()) text += ": " + why;
  return text;
}

std::string DescribeOutOfSequence(const RunFailure& failure,
                                  const FileSurvey* survey) {
  std::string text =
      "refused: the growth records are not in the expected sequence";
  // A line of zero or less names no growth record, and the general sentence then stands alone.
  if (failure.line > 0) {
    text += ": growth record " + std::to_string(failure.line) +
            FileLineOf(survey, 4, failure.line) +
            " carries another rule number than its point";
  }
  return text;
}

// Words the refusal by where the first INTER mark stands, since the section decides what the mark
// did to the reading. Without a survey, or when it finds no mark, the text speaks of "a line" and
// gives no number.
std::string DescribeInterMark(const RunOutcome& outcome,
                              const FileSurvey* survey) {
  const std::optional<InterMarkPlace> place =
      survey != nullptr ? survey->FirstInterMark() : std::nullopt;
  constexpr char kMark[] =
      " carries the INTER mark (INTER in columns 41 to 45 and a blank line "
      "type)";
  std::string text = "refused: ";
  if (!place) {
    text +=
        std::string("a line") + kMark + ", so the piece cannot be read whole";
  } else {
    // Kept apart from the text because the note about CONVERSION NOT NEEDED. below names the same
    // line again.
    const std::string line = "line " + std::to_string(place->file_line);
    text += line;
    switch (place->section) {
      case 1:
        text += std::string(", the header record,") + kMark +
                ", so it cannot be read";
        break;
      case 2:
        text += std::string(kMark) +
                ": the point records end there and the lines after it were "
                "read as the size table, so the piece was not read whole";
        break;
      // A section other than 1, 2 and 3 is worded as a growth record.
      default:
        text += std::string(place->section == 3 ? ", in the size table,"
                                                : ", a growth record,") +
                kMark + ", so it cannot be read";
        break;
    }
    // The run reported CONVERSION NOT NEEDED. for what it read, which is
    // not the whole file.
    if (outcome.loaded && !outcome.normalise.changed) {
      // Returns here because this note already says that nothing was written; the common ending
      // would say it twice.
      text +=
          "; nothing was written (the report's CONVERSION NOT NEEDED. "
          "speaks of the lines before " +
          line + " only)";
      return text;
    }
  }
  return text + "; nothing was written";
}

// The fields that hold text, whose ValueNotFitting value is a length.
bool IsTextField(std::string_view field) {
  // The match is on the end of the name: "size name" is text, "point number" is not. The length is
  // compared first, as a field shorter than the ending would make the start position wrap and
  // substr throw.
  for (const std::string_view end : {"name", "label", "code", "type"}) {
    if (field.size() >= end.size() &&
        field.substr(field.size() - end.size()) == end) {
      return true;
    }
  }
  // Matches the first 11 characters, so a field that goes on after "header text" counts too.
  // substr cuts a shorter field without throwing.
  return field.substr(0, 11) == "header text";
}

// An output that could not be opened ends in "nothing was written"; a failure at a later step ends
// in a statement that the output was left as it was.
std::string DescribeOutputFailure(const RunFailure& failure,
                                  const std::string& output) {
  const std::string name = output.empty() ? "the output" : output;
  const std::string reason = SystemReason(failure.io.code);
  if (failure.kind == FailureKind::kOutputNotOpened) {
    if (failure.io.step == IoStep::kCreate) {
      return "cannot create a temporary file beside " + name + ": " + reason +
             "; nothing was written";
    }
    return "cannot open " + name + " for writing: " + reason +
           "; nothing was written";
  }
  std::string text;
  switch (failure.io.step) {
    case IoStep::kSync:
      text = "cannot force " + name + " to the disk: " + reason;
      break;
    case IoStep::kClose:
      text = "cannot close " + name + ": " + reason;
      break;
    case IoStep::kRename:
      text = "cannot move the converted file over " + name + ": " + reason;
      break;
    // Takes the write step and any other step without words of its own.
    default:
      text = "cannot write " + name + ": " + reason;
      break;
  }
  return text + "; " + name + " was left as it was";
}

}  // namespace

// Both successes become 0. Passing the result through would turn 2, no conversion needed, into
// kExitUsage. A result not listed here gives 7.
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

// Blank lines inside are kept and a final line end adds none: "a\n\nb" gives "a", "" and "b",
// while "a\n" gives "a" alone.
std::vector<std::string> ReportLines(std::string_view report) {
  std::vector<std::string> lines;
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    lines.emplace_back(report.substr(0, end));
    // Has to come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (end == std::string_view::npos) break;
    report.remove_prefix(end + 1);
  }
  return lines;
}

// There is no default case, so a compiler can point out a new kind that lacks a name. Until it has
// one it reads as "internal_error".
const char* FailureName(FailureKind kind) {
  switch (kind) {
    case FailureKind::kNone:
      return "none";
    case FailureKind::kInputNotOpened:
      return "input_not_opened";
    case FailureKind::kOutputNotOpened:
      return "output_not_opened";
    case FailureKind::kOutputNotWritten:
      return "output_not_written";
    case FailureKind::kValueDoesNotFit:
      return "value_does_not_fit";
    case FailureKind::kRecordUnreadable:
      return "record_unreadable";
    case FailureKind::kOutOfSequence:
      return "out_of_sequence";
    case FailureKind::kInterMark:
      return "inter_mark";
    case FailureKind::kOutOfMemory:
      return "out_of_memory";
    case FailureKind::kInternalError:
      break;
  }
  return "internal_error";
}

// The cases are tried in order, from special to general: text, no columns, positions, numbers that
// ran out, then any other value. An earlier case returns before the later ones see the value.
std::string DescribeValueNotFitting(const ValueNotFitting& value) {
  if (value.field == nullptr) return "a value does not fit its columns";
  std::string where;
  const auto add = [&where](const std::string& part) {
    where += (where.empty() ? "" : ", ") + part;
  };
  // Point 0 is a real point and is named, so a negative value stands for none. Sizes and lines
  // count as unknown at zero.
  if (value.point >= 0) add("point " + std::to_string(value.point));
  if (value.size > 0) add("size " + std::to_string(value.size));
  if (value.line > 0) {
    add("line " + std::to_string(value.line) + " of the converted file");
  }
  const std::string field = value.field;
  const std::string place = where.empty() ? "" : " (" + where + ")";
  // A text's value is its length (0: not known).
  if (IsTextField(field)) {
    return field +
           (value.value > 0
                ? " of " + std::to_string(value.value) + " characters"
                : "") +
           " does not fit its " + std::to_string(value.width) + " columns" +
           place;
  }
  const std::string number = field + " " + std::to_string(value.value);
  // No columns of its own: a value worked out, and no value known.
  if (value.width <= 0) {
    // Zero stands for an unknown value here, so the field is then named without a number.
    return (value.value != 0 ? number : field) + " does not fit 32 bits" +
           place;
  }
  // A position has ten columns and 32 bits.
  if (field == "x" || field == "y") {
    return number + " does not fit its " + std::to_string(value.width) +
           " columns and 32 bits" + place;
  }
  const std::int64_t largest = LargestInColumns(value.width);
  // Only a value above the largest has run out: with 5 columns, point number 100000 gives "point
  // numbers run past 99999". A negative number that is too wide goes on to the general words.
  if (value.value > largest &&
      (field == "point number" || field == "rule number")) {
    // Numbers given out one after another: they ran out.
    std::string text = field + "s run past " + std::to_string(largest);
    // The number itself is given only together with a place.
    if (!where.empty()) text += " (" + number + " at " + where + ")";
    return text;
  }
  return number + " does not fit its " + std::to_string(value.width) +
         " columns" + place;
}

std::string DescribeResult(const RunOutcome& outcome,
                           const ResultContext& context) {
  // The result is tested before the failure, so the failure is not looked at after a success.
  if (outcome.result == kConverted) return "converted";
  if (outcome.result == kNoConversionNeeded) return "no conversion needed";
  const RunFailure& failure = outcome.failure;
  switch (failure.kind) {
    case FailureKind::kInputNotOpened:
      return "cannot open the input: " + SystemReason(failure.io.code);
    case FailureKind::kOutputNotOpened:
    case FailureKind::kOutputNotWritten:
      return DescribeOutputFailure(failure, context.output);
    case FailureKind::kValueDoesNotFit:
      return "cannot be written: " + DescribeValueNotFitting(failure.value);
    case FailureKind::kRecordUnreadable:
      return DescribeUnreadable(failure, context.survey);
    case FailureKind::kOutOfSequence:
      return DescribeOutOfSequence(failure, context.survey);
    case FailureKind::kInterMark:
      return DescribeInterMark(outcome, context.survey);
    case FailureKind::kInternalError:
      return "failed inside the library; nothing was written";
    case FailureKind::kOutOfMemory:
    case FailureKind::kNone:
      break;
  }
  return "failed inside the library (out of memory); nothing was written";
}

// Has to name each kind for which DescribeResult passes on the survey. A kind left out would still
// get a message, but without its place in the file or its reason.
bool OutcomeNeedsSurvey(const RunOutcome& outcome) {
  const FailureKind kind = outcome.failure.kind;
  return kind == FailureKind::kRecordUnreadable ||
         kind == FailureKind::kOutOfSequence || kind == FailureKind::kInterMark;
}

std::string DescribeResult(const RunOutcome& outcome, const std::string& input,
                           const std::string& output) {
  // Declared outside the condition because the context holds only a pointer to it, which must stay
  // valid until DescribeResult returns.
  std::optional<FileSurvey> survey;
  if (OutcomeNeedsSurvey(outcome)) survey = FileSurvey::OfFile(input);
  ResultContext context;
  context.output = output;
  context.survey = survey ? &*survey : nullptr;
  return DescribeResult(outcome, context);
}

// The parts follow the order of PassChanges(), and a change with a count of zero is left out.
std::string DescribeChanges(const NormaliseStats& stats) {
  std::string text;
  for (const PassChange& change : PassChanges()) {
    const int count = change.count(stats);
    if (count == 0) continue;
    text += (text.empty() ? "" : ", ") + ChangeMade(change, count);
  }
  return text.empty() ? "nothing" : text;
}

}  // namespace tolvan::cli
