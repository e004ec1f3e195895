#include "format/records.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "format/fields.h"
#include "format/layout.h"

namespace tolvan {
namespace {

// ---------------------------------------------------------------------------
// Reading.

// White space as isspace in the C locale: blank, \t, \n, \v, \f, \r.
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal conversion over at most `limit` characters of `text`, stopping
// early at any character that cannot continue the number (a NUL included).
// The magnitude saturates at the 64-bit limit of its sign, so no input
// overflows.
std::int64_t ParseBounded(const char* text, std::size_t limit) {
  std::size_t i = 0;
  while (i < limit && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < limit && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // A field of at most 18 characters holds at most 18 digits, below 10^18
  // and so far from either 64-bit limit: record fields take this loop,
  // which needs no saturation test.
  if (limit <= 18) {
    std::uint64_t value = 0;
    for (; i < limit; ++i) {
      const unsigned digit =
          static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    const auto magnitude = static_cast<std::int64_t>(value);
    return negative ? -magnitude : magnitude;
  }
  const std::uint64_t max_magnitude =
      negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  for (; i < limit && IsDigit(text[i]); ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (magnitude > (max_magnitude - digit) / 10) {
      magnitude = max_magnitude;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // -(2^63) has no positive twin to negate.
  return magnitude == max_magnitude ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
}

// The conversions of the fields a record reader takes straight from its
// line, inlined where they are called with their field's columns known.
#define TOLVAN_FIELD_INLINE [[gnu::always_inline]] inline

constexpr std::size_t Width(RecordField field) {
  return static_cast<std::size_t>(field.width);
}

// Integer conversion of `text`, the copy of a field of at most nine
// characters, which always fits 32 bits.
int ParseInt(const char* text, RecordField field) {
  return static_cast<int>(ParseBounded(text, Width(field)));
}

// The decimal conversion of `field` where it stands in `line`, of which
// `available` characters can be read: a word at a time when the field has
// the usual shape, else character by character.
TOLVAN_FIELD_INLINE std::int64_t FieldValue(const char* line, RecordField field,
                                            std::size_t available) {
  const char* text = line + field.offset;
  if constexpr (fields::kWordwise) {
    std::int64_t value;
    if (field.width == 10 ? fields::ParseTen(text, &value)
        : field.width <= 8 &&
                static_cast<std::size_t>(field.offset) + 8 <= available
            ? fields::ParseNarrow(text, field.width, &value)
            : false) {
      return value;
    }
  }
  return ParseBounded(text, Width(field));
}

// Integer conversion of a field of at most nine columns in the line buffer.
TOLVAN_FIELD_INLINE int ParseIntAt(const char* line, RecordField field,
                                   std::size_t available = kLineBufferSize) {
  return static_cast<int>(FieldValue(line, field, available));
}

// A numeric field that may be blank is blank when its last column is.
TOLVAN_FIELD_INLINE int ParseBlankable(
    const char* line, RecordField field,
    std::size_t available = kLineBufferSize) {
  return line[field.end() - 1] == ' ' ? -1 : ParseIntAt(line, field, available);
}

// x or y: ten columns whose value must fit 32 bits.
TOLVAN_FIELD_INLINE bool ParseCoordinate(const char* line, RecordField field,
                                         int* value) {
  const std::int64_t parsed = FieldValue(line, field, kLineBufferSize);
  if (!FitsInt32(parsed)) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Copies `field` of `line` into `text` (width + 1 characters) as CopyField
// does.
bool CopyFieldOf(const char* line, RecordField field, char* text) {
  return CopyField(line + field.offset, text,
                   static_cast<unsigned>(field.width)) == 1;
}

// Whether `text` holds no NUL in its first `end` characters. Copying the
// fields of a record one by one fails exactly when one of them holds a NUL,
// so for the records whose outputs are all-or-nothing one scan tells the
// same and the fields are then converted straight from the line.
TOLVAN_FIELD_INLINE bool NoNul(const char* text, int end) {
  const auto width = static_cast<std::size_t>(end);
  // Eight columns at a time: a word holds a zero byte exactly when
  // (word - 0x01..01) & ~word & 0x80..80 is not zero. For the few dozen
  // columns of a record this is quicker than a library call.
  std::size_t i = 0;
  for (; i + 8 <= width; i += 8) {
    const std::uint64_t word = fields::Load8(text + i);
    if (((word - fields::kOnes) & ~word & fields::kHighs) != 0) return false;
  }
  for (; i < width; ++i) {
    if (text[i] == '\0') return false;
  }
  return true;
}

bool FieldsWhole(const QRVRecordFile* file, int end) {
  return NoNul(file->line, end);
}

// A growth record's fields hold no NUL: columns 1 to 16 and 21 to 40
// (columns 17 to 20 are not a field).
TOLVAN_FIELD_INLINE bool GrowthFieldsWhole(const char* line) {
  using namespace growth_record;
  return NoNul(line, kSizeName.end()) &&
         NoNul(line + kX.offset, kWidth - kX.offset);
}

// ---------------------------------------------------------------------------
// Writing. The writers check every value against its columns first (the
// *Fits functions), then fill the record's columns with blanks and place each
// field by hand (the Format* functions); the bytes are those of the printf
// formats of each layout.

// CoordinateFits (records.h) is FitsColumns of a ten-column field and 32
// bits.
static_assert(CoordinateFits(-999999999) && !CoordinateFits(-1000000000) &&
              CoordinateFits(kInt32Max) && !CoordinateFits(kInt32Max + 1) &&
              FitsColumns(-999999999, point_record::kX) &&
              !FitsColumns(-1000000000, point_record::kX));

// The length of `text` if it fits the field's columns and holds no line
// feed, else -1. A null text counts as empty. Reads at most width + 1
// characters.
int TextWidth(const char* text, RecordField field) {
  if (text == nullptr) return 0;
  for (int i = 0; i <= field.width; ++i) {
    if (text[i] == '\0') return i;
    if (text[i] == '\n') return -1;
  }
  return -1;
}

// "00" to "99", two characters each.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

// Writes the decimal text of `value` (32 bits) so that it ends just before
// `end`; returns its first character (the minus sign, if any).
inline char* PutDigitsBefore(char* end, std::int64_t value) {
  auto magnitude = static_cast<std::uint32_t>(
      value < 0 ? -value : value);  // The callers' values fit 32 bits.
  while (magnitude >= 100) {
    const std::uint32_t pair = magnitude % 100;
    magnitude /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
  }
  if (magnitude >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * magnitude, 2);
  } else {
    *--end = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--end = '-';
  return end;
}

// "%<width>d" into the blank columns of `field` in `line`, of a value that
// fits them: the text ends at the field's last column. With
// `blank_minus_one`, -1 leaves the field blank.
inline void PutRight(char* line, RecordField field, std::int64_t value,
                     bool blank_minus_one = false) {
  if (blank_minus_one && value == -1) return;
  if constexpr (fields::kWordwise) {
    if (value < fields::kWordLimit && value > -fields::kWordLimit) {
      bool minus_before;
      const std::uint64_t word = fields::FormatWord(value, &minus_before);
      if (field.width >= 8) {
        // A field of eight columns or more holds the whole word, and a
        // minus sign that takes a ninth (a value that fits has one).
        fields::Store8(line + field.end() - 8, word);
        if (minus_before) line[field.end() - 9] = '-';
      } else {
        // The value fits the field, so the word's last `width` columns hold
        // all of it.
        char columns[8];
        fields::Store8(columns, word);
        std::memcpy(line + field.offset, columns + 8 - field.width,
                    Width(field));
      }
      return;
    }
  }
  PutDigitsBefore(line + field.end(), value);
}

// "%-<width>d" into blank columns.
void PutLeft(char* line, RecordField field, std::int64_t value) {
  char digits[12];
  char* const digits_end = digits + sizeof digits;
  const char* first = PutDigitsBefore(digits_end, value);
  std::memcpy(line + field.offset, first,
              static_cast<std::size_t>(digits_end - first));
}

// "%0<width>d": the sign first, then zeros, then the digits.
void PutZeroPadded(char* line, RecordField field, std::int64_t value) {
  std::memset(line + field.offset, '0', Width(field));
  PutDigitsBefore(line + field.end(), value < 0 ? -value : value);
  if (value < 0) line[field.offset] = '-';
}

// "%-<width>s" into blank columns, of a text of `length` characters (a few
// at most, so a plain loop).
void PutLeftText(char* line, RecordField field, const char* text, int length) {
  char* out = line + field.offset;
  for (int i = 0; i < length; ++i) out[i] = text[i];
}

// "%<width>s" into blank columns, of a text of `length` characters.
void PutRightText(char* line, RecordField field, const char* text, int length) {
  PutLeftText(line, RecordField{field.end() - length, length}, text, length);
}

// A word, left-aligned, into blank columns.
void PutWord(char* line, RecordField field, const char* word) {
  std::memcpy(line + field.offset, word, std::strlen(word));
}

// Blanks the columns of `field`.
void Blank(char* line, RecordField field) {
  std::memset(line + field.offset, ' ', Width(field));
}

// Writes the `width` columns formatted in the line buffer, and the line end.
bool PutLine(QRVRecordFile* file, int width) {
  file->line[width] = '\0';
  (void)WriteRecordLine(file);
  return true;
}

}  // namespace

bool TextFits(const char* text, RecordField field) {
  return TextWidth(text, field) >= 0;
}

// The fields of each record in column order, with the names a misfit
// gives them.

namespace {

// A number's misfit in `field`, or none.
FieldMisfit NumberMisfit(const char* name, std::int64_t value,
                         RecordField field) {
  return FitsColumns(value, field) ? FieldMisfit{}
                                   : FieldMisfit{name, value, field.width};
}

// A text's misfit in `field` (its length: every character up to its NUL,
// at most `room`, the characters its storage holds), or none.
FieldMisfit TextMisfit(
    const char* name, const char* text, RecordField field,
    std::size_t room = std::numeric_limits<std::size_t>::max()) {
  if (TextFits(text, field)) return {};
  std::size_t length = 0;
  while (length < room && text[length] != '\0') ++length;
  return {name, static_cast<std::int64_t>(length), field.width};
}

FieldMisfit CoordinateMisfit(const char* name, std::int64_t value,
                             RecordField field) {
  return CoordinateFits(value) ? FieldMisfit{}
                               : FieldMisfit{name, value, field.width};
}

}  // namespace

FieldMisfit HeaderRecordMisfit(const char* text1, const char* text2,
                               const char* text3, int number1, int number2,
                               int number3) {
  using namespace header_record;
  for (const FieldMisfit misfit :
       {TextMisfit("header text 1", text1, kText1),
        TextMisfit("header text 2", text2, kText2),
        TextMisfit("header text 3", text3, kText3),
        NumberMisfit("header number 1", number1, kNumber1),
        NumberMisfit("header number 2", number2, kNumber2),
        NumberMisfit("header number 3", number3, kNumber3)}) {
    if (misfit) return misfit;
  }
  return {};
}

FieldMisfit PointRecordMisfit(int number, int rule, const char* attribute,
                              std::int64_t x, std::int64_t y, char line_type,
                              int aux) {
  using namespace point_record;
  if (const FieldMisfit m = NumberMisfit("point number", number, kNumber)) {
    return m;
  }
  if (const FieldMisfit m = NumberMisfit("rule number", rule, kRule)) return m;
  if (const FieldMisfit m =
          TextMisfit("attribute code", attribute, kAttribute)) {
    return m;
  }
  if (const FieldMisfit m = PositionMisfit(x, y)) return m;
  if (!LineTypeFits(line_type)) return {"line type", 1, kLineType.width};
  return NumberMisfit("auxiliary number", aux, kAux);
}

FieldMisfit SizeTableHeaderMisfit(const char* digitizer, const char* label,
                                  int step, int count) {
  using namespace size_table_record;
  if (const FieldMisfit m =
          TextMisfit("digitizer name", digitizer, kDigitizer)) {
    return m;
  }
  if (const FieldMisfit m = TextMisfit("size-table label", label, kLabel)) {
    return m;
  }
  if (const FieldMisfit m = NumberMisfit("size step", step, kStep)) return m;
  return NumberMisfit("size count", count, kCount);
}

FieldMisfit SizeNamesMisfit(int count, const SizeNameSlot* names, int* index) {
  using namespace size_name_record;
  for (int k = 0; k < count && k < kNamesPerRecord; ++k) {
    if (const FieldMisfit m =
            TextMisfit("size name", names[k], Name(k), sizeof names[k])) {
      *index = k;
      return m;
    }
  }
  return {};
}

FieldMisfit GrowthNumbersMisfit(int number, int rule) {
  using namespace growth_record;
  if (const FieldMisfit m = NumberMisfit("point number", number, kNumber)) {
    return m;
  }
  return NumberMisfit("rule number", rule, kRule);
}

FieldMisfit PositionMisfit(std::int64_t x, std::int64_t y) {
  static_assert(point_record::kX.width == growth_record::kX.width &&
                point_record::kY.width == growth_record::kY.width);
  if (const FieldMisfit m = CoordinateMisfit("x", x, point_record::kX)) {
    return m;
  }
  return CoordinateMisfit("y", y, point_record::kY);
}

std::int64_t ParseDecimal(const char* text) {
  return ParseBounded(text, std::numeric_limits<std::size_t>::max());
}

// ---------------------------------------------------------------------------
// Header record.

int ReadHeaderRecord(QRVRecordFile* file, char* text1, char* text2, char* text3,
                     int* mirrored, int* number1, int* number2, int* number3) {
  using namespace header_record;
  if (ReadRecordLine(file) != 1) return 0;
  const char* line = file->line;
  char flag[kMirrored.width + 1];
  char n1[kNumber1.width + 1];
  char n2[kNumber2.width + 1];
  char n3[kNumber3.width + 1];
  // The texts reach the caller's storage field by field, as they are copied.
  if (!CopyFieldOf(line, kText1, text1) || !CopyFieldOf(line, kText2, text2) ||
      !CopyFieldOf(line, kText3, text3) ||
      !CopyFieldOf(line, kMirrored, flag) || !CopyFieldOf(line, kNumber1, n1) ||
      !CopyFieldOf(line, kNumber2, n2) || !CopyFieldOf(line, kNumber3, n3)) {
    return 0;
  }
  *mirrored = flag[0] == kNotMirroredWord[0] ? 0 : 1;
  *number1 = ParseInt(n1, kNumber1);
  *number2 = ParseInt(n2, kNumber2);
  *number3 = ParseInt(n3, kNumber3);
  return 1;
}

bool HeaderRecordFits(const char* text1, const char* text2, const char* text3,
                      int number1, int number2, int number3) {
  using namespace header_record;
  return !HeaderRecordMisfit(text1, text2, text3, number1, number2, number3);
}

int FormatHeaderRecord(char* line, const char* text1, const char* text2,
                       const char* text3, int mirrored, int number1,
                       int number2, int number3) {
  using namespace header_record;
  // "%-20s%-20s%-20s%-10s%04d%-3d%-2d": 79 columns.
  std::memset(line, ' ', kWidth);
  PutLeftText(line, kText1, text1, TextWidth(text1, kText1));
  PutLeftText(line, kText2, text2, TextWidth(text2, kText2));
  PutLeftText(line, kText3, text3, TextWidth(text3, kText3));
  PutWord(line, kMirrored, mirrored != 0 ? kMirroredWord : kNotMirroredWord);
  PutZeroPadded(line, kNumber1, number1);
  PutLeft(line, kNumber2, number2);
  PutLeft(line, kNumber3, number3);
  return kWidth;
}

bool WriteHeaderRecord(QRVRecordFile* file, const char* text1,
                       const char* text2, const char* text3, int mirrored,
                       int number1, int number2, int number3) {
  if (!HeaderRecordFits(text1, text2, text3, number1, number2, number3)) {
    return false;
  }
  return PutLine(file, FormatHeaderRecord(file->line, text1, text2, text3,
                                          mirrored, number1, number2, number3));
}

// ---------------------------------------------------------------------------
// Point record.

int ReadPointRecord(QRVRecordFile* file, int* number, int* rule,
                    char* attribute, int* x, int* y, int* inter,
                    char* line_type, int* aux, int* closure) {
  using namespace point_record;
  // A record as this program writes it is read where it stands in the
  // read-ahead buffer; a line of another length, a terminator (which begins
  // with zeros), an INTER-marked line or one with a NUL in its fields goes
  // the long way, through the line buffer.
  const char* line = nullptr;
  if constexpr (fields::kWordwise) {
    const PeekedLine peeked = PeekLine(file, kWidth);
    if (peeked.text != nullptr && NoNul(peeked.text, kWidth) &&
        fields::Load8(peeked.text) != fields::kZeros &&
        !HasInterMark(peeked.text)) {
      line = peeked.text;
      (void)TakeLine(file, peeked, kWidth);
    }
  }
  std::size_t available = kWidth;
  if (line == nullptr) {
    if (ReadRecordLine(file) != 1) return 0;
    if (IsSectionTerminator(file) == 1) return 0;
    if (!FieldsWhole(file, kWidth)) return 0;
    line = file->line;
    available = kLineBufferSize;
  }
  int x_value;
  int y_value;
  if (!ParseCoordinate(line, kX, &x_value) ||
      !ParseCoordinate(line, kY, &y_value)) {
    return 0;
  }
  *number = ParseBlankable(line, kNumber, available);
  *rule = ParseBlankable(line, kRule, available);
  std::memcpy(attribute, line + kAttribute.offset, Width(kAttribute));
  attribute[kAttribute.width] = '\0';
  *x = x_value;
  *y = y_value;
  *inter = line[kLineClass.offset] == kPerimWord[0] ? 0 : 1;
  *line_type = line[kLineType.offset];
  *aux = ParseBlankable(line, kAux, available);
  *closure = ClosureOfColumn(line[kClosure.offset]);
  return 1;
}

bool PointRecordFits(int number, int rule, const char* attribute,
                     std::int64_t x, std::int64_t y, char line_type, int aux) {
  using namespace point_record;
  return !PointRecordMisfit(number, rule, attribute, x, y, line_type, aux);
}

int FormatPointRecord(char* line, int number, int rule, const char* attribute,
                      std::int64_t x, std::int64_t y, int inter, char line_type,
                      int aux, int closure) {
  using namespace point_record;
  // "%5d%5d%-10s%10ld%10ld%-5s%c%4d%-6s": 56 columns.
  std::memset(line, ' ', kWidth);
  PutRight(line, kNumber, number, true);
  PutRight(line, kRule, rule, true);
  PutLeftText(line, kAttribute, attribute, TextWidth(attribute, kAttribute));
  PutRight(line, kX, x);
  PutRight(line, kY, y);
  PutWord(line, kLineClass, inter != 0 ? kInterWord : kPerimWord);
  line[kLineType.offset] = line_type;
  PutRight(line, kAux, aux, true);
  PutWord(line, kClosure, ClosureWord(closure));
  return kWidth;
}

bool WritePointRecord(QRVRecordFile* file, int number, int rule,
                      const char* attribute, std::int64_t x, std::int64_t y,
                      int inter, char line_type, int aux, int closure) {
  if (!PointRecordFits(number, rule, attribute, x, y, line_type, aux)) {
    return false;
  }
  return PutLine(file, FormatPointRecord(file->line, number, rule, attribute, x,
                                         y, inter, line_type, aux, closure));
}

// ---------------------------------------------------------------------------
// Section terminator and size-table header record.

int ReadSizeTableHeader(QRVRecordFile* file, int* alphanumeric, char* digitizer,
                        char* label, int* step, int* count) {
  using namespace size_table_record;
  if (ReadRecordLine(file) != 1) return 0;
  const char* line = file->line;
  char flag[kAlphanumeric.width + 1];
  char step_field[kStep.width + 1];
  char count_field[kCount.width + 1];
  if (!CopyFieldOf(line, kAlphanumeric, flag) ||
      !CopyFieldOf(line, kDigitizer, digitizer) ||
      !CopyFieldOf(line, kLabel, label) ||
      !CopyFieldOf(line, kStep, step_field) ||
      !CopyFieldOf(line, kCount, count_field)) {
    return 0;
  }
  *alphanumeric =
      std::memcmp(flag, kNumericWord, sizeof kNumericWord - 1) == 0 ? 0 : 1;
  *step = ParseInt(step_field, kStep);
  *count = ParseInt(count_field, kCount);
  return 1;
}

int FormatSectionTerminator(char* line) {
  std::memset(line, '0', kSectionTerminatorZeros);
  return kSectionTerminatorZeros;
}

bool SizeTableHeaderFits(const char* digitizer, const char* label, int step,
                         int count) {
  using namespace size_table_record;
  return !SizeTableHeaderMisfit(digitizer, label, step, count);
}

int FormatSizeTableHeader(char* line, int alphanumeric, const char* digitizer,
                          const char* label, int step, int count) {
  using namespace size_table_record;
  int digitizer_length = TextWidth(digitizer, kDigitizer);
  if (digitizer_length == 0) {
    digitizer = kDefaultDigitizer;
    digitizer_length = sizeof kDefaultDigitizer - 1;
  }
  // "%-10s%-20s%6s    %6d    %6d": 56 columns.
  std::memset(line, ' ', kWidth);
  PutWord(line, kAlphanumeric,
          alphanumeric == 0 ? kNumericWord : kAlphanumericWord);
  PutLeftText(line, kDigitizer, digitizer, digitizer_length);
  PutRightText(line, kLabel, label, TextWidth(label, kLabel));
  PutRight(line, kStep, step);
  PutRight(line, kCount, count);
  return kWidth;
}

bool WriteSizeTableHeader(QRVRecordFile* file, int alphanumeric,
                          const char* digitizer, const char* label, int step,
                          int count) {
  if (!SizeTableHeaderFits(digitizer, label, step, count)) return false;
  (void)PutLine(file, FormatSectionTerminator(file->line));
  return PutLine(file, FormatSizeTableHeader(file->line, alphanumeric,
                                             digitizer, label, step, count));
}

// ---------------------------------------------------------------------------
// Size-name record.

int ReadSizeNames(QRVRecordFile* file, int count, SizeNameSlot* names) {
  using namespace size_name_record;
  if (count < 1 || count > kNamesPerRecord) return 0;
  if (ReadRecordLine(file) != 1) return 0;
  for (int k = 0; k < count; ++k) {
    if (!CopyFieldOf(file->line, Name(k), names[k])) return 0;
  }
  return 1;
}

bool SizeNamesFit(int count, const SizeNameSlot* names) {
  using namespace size_name_record;
  int index = 0;
  return count >= 1 && count <= kNamesPerRecord &&
         !SizeNamesMisfit(count, names, &index);
}

int FormatSizeNames(char* line, int count, const SizeNameSlot* names) {
  using namespace size_name_record;
  // "%6s" per name.
  const int width = Name(count - 1).end();
  std::memset(line, ' ', static_cast<std::size_t>(width));
  for (int k = 0; k < count; ++k) {
    PutRightText(line, Name(k), names[k], TextWidth(names[k], Name(k)));
  }
  return width;
}

bool WriteSizeNames(QRVRecordFile* file, int count, const SizeNameSlot* names) {
  if (!SizeNamesFit(count, names)) return false;
  return PutLine(file, FormatSizeNames(file->line, count, names));
}

// ---------------------------------------------------------------------------
// Growth record.

int ReadGrowthRecord(QRVRecordFile* file, int* number, int* rule,
                     char* size_name, int* x, int* y) {
  using namespace growth_record;
  // A record as this program writes it (40 columns, no NUL in its fields)
  // is read where it stands in the read-ahead buffer; any other line goes
  // the long way, through the line buffer.
  const char* line = nullptr;
  if constexpr (fields::kWordwise) {
    const PeekedLine peeked = PeekLine(file, kWidth);
    if (peeked.text != nullptr && GrowthFieldsWhole(peeked.text)) {
      line = peeked.text;
      // Forty columns cannot hold the INTER mark: the read gives 1.
      (void)TakeLine(file, peeked, kWidth);
    }
  }
  std::size_t available = kWidth;
  if (line == nullptr) {
    if (ReadRecordLine(file) != 1) return 0;
    if (!GrowthFieldsWhole(file->line)) return 0;
    line = file->line;
    available = kLineBufferSize;
  }
  int x_value;
  int y_value;
  if (!ParseCoordinate(line, kX, &x_value) ||
      !ParseCoordinate(line, kY, &y_value)) {
    return 0;
  }
  if (number != nullptr) *number = ParseIntAt(line, kNumber, available);
  *rule = ParseIntAt(line, kRule, available);
  if (size_name != nullptr) {
    std::memcpy(size_name, line + kSizeName.offset, Width(kSizeName));
    size_name[kSizeName.width] = '\0';
  }
  *x = x_value;
  *y = y_value;
  return 1;
}

bool GrowthNumbersFit(int number, int rule) {
  using namespace growth_record;
  return !GrowthNumbersMisfit(number, rule);
}

bool GrowthSizeNameFits(const char* size_name) {
  return TextWidth(size_name, growth_record::kSizeName) >= 0;
}

void FormatGrowthNumbers(char* line, int number, int rule) {
  using namespace growth_record;
  Blank(line, RecordField{kNumber.offset, kRule.end() - kNumber.offset});
  PutRight(line, kNumber, number, true);
  PutRight(line, kRule, rule);
}

void FormatGrowthSizeName(char* line, const char* size_name) {
  using namespace growth_record;
  Blank(line, RecordField{kSizeName.offset, kX.offset - kSizeName.offset});
  PutRightText(line, kSizeName, size_name, TextWidth(size_name, kSizeName));
}

void FormatGrowthPositionByDigits(char* line, std::int64_t x, std::int64_t y) {
  using namespace growth_record;
  Blank(line, RecordField{kX.offset, kWidth - kX.offset});
  PutRight(line, kX, x);
  PutRight(line, kY, y);
}

bool WriteGrowthRecord(QRVRecordFile* file, int number, int rule,
                       const char* size_name, std::int64_t x, std::int64_t y) {
  if (!GrowthNumbersFit(number, rule) || !GrowthSizeNameFits(size_name) ||
      !CoordinateFits(x) || !CoordinateFits(y)) {
    return false;
  }
  // "%5d%5d%6s    %10ld%10ld": 40 columns.
  FormatGrowthNumbers(file->line, number, rule);
  FormatGrowthSizeName(file->line, size_name);
  FormatGrowthPosition(file->line, x, y);
  return PutLine(file, growth_record::kWidth);
}

}  // namespace tolvan
