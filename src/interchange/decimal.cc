#include "interchange/decimal.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "interchange/text.h"

namespace tolvan::interchange {
namespace {

// Products are computed on magnitudes, unsigned, so that no signed 128-bit
// multiplication (and no runtime helper for its overflow check) is needed.

constexpr int kMaxPower = 38;

constexpr UInt128 Power10(int n) {
  UInt128 value = 1;
  for (int i = 0; i < n; ++i) value *= 10;
  return value;
}

// 10^0 to 10^kMaxPower, looked up rather than multiplied out.
struct Powers {
  UInt128 values[kMaxPower + 1];
  constexpr Powers() : values() {
    for (int n = 0; n <= kMaxPower; ++n) values[n] = Power10(n);
  }
};
constexpr Powers kPowers;

// 10^n, n from 0 to kMaxPower.
constexpr UInt128 Pow10(int n) { return kPowers.values[n]; }

// Every intermediate stays at or below this bound, so that the sum of two
// of them still fits a signed 128-bit integer.
constexpr UInt128 kLimit = Pow10(37);
constexpr UInt128 kDigitsBound = Pow10(Decimal::kMaxDigits);

UInt128 Magnitude(Int128 value) {
  return value < 0 ? UInt128{0} - static_cast<UInt128>(value)
                   : static_cast<UInt128>(value);
}

Int128 Signed(UInt128 magnitude, bool negative) {
  const auto value = static_cast<Int128>(magnitude);
  return negative ? -value : value;
}

constexpr UInt128 kWord = UInt128{1} << 64;

// a * b when the product's magnitude stays within kLimit.
bool MulChecked(UInt128 a, UInt128 b, UInt128* out) {
  // Factors of 64 bits cannot overflow 128: the product itself is checked,
  // without the 128-bit division.
  if (a < kWord && b < kWord) {
    *out = a * b;
    return *out <= kLimit;
  }
  if (a != 0 && b > kLimit / a) return false;
  *out = a * b;
  return *out <= kLimit;
}

bool ScaleUp(Int128 value, int power, Int128* out) {
  if (power > kMaxPower) return false;
  UInt128 magnitude = 0;
  if (!MulChecked(Magnitude(value), Pow10(power), &magnitude)) return false;
  *out = Signed(magnitude, value < 0);
  return true;
}

UInt128 Gcd(UInt128 a, UInt128 b) {
  while (b != 0) {
    const UInt128 r = a % b;
    a = b;
    b = r;
  }
  return a;
}

std::string MagnitudeDigits(UInt128 value) {
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

void SetError(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
}

// The parts of a number text that passed the syntax check.
struct NumberParts {
  bool negative = false;
  std::string_view integer;   // Digits before the point.
  std::string_view fraction;  // Digits after it.
  bool exponent_negative = false;
  std::string_view exponent;  // Digits of the exponent.
};

bool SplitNumber(std::string_view text, NumberParts* parts,
                 std::string* error) {
  const std::string_view t = TrimBlanks(text);
  if (t.empty()) {
    SetError(error, text.empty() ? "no number (an empty text)"
                                 : "no number (only blanks)");
    return false;
  }
  // The text quoted for a message, made only when there is one.
  const auto quoted = [t] { return QuoteForMessage(t); };
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') {
    parts->negative = t[i] == '-';
    ++i;
  }
  const std::string_view rest = t.substr(i);
  // Only a text that begins with i, n or 0x can be one of these.
  const char lead = rest.empty() ? '\0' : rest[0];
  const bool word = lead == 'i' || lead == 'I' || lead == 'n' || lead == 'N';
  if (word && (StartsWithIgnoringCase(rest, "inf") ||
               StartsWithIgnoringCase(rest, "nan"))) {
    SetError(error, quoted() + " is not a finite number");
    return false;
  }
  if (lead == '0' && StartsWithIgnoringCase(rest, "0x")) {
    SetError(error, quoted() + " is hexadecimal; numbers are decimal");
    return false;
  }
  const std::size_t integer_start = i;
  while (i < t.size() && IsDigit(t[i])) ++i;
  parts->integer = t.substr(integer_start, i - integer_start);
  if (i < t.size() && t[i] == '.') {
    const std::size_t fraction_start = ++i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    parts->fraction = t.substr(fraction_start, i - fraction_start);
  }
  if (parts->integer.empty() && parts->fraction.empty()) {
    SetError(error, quoted() + " is not a number: no digits");
    return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      parts->exponent_negative = t[i] == '-';
      ++i;
    }
    const std::size_t exponent_start = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    parts->exponent = t.substr(exponent_start, i - exponent_start);
    if (parts->exponent.empty()) {
      SetError(error,
               quoted() + " is not a number: its exponent has no digits");
      return false;
    }
  }
  if (i < t.size()) {
    const char c = t[i];
    if (IsBlank(c)) {
      SetError(error, quoted() + " is not a number: it has a blank inside");
    } else if (c == ',') {
      SetError(error, quoted() +
                          " is not a number: ',' where the decimal point "
                          "belongs (the point is '.')");
    } else {
      SetError(error, quoted() + " is not a number: " +
                          QuoteForMessage(std::string_view(&t[i], 1)) +
                          " at character " + std::to_string(i + 1));
    }
    return false;
  }
  return true;
}

}  // namespace

