#include "interchange/rul_writer.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace tolvan::interchange {
namespace {

// A header value or name as it must be to read back the same.
bool CheckText(std::string_view what, std::string_view text,
               InterchangeError* error) {
  if (!IsPrintableAscii(text)) {
    *error = {0, std::string(what) + " " + QuoteForMessage(text) +
                     " has a byte outside printable ASCII"};
    return false;
  }
  if (TrimBlanks(text) != text) {
    *error = {0, std::string(what) + " " + QuoteForMessage(text) +
                     " has blanks at an end"};
    return false;
  }
  return true;
}

bool Check(const RulTable& table, InterchangeError* error) {
  if (!CheckText("the version line", table.version_line, error)) return false;
  if (!table.version_line.empty() && SplitRulKeyLine(table.version_line)) {
    *error = {0, "the version line " + QuoteForMessage(table.version_line) +
                     " would read as a keyed line"};
    return false;
  }
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"AUTHOR", &table.author},
      {"PRODUCT", &table.product},
      {"VERSION", &table.version},
      {"CREATION DATE", table.creation_date ? &*table.creation_date : nullptr},
      {"CREATION TIME", table.creation_time ? &*table.creation_time : nullptr},
      {"GRADE RULE TABLE", &table.grade_rule_table},
      {"SAMPLE SIZE", &table.sample_size},
  };
  for (const auto& [what, text] : texts) {
    if (text != nullptr && !CheckText(what, *text, error)) return false;
  }
  if (table.sizes.empty() || table.sizes.size() > kMaxRulSizes) {
    *error = {0, "the table has " + std::to_string(table.sizes.size()) +
                     " sizes; it holds 1 to " + std::to_string(kMaxRulSizes)};
    return false;
  }
  for (const std::string& size : table.sizes) {
    if (!CheckText("size name", size, error)) return false;
    if (size.empty() || size.find_first_of(" \t,") != std::string::npos) {
      *error = {0,
                "size name " + QuoteForMessage(size) +
                    (size.empty() ? " is empty" : " holds a blank or a comma")};
      return false;
    }
  }
  if (!table.SampleIndex()) {
    *error = {0, "the sample size " + QuoteForMessage(table.sample_size) +
                     " is not in the size list"};
    return false;
  }
  std::unordered_set<int> numbers;
  for (const RulRule& rule : table.rules) {
    const std::string what = "RULE: DELTA " + std::to_string(rule.number);
    if (rule.number < 0) {
      *error = {0, what + ": a rule number is not negative"};
      return false;
    }
    if (!numbers.insert(rule.number).second) {
      *error = {0, what + " is in the table twice"};
      return false;
    }
    if (rule.deltas.size() != table.sizes.size()) {
      *error = {0, what + " has " + std::to_string(rule.deltas.size()) +
                       " pairs for " + std::to_string(table.sizes.size()) +
                       " sizes"};
      return false;
    }
  }
  return true;
}

class Lines {
 public:
  void Add(std::string_view text) {
    out_ += text;
    out_ += kLineEnd;
  }
  void Keyed(RulKey key, std::string_view value) {
    out_ += RulKeyName(key);
    out_ += ':';
    if (!value.empty()) {
      out_ += ' ';
      out_ += value;
    }
    out_ += kLineEnd;
  }
  std::string& text() { return out_; }

 private:
  std::string out_;
};

}  // namespace

bool WriteRul(const RulTable& table, const RulWriteOptions& options,
              std::string* bytes, InterchangeError* error) {
  if (!Check(table, error)) return false;
  const int decimals = options.min_decimals >= 0 ? options.min_decimals
                                                 : MinimumDecimals(table.units);
  Lines lines;
  if (!table.version_line.empty()) lines.Add(table.version_line);
  lines.Keyed(RulKey::kAuthor, table.author);
  lines.Keyed(RulKey::kProduct, table.product);
  lines.Keyed(RulKey::kVersion, table.version);
  if (table.creation_date) {
    lines.Keyed(RulKey::kCreationDate, *table.creation_date);
  }
  if (table.creation_time) {
    lines.Keyed(RulKey::kCreationTime, *table.creation_time);
  }
  lines.Keyed(RulKey::kUnits, LengthSystemName(table.units));
  lines.Keyed(RulKey::kGradeRuleTable, table.grade_rule_table);
  lines.Keyed(RulKey::kNumberOfSizes, std::to_string(table.sizes.size()));
  std::string size_list;
  for (const std::string& size : table.sizes) {
    if (!size_list.empty()) size_list += ' ';
    size_list += size;
  }
  lines.Keyed(RulKey::kSizeList, size_list);
  lines.Keyed(RulKey::kSampleSize, table.sample_size);
  for (const RulRule& rule : table.rules) {
    std::string text = "DELTA " + std::to_string(rule.number);
    std::string pairs;
    for (const RulPair& pair : rule.deltas) {
      const std::string one =
          pair.dx.ToString(decimals) + "," + pair.dy.ToString(decimals);
      if (options.layout == RulPairLayout::kOnePerLine) {
        pairs += one;
        pairs += kLineEnd;
      } else {
        if (!pairs.empty()) pairs += ' ';
        pairs += one;
      }
    }
    switch (options.layout) {
      case RulPairLayout::kOnePerLine:
        lines.Keyed(RulKey::kRule, text);
        lines.text() += pairs;
        break;
      case RulPairLayout::kOnRuleLine:
        lines.Keyed(RulKey::kRule, text + " " + pairs);
        break;
      case RulPairLayout::kNextLine:
        lines.Keyed(RulKey::kRule, text);
        lines.Add(pairs);
        break;
    }
  }
  lines.Add(RulKeyName(RulKey::kEnd));
  *bytes = std::move(lines.text());
  return true;
}

}  // namespace tolvan::interchange
