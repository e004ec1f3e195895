#include "interchange/units.h"

#include <cstddef>
#include <utility>

#include "interchange/text.h"

namespace tolvan::interchange {
namespace {

constexpr std::string_view kExample = "e.g. 0.1mm, 1mm, 1cm or 0.001in";

struct UnitName {
  std::string_view name;
  LengthSystem system;
  Ratio to_system;  // One of this unit in the system's length.
};

constexpr UnitName kUnitNames[] = {
    {"mm", LengthSystem::kMetric, {1, 1}},
    {"cm", LengthSystem::kMetric, {10, 1}},
    {"in", LengthSystem::kEnglish, {1, 1}},
};

}  // namespace

int SignificantDigits(const Decimal& value) {
  // The shortest exact text without sign, point and leading zeros.
  int digits = 0;
  bool leading = true;
  for (const char c : value.ToString()) {
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

std::string_view LengthSystemName(LengthSystem system) {
  return system == LengthSystem::kMetric ? "METRIC" : "ENGLISH";
}

std::optional<LengthSystem> ParseLengthSystem(std::string_view text) {
  const std::string_view t = TrimBlanks(text);
  if (EqualsIgnoringCase(t, "METRIC")) return LengthSystem::kMetric;
  if (EqualsIgnoringCase(t, "ENGLISH")) return LengthSystem::kEnglish;
  return std::nullopt;
}

int MinimumDecimals(LengthSystem system) {
  return system == LengthSystem::kMetric ? 2 : 4;
}

Ratio SystemFactor(LengthSystem from, LengthSystem to) {
  if (from == to) return {1, 1};
  if (from == LengthSystem::kEnglish) return {254, 10};
  return {10, 254};
}

std::optional<FileUnit> FileUnit::Parse(std::string_view text,
                                        std::string* error) {
  const std::string_view t = TrimBlanks(text);
  if (t.empty()) {
    *error = "no unit length given: write a number and a unit, " +
             std::string(kExample);
    return std::nullopt;
  }
  // The unit is the trailing run of letters.
  std::size_t split = t.size();
  while (split > 0 && ((t[split - 1] >= 'a' && t[split - 1] <= 'z') ||
                       (t[split - 1] >= 'A' && t[split - 1] <= 'Z'))) {
    --split;
  }
  const std::string_view number_text = TrimBlanks(t.substr(0, split));
  const std::string_view unit_text = t.substr(split);
  const std::string quoted = QuoteForMessage(t);
  if (number_text.empty()) {
    *error = quoted + " has no number: write the length of one file unit, " +
             std::string(kExample);
    return std::nullopt;
  }
  if (unit_text.empty()) {
    *error = quoted + " has no unit: write mm, cm or in after the number, " +
             std::string(kExample);
    return std::nullopt;
  }
  const UnitName* unit = nullptr;
  for (const UnitName& candidate : kUnitNames) {
    if (EqualsIgnoringCase(unit_text, candidate.name)) unit = &candidate;
  }
  if (unit == nullptr) {
    *error = quoted + ": unknown unit " + QuoteForMessage(unit_text) +
             "; the units are mm, cm and in";
    return std::nullopt;
  }
  std::string number_error;
  const std::optional<Decimal> number =
      Decimal::Parse(number_text, &number_error);
  if (!number) {
    *error = quoted + ": " + number_error;
    return std::nullopt;
  }
  if (number->sign() <= 0) {
    *error = quoted + ": the length of a file unit must be positive";
    return std::nullopt;
  }
  const std::optional<Decimal> length = number->Times(unit->to_system);
  if (!length || SignificantDigits(*length) > kMaxUnitDigits) {
    *error = quoted + ": a unit length has at most " +
             std::to_string(kMaxUnitDigits) + " significant digits";
    return std::nullopt;
  }
  return FileUnit(*number, std::string(unit->name), unit->system, *length);
}

std::string FileUnit::ToString() const { return number_.ToString() + name_; }

Decimal FileUnit::ToLength(std::int64_t count) const {
  // At most 19 digits times at most kMaxUnitDigits: within
  // Decimal::kMaxDigits, so the product always exists.
  return *length_.Times({count, 1});
}

std::optional<RoundedCount> FileUnit::ToCount(const Decimal& length,
                                              LengthSystem system,
                                              std::string* error) const {
  return length.DivideRounded(length_, SystemFactor(system, system_), error);
}

}  // namespace tolvan::interchange
