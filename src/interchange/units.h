// Lengths of the interchange formats. A grade file holds integers of an
// unstated unit; DXF and RUL files hold decimal millimetres (METRIC) or
// inches (ENGLISH). A FileUnit, parsed from a text such as "0.1mm" that the
// user gives (`render --units`, `export --units`, `import --units` share
// the parser), converts between the two, exactly.
#ifndef TOLVAN_INTERCHANGE_UNITS_H_
#define TOLVAN_INTERCHANGE_UNITS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interchange/decimal.h"

namespace tolvan::interchange {

// The length system of a DXF or RUL file: METRIC lengths are millimetres,
// ENGLISH lengths inches.
enum class LengthSystem { kMetric, kEnglish };

// "METRIC" or "ENGLISH", as the files write it.
std::string_view LengthSystemName(LengthSystem system);
// Reads "METRIC" or "ENGLISH", without case and surrounding blanks.
std::optional<LengthSystem> ParseLengthSystem(std::string_view text);
// The fewest decimals receivers are used to: 2 for millimetres, 4 for
// inches. More are written where a value needs them to be exact.
int MinimumDecimals(LengthSystem system);
// The factor that turns a length in `from` into a length in `to`: 1, 254/10
// (inches to millimetres) or 10/254.
Ratio SystemFactor(LengthSystem from, LengthSystem to);

// The digits of the shortest exact text of `value`, without sign, point and
// leading zeros: 3 for 0.0125, 4 for 1200.
int SignificantDigits(const Decimal& value);

// A count of file units turned into a length, or back, and the rounding.
using RoundedCount = RoundedInteger;

// The length of one unit of a grade file.
class FileUnit {
 public:
  // Significant digits a unit length may have: with them, every 64-bit count
  // of units is a length that a Decimal holds exactly.
  static constexpr int kMaxUnitDigits = 9;

  // Parses a positive number and a unit: "0.1mm", "1mm", "1cm", "0.01in",
  // "0.001in" (mm, cm or in, without case; blanks around the text and
  // between number and unit are allowed). Returns nullopt with the reason in
  // `error` for an empty text, a missing number or unit, an unknown unit, a
  // length that is not positive, or one of more than kMaxUnitDigits
  // significant digits.
  static std::optional<FileUnit> Parse(std::string_view text,
                                       std::string* error);

  // The system of the unit: mm and cm are METRIC (lengths in millimetres),
  // in is ENGLISH (lengths in inches).
  LengthSystem system() const { return system_; }
  // One unit's length in millimetres (METRIC) or inches (ENGLISH); 1cm is
  // 10 (mm).
  const Decimal& length() const { return length_; }
  // The unit as parsed, in the shortest form: "0.1mm", "1cm", "0.001in".
  std::string ToString() const;

  // `count` units as an exact length in system(): 12345 units of 0.1mm are
  // 1234.5 (mm). Always exact.
  Decimal ToLength(std::int64_t count) const;

  // The number of units nearest to `length`, a length in `system` (which may
  // differ from system(): inches from a DXF into a grade file of 0.1mm),
  // computed exactly and rounded half away from zero; the error, in units,
  // comes with it. Returns nullopt, with the reason in `error`, when the
  // count does not fit 64 bits or the value has too many digits to be
  // converted exactly.
  std::optional<RoundedCount> ToCount(const Decimal& length,
                                      LengthSystem system,
                                      std::string* error = nullptr) const;

 private:
  FileUnit(Decimal number, std::string name, LengthSystem system,
           Decimal length)
      : number_(number),
        name_(std::move(name)),
        system_(system),
        length_(length) {}

  Decimal number_;    // As written: 1 of "1cm".
  std::string name_;  // "mm", "cm" or "in".
  LengthSystem system_;
  Decimal length_;
};

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_UNITS_H_
