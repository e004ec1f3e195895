#include "format/records.h"

#include <cstring>
#include <limits>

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

constexpr std::size_t Width(RecordField field) {
  return static_cast<std::size_t>(field.width);
}

// Integer conversion of `text`, the copy of a field of at most nine
// characters, which always fits 32 bits.
int ParseInt(const char* text, RecordField field) {
  return static_cast<int>(ParseBounded(text, Width(field)));
}

// Integer conversion of `field` where it stands in `line`.
int ParseIntAt(const char* line, RecordField field) {
  return ParseInt(line + field.offset, field);
}

// A numeric field that may be blank is blank when its last column is.
int ParseBlankable(const char* line, RecordField field) {
  return line[field.end() - 1] == ' ' ? -1 : ParseIntAt(line, field);
}

// x or y: ten columns whose value must fit 32 bits.
bool ParseCoordinate(const char* line, RecordField field, int* value) {
  const std::int64_t parsed = ParseBounded(line + field.offset, Width(field));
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

// Whether the line holds no NUL before position `end` (columns 1 to `end`).
// Copying the fields of a record one by one fails exactly when one of them
// holds a NUL, so for the records whose outputs are all-or-nothing one scan
// tells the same and the fields are then converted straight from the line.
bool FieldsWhole(const QRVRecordFile* file, int end) {
  const auto width = static_cast<std::size_t>(end);
  // Eight columns at a time: a word holds a zero byte exactly when
  // (word - 0x01..01) & ~word & 0x80..80 is not zero. For the few dozen
  // columns of a record this is quicker than a library call.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const char* line = file->line;
  std::size_t i = 0;
  for (; i + 8 <= width; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, line + i, sizeof word);
    if (((word - kOnes) & ~word & kHighs) != 0) return false;
  }
  for (; i < width; ++i) {
    if (line[i] == '\0') return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writing. The writers check every value against its columns first, then
// fill the record's columns with blanks and place each field by hand; the
// bytes are those of the printf formats of each layout.

constexpr std::int64_t kPowersOfTen[] = {
    1,       10,       100,       1000,       10000,      100000,
    1000000, 10000000, 100000000, 1000000000, 10000000000};

// Whether the decimal text of `value`, its minus sign included, fits the
// field's columns (1 to 10).
constexpr bool FitsColumns(std::int64_t value, RecordField field) {
  return value < kPowersOfTen[field.width] &&
         value > -kPowersOfTen[field.width - 1];
}

// x and y: ten columns and 32 bits.
constexpr bool FitsCoordinate(std::int64_t value, RecordField field) {
  return FitsColumns(value, field) && FitsInt32(value);
}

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

// "%<width>d" into the blank columns of `field` in `line`: the text ends at
// the field's last column. With `blank_minus_one`, -1 leaves the field blank.
void PutRight(char* line, RecordField field, std::int64_t value,
              bool blank_minus_one = false) {
  if (blank_minus_one && value == -1) return;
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

// Starts a record of `width` blank columns in the line buffer.
char* BlankRecord(QRVRecordFile* file, int width) {
  std::memset(file->line, ' ', static_cast<std::size_t>(width));
  file->line[width] = '\0';
  return file->line;
}

}  // namespace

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

bool WriteHeaderRecord(QRVRecordFile* file, const char* text1,
                       const char* text2, const char* text3, int mirrored,
                       int number1, int number2, int number3) {
  using namespace header_record;
  const int length1 = TextWidth(text1, kText1);
  const int length2 = TextWidth(text2, kText2);
  const int length3 = TextWidth(text3, kText3);
  if (length1 < 0 || length2 < 0 || length3 < 0 ||
      !FitsColumns(number1, kNumber1) || !FitsColumns(number2, kNumber2) ||
      !FitsColumns(number3, kNumber3)) {
    return false;
  }
  // "%-20s%-20s%-20s%-10s%04d%-3d%-2d": 79 columns.
  char* line = BlankRecord(file, kWidth);
  PutLeftText(line, kText1, text1, length1);
  PutLeftText(line, kText2, text2, length2);
  PutLeftText(line, kText3, text3, length3);
  PutWord(line, kMirrored, mirrored != 0 ? kMirroredWord : kNotMirroredWord);
  PutZeroPadded(line, kNumber1, number1);
  PutLeft(line, kNumber2, number2);
  PutLeft(line, kNumber3, number3);
  (void)WriteRecordLine(file);
  return true;
}

// ---------------------------------------------------------------------------
// Point record.

int ReadPointRecord(QRVRecordFile* file, int* number, int* rule,
                    char* attribute, int* x, int* y, int* inter,
                    char* line_type, int* aux, int* closure) {
  using namespace point_record;
  if (ReadRecordLine(file) != 1) return 0;
  if (IsSectionTerminator(file) == 1) return 0;
  if (!FieldsWhole(file, kWidth)) return 0;
  const char* line = file->line;
  int x_value;
  int y_value;
  if (!ParseCoordinate(line, kX, &x_value) ||
      !ParseCoordinate(line, kY, &y_value)) {
    return 0;
  }
  *number = ParseBlankable(line, kNumber);
  *rule = ParseBlankable(line, kRule);
  std::memcpy(attribute, line + kAttribute.offset, Width(kAttribute));
  attribute[kAttribute.width] = '\0';
  *x = x_value;
  *y = y_value;
  *inter = line[kLineClass.offset] == kPerimWord[0] ? 0 : 1;
  *line_type = line[kLineType.offset];
  *aux = ParseBlankable(line, kAux);
  *closure = ClosureOfColumn(line[kClosure.offset]);
  return 1;
}

bool WritePointRecord(QRVRecordFile* file, int number, int rule,
                      const char* attribute, std::int64_t x, std::int64_t y,
                      int inter, char line_type, int aux, int closure) {
  using namespace point_record;
  const int attribute_length = TextWidth(attribute, kAttribute);
  // A NUL would cut the line short and a line feed would split it.
  if (!FitsColumns(number, kNumber) || !FitsColumns(rule, kRule) ||
      attribute_length < 0 || !FitsCoordinate(x, kX) ||
      !FitsCoordinate(y, kY) || line_type == '\0' || line_type == '\n' ||
      !FitsColumns(aux, kAux)) {
    return false;
  }
  // "%5d%5d%-10s%10ld%10ld%-5s%c%4d%-6s": 56 columns.
  char* line = BlankRecord(file, kWidth);
  PutRight(line, kNumber, number, true);
  PutRight(line, kRule, rule, true);
  PutLeftText(line, kAttribute, attribute, attribute_length);
  PutRight(line, kX, x);
  PutRight(line, kY, y);
  PutWord(line, kLineClass, inter != 0 ? kInterWord : kPerimWord);
  line[kLineType.offset] = line_type;
  PutRight(line, kAux, aux, true);
  PutWord(line, kClosure, ClosureWord(closure));
  (void)WriteRecordLine(file);
  return true;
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

bool WriteSizeTableHeader(QRVRecordFile* file, int alphanumeric,
                          const char* digitizer, const char* label, int step,
                          int count) {
  using namespace size_table_record;
  int digitizer_length = TextWidth(digitizer, kDigitizer);
  const int label_length = TextWidth(label, kLabel);
  if (digitizer_length < 0 || label_length < 0 || !FitsColumns(step, kStep) ||
      !FitsColumns(count, kCount)) {
    return false;
  }
  if (digitizer_length == 0) {
    digitizer = kDefaultDigitizer;
    digitizer_length = sizeof kDefaultDigitizer - 1;
  }

  std::memset(file->line, '0', kSectionTerminatorZeros);
  file->line[kSectionTerminatorZeros] = '\0';
  (void)WriteRecordLine(file);

  // "%-10s%-20s%6s    %6d    %6d": 56 columns.
  char* line = BlankRecord(file, kWidth);
  PutWord(line, kAlphanumeric,
          alphanumeric == 0 ? kNumericWord : kAlphanumericWord);
  PutLeftText(line, kDigitizer, digitizer, digitizer_length);
  PutRightText(line, kLabel, label, label_length);
  PutRight(line, kStep, step);
  PutRight(line, kCount, count);
  (void)WriteRecordLine(file);
  return true;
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

bool WriteSizeNames(QRVRecordFile* file, int count, const SizeNameSlot* names) {
  using namespace size_name_record;
  if (count < 1 || count > kNamesPerRecord) return false;
  int lengths[kNamesPerRecord];
  for (int k = 0; k < count; ++k) {
    lengths[k] = TextWidth(names[k], Name(k));
    if (lengths[k] < 0) return false;
  }
  // "%6s" per name.
  char* line = BlankRecord(file, Name(count - 1).end());
  for (int k = 0; k < count; ++k) {
    PutRightText(line, Name(k), names[k], lengths[k]);
  }
  (void)WriteRecordLine(file);
  return true;
}

// ---------------------------------------------------------------------------
// Growth record.

int ReadGrowthRecord(QRVRecordFile* file, int* number, int* rule,
                     char* size_name, int* x, int* y) {
  using namespace growth_record;
  if (ReadRecordLine(file) != 1) return 0;
  // Columns 17 to 20 are not a field: a NUL there does not matter.
  const char* line = file->line;
  // One scan of all 40 columns settles the usual record without a NUL.
  if (!FieldsWhole(file, kWidth) &&
      (!FieldsWhole(file, kSizeName.end()) ||
       std::memchr(line + kX.offset, '\0',
                   static_cast<std::size_t>(kWidth - kX.offset)) != nullptr)) {
    return 0;
  }
  int x_value;
  int y_value;
  if (!ParseCoordinate(line, kX, &x_value) ||
      !ParseCoordinate(line, kY, &y_value)) {
    return 0;
  }
  if (number != nullptr) *number = ParseIntAt(line, kNumber);
  *rule = ParseIntAt(line, kRule);
  if (size_name != nullptr) {
    std::memcpy(size_name, line + kSizeName.offset, Width(kSizeName));
    size_name[kSizeName.width] = '\0';
  }
  *x = x_value;
  *y = y_value;
  return 1;
}

bool WriteGrowthRecord(QRVRecordFile* file, int number, int rule,
                       const char* size_name, std::int64_t x, std::int64_t y) {
  using namespace growth_record;
  const int name_length = TextWidth(size_name, kSizeName);
  if (!FitsColumns(number, kNumber) || !FitsColumns(rule, kRule) ||
      name_length < 0 || !FitsCoordinate(x, kX) || !FitsCoordinate(y, kY)) {
    return false;
  }
  // "%5d%5d%6s    %10ld%10ld": 40 columns.
  char* line = BlankRecord(file, kWidth);
  PutRight(line, kNumber, number, true);
  PutRight(line, kRule, rule);
  PutRightText(line, kSizeName, size_name, name_length);
  PutRight(line, kX, x);
  PutRight(line, kY, y);
  (void)WriteRecordLine(file);
  return true;
}

}  // namespace tolvan
