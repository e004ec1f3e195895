/*
 * Reads a grade file from memory record by record and explains in words why a line of it could not
 * be read, where an INTER mark stands and which lines at its end were ignored. The constructor
 * does the reading: it fills `lines_` and finds the end of section 2 and the size count, the two
 * values from which RecordLineOf turns a section and line into a record number. The other member
 * functions only look these results up, and 0 or an empty string from them means that no place or
 * reason was found. LinesFrom stands apart and counts lines straight from a file.
 */
#include "files/survey.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <utility>

#include "format/layout.h"
#include "format/record_file.h"
#include "format/records.h"

namespace tolvan::cli {
namespace {

// A file longer than this is surveyed over its first part only: enough for
// any piece, and a bound on what a mistaken input costs.
constexpr std::size_t kMostBytes = std::size_t{64} << 20;

// The longest line the line layer reads: 80 characters and the line end.
constexpr std::size_t kLongestLine = kDataColumns + 1;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Closes the stream on every way out of the constructor.
struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

std::string LineWord(std::int64_t line) {
  return "line " + std::to_string(line);
}

// The columns of `field` as "columns 21 to 30".
std::string ColumnsOf(const RecordField& field) {
  return "columns " + std::to_string(field.column()) + " to " +
         std::to_string(field.end());
}

// The integer that the record readers read from `field` of `text` (leading
// white space, a sign, digits), and the field's text without its blanks.
std::int64_t FieldValue(const std::string& text, const RecordField& field,
                        std::string* shown) {
  // `text` must reach at least to the field's offset, or substr throws. The callers pass
  // RecordLine::text, which holds kDataColumns characters.
  const std::string columns =
      text.substr(static_cast<std::size_t>(field.offset),
                  static_cast<std::size_t>(field.width));
  const std::size_t first = columns.find_first_not_of(' ');
  *shown =
      first == std::string::npos
          ? ""
          : columns.substr(first, columns.find_last_not_of(' ') - first + 1);
  // A blank field gives 0. A number too long for 64 bits comes back as the nearest 64-bit limit,
  // so it still counts as outside the 32-bit range.
  return std::strtoll(columns.c_str(), nullptr, 10);
}

// "its x (columns 21 to 30) is 99999999999, outside the 32-bit range of a
// position", or empty when x and y of `text` both fit.
std::string CoordinateOutOfRange(const std::string& text, const RecordField& x,
                                 const RecordField& y) {
  for (const auto& [name, field] : {std::pair{"x", x}, std::pair{"y", y}}) {
    std::string shown;
    if (!FitsInt32(FieldValue(text, field, &shown))) {
      return std::string("its ") + name + " (" + ColumnsOf(field) + ") is " +
             shown + ", outside the 32-bit range of a position";
    }
  }
  return "";
}

}  // namespace

// The stream reads straight from the buffer of `bytes_`, which must therefore not change while the
// loop runs. An empty file, or a stream that cannot be made, leaves `lines_` empty.
FileSurvey::FileSurvey(std::string bytes) : bytes_(std::move(bytes)) {
  if (bytes_.empty()) return;
  const std::unique_ptr<std::FILE, StreamCloser> stream(
      fmemopen(bytes_.data(), bytes_.size(), "rb"));
  if (stream == nullptr) return;
  QRVRecordFile file;
  AttachRecordFile(&file, stream.get());

  std::size_t counted = 0;  // Line feeds before `counted` are in `line`.
  std::int64_t line = 1;
  for (;;) {
    // The stream stands past what the reader has used, because the reader buffers. Taking off the
    // bytes it still holds gives the start of the next record: with ftell at 4096, read_end 4096
    // and read_pos 81, that is 4096 - 4015 = 81.
    const long fed = std::ftell(stream.get());
    if (fed < 0) break;
    const std::size_t offset =
        static_cast<std::size_t>(fed) - (file.read_end - file.read_pos);
    if (offset >= bytes_.size()) break;
    // Counts only the line feeds since the previous record, so the whole survey passes over the
    // bytes once for this.
    line +=
        std::count(bytes_.begin() + static_cast<std::ptrdiff_t>(counted),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
    counted = offset;

    // Records are numbered from 1, so record r is lines_[r - 1].
    const std::size_t record = lines_.size() + 1;
    if (section2_end_ != 0 && record == section2_end_ + 1) {
      // The size-table header, read as the loader reads it, for the size
      // count that places section 4.
      int alphanumeric = 0;
      char digitizer[size_table_record::kDigitizer.width + 1];
      char label[size_table_record::kLabel.width + 1];
      int step = 0;
      int count = 0;
      if (ReadSizeTableHeader(&file, &alphanumeric, digitizer, label, &step,
                              &count) == 1) {
        size_count_ = count;
      }
    } else {
      (void)ReadRecordLine(&file);
    }

    RecordLine read;
    read.file_line = line;
    read.offset = offset;
    // Searches back for the start of the file line, so a record that starts inside a line still
    // gets the length of the whole line. With a line feed at byte 80, records at 81 and at 100 of
    // the same line both get line_start 81.
    const std::size_t start = bytes_.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t line_start =
        start == std::string::npos || offset == 0 ? 0 : start + 1;
    std::size_t end = bytes_.find('\n', offset);
    const bool has_feed = end != std::string::npos;
    if (!has_feed) end = bytes_.size();
    std::size_t length = end - line_start;
    // The carriage return of a CR LF is no part of the length. One at the end of a last line
    // without a line feed is counted.
    if (has_feed && length > 0 && bytes_[end - 1] == '\r') --length;
    read.file_line_length = length;
    read.ended = file.line_ended;
    read.inter = HasInterMark(file.line);
    read.terminator = IsSectionTerminator(&file) == 1;
    // Copies by count and not up to a NUL, so that WhyLineUnreadable can find a NUL byte and name
    // its column.
    read.text.assign(file.line, kDataColumns);
    lines_.push_back(std::move(read));
    // The first record from the second on with an INTER mark or a terminator closes section 2. A
    // mark in record 1, the header, does not.
    if (section2_end_ == 0 && record >= 2 &&
        (lines_.back().inter || lines_.back().terminator)) {
      section2_end_ = record;
    }
  }
}

std::optional<FileSurvey> FileSurvey::OfFile(const std::string& path) {
  struct stat info {};
  // Pipes and devices are turned away: they have no size to read by, and opening one could wait.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  bytes.resize(std::min(kMostBytes, static_cast<std::size_t>(info.st_size)));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The file may have become shorter since stat, so only the bytes really read are kept.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return FileSurvey(std::move(bytes));
}

// Reads in blocks, so the size of the file does not matter for memory. For "a\nb\nc" from offset 2
// it sees one line feed and an open last line, which makes a count of 2.
std::optional<IgnoredLines> LinesFrom(const std::string& path,
                                      std::uint64_t offset,
                                      std::int64_t first_line) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in || !in.seekg(static_cast<std::streamoff>(offset))) {
    return std::nullopt;
  }
  // Every line feed ends a line; bytes after the last one make one more.
  std::int64_t feeds = 0;
  bool open_line = false;
  char block[1 << 16];
  while (in) {
    in.read(block, sizeof block);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    feeds += std::count(block, block + got, '\n');
    open_line = block[got - 1] != '\n';
  }
  // Reaching the end sets the fail and end flags but not bad(), which tells a real read error
  // apart.
  if (in.bad()) return std::nullopt;
  IgnoredLines ignored;
  ignored.count = feeds + (open_line ? 1 : 0);
  if (ignored.count > 0) ignored.first_line = first_line;
  return ignored;
}

