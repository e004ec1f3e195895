/*
 * Turns counts of file units into decimal text with integer arithmetic: the unit's length is a
 * mantissa over a power of ten, so a count's length is count times mantissa at the same scale.
 * Write drops trailing zeros and lays the digits right to left into the caller's buffer, Append
 * copies them to a string, and SignificantDigits does the same reduction without text. Products
 * beyond 64 bits go through FileUnit and Decimal instead.
 */
#include "interchange/length_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tolvan::interchange {
namespace {

// The two digits of n start at offset 2n: 47 is at 94 and 95.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

// Writes the digits of `value` ending at `end`, at least `count` of them
// (leading zeros), and at least one; returns the first.
char* WriteDigits(std::uint64_t value, int count, char* end) {
  char* p = end;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
    count -= 2;
  }
  if (value >= 10) {
    const auto pair = static_cast<std::size_t>(value) * 2;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
    count -= 2;
  } else {
    *--p = static_cast<char>('0' + value);
    --count;
  }
  for (; count > 0; --count) *--p = '0';
  return p;
}

int DigitCount(std::uint64_t value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

LengthText::LengthText(const FileUnit& unit, int min_decimals)
    : min_decimals_(std::clamp(min_decimals, 0, Decimal::kMaxScale)),
      unit_(unit) {
  // The unit's length has at most FileUnit::kMaxUnitDigits significant
  // digits; its shortest text gives mantissa and scale.
  const Decimal& length = unit.length();
  scale_ = length.scale();
  // Skipping the point leaves the bare digits: a length of 0.125 gives mantissa 125 with scale 3.
  for (const char c : length.ToString()) {
    if (c >= '0' && c <= '9') {
      mantissa_ = mantissa_ * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
}

char* LengthText::Write(std::int64_t count, char* end) const {
  // A 64-bit count times a 64-bit mantissa stays below 2^127, so neither the product nor its
  // negation overflows.
  const auto product = static_cast<Int128>(count) * mantissa_;
  const UInt128 magnitude =
      static_cast<UInt128>(product < 0 ? -product : product);
  if (magnitude > std::numeric_limits<std::uint64_t>::max()) {
    const std::string text = unit_.ToLength(count).ToString(min_decimals_);
    char* begin = end - text.size();
    std::memcpy(begin, text.data(), text.size());
    return begin;
  }
  auto value = static_cast<std::uint64_t>(magnitude);
  int scale = value == 0 ? 0 : scale_;
  // With mantissa 1, scale 2 and two decimals at least, count 50 becomes value 5 at scale 1; one
  // padding zero, the fraction 5 and the whole 0 then give "0.50".
  while (scale > 0 && value % 10 == 0) {
    value /= 10;
    --scale;
  }
  const int decimals = std::max(scale, min_decimals_);
  char* p = end;
  for (int k = scale; k < decimals; ++k) *--p = '0';
  if (decimals > 0) {
    std::uint64_t fraction = value;
    std::uint64_t whole = value;
    if (scale > 0) {
      std::uint64_t power = 1;
      for (int k = 0; k < scale; ++k) power *= 10;
      whole = value / power;
      fraction = value % power;
      p = WriteDigits(fraction, scale, p);
    }
    *--p = '.';
    p = WriteDigits(whole, 1, p);
  } else {
    p = WriteDigits(value, 1, p);
  }
  if (product < 0) *--p = '-';
  return p;
}

void LengthText::Append(std::int64_t count, std::string* out) const {
  char buffer[kMaxBytes];
  char* end = buffer + sizeof buffer;
  const char* begin = Write(count, end);
  out->append(begin, static_cast<std::size_t>(end - begin));
}

int LengthText::SignificantDigits(std::int64_t count) const {
  const auto product = static_cast<Int128>(count) * mantissa_;
  const UInt128 magnitude =
      static_cast<UInt128>(product < 0 ? -product : product);
  if (magnitude > std::numeric_limits<std::uint64_t>::max()) {
    return interchange::SignificantDigits(unit_.ToLength(count));
  }
  auto value = static_cast<std::uint64_t>(magnitude);
  if (value == 0) return 0;
  // Only zeros after the point are dropped: 1200 at scale 2 counts two digits, at scale 0 four.
  for (int scale = scale_; scale > 0 && value % 10 == 0; --scale) value /= 10;
  return DigitCount(value);
}

std::int64_t LengthText::SafeMagnitude(int digits) const {
  if (digits <= 0) return 0;
  std::uint64_t limit = 1;
  // Capped at 18 digits so that the limit fits a signed 64-bit count. With mantissa 254 and three
  // digits the result is 999 / 254 = 3. The mantissa must not be zero.
  for (int k = 0; k < std::min(digits, 18); ++k) limit *= 10;
  return static_cast<std::int64_t>((limit - 1) / mantissa_);
}

}  // namespace tolvan::interchange
