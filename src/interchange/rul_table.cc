#include "interchange/rul_table.h"

#include <cstdio>

namespace tolvan::interchange {
namespace {

constexpr std::string_view kKeyNames[] = {
    "AUTHOR",
    "PRODUCT",
    "VERSION",
    "CREATION DATE",
    "CREATION TIME",
    "UNITS",
    "GRADE RULE TABLE",
    "NUMBER OF SIZES",
    "SIZE LIST",
    "SAMPLE SIZE",
    "RULE",
    "END",
};

// `key` without blanks around it and with each run of blanks inside made
// one blank.
std::string NormaliseKey(std::string_view key) {
  std::string normal;
  bool blank = false;
  for (const char c : TrimBlanks(key)) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank) normal += ' ';
    blank = false;
    normal += c;
  }
  return normal;
}

}  // namespace

std::string_view RulKeyName(RulKey key) {
  return kKeyNames[static_cast<int>(key)];
}

std::optional<RulKeyLine> SplitRulKeyLine(std::string_view line) {
  const std::string_view text = TrimBlanks(line);
  if (EqualsIgnoringCase(text, RulKeyName(RulKey::kEnd))) {
    return RulKeyLine{RulKey::kEnd, {}};
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string key = NormaliseKey(text.substr(0, colon));
  for (int k = 0; k < static_cast<int>(RulKey::kEnd); ++k) {
    if (EqualsIgnoringCase(key, kKeyNames[k])) {
      return RulKeyLine{static_cast<RulKey>(k),
                        TrimBlanks(text.substr(colon + 1))};
    }
  }
  return std::nullopt;
}

std::string_view RulVersionLine(RulFlavour flavour) {
  return flavour == RulFlavour::kAstm ? "ASTM/D13 PROPOSAL 1 VERSION: D6673-10"
                                      : "AAMA-292 VERSION: 1.0";
}

std::optional<RulFlavour> RulFlavourOf(std::string_view version_line) {
  const std::string_view prefix = TrimBlanks(version_line).substr(0, 4);
  if (EqualsIgnoringCase(prefix, "ASTM")) return RulFlavour::kAstm;
  if (EqualsIgnoringCase(prefix, "AAMA")) return RulFlavour::kAama;
  return std::nullopt;
}

const RulRule* RulTable::FindRule(int number) const {
  for (const RulRule& rule : rules) {
    if (rule.number == number) return &rule;
  }
  return nullptr;
}

std::optional<std::size_t> RulTable::SampleIndex() const {
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i] == sample_size) return i;
  }
  return std::nullopt;
}

CreationStamp CreationStampUtc(std::int64_t unix_seconds) {
  // Days and seconds of the day, the days counted from 1970-01-01 (floor
  // division, so that times before 1970 work too).
  std::int64_t days = unix_seconds / 86400;
  std::int64_t seconds = unix_seconds % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  // The civil date of a day number, in the proleptic Gregorian calendar,
  // with years counted from March so that the leap day comes last.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                                    day_of_era / 36524 - day_of_era / 146096) /
                                   365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month =
      shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

  char date[48];
  char time[16];
  std::snprintf(date, sizeof date, "%02lld-%02lld-%04lld",
                static_cast<long long>(day), static_cast<long long>(month),
                static_cast<long long>(year));
  std::snprintf(time, sizeof time, "%02lld:%02lld",
                static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds % 3600 / 60));
  return {date, time};
}

}  // namespace tolvan::interchange