Decimal::Decimal(Int128 m, int s)
    : bits_(Magnitude(m) | (m < 0 ? UInt128{1} << kSignBit : UInt128{0}) |
            static_cast<UInt128>(s) << kScaleShift) {}

std::optional<Decimal> Decimal::Make(Int128 m, int s) {
  if (m == 0) return Decimal();
  if (Magnitude(m) < kWord) {
    // Trailing zeros dropped in 64 bits, where a division is one instruction.
    std::uint64_t magnitude = static_cast<std::uint64_t>(Magnitude(m));
    while (s > 0 && magnitude % 10 == 0) {
      magnitude /= 10;
      --s;
    }
    m = Signed(magnitude, m < 0);
  } else {
    while (s > 0 && m % 10 == 0) {
      m /= 10;
      --s;
    }
  }
  if (s < 0) {
    if (!ScaleUp(m, -s, &m)) return std::nullopt;
    s = 0;
  }
  if (s > kMaxScale || Magnitude(m) >= kDigitsBound) return std::nullopt;
  return Decimal(m, s);
}

Decimal Decimal::FromInteger(std::int64_t value) { return *Make(value, 0); }

bool Decimal::IsNumberText(std::string_view text, std::string* error) {
  NumberParts parts;
  return SplitNumber(text, &parts, error);
}

