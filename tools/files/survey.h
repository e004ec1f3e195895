// What the tool can tell about a grade file from its bytes, beyond what a run
// reports: where each record line stands in the file, why a record that the
// run could not read is unreadable, where section 2 ended, and which lines
// the loader never reads. The lines are split by the record layer itself
// (ReadRecordLine), so they are the lines the loader met.
#ifndef TOLVAN_TOOLS_SURVEY_H_
#define TOLVAN_TOOLS_SURVEY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"

namespace tolvan::cli {

// One read of the line layer.
struct RecordLine {
  std::int64_t file_line = 0;  // The line of the file it starts on, from 1.
  std::size_t offset = 0;      // Its first byte.
  // The length of that line of the file, its line end (LF, or CR LF)
  // excluded: more than 80 for an overlong line.
  std::size_t file_line_length = 0;
  bool ended = false;       // The read met the line feed that ends it.
  bool inter = false;       // It carries the INTER mark.
  bool terminator = false;  // It begins with exactly forty '0'.
  std::string text;         // The line buffer after the read: columns 1 to 79.
};

// Lines of the file after the last record the loader reads.
struct IgnoredLines {
  std::int64_t count = 0;       // Lines of the file.
  std::int64_t first_line = 0;  // The first of them; 0 when there are none.
};

// Where an INTER mark stands.
struct InterMarkPlace {
  std::int64_t file_line = 0;
  // The section the loader was reading: 1 (the header), 2 (the mark ended
  // the point records there), 3 or 4.
  int section = 0;
};

// The lines of the regular file at `path` from byte `offset` on, where file
// line `first_line` starts: what a loader that stopped there never read.
// Reads only that part of the file, in blocks. Nullopt when the path is no
// regular file that can be read.
std::optional<IgnoredLines> LinesFrom(const std::string& path,
                                      std::uint64_t offset,
                                      std::int64_t first_line);

class FileSurvey {
 public:
  // Surveys `bytes`, a grade file's content.
  explicit FileSurvey(std::string bytes);

  // Surveys the file at `path` when it is a regular file that can be read
  // (nothing else is read again: a pipe was emptied by the run), else
  // nullopt.
  static std::optional<FileSurvey> OfFile(const std::string& path);

  const std::string& bytes() const { return bytes_; }
  // Every read the line layer makes up to the end of the file, in order;
  // record line r (1-based, as the loader counts) is lines()[r - 1].
  const std::vector<RecordLine>& lines() const { return lines_; }

  // The record line (1-based) at which section 2 ended: the first from the
  // second on that is a section terminator or carries the INTER mark; 0
  // when there is none.
  std::size_t section2_end() const { return section2_end_; }

  // The record line (1-based) that the loader read as record `line` of
  // `section`, as a RunFailure names it; 0 when it cannot be told (for
  // section 3 and 4: section 2 did not end properly).
  std::size_t RecordLineOf(int section, std::int64_t line) const;

  // In words, why the record that `failure` (kRecordUnreadable) names could
  // not be read: "line 3 is 93 characters long; a line holds at most 80",
  // "the file is empty". Empty when the tool cannot tell.
  std::string WhyUnreadable(const RunFailure& failure) const;

  // The first line with the INTER mark, and the section it stood in.
  std::optional<InterMarkPlace> FirstInterMark() const;

  // The lines after the last record of a file that loaded with
  // `size_count` sizes and `graded` graded points.
  IgnoredLines Ignored(int size_count, std::size_t graded) const;

 private:
  // Why record line `record` (1-based) cannot be read as a record of
  // `section`; empty when nothing shows.
  std::string WhyLineUnreadable(std::size_t record, int section,
                                std::int64_t line) const;
  // Why the file as a whole cannot be a grade file (empty, binary, CR-only
  // line ends, a byte-order mark); empty when nothing shows.
  std::string WhyNotAGradeFile() const;

  std::string bytes_;
  std::vector<RecordLine> lines_;
  std::size_t section2_end_ = 0;
  // The size count of the size-table header after section 2, when it reads.
  std::optional<int> size_count_;
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_SURVEY_H_
