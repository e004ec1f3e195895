// Fuzz target for the record layer and the record readers. The same bytes are
// read line by line by ReadRecordLine and by every record reader in turn, and
// each call is checked against the file format's rules, computed here from
// the bytes on their own: what the line buffer holds afterwards, whether the
// INTER mark was seen, whether the read succeeds, and what every field
// yields. Every record that was read is written back with its writer, and the
// line written must read back as the same values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "format/record_file.h"
#include "format/records.h"
#include "fuzz_check.h"

namespace tolvan {
namespace {

constexpr int kUnset = -123456789;  // Outputs a failed read must not change.
constexpr int kColumns = 79;

// What one ReadRecordLine call must make of the next line of the bytes.
struct ExpectedLine {
  char text[kLineBufferSize];
  int result = 0;
  bool inter = false;
};

// Splits bytes into lines the way the record layer must: up to 80 characters
// are stored and the 80th is dropped; on a longer line the 81st character is
// read and dropped and the rest is the next line; a carriage return right
// before a line feed belongs to the line end.
class LineOracle {
 public:
  LineOracle(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ == size_; }

  ExpectedLine Next() {
    ExpectedLine line;
    std::memset(line.text, ' ', kColumns);
    line.text[kColumns] = '\0';
    int stored = 0;
    for (;;) {
      if (pos_ == size_) {  // End of file, with or without characters.
        line.result = 0;
        break;
      }
      const char c = static_cast<char>(data_[pos_]);
      if (c == '\n') {
        ++pos_;
        line.result = 1;
        break;
      }
      if (c == '\r' && pos_ + 1 < size_ && data_[pos_ + 1] == '\n') {
        pos_ += 2;
        line.result = 1;
        break;
      }
      ++pos_;
      if (stored == 80) {  // The 81st character: read, dropped, line fails.
        line.result = 0;
        break;
      }
      if (stored < kColumns) line.text[stored] = c;
      ++stored;
    }
    if (std::memcmp(line.text + 40, "INTER", 5) == 0 && line.text[45] == ' ') {
      line.inter = true;
      line.result = 0;
    }
    return line;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Columns first to last (1-based) of a line.
std::string Cols(const char* text, int first, int last) {
  return std::string(text + first - 1,
                     static_cast<std::size_t>(last - first + 1));
}

bool NoNul(const char* text, int first, int last) {
  return std::memchr(text + first - 1, '\0',
                     static_cast<std::size_t>(last - first + 1)) == nullptr;
}

// The standard decimal conversion: white space, a sign, digits. Fields are at
// most ten columns wide, so 64 bits never overflow.
std::int64_t Decimal(const std::string& field) {
  std::size_t i = 0;
  while (i < field.size() &&
         (field[i] == ' ' || field[i] == '\t' || field[i] == '\n' ||
          field[i] == '\v' || field[i] == '\f' || field[i] == '\r')) {
    ++i;
  }
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

bool Fits32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// A numeric field that is blank when its last column is blank.
std::int64_t BlankOrDecimal(const char* text, int first, int last) {
  return text[last - 1] == ' ' ? -1 : Decimal(Cols(text, first, last));
}

bool IsTerminatorText(const char* text) {
  int zeros = 0;
  while (zeros < kColumns && text[zeros] == '0') ++zeros;
  return zeros == 40;
}

// The line the writer put into `sink`, as the reader will see it. The writer
// must have written exactly one line of `width` columns.
ExpectedLine ReadBack(const std::string& written, std::size_t width) {
  FUZZ_CHECK(written.size() == width + std::strlen(kLineEnd) &&
                 written.compare(width, std::string::npos, kLineEnd) == 0,
             "written line of %zu bytes, want %zu columns and a line end",
             written.size(), width);
  LineOracle oracle(reinterpret_cast<const std::uint8_t*>(written.data()),
                    written.size());
  ExpectedLine line = oracle.Next();
  FUZZ_CHECK(oracle.AtEnd(), "the written record is more than one line");
  return line;
}

// A record file whose writes go to a string.
struct SinkFile {
  SinkFile() {
    file.sink = &text;
    (void)AttachRecordFile(&file, nullptr);
  }
  std::string text;
  QRVRecordFile file;
};

void CheckHeader(const ExpectedLine& line, int result, const char* text1,
                 const char* text2, const char* text3, int mirrored,
                 int number1, int number2, int number3) {
  const char* t = line.text;
  const bool want = line.result == 1 && NoNul(t, 1, kColumns);
  FUZZ_CHECK(result == (want ? 1 : 0), "header read gave %d", result);
  if (result != 1) {
    FUZZ_CHECK(mirrored == kUnset && number1 == kUnset && number2 == kUnset &&
                   number3 == kUnset,
               "a failed header read changed its numeric outputs");
    return;
  }
  FUZZ_CHECK(Cols(t, 1, 20) == text1 && Cols(t, 21, 40) == text2 &&
                 Cols(t, 41, 60) == text3,
             "header texts differ from columns 1-60");
  FUZZ_CHECK(mirrored == (t[60] == 'C' ? 0 : 1), "mirrored flag %d", mirrored);
  FUZZ_CHECK(number1 == Decimal(Cols(t, 71, 74)) &&
                 number2 == Decimal(Cols(t, 75, 77)) &&
                 number3 == Decimal(Cols(t, 78, 79)),
             "header numbers %d %d %d", number1, number2, number3);
}

void HeaderPass(QRVRecordFile* file, const ExpectedLine& line) {
  char text1[21], text2[21], text3[21];
  int mirrored = kUnset, number1 = kUnset, number2 = kUnset, number3 = kUnset;
  const int result = ReadHeaderRecord(file, text1, text2, text3, &mirrored,
                                      &number1, &number2, &number3);
  CheckHeader(line, result, text1, text2, text3, mirrored, number1, number2,
              number3);
  if (result != 1) return;

  SinkFile out;
  FUZZ_CHECK(WriteHeaderRecord(&out.file, text1, text2, text3, mirrored,
                               number1, number2, number3),
             "a header record that was read does not fit its columns");
  // The written line must yield the very values that were read.
  CheckHeader(ReadBack(out.text, kColumns), 1, text1, text2, text3, mirrored,
              number1, number2, number3);
}

struct PointValues {
  int number = kUnset, rule = kUnset, x = kUnset, y = kUnset, inter = kUnset,
      aux = kUnset, closure = kUnset;
  char attribute[11] = "??????????";
  char line_type = '?';
};

void CheckPoint(const ExpectedLine& line, int result, const PointValues& v) {
  const char* t = line.text;
  const std::int64_t x = Decimal(Cols(t, 21, 30));
  const std::int64_t y = Decimal(Cols(t, 31, 40));
  const bool want = line.result == 1 && !IsTerminatorText(t) &&
                    NoNul(t, 1, 56) && Fits32(x) && Fits32(y);
  FUZZ_CHECK(result == (want ? 1 : 0), "point read gave %d", result);
  if (result != 1) {
    FUZZ_CHECK(v.number == kUnset && v.rule == kUnset && v.x == kUnset &&
                   v.y == kUnset && v.inter == kUnset && v.aux == kUnset &&
                   v.closure == kUnset && v.line_type == '?' &&
                   std::strcmp(v.attribute, "??????????") == 0,
               "a failed point read changed its outputs");
    return;
  }
  FUZZ_CHECK(v.number == BlankOrDecimal(t, 1, 5), "point number %d", v.number);
  FUZZ_CHECK(v.rule == BlankOrDecimal(t, 6, 10), "rule number %d", v.rule);
  FUZZ_CHECK(Cols(t, 11, 20) == v.attribute, "attribute code [%s]",
             v.attribute);
  FUZZ_CHECK(v.x == x && v.y == y, "position %d %d", v.x, v.y);
  FUZZ_CHECK(v.inter == (t[40] == 'P' ? 0 : 1), "inter flag %d", v.inter);
  FUZZ_CHECK(v.line_type == t[45], "line type %d", v.line_type);
  FUZZ_CHECK(v.aux == BlankOrDecimal(t, 47, 50), "auxiliary number %d", v.aux);
  FUZZ_CHECK(v.closure == (t[50] == 'N'   ? 0
                           : t[50] == 'O' ? 1
                                          : 2),
             "closure %d", v.closure);
}

void PointPass(QRVRecordFile* file, const ExpectedLine& line) {
  PointValues v;
  const int result =
      ReadPointRecord(file, &v.number, &v.rule, v.attribute, &v.x, &v.y,
                      &v.inter, &v.line_type, &v.aux, &v.closure);
  CheckPoint(line, result, v);
  if (result != 1) return;

  SinkFile out;
  FUZZ_CHECK(WritePointRecord(&out.file, v.number, v.rule, v.attribute, v.x,
                              v.y, v.inter, v.line_type, v.aux, v.closure),
             "a point record that was read does not fit its columns");
  const ExpectedLine back = ReadBack(out.text, 56);
  if (v.inter != 0 && v.line_type == ' ') {
    // "INTER" with a blank line type is the INTER mark: the writer never
    // produces it from a document, and it cannot be read back.
    FUZZ_CHECK(back.inter && back.result == 0,
               "INTER with a blank line type was not refused");
    return;
  }
  CheckPoint(back, 1, v);
}

struct SizeTableValues {
  int alphanumeric = kUnset, step = kUnset, count = kUnset;
  char digitizer[21] = {};
  char label[7] = {};
};

void CheckSizeTable(const ExpectedLine& line, int result,
                    const SizeTableValues& v) {
  const char* t = line.text;
  const bool want = line.result == 1 && NoNul(t, 1, 36) && NoNul(t, 41, 46) &&
                    NoNul(t, 51, 56);
  FUZZ_CHECK(result == (want ? 1 : 0), "size-table header read gave %d",
             result);
  if (result != 1) {
    FUZZ_CHECK(
        v.alphanumeric == kUnset && v.step == kUnset && v.count == kUnset,
        "a failed size-table header read changed its numbers");
    return;
  }
  FUZZ_CHECK(v.alphanumeric == (std::memcmp(t, "NUMERIC", 7) == 0 ? 0 : 1),
             "alphanumeric flag %d", v.alphanumeric);
  FUZZ_CHECK(Cols(t, 11, 30) == v.digitizer && Cols(t, 31, 36) == v.label,
             "digitizer [%s] label [%s]", v.digitizer, v.label);
  FUZZ_CHECK(
      v.step == Decimal(Cols(t, 41, 46)) && v.count == Decimal(Cols(t, 51, 56)),
      "step %d count %d", v.step, v.count);
}

void SizeTablePass(QRVRecordFile* file, const ExpectedLine& line) {
  SizeTableValues v;
  const int result = ReadSizeTableHeader(file, &v.alphanumeric, v.digitizer,
                                         v.label, &v.step, &v.count);
  CheckSizeTable(line, result, v);
  if (result != 1) return;

  SinkFile out;
  FUZZ_CHECK(WriteSizeTableHeader(&out.file, v.alphanumeric, v.digitizer,
                                  v.label, v.step, v.count),
             "a size-table header that was read does not fit its columns");
  // The section terminator comes first, then the record.
  const std::string terminator = std::string(40, '0') + kLineEnd;
  FUZZ_CHECK(out.text.compare(0, terminator.size(), terminator) == 0,
             "the size-table header is not preceded by the terminator");
  CheckSizeTable(ReadBack(out.text.substr(terminator.size()), 56), 1, v);
}

void SizeNamesPass(QRVRecordFile* file, const ExpectedLine& line, int count) {
  char names[10][7];
  std::memset(names, '?', sizeof names);
  const int result = ReadSizeNames(file, count, names);
  const char* t = line.text;
  const bool want = line.result == 1 && NoNul(t, 1, 6 * count);
  FUZZ_CHECK(result == (want ? 1 : 0), "size-name read of %d gave %d", count,
             result);
  if (result != 1) return;
  for (int k = 0; k < count; ++k) {
    FUZZ_CHECK(Cols(t, 6 * k + 1, 6 * k + 6) == names[k], "size name %d [%s]",
               k + 1, names[k]);
  }

  SinkFile out;
  FUZZ_CHECK(WriteSizeNames(&out.file, count, names),
             "size names that were read do not fit their columns");
  const auto width = static_cast<std::size_t>(6 * count);
  const ExpectedLine back = ReadBack(out.text, width);
  FUZZ_CHECK(back.result == 1, "written size names do not read back");
  // A carriage return that ends the written line becomes part of its line
  // end, so it reads back as a blank; everything else is kept.
  std::string want_text;
  for (int k = 0; k < count; ++k) want_text += names[k];
  if (want_text.back() == '\r') want_text.back() = ' ';
  FUZZ_CHECK(Cols(back.text, 1, 6 * count) == want_text,
             "size names do not read back as written");
}

struct GrowthValues {
  int number = kUnset, rule = kUnset, x = kUnset, y = kUnset;
  char size_name[7] = "??????";
};

void CheckGrowth(const ExpectedLine& line, int result, const GrowthValues& v,
                 bool written) {
  const char* t = line.text;
  const std::int64_t x = Decimal(Cols(t, 21, 30));
  const std::int64_t y = Decimal(Cols(t, 31, 40));
  const bool want = line.result == 1 && NoNul(t, 1, 16) && NoNul(t, 21, 40) &&
                    Fits32(x) && Fits32(y);
  FUZZ_CHECK(result == (want ? 1 : 0), "growth read gave %d", result);
  if (result != 1) {
    FUZZ_CHECK(v.number == kUnset && v.rule == kUnset && v.x == kUnset &&
                   v.y == kUnset && std::strcmp(v.size_name, "??????") == 0,
               "a failed growth read changed its outputs");
    return;
  }
  // A point number of -1 is written as blanks, which read as 0.
  const int number = written && v.number == -1 ? 0 : v.number;
  FUZZ_CHECK(number == Decimal(Cols(t, 1, 5)), "growth point number %d",
             v.number);
  FUZZ_CHECK(v.rule == Decimal(Cols(t, 6, 10)), "growth rule %d", v.rule);
  FUZZ_CHECK(Cols(t, 11, 16) == v.size_name, "size name [%s]", v.size_name);
  FUZZ_CHECK(v.x == x && v.y == y, "growth position %d %d", v.x, v.y);
}

void GrowthPass(QRVRecordFile* file, const ExpectedLine& line) {
  GrowthValues v;
  const int result =
      ReadGrowthRecord(file, &v.number, &v.rule, v.size_name, &v.x, &v.y);
  CheckGrowth(line, result, v, false);
  if (result != 1) return;

  SinkFile out;
  FUZZ_CHECK(
      WriteGrowthRecord(&out.file, v.number, v.rule, v.size_name, v.x, v.y),
      "a growth record that was read does not fit its columns");
  CheckGrowth(ReadBack(out.text, 40), 1, v, true);
}

// The line layer itself: the buffer, the terminator test and CopyField.
void LinePass(QRVRecordFile* file, const ExpectedLine& line,
              std::int64_t line_no) {
  const int result = ReadRecordLine(file);
  FUZZ_CHECK(result == line.result, "line read gave %d", result);
  FUZZ_CHECK(IsSectionTerminator(file) == (IsTerminatorText(line.text) ? 1 : 0),
             "terminator test disagrees");
  const auto start = static_cast<unsigned>(line_no % kLineBufferSize);
  const auto count = static_cast<unsigned>((line_no * 7) % 81);
  char copy[82];
  const int copied = CopyField(file->line + start, copy, count);
  const std::size_t available = std::strlen(line.text + start);
  const std::size_t want = available < count ? available : count;
  FUZZ_CHECK(copied == (available >= count ? 1 : 0) &&
                 std::strlen(copy) == want &&
                 std::memcmp(copy, line.text + start, want) == 0,
             "CopyField of %u at %u gave %d", count, start, copied);
}

enum class Pass { kLine, kHeader, kPoint, kSizeTable, kSizeNames, kGrowth };

void RunPass(std::FILE* stream, const std::uint8_t* data, std::size_t size,
             Pass pass) {
  std::rewind(stream);
  QRVRecordFile file;
  int inter = 0;
  file.inter_flag = &inter;
  FUZZ_CHECK(AttachRecordFile(&file, stream) == 1, "attach failed");
  LineOracle oracle(data, size);
  for (std::int64_t line_no = 0;; ++line_no) {
    const bool at_end = oracle.AtEnd();
    const ExpectedLine line = oracle.Next();
    inter = 0;
    switch (pass) {
      case Pass::kLine:
        LinePass(&file, line, line_no);
        break;
      case Pass::kHeader:
        HeaderPass(&file, line);
        break;
      case Pass::kPoint:
        PointPass(&file, line);
        break;
      case Pass::kSizeTable:
        SizeTablePass(&file, line);
        break;
      case Pass::kSizeNames:
        SizeNamesPass(&file, line, 1 + static_cast<int>(line_no % 10));
        break;
      case Pass::kGrowth:
        GrowthPass(&file, line);
        break;
    }
    FUZZ_CHECK(file.line_count == line_no + 1, "line count %lld after %lld",
               static_cast<long long>(file.line_count),
               static_cast<long long>(line_no + 1));
    FUZZ_CHECK(std::memcmp(file.line, line.text, kLineBufferSize) == 0,
               "line buffer of line %lld differs",
               static_cast<long long>(line_no + 1));
    FUZZ_CHECK(inter == (line.inter ? 1 : 0), "INTER flag %d on line %lld",
               inter, static_cast<long long>(line_no + 1));
    if (at_end) break;
  }
  FUZZ_CHECK(CloseRecordFile(&file) == 1, "close failed");
}

}  // namespace
}  // namespace tolvan

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using tolvan::Pass;
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) return 0;
  if (size > 0 && std::fwrite(data, 1, size, stream) != size) {
    std::fclose(stream);
    return 0;
  }
  for (Pass pass : {Pass::kLine, Pass::kHeader, Pass::kPoint, Pass::kSizeTable,
                    Pass::kSizeNames, Pass::kGrowth}) {
    tolvan::RunPass(stream, data, size, pass);
  }
  std::fclose(stream);
  return 0;
}