std::optional<Decimal> Decimal::Parse(std::string_view text,
                                      std::string* error) {
  // What nearly every number text of a file is: a sign, up to 18 digits and
  // a point, without blanks or exponent, read in one pass in 64 bits. Any
  // other text, a wrong one included, is read below.
  if (!text.empty() && text.size() <= 19) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = -1;  // Digits after the point; -1 without a point.
    for (; p != end; ++p) {
      const char c = *p;
      if (c >= '0' && c <= '9') {
        digits = digits * 10 + static_cast<unsigned>(c - '0');
        ++count;
        if (decimals >= 0) ++decimals;
      } else if (c == '.' && decimals < 0) {
        decimals = 0;
      } else {
        break;
      }
    }
    if (p == end && count > 0 && count <= 18) {
      if (digits == 0) return Decimal();
      int s = decimals < 0 ? 0 : decimals;
      while (s > 0 && digits % 10 == 0) {
        digits /= 10;
        --s;
      }
      return Decimal(Signed(digits, negative), s);
    }
  }
  NumberParts parts;
  if (!SplitNumber(text, &parts, error)) return std::nullopt;

  // The digits without the point: integer then fraction. Leading and
  // trailing zeros carry no digit of the value.
  const std::size_t total = parts.integer.size() + parts.fraction.size();
  const auto digit_at = [&](std::size_t k) {
    return k < parts.integer.size() ? parts.integer[k]
                                    : parts.fraction[k - parts.integer.size()];
  };
  std::size_t first = 0;
  while (first < total && digit_at(first) == '0') ++first;
  if (first == total) return Decimal();  // Zero, whatever its exponent.
  std::size_t last = total;
  while (digit_at(last - 1) == '0') --last;

  const auto quoted = [text] { return QuoteForMessage(TrimBlanks(text)); };
  const std::size_t significant = last - first;
  if (significant > static_cast<std::size_t>(kMaxDigits)) {
    SetError(error, quoted() + " has more than " + std::to_string(kMaxDigits) +
                        " significant digits, more than can be held exactly");
    return std::nullopt;
  }
  // The exponent, capped: beyond the cap no value can be held anyway.
  constexpr std::int64_t kExponentCap = 1000000;
  std::int64_t exponent = 0;
  for (const char c : parts.exponent) {
    exponent = std::min(kExponentCap, exponent * 10 + (c - '0'));
  }
  if (parts.exponent_negative) exponent = -exponent;
  // value = digits[first, last) * 10^power.
  const std::int64_t power = exponent -
                             static_cast<std::int64_t>(parts.fraction.size()) +
                             static_cast<std::int64_t>(total - last);
  if (-power > kMaxScale) {
    SetError(error, quoted() + " has more than " + std::to_string(kMaxScale) +
                        " decimals, more than can be held exactly");
    return std::nullopt;
  }
  if (power > 0 && static_cast<std::int64_t>(significant) + power >
                       static_cast<std::int64_t>(kMaxDigits)) {
    SetError(error, quoted() + " is too large to be held exactly (more than " +
                        std::to_string(kMaxDigits) + " digits)");
    return std::nullopt;
  }
  UInt128 digits = 0;
  for (std::size_t k = first; k < last; ++k) {
    digits = digits * 10 + static_cast<unsigned>(digit_at(k) - '0');
  }
  if (power > 0) digits *= Pow10(static_cast<int>(power));
  return Decimal(Signed(digits, parts.negative),
                 power < 0 ? static_cast<int>(-power) : 0);
}

Decimal Decimal::Negated() const { return Decimal(-mantissa(), scale()); }

std::optional<Decimal> Decimal::Plus(const Decimal& other) const {
  const int common = std::max(scale(), other.scale());
  Int128 a = 0;
  Int128 b = 0;
  if (!ScaleUp(mantissa(), common - scale(), &a) ||
      !ScaleUp(other.mantissa(), common - other.scale(), &b)) {
    return std::nullopt;
  }
  return Make(a + b, common);
}

std::optional<Decimal> Decimal::Minus(const Decimal& other) const {
  return Plus(other.Negated());
}