std::size_t FileSurvey::RecordLineOf(int section, std::int64_t line) const {
  if (line < 1) return 0;
  const auto n = static_cast<std::size_t>(line);
  switch (section) {
    case 1:
      return 1;
    case 2:
      return 1 + n;
    case 3:
      return section2_end_ == 0 ? 0 : section2_end_ + n;
    case 4: {
      if (section2_end_ == 0 || !size_count_) return 0;
      const int count = *size_count_;
      const std::size_t names =
          count < 1 ? 0
                    : static_cast<std::size_t>(
                          (count + size_name_record::kNamesPerRecord - 1) /
                          size_name_record::kNamesPerRecord);
      return section2_end_ + 1 + names + n;
    }
    default:
      return 0;
  }
}

std::string FileSurvey::WhyNotAGradeFile() const {
  if (bytes_.empty()) return "the file is empty";
  const std::string_view head(bytes_.data(),
                              std::min<std::size_t>(bytes_.size(), 8192));
  // Tested before the NUL bytes, because UTF-16 text usually holds those too and would be called
  // binary.
  if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") {
    return "the file starts with a UTF-16 byte-order mark: it is UTF-16 text, "
           "and a grade file has one byte per character";
  }
  if (head.find('\0') != std::string_view::npos) {
    return "the file holds NUL bytes: it looks like a binary file, not a "
           "grade file";
  }
  // Looks at all the bytes kept, not just the head: a single line feed anywhere rules this reason
  // out.
  if (bytes_.find('\n') == std::string::npos &&
      bytes_.find('\r') != std::string::npos) {
    return "its lines end in a carriage return alone (old Mac line ends); a "
           "grade file's lines end in LF or CR LF";
  }
  if (head.substr(0, 3) == kByteOrderMark) {
    return "the file starts with a UTF-8 byte-order mark (bytes EF BB BF), "
           "which moves the header's columns; save it without one";
  }
  return "";
}

