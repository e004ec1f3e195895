#include "format/records.h"

#include <cstring>
#include <limits>

namespace tolvan {
namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Closure codes of the point record.
constexpr int kClosureNo = 0;
constexpr int kClosureOpen = 1;
constexpr int kClosureClosed = 2;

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

// Integer conversion of a field of at most nine characters, which always fits
// 32 bits.
int ParseInt(const char* field, std::size_t width) {
  return static_cast<int>(ParseBounded(field, width));
}

// A numeric field that may be blank is blank when its last column is.
int ParseBlankable(const char* field, std::size_t width) {
  return field[width - 1] == ' ' ? -1 : ParseInt(field, width);
}

// x or y: ten columns whose value must fit 32 bits.
bool ParseCoordinate(const char* field, int* value) {
  const std::int64_t parsed = ParseBounded(field, 10);
  if (parsed < kInt32Min || parsed > kInt32Max) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Whether columns 1 to `width` of the line hold no NUL. Copying the fields of
// a record one by one fails exactly when one of them holds a NUL, so for the
// records whose outputs are all-or-nothing one scan tells the same and the
// fields are then converted straight from the line.
bool FieldsWhole(const QRVRecordFile* file, std::size_t width) {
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

// Whether the decimal text of `value`, its minus sign included, has at most
// `width` (1 to 10) characters.
constexpr bool FitsColumns(std::int64_t value, int width) {
  return value < kPowersOfTen[width] && value > -kPowersOfTen[width - 1];
}

// x and y: ten columns and 32 bits.
constexpr bool FitsCoordinate(std::int64_t value) {
  return FitsColumns(value, 10) && value >= kInt32Min && value <= kInt32Max;
}

// The length of `text` if it fits `width` columns and holds no line feed,
// else -1. A null text counts as empty. Reads at most width + 1 characters.
int TextWidth(const char* text, int width) {
  if (text == nullptr) return 0;
  for (int i = 0; i <= width; ++i) {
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

// "%<width>d" into blank columns: the text ends at the field's last column.
// With `blank_minus_one`, -1 leaves the field blank.
void PutRight(char* field, int width, std::int64_t value,
              bool blank_minus_one = false) {
  if (blank_minus_one && value == -1) return;
  PutDigitsBefore(field + width, value);
}

// "%-<width>d" into blank columns.
void PutLeft(char* field, std::int64_t value) {
  char digits[12];
  char* const digits_end = digits + sizeof digits;
  const char* first = PutDigitsBefore(digits_end, value);
  std::memcpy(field, first, static_cast<std::size_t>(digits_end - first));
}

// "%0<width>d": the sign first, then zeros, then the digits.
void PutZeroPadded(char* field, int width, std::int64_t value) {
  std::memset(field, '0', static_cast<std::size_t>(width));
  PutDigitsBefore(field + width, value < 0 ? -value : value);
  if (value < 0) *field = '-';
}

// "%-<width>s" into blank columns, of a text of `length` characters (a few
// at most, so a plain loop).
void PutLeftText(char* field, const char* text, int length) {
  for (int i = 0; i < length; ++i) field[i] = text[i];
}

// "%<width>s" into blank columns, of a text of `length` characters.
void PutRightText(char* field, int width, const char* text, int length) {
  PutLeftText(field + width - length, text, length);
}

template <std::size_t N>
void PutWord(char* field, const char (&word)[N]) {
  std::memcpy(field, word, N - 1);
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
  if (ReadRecordLine(file) != 1) return 0;
  const char* line = file->line;
  char flag[11];
  char n1[5];
  char n2[4];
  char n3[3];
  // The texts reach the caller's storage field by field, as they are copied.
  if (CopyField(line, text1, 20) != 1 || CopyField(line + 20, text2, 20) != 1 ||
      CopyField(line + 40, text3, 20) != 1 ||
      CopyField(line + 60, flag, 10) != 1 || CopyField(line + 70, n1, 4) != 1 ||
      CopyField(line + 74, n2, 3) != 1 || CopyField(line + 77, n3, 2) != 1) {
    return 0;
  }
  *mirrored = flag[0] == 'C' ? 0 : 1;
  *number1 = ParseInt(n1, 4);
  *number2 = ParseInt(n2, 3);
  *number3 = ParseInt(n3, 2);
  return 1;
}

bool WriteHeaderRecord(QRVRecordFile* file, const char* text1,
                       const char* text2, const char* text3, int mirrored,
                       int number1, int number2, int number3) {
  const int length1 = TextWidth(text1, 20);
  const int length2 = TextWidth(text2, 20);
  const int length3 = TextWidth(text3, 20);
  if (length1 < 0 || length2 < 0 || length3 < 0 || !FitsColumns(number1, 4) ||
      !FitsColumns(number2, 3) || !FitsColumns(number3, 2)) {
    return false;
  }
  // "%-20s%-20s%-20s%-10s%04d%-3d%-2d": 79 columns.
  char* line = BlankRecord(file, 79);
  PutLeftText(line, text1, length1);
  PutLeftText(line + 20, text2, length2);
  PutLeftText(line + 40, text3, length3);
  if (mirrored != 0) {
    PutWord(line + 60, "MIRRORED");
  } else {
    PutWord(line + 60, "CLOSED");
  }
  PutZeroPadded(line + 70, 4, number1);
  PutLeft(line + 74, number2);
  PutLeft(line + 77, number3);
  (void)WriteRecordLine(file);
  return true;
}

// ---------------------------------------------------------------------------
// Point record.

int ReadPointRecord(QRVRecordFile* file, int* number, int* rule,
                    char* attribute, int* x, int* y, int* inter,
                    char* line_type, int* aux, int* closure) {
  if (ReadRecordLine(file) != 1) return 0;
  if (IsSectionTerminator(file) == 1) return 0;
  if (!FieldsWhole(file, 56)) return 0;
  const char* line = file->line;
  int x_value;
  int y_value;
  if (!ParseCoordinate(line + 20, &x_value) ||
      !ParseCoordinate(line + 30, &y_value)) {
    return 0;
  }
  *number = ParseBlankable(line, 5);
  *rule = ParseBlankable(line + 5, 5);
  std::memcpy(attribute, line + 10, 10);
  attribute[10] = '\0';
  *x = x_value;
  *y = y_value;
  *inter = line[40] == 'P' ? 0 : 1;
  *line_type = line[45];
  *aux = ParseBlankable(line + 46, 4);
  *closure = line[50] == 'N'   ? kClosureNo
             : line[50] == 'O' ? kClosureOpen
                               : kClosureClosed;
  return 1;
}

bool WritePointRecord(QRVRecordFile* file, int number, int rule,
                      const char* attribute, std::int64_t x, std::int64_t y,
                      int inter, char line_type, int aux, int closure) {
  const int attribute_length = TextWidth(attribute, 10);
  // A NUL would cut the line short and a line feed would split it.
  if (!FitsColumns(number, 5) || !FitsColumns(rule, 5) ||
      attribute_length < 0 || !FitsCoordinate(x) || !FitsCoordinate(y) ||
      line_type == '\0' || line_type == '\n' || !FitsColumns(aux, 4)) {
    return false;
  }
  // "%5d%5d%-10s%10ld%10ld%-5s%c%4d%-6s": 56 columns.
  char* line = BlankRecord(file, 56);
  PutRight(line, 5, number, true);
  PutRight(line + 5, 5, rule, true);
  PutLeftText(line + 10, attribute, attribute_length);
  PutRight(line + 20, 10, x);
  PutRight(line + 30, 10, y);
  if (inter != 0) {
    PutWord(line + 40, "INTER");
  } else {
    PutWord(line + 40, "PERIM");
  }
  line[45] = line_type;
  PutRight(line + 46, 4, aux, true);
  if (closure == kClosureNo) {
    PutWord(line + 50, "NO");
  } else if (closure == kClosureOpen) {
    PutWord(line + 50, "OPEN");
  } else {
    PutWord(line + 50, "CLOSED");
  }
  (void)WriteRecordLine(file);
  return true;
}

// ---------------------------------------------------------------------------
// Section terminator and size-table header record.

int ReadSizeTableHeader(QRVRecordFile* file, int* alphanumeric, char* digitizer,
                        char* label, int* step, int* count) {
  if (ReadRecordLine(file) != 1) return 0;
  const char* line = file->line;
  char flag[11];
  char step_field[7];
  char count_field[7];
  if (CopyField(line, flag, 10) != 1 ||
      CopyField(line + 10, digitizer, 20) != 1 ||
      CopyField(line + 30, label, 6) != 1 ||
      CopyField(line + 40, step_field, 6) != 1 ||
      CopyField(line + 50, count_field, 6) != 1) {
    return 0;
  }
  *alphanumeric = std::memcmp(flag, "NUMERIC", 7) == 0 ? 0 : 1;
  *step = ParseInt(step_field, 6);
  *count = ParseInt(count_field, 6);
  return 1;
}

bool WriteSizeTableHeader(QRVRecordFile* file, int alphanumeric,
                          const char* digitizer, const char* label, int step,
                          int count) {
  int digitizer_length = TextWidth(digitizer, 20);
  const int label_length = TextWidth(label, 6);
  if (digitizer_length < 0 || label_length < 0 || !FitsColumns(step, 6) ||
      !FitsColumns(count, 6)) {
    return false;
  }
  if (digitizer_length == 0) {
    digitizer = "DIGITIZER";
    digitizer_length = 9;
  }

  std::memset(file->line, '0', 40);
  file->line[40] = '\0';
  (void)WriteRecordLine(file);

  // "%-10s%-20s%6s    %6d    %6d": 56 columns.
  char* line = BlankRecord(file, 56);
  if (alphanumeric == 0) {
    PutWord(line, "NUMERIC");
  } else {
    PutWord(line, "ALPHANUM");
  }
  PutLeftText(line + 10, digitizer, digitizer_length);
  PutRightText(line + 30, 6, label, label_length);
  PutRight(line + 40, 6, step);
  PutRight(line + 50, 6, count);
  (void)WriteRecordLine(file);
  return true;
}

// ---------------------------------------------------------------------------
// Size-name record.

int ReadSizeNames(QRVRecordFile* file, int count, char (*names)[7]) {
  if (count < 1 || count > 10) return 0;
  if (ReadRecordLine(file) != 1) return 0;
  for (int k = 0; k < count; ++k) {
    if (CopyField(file->line + 6 * k, names[k], 6) != 1) return 0;
  }
  return 1;
}

bool WriteSizeNames(QRVRecordFile* file, int count, const char (*names)[7]) {
  if (count < 1 || count > 10) return false;
  int lengths[10];
  for (int k = 0; k < count; ++k) {
    lengths[k] = TextWidth(names[k], 6);
    if (lengths[k] < 0) return false;
  }
  // "%6s" per name.
  char* line = BlankRecord(file, 6 * count);
  for (int k = 0; k < count; ++k) {
    PutRightText(line + 6 * k, 6, names[k], lengths[k]);
  }
  (void)WriteRecordLine(file);
  return true;
}

// ---------------------------------------------------------------------------
// Growth record.

int ReadGrowthRecord(QRVRecordFile* file, int* number, int* rule,
                     char* size_name, int* x, int* y) {
  if (ReadRecordLine(file) != 1) return 0;
  // Columns 17 to 20 are not a field: a NUL there does not matter.
  const char* line = file->line;
  // One scan of all 40 columns settles the usual record without a NUL.
  if (!FieldsWhole(file, 40) &&
      (!FieldsWhole(file, 16) || std::memchr(line + 20, '\0', 20) != nullptr)) {
    return 0;
  }
  int x_value;
  int y_value;
  if (!ParseCoordinate(line + 20, &x_value) ||
      !ParseCoordinate(line + 30, &y_value)) {
    return 0;
  }
  if (number != nullptr) *number = ParseInt(line, 5);
  *rule = ParseInt(line + 5, 5);
  if (size_name != nullptr) {
    std::memcpy(size_name, line + 10, 6);
    size_name[6] = '\0';
  }
  *x = x_value;
  *y = y_value;
  return 1;
}

bool WriteGrowthRecord(QRVRecordFile* file, int number, int rule,
                       const char* size_name, std::int64_t x, std::int64_t y) {
  const int name_length = TextWidth(size_name, 6);
  if (!FitsColumns(number, 5) || !FitsColumns(rule, 5) || name_length < 0 ||
      !FitsCoordinate(x) || !FitsCoordinate(y)) {
    return false;
  }
  // "%5d%5d%6s    %10ld%10ld": 40 columns.
  char* line = BlankRecord(file, 40);
  PutRight(line, 5, number, true);
  PutRight(line + 5, 5, rule);
  PutRightText(line + 10, 6, size_name, name_length);
  PutRight(line + 20, 10, x);
  PutRight(line + 30, 10, y);
  (void)WriteRecordLine(file);
  return true;
}

}  // namespace tolvan