std::optional<Decimal> Decimal::Times(Ratio factor, std::string* error) const {
  if (factor.denominator == 0) {
    SetError(error, "a factor with a zero denominator");
    return std::nullopt;
  }
  if (factor.numerator == 1 && factor.denominator == 1) return *this;
  const bool negative =
      (mantissa() < 0) != ((factor.numerator < 0) != (factor.denominator < 0));
  UInt128 numerator = 0;
  if (!MulChecked(Magnitude(mantissa()), Magnitude(factor.numerator),
                  &numerator)) {
    SetError(error, ToString() + " times " + std::to_string(factor.numerator) +
                        " has too many digits to be held exactly");
    return std::nullopt;
  }
  if (numerator == 0) return Decimal();
  // A whole factor (mm to mm, cm to mm) needs no division.
  if (Magnitude(factor.denominator) == 1) {
    std::optional<Decimal> result = Make(Signed(numerator, negative), scale());
    if (!result) {
      SetError(error, ToString() + " times " +
                          std::to_string(factor.numerator) + "/" +
                          std::to_string(factor.denominator) +
                          " has too many digits to be held exactly");
    }
    return result;
  }
  UInt128 denominator = Magnitude(factor.denominator);
  const UInt128 common = Gcd(numerator, denominator);
  numerator /= common;
  denominator /= common;
  // The denominator left must divide a power of ten.
  int twos = 0;
  int fives = 0;
  while (denominator % 2 == 0) {
    denominator /= 2;
    ++twos;
  }
  while (denominator % 5 == 0) {
    denominator /= 5;
    ++fives;
  }
  const auto factor_text = [factor] {
    return std::to_string(factor.numerator) + "/" +
           std::to_string(factor.denominator);
  };
  if (denominator != 1) {
    SetError(error, ToString() + " times " + factor_text() +
                        " is no finite decimal number");
    return std::nullopt;
  }
  const int power = std::max(twos, fives);
  UInt128 completion = 1;
  for (int k = twos; k < power; ++k) completion *= 2;
  for (int k = fives; k < power; ++k) completion *= 5;
  std::optional<Decimal> result;
  if (power <= kMaxPower && MulChecked(numerator, completion, &numerator)) {
    result = Make(Signed(numerator, negative), scale() + power);
  }
  if (!result) {
    SetError(error, ToString() + " times " + factor_text() +
                        " has too many digits to be held exactly");
  }
  return result;
}

std::optional<RoundedInteger> Decimal::DivideRounded(const Decimal& divisor,
                                                     Ratio factor,
                                                     std::string* error) const {
  if (divisor.is_zero() || factor.denominator == 0) {
    SetError(error, "a division by zero");
    return std::nullopt;
  }
  // A length in a unit of a power of ten (0.1mm, 1mm, 0.01in) with no more
  // decimals than the unit: a whole count, found without a division.
  if (factor.numerator == 1 && factor.denominator == 1 &&
      divisor.magnitude() == 1 && !divisor.negative() &&
      scale() <= divisor.scale() && divisor.scale() - scale() <= 18 &&
      magnitude() < kWord) {
    // Below 2^64 times 10^18: within 128 bits.
    const UInt128 count = magnitude() * Pow10(divisor.scale() - scale());
    if (count <=
        static_cast<UInt128>(std::numeric_limits<std::int64_t>::max())) {
      RoundedInteger rounded;
      const auto value = static_cast<std::int64_t>(count);
      rounded.value = negative() ? -value : value;
      return rounded;
    }
  }
  const bool negative = ((mantissa() < 0) != (divisor.mantissa() < 0)) !=
                        ((factor.numerator < 0) != (factor.denominator < 0));
  // value * factor / divisor = (m * p * 10^ds) / (dm * q * 10^s), with the
  // common power of ten cancelled first.
  const int common = std::min(scale(), divisor.scale());
  UInt128 numerator = 0;
  UInt128 denominator = 0;
  if (!MulChecked(Magnitude(mantissa()), Magnitude(factor.numerator),
                  &numerator) ||
      !MulChecked(numerator, Pow10(divisor.scale() - common), &numerator) ||
      !MulChecked(Magnitude(divisor.mantissa()), Magnitude(factor.denominator),
                  &denominator) ||
      !MulChecked(denominator, Pow10(scale() - common), &denominator)) {
    SetError(error, ToString() +
                        " has too many digits to be converted "
                        "exactly");
    return std::nullopt;
  }
  UInt128 quotient = 0;
  UInt128 remainder = 0;
  if (numerator < kWord && denominator < kWord) {
    const auto n = static_cast<std::uint64_t>(numerator);
    const auto d = static_cast<std::uint64_t>(denominator);
    quotient = n / d;
    remainder = n % d;
  } else {
    quotient = numerator / denominator;
    remainder = numerator % denominator;
  }
  bool rounded_up = false;
  if (remainder != 0 && remainder >= denominator - remainder) {
    ++quotient;  // Half or more: away from zero.
    remainder = denominator - remainder;
    rounded_up = true;
  }
  if (quotient >
      static_cast<UInt128>(std::numeric_limits<std::int64_t>::max())) {
    SetError(error, ToString() + " converted is too large for 64 bits");
    return std::nullopt;
  }
  RoundedInteger rounded;
  rounded.value = static_cast<std::int64_t>(quotient);
  rounded.exact = remainder == 0;
  // remainder <= denominator. Below 2^64 each converts in one instruction,
  // to the same nearest double.
  rounded.error =
      denominator < kWord
          ? static_cast<double>(static_cast<std::uint64_t>(remainder)) /
                static_cast<double>(static_cast<std::uint64_t>(denominator))
          : static_cast<double>(remainder) / static_cast<double>(denominator);
  // The error is the exact value less the rounded one: below the rounded
  // magnitude after rounding up, above it after rounding down.
  if (rounded_up) rounded.error = -rounded.error;
  if (negative) {
    rounded.value = -rounded.value;
    rounded.error = -rounded.error;
  }
  if (rounded.error == 0.0) rounded.error = 0.0;  // No negative zero.
  return rounded;
}