// `record` must be at least 1; WhyUnreadable returns before the call when it is 0. Causes that fit
// any section come first, then those of the one section.
std::string FileSurvey::WhyLineUnreadable(std::size_t record, int section,
                                          std::int64_t line) const {
  if (record > lines_.size()) {
    if (lines_.empty()) return "the file is empty";
    return "the file ends after " + LineWord(lines_.back().file_line);
  }
  const RecordLine& read = lines_[record - 1];
  // In section 2 the mark is the regular end of the section, so there it is no reason.
  if (read.inter && section != 2) {
    return "it carries the INTER mark (INTER in columns 41 to 45 and a blank "
           "in column 46)";
  }
  if (!read.ended) {
    // Tells the two causes of a missing line end apart. With 81 characters, 82 > 81 makes the line
    // too long; with 80 the test fails, and the line is the last one without a line feed.
    if (read.file_line_length + 1 > kLongestLine) {
      return "it is " + std::to_string(read.file_line_length) +
             " characters long; a line holds at most 80";
    }
    return "it is the last line and has no line feed at its end";
  }
  if (const std::size_t nul = read.text.find('\0'); nul != std::string::npos) {
    return "it holds a NUL byte in column " + std::to_string(nul + 1);
  }
  if (section == 2) {
    return CoordinateOutOfRange(read.text, point_record::kX, point_record::kY);
  }
  if (section == 3 && line == 1) {
    std::string shown;
    const std::int64_t count =
        FieldValue(read.text, size_table_record::kCount, &shown);
    if (count > 100) {
      return "its size count is " + shown + "; a piece has at most 100 sizes";
    }
  }
  if (section == 4) {
    const std::string out_of_range =
        CoordinateOutOfRange(read.text, growth_record::kX, growth_record::kY);
    if (!out_of_range.empty()) return out_of_range;
    // Reached by elimination: the line is complete and both coordinates fit, which leaves the sum
    // with the base position.
    return "its position lies further from its point's base position than "
           "32 bits reach";
  }
  return "";
}

// Causes that concern the whole file are tried only for a failure in section 1, and they go before
// those of the single line.
std::string FileSurvey::WhyUnreadable(const RunFailure& failure) const {
  if (failure.section == 1) {
    std::string why = WhyNotAGradeFile();
    if (!why.empty()) return why;
  }
  const std::size_t record = RecordLineOf(failure.section, failure.line);
  if (record == 0) return "";
  return WhyLineUnreadable(record, failure.section, failure.line);
}

std::optional<InterMarkPlace> FileSurvey::FirstInterMark() const {
  for (std::size_t r = 1; r <= lines_.size(); ++r) {
    if (!lines_[r - 1].inter) continue;
    InterMarkPlace place;
    place.file_line = lines_[r - 1].file_line;
    if (r == 1) {
      place.section = 1;
    } else if (r <= section2_end_ || section2_end_ == 0) {
      place.section = 2;
    } else {
      const std::size_t first_growth = RecordLineOf(4, 1);
      // Without a size count the start of section 4 is unknown, and the mark is put in section 3.
      place.section = first_growth != 0 && r >= first_growth ? 4 : 3;
    }
    return place;
  }
  return std::nullopt;
}

// `last` becomes the number of the last record in use. With section2_end_ 10, one size and 3
// graded, it is 11 + 1 + 3 = 15. A size count below 1 leaves just the header.
IgnoredLines FileSurvey::Ignored(int size_count, std::size_t graded) const {
  IgnoredLines ignored;
  if (section2_end_ == 0) return ignored;
  std::size_t last = section2_end_ + 1;  // The size-table header.
  if (size_count >= 1) {
    const auto count = static_cast<std::size_t>(size_count);
    last += (count + size_name_record::kNamesPerRecord - 1) /
                size_name_record::kNamesPerRecord +
            count * graded;
  }
  if (last >= lines_.size()) return ignored;
  // `last` counts from 1 and the index from 0, so this is the record after the last one used.
  ignored.first_line = lines_[last].file_line;
  ignored.count = lines_.back().file_line - ignored.first_line + 1;
  return ignored;
}

}  // namespace tolvan::cli
