// Exact decimal numbers for the number texts of DXF and RUL files: parsed
// strictly, added and scaled without rounding, rounded to integers only where
// the caller asks, with the error at hand, and written in the shortest exact
// text. Independent of the C locale: '.' is always the decimal point.
#ifndef TOLVAN_INTERCHANGE_DECIMAL_H_
#define TOLVAN_INTERCHANGE_DECIMAL_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvan::interchange {

// 128-bit integers hold the mantissa and the intermediate products. GCC and
// clang have them on 64-bit targets, the only ones this library is built for
// (src/CMakeLists.txt).
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// A rational factor, e.g. 254/10 for inches to millimetres. The denominator
// must not be 0; either sign may be negative.
struct Ratio {
  std::int64_t numerator = 1;
  std::int64_t denominator = 1;
};

// An integer rounded from an exact value, half away from zero, and the
// rounding error: the exact value less `value`, in [-0.5, 0.5].
struct RoundedInteger {
  std::int64_t value = 0;
  double error = 0.0;  // As close as a double gets; 0 exactly when exact.
  bool exact = true;   // The exact value is the integer itself.
};

// A decimal number m / 10^s held exactly: m an integer of at most kMaxDigits
// digits, s (the scale) from 0 to kMaxScale. The representation is
// canonical (no trailing zero in the fraction, no negative zero), so equal
// numbers compare equal member by member.
//
// Every operation either gives the exact result or fails; nothing is ever
// rounded silently. The bounds are far beyond what a pattern needs (a double
// written in full has 17 significant digits), and they keep every
// intermediate product within 128 bits.
class Decimal {
 public:
  static constexpr int kMaxDigits = 30;
  static constexpr int kMaxScale = 30;

  // Zero.
  constexpr Decimal() = default;

  static Decimal FromInteger(std::int64_t value);

  // Parses a number text: an optional sign, digits with an optional '.' and
  // fraction (at least one digit in all: "5", "5.", ".5", "-0.25"), and an
  // optional exponent ('e' or 'E', an optional sign, digits). Blanks (spaces,
  // tabs) around the number are allowed, none inside; no hexadecimal, no
  // "inf" or "nan", no ',' for the point. Returns nullopt, with the reason in
  // `error` when it is given, for a text that is not such a number or whose
  // value cannot be held exactly (more than kMaxDigits significant digits,
  // more than kMaxScale decimals).
  static std::optional<Decimal> Parse(std::string_view text,
                                      std::string* error = nullptr);

  // True when `text` is a number text as Parse reads it, whether or not its
  // value can be held exactly. With `error`, the reason when it is not.
  static bool IsNumberText(std::string_view text, std::string* error = nullptr);

  // -1, 0 or 1.
  int sign() const { return is_zero() ? 0 : negative() ? -1 : 1; }
  bool is_zero() const { return magnitude() == 0; }
  // Decimals of the shortest exact text: 0 for 12, 2 for 1.25.
  int scale() const { return static_cast<int>(bits_ >> kScaleShift); }

  Decimal Negated() const;
  // The exact sum or difference; nullopt when it has more than kMaxDigits
  // digits.
  std::optional<Decimal> Plus(const Decimal& other) const;
  std::optional<Decimal> Minus(const Decimal& other) const;

  // The exact value times `factor`. Fails (nullopt, reason in `error`) when
  // the product is no finite decimal (a factor 1/3) or exceeds the bounds.
  std::optional<Decimal> Times(Ratio factor,
                               std::string* error = nullptr) const;

  // This value times `factor`, divided by `divisor`, rounded to an integer
  // half away from zero. Fails (nullopt, reason in `error`) for a zero
  // divisor or when the result does not fit 64 bits.
  std::optional<RoundedInteger> DivideRounded(
      const Decimal& divisor, Ratio factor = {},
      std::string* error = nullptr) const;

  // The exact text, with at least `min_decimals` decimals (zeros appended;
  // 0 to kMaxScale): "12" or "12.00", "-0.125", "0.50". A value's text is
  // never "-0..." since only a non-zero value has a sign, and that value
  // shows its digits.
  std::string ToString(int min_decimals = 0) const;

  // The nearest double, for messages and tolerance checks only.
  double ToDouble() const;

  friend bool operator==(const Decimal&, const Decimal&) = default;
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

 private:
  // m / 10^s, m and s within the bounds.
  Decimal(Int128 m, int s);
  // A Decimal of m / 10^s made canonical; nullopt beyond the bounds.
  static std::optional<Decimal> Make(Int128 m, int s);

  // The number packed in 128 bits, so that the readers' models stay small:
  // the mantissa's magnitude (below 10^30 < 2^100) in bits 0-99, its sign
  // in bit 100, the scale in the bits above.
  static constexpr int kSignBit = 100;
  static constexpr int kScaleShift = 101;
  UInt128 magnitude() const { return bits_ & ((UInt128{1} << kSignBit) - 1); }
  bool negative() const { return ((bits_ >> kSignBit) & 1) != 0; }
  Int128 mantissa() const {
    const auto m = static_cast<Int128>(magnitude());
    return negative() ? -m : m;
  }

  UInt128 bits_ = 0;
};

// Parses a whole number: an optional sign and digits, blanks around them
// allowed, nothing else (no point, no exponent). Returns nullopt, with the
// reason in `error` when it is given, for another text or a value beyond 64
// bits.
std::optional<std::int64_t> ParseInteger(std::string_view text,
                                         std::string* error = nullptr);

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_DECIMAL_H_