std::string Decimal::ToString(int min_decimals) const {
  const int decimals =
      std::max(scale(), std::clamp(min_decimals, 0, kMaxScale));
  std::string digits = MagnitudeDigits(Magnitude(mantissa()));
  digits.append(static_cast<std::size_t>(decimals - scale()), '0');
  const auto width = static_cast<std::size_t>(decimals) + 1;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  if (decimals > 0) {
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  }
  if (mantissa() < 0) digits.insert(0, 1, '-');
  return digits;
}

double Decimal::ToDouble() const {
  return static_cast<double>(mantissa()) / static_cast<double>(Pow10(scale()));
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  if (a.sign() != b.sign()) return a.sign() <=> b.sign();
  // Same sign: compare magnitudes at a common scale. The scaled magnitude
  // cannot overflow unnoticed: beyond kLimit it exceeds every mantissa.
  const UInt128 x = Magnitude(a.mantissa());
  const UInt128 y = Magnitude(b.mantissa());
  std::strong_ordering magnitude = std::strong_ordering::equal;
  if (a.scale() == b.scale()) {
    magnitude = x <=> y;
  } else if (a.scale() < b.scale()) {
    UInt128 scaled = 0;
    magnitude = MulChecked(x, Pow10(b.scale() - a.scale()), &scaled)
                    ? scaled <=> y
                    : std::strong_ordering::greater;
  } else {
    UInt128 scaled = 0;
    magnitude = MulChecked(y, Pow10(a.scale() - b.scale()), &scaled)
                    ? x <=> scaled
                    : std::strong_ordering::less;
  }
  if (a.sign() < 0) return 0 <=> magnitude;
  return magnitude;
}

std::optional<std::int64_t> ParseInteger(std::string_view text,
                                         std::string* error) {
  const std::string_view t = TrimBlanks(text);
  const auto quoted = [t] { return QuoteForMessage(t); };
  std::size_t i = 0;
  const bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) ++i;
  if (i == t.size()) {
    SetError(error, t.empty() ? "no whole number (an empty text)"
                              : quoted() + " is not a whole number");
    return std::nullopt;
  }
  // Accumulated as a negative number, which reaches the 64-bit minimum.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) {
      SetError(error, quoted() + " is not a whole number");
      return std::nullopt;
    }
    const int digit = t[i] - '0';
    if (value < (kMin + digit) / 10) {
      SetError(error, quoted() + " is beyond 64 bits");
      return std::nullopt;
    }
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) {
      SetError(error, quoted() + " is beyond 64 bits");
      return std::nullopt;
    }
    value = -value;
  }
  return value;
}

}  // namespace tolvan::interchange
