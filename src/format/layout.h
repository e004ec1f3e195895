// The column layout of every record kind of a grade file and the words its
// fields hold, defined once for the line layer, the record readers and
// writers, the loader, the writer and the tests' line builders. What each
// field means: docs/format.md.
//
// This header depends on nothing but the standard library, so that every
// layer, the piece model included, can take its widths from here.
#ifndef TOLVAN_FORMAT_LAYOUT_H_
#define TOLVAN_FORMAT_LAYOUT_H_

#include <cstdint>
#include <cstring>
#include <limits>

namespace tolvan {

// Columns 1 to 79 of a line carry data; no record kind reaches column 80.
inline constexpr int kDataColumns = 79;

// One field of a record. Column k of a line is at position k - 1 of the line
// buffer; `offset` is the position of the field's first column.
struct RecordField {
  int offset;
  int width;

  // The field's first column, counted from 1.
  constexpr int column() const { return offset + 1; }
  // The position just past the field's last column.
  constexpr int end() const { return offset + width; }
};

// The section terminator: a line that begins with exactly this many '0'.
inline constexpr int kSectionTerminatorZeros = 40;

// Every number in a grade file is a 32-bit signed integer: coordinates,
// growth offsets and the positions computed from them.
inline constexpr std::int64_t kInt32Min =
    std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kInt32Max =
    std::numeric_limits<std::int32_t>::max();
constexpr bool FitsInt32(std::int64_t value) {
  return value >= kInt32Min && value <= kInt32Max;
}

// The largest value whose decimal text fits `width` (1 to 9) columns.
constexpr std::int64_t LargestInColumns(int width) {
  std::int64_t limit = 1;
  for (int i = 0; i < width; ++i) limit *= 10;
  return limit - 1;
}

namespace header_record {
inline constexpr RecordField kText1{0, 20};
inline constexpr RecordField kText2{20, 20};
inline constexpr RecordField kText3{40, 20};
inline constexpr RecordField kMirrored{60, 10};  // Read from its first column.
inline constexpr RecordField kNumber1{70, 4};    // "%04d"
inline constexpr RecordField kNumber2{74, 3};    // "%-3d"
inline constexpr RecordField kNumber3{77, 2};    // "%-2d"
inline constexpr int kWidth = kNumber3.end();

// The mirrored flag is 0 when column 61 holds the first letter of
// kNotMirroredWord.
inline constexpr char kMirroredWord[] = "MIRRORED";
inline constexpr char kNotMirroredWord[] = "CLOSED";
}  // namespace header_record

namespace point_record {
inline constexpr RecordField kNumber{0, 5};  // Blank when column 5 is.
inline constexpr RecordField kRule{5, 5};    // Blank when column 10 is.
inline constexpr RecordField kAttribute{10, 10};
inline constexpr RecordField kX{20, 10};
inline constexpr RecordField kY{30, 10};
inline constexpr RecordField kLineClass{40, 5};  // Read from its first column.
inline constexpr RecordField kLineType{45, 1};
inline constexpr RecordField kAux{46, 4};      // Blank when column 50 is.
inline constexpr RecordField kClosure{50, 6};  // Read from its first column.
inline constexpr int kWidth = kClosure.end();

// The line class: the inter flag is 0 when column 41 holds the first letter
// of kPerimWord.
inline constexpr char kInterWord[] = "INTER";
inline constexpr char kPerimWord[] = "PERIM";
}  // namespace point_record

// Closure codes of a point record, and so of a line.
inline constexpr int kClosureNo = 0;      // Not ended by its records.
inline constexpr int kClosureOpen = 1;    // An open line.
inline constexpr int kClosureClosed = 2;  // A closed line.

// The word of a closure code: "NO", "OPEN", and "CLOSED" for any other value.
constexpr const char* ClosureWord(int closure) {
  return closure == kClosureNo     ? "NO"
         : closure == kClosureOpen ? "OPEN"
                                   : "CLOSED";
}

// The closure code that the first column of a closure field stands for: the
// first letter of "NO" or of "OPEN", else closed.
constexpr int ClosureOfColumn(char first) {
  return first == ClosureWord(kClosureNo)[0]     ? kClosureNo
         : first == ClosureWord(kClosureOpen)[0] ? kClosureOpen
                                                 : kClosureClosed;
}

// The INTER mark: kInterWord in the line-class columns and a blank line type.
// The line layer refuses every line that carries it, whatever record the
// line was meant to be. `line` holds at least the point record's columns.
inline bool HasInterMark(const char* line) {
  return std::memcmp(line + point_record::kLineClass.offset,
                     point_record::kInterWord,
                     sizeof point_record::kInterWord - 1) == 0 &&
         line[point_record::kLineType.offset] == ' ';
}

namespace size_table_record {
inline constexpr RecordField kAlphanumeric{0, 10};
inline constexpr RecordField kDigitizer{10, 20};
inline constexpr RecordField kLabel{30, 6};  // "%6s"
// Columns 37 to 40 and 47 to 50 are blank and not read.
inline constexpr RecordField kStep{40, 6};
inline constexpr RecordField kCount{50, 6};
inline constexpr int kWidth = kCount.end();

// The alphanumeric flag is 0 exactly when its columns begin with
// kNumericWord.
inline constexpr char kNumericWord[] = "NUMERIC";
inline constexpr char kAlphanumericWord[] = "ALPHANUM";
// Written in place of an empty digitizer name.
inline constexpr char kDefaultDigitizer[] = "DIGITIZER";
}  // namespace size_table_record

namespace size_name_record {
// A record holds ten names, the last record the rest; each name is
// right-aligned in six columns, with no separators.
inline constexpr int kNamesPerRecord = 10;
inline constexpr int kNameWidth = 6;
// Name k (0-based) of a record.
constexpr RecordField Name(int k) {
  return RecordField{k * kNameWidth, kNameWidth};
}
// How many names the record holds whose first name is size `first` (0-based)
// of a table of `count` sizes.
constexpr int NamesInRecord(int count, int first) {
  return count - first < kNamesPerRecord ? count - first : kNamesPerRecord;
}
}  // namespace size_name_record

namespace growth_record {
inline constexpr RecordField kNumber{0, 5};  // Written blank for -1.
inline constexpr RecordField kRule{5, 5};
inline constexpr RecordField kSizeName{10, 6};  // "%6s"
// Columns 17 to 20 are blank and not read.
inline constexpr RecordField kX{20, 10};
inline constexpr RecordField kY{30, 10};
inline constexpr int kWidth = kY.end();
}  // namespace growth_record

// Each record's fields follow one another without overlap, in column order,
// and fit the data columns.
namespace layout_checks {
constexpr bool Adjacent(RecordField a, RecordField b, int gap = 0) {
  return a.width > 0 && b.offset == a.end() + gap;
}
static_assert(header_record::kText1.offset == 0 &&
              Adjacent(header_record::kText1, header_record::kText2) &&
              Adjacent(header_record::kText2, header_record::kText3) &&
              Adjacent(header_record::kText3, header_record::kMirrored) &&
              Adjacent(header_record::kMirrored, header_record::kNumber1) &&
              Adjacent(header_record::kNumber1, header_record::kNumber2) &&
              Adjacent(header_record::kNumber2, header_record::kNumber3) &&
              header_record::kWidth == kDataColumns);
static_assert(point_record::kNumber.offset == 0 &&
              Adjacent(point_record::kNumber, point_record::kRule) &&
              Adjacent(point_record::kRule, point_record::kAttribute) &&
              Adjacent(point_record::kAttribute, point_record::kX) &&
              Adjacent(point_record::kX, point_record::kY) &&
              Adjacent(point_record::kY, point_record::kLineClass) &&
              Adjacent(point_record::kLineClass, point_record::kLineType) &&
              Adjacent(point_record::kLineType, point_record::kAux) &&
              Adjacent(point_record::kAux, point_record::kClosure) &&
              point_record::kWidth <= kDataColumns);
static_assert(sizeof point_record::kInterWord - 1 ==
                  point_record::kLineClass.width &&
              sizeof point_record::kPerimWord - 1 ==
                  point_record::kLineClass.width);
static_assert(
    size_table_record::kAlphanumeric.offset == 0 &&
    Adjacent(size_table_record::kAlphanumeric, size_table_record::kDigitizer) &&
    Adjacent(size_table_record::kDigitizer, size_table_record::kLabel) &&
    Adjacent(size_table_record::kLabel, size_table_record::kStep, 4) &&
    Adjacent(size_table_record::kStep, size_table_record::kCount, 4) &&
    size_table_record::kWidth <= kDataColumns);
static_assert(size_name_record::Name(size_name_record::kNamesPerRecord - 1)
                  .end() <= kDataColumns);
static_assert(growth_record::kNumber.offset == 0 &&
              Adjacent(growth_record::kNumber, growth_record::kRule) &&
              Adjacent(growth_record::kRule, growth_record::kSizeName) &&
              Adjacent(growth_record::kSizeName, growth_record::kX, 4) &&
              Adjacent(growth_record::kX, growth_record::kY) &&
              growth_record::kWidth <= kDataColumns);
}  // namespace layout_checks

}  // namespace tolvan

#endif  // TOLVAN_FORMAT_LAYOUT_H_
