// Readers and writers of every record kind of a grade file. Column layouts:
// format/layout.h, described in docs/format.md.
//
// Readers return 1 when the record was read and 0 when not. Their numeric
// outputs, the line type, the attribute code and the growth record's size
// name are set only when the whole record was read; text fields that the
// caller receives directly (header texts, digitizer name, size-table label,
// size names) are copied field by field as they are read.
//
// Writers format the whole line into the record file's line buffer and write
// it. They return false, and write nothing, when a value does not fit its
// columns; a failed write of the stream is recorded in `write_failed`.
//
// For callers that assemble a file in a buffer of their own (the writer,
// src/output), each writer also comes in two halves: *Fits says whether the
// values fit the record's columns (what the writer checks first), and
// Format* puts the columns of a record whose values fit at `line` and
// returns how many it wrote (no NUL, no line end). The writers are exactly
// *Fits, then Format* into the line buffer, then WriteRecordLine.
#ifndef TOLVAN_FORMAT_RECORDS_H_
#define TOLVAN_FORMAT_RECORDS_H_

#include <cstdint>

#include "format/fields.h"
#include "format/layout.h"
#include "format/record_file.h"

namespace tolvan {

// Header record. Texts: caller storage of 21 characters each.
[[nodiscard]] int ReadHeaderRecord(QRVRecordFile* file, char* text1,
                                   char* text2, char* text3, int* mirrored,
                                   int* number1, int* number2, int* number3);
[[nodiscard]] bool WriteHeaderRecord(QRVRecordFile* file, const char* text1,
                                     const char* text2, const char* text3,
                                     int mirrored, int number1, int number2,
                                     int number3);
[[nodiscard]] bool HeaderRecordFits(const char* text1, const char* text2,
                                    const char* text3, int number1, int number2,
                                    int number3);
int FormatHeaderRecord(char* line, const char* text1, const char* text2,
                       const char* text3, int mirrored, int number1,
                       int number2, int number3);

// Point record. `attribute`: 11 characters. Returns 0 on the section
// terminator too. x or y outside the 32-bit range make the record unreadable.
[[nodiscard]] int ReadPointRecord(QRVRecordFile* file, int* number, int* rule,
                                  char* attribute, int* x, int* y, int* inter,
                                  char* line_type, int* aux, int* closure);
// -1 for number, rule or aux is written as blanks. x and y must fit ten
// columns and 32 bits.
[[nodiscard]] bool WritePointRecord(QRVRecordFile* file, int number, int rule,
                                    const char* attribute, std::int64_t x,
                                    std::int64_t y, int inter, char line_type,
                                    int aux, int closure);
[[nodiscard]] bool PointRecordFits(int number, int rule, const char* attribute,
                                   std::int64_t x, std::int64_t y,
                                   char line_type, int aux);
int FormatPointRecord(char* line, int number, int rule, const char* attribute,
                      std::int64_t x, std::int64_t y, int inter, char line_type,
                      int aux, int closure);

// Size-table header record. `digitizer`: 21 characters, `label`: 7.
[[nodiscard]] int ReadSizeTableHeader(QRVRecordFile* file, int* alphanumeric,
                                      char* digitizer, char* label, int* step,
                                      int* count);
// Writes the section terminator, then the size-table header record.
[[nodiscard]] bool WriteSizeTableHeader(QRVRecordFile* file, int alphanumeric,
                                        const char* digitizer,
                                        const char* label, int step, int count);
// The section terminator always fits.
int FormatSectionTerminator(char* line);
[[nodiscard]] bool SizeTableHeaderFits(const char* digitizer, const char* label,
                                       int step, int count);
int FormatSizeTableHeader(char* line, int alphanumeric, const char* digitizer,
                          const char* label, int step, int count);

// A size name and its NUL.
using SizeNameSlot = char[size_name_record::kNameWidth + 1];

// Size-name record of `count` (1 to 10) names into consecutive slots.
[[nodiscard]] int ReadSizeNames(QRVRecordFile* file, int count,
                                SizeNameSlot* names);
[[nodiscard]] bool WriteSizeNames(QRVRecordFile* file, int count,
                                  const SizeNameSlot* names);
[[nodiscard]] bool SizeNamesFit(int count, const SizeNameSlot* names);
int FormatSizeNames(char* line, int count, const SizeNameSlot* names);

// Growth record. `size_name`: 7 characters. x or y outside the 32-bit range
// make the record unreadable. `number` and `size_name` may be null when the
// caller has no use for them (the loader): they are then not converted, and
// the record reads, or fails, exactly as with them.
[[nodiscard]] int ReadGrowthRecord(QRVRecordFile* file, int* number, int* rule,
                                   char* size_name, int* x, int* y);
// -1 for number is written as blanks.
[[nodiscard]] bool WriteGrowthRecord(QRVRecordFile* file, int number, int rule,
                                     const char* size_name, std::int64_t x,
                                     std::int64_t y);
// A growth record in three parts, for a writer that writes many records of
// one point or one size: its point and rule numbers (columns 1 to 10), its
// size name (columns 11 to 20) and its position (columns 21 to 40). Each
// Format* writes exactly its columns of the record that begins at `line`.
[[nodiscard]] bool GrowthNumbersFit(int number, int rule);
[[nodiscard]] bool GrowthSizeNameFits(const char* size_name);
inline constexpr std::int64_t kPowersOfTen[] = {
    1,       10,       100,       1000,       10000,      100000,
    1000000, 10000000, 100000000, 1000000000, 10000000000};

// Whether the decimal text of `value`, its minus sign included, fits the
// field's columns (1 to 10).
[[nodiscard]] constexpr bool FitsColumns(std::int64_t value,
                                         RecordField field) {
  return value < kPowersOfTen[field.width] &&
         value > -kPowersOfTen[field.width - 1];
}

// Whether `text` can be written into the field's columns: at most its width,
// and no line feed (which would split the line); a null text is empty.
[[nodiscard]] bool TextFits(const char* text, RecordField field);

// Whether a point record can carry `line_type`: a NUL would cut the line
// short and a line feed would split it.
[[nodiscard]] constexpr bool LineTypeFits(char line_type) {
  return line_type != '\0' && line_type != '\n';
}

// x or y of a point or growth record: ten columns (a minus sign takes one)
// and 32 bits.
[[nodiscard]] constexpr bool CoordinateFits(std::int64_t value) {
  return value > -(LargestInColumns(point_record::kX.width - 1) + 1) &&
         FitsInt32(value);
}
static_assert(point_record::kX.width == 10 && growth_record::kX.width == 10 &&
              point_record::kY.width == 10 && growth_record::kY.width == 10);
void FormatGrowthNumbers(char* line, int number, int rule);
void FormatGrowthSizeName(char* line, const char* size_name);
// Columns 21 to 40 digit pair by digit pair, for any position that fits.
void FormatGrowthPositionByDigits(char* line, std::int64_t x, std::int64_t y);
// Columns 21 to 40; the usual position (both coordinates of at most eight
// digits) inline and side by side.
inline void FormatGrowthPosition(char* line, std::int64_t x, std::int64_t y) {
  static_assert(growth_record::kY.offset == growth_record::kX.end() &&
                growth_record::kX.width == 10 && growth_record::kY.width == 10);
  constexpr std::int64_t kLimit = fields::kWordLimit;
  if (fields::kWordwise && x < kLimit && x > -kLimit && y < kLimit &&
      y > -kLimit) {
    fields::FormatTenPair(line + growth_record::kX.offset, x, y);
  } else {
    FormatGrowthPositionByDigits(line, x, y);
  }
}

// The first field of a record whose value does not fit its columns, as the
// record checks find it: each *Fits function above is its record's *Misfit
// finding none, so that what a writer says of a misfit is what the check
// refused, field by field in column order.
struct FieldMisfit {
  const char* field = nullptr;  // "point number", "x", ...; null: all fit.
  std::int64_t value = 0;       // For a text, its length.
  int width = 0;                // The field's columns.
  explicit operator bool() const { return field != nullptr; }
};
FieldMisfit HeaderRecordMisfit(const char* text1, const char* text2,
                               const char* text3, int number1, int number2,
                               int number3);
FieldMisfit PointRecordMisfit(int number, int rule, const char* attribute,
                              std::int64_t x, std::int64_t y, char line_type,
                              int aux);
FieldMisfit SizeTableHeaderMisfit(const char* digitizer, const char* label,
                                  int step, int count);
// A name of a size-name record of `count` names; `*index` receives which
// (0-based). A record of no names or more than ten has no misfit of a name.
FieldMisfit SizeNamesMisfit(int count, const SizeNameSlot* names, int* index);
// The numbers of a growth record (its columns 1 to 10).
FieldMisfit GrowthNumbersMisfit(int number, int rule);
// x or y of a position (a point or a growth record): ten columns and 32 bits.
FieldMisfit PositionMisfit(std::int64_t x, std::int64_t y);

// The decimal conversion of the readers, also used for size names.
// The standard decimal conversion of `text` (NUL-terminated): leading white
// space (as isspace in the C locale), an optional sign, digits up to the first
// other character; 0 without digits. Accumulates in 64 bits and saturates, so
// it never overflows.
std::int64_t ParseDecimal(const char* text);

}  // namespace tolvan

#endif  // TOLVAN_FORMAT_RECORDS_H_
