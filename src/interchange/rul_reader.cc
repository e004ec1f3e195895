#include "interchange/rul_reader.h"

#include <array>
#include <climits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvan::interchange {
namespace {

constexpr int kHeaderKeys = static_cast<int>(RulKey::kRule);

class Parser {
 public:
  explicit Parser(RulTable* table) : table_(table) {}

  bool Parse(LineSplitter& lines, InterchangeError* error);

 private:
  enum class State { kHeader, kRules, kEnd };

  bool Fail(int line, std::string message) {
    error_ = {line, std::move(message)};
    return false;
  }
  bool Line(std::string_view text, int line);
  bool StoreHeader(RulKey key, std::string_view value, int line);
  // The header is complete when the first RULE or END comes, at `line`.
  bool CheckHeader(RulKey key, int line);
  bool StartRule(std::string_view value, int line);
  bool FinishRule();
  bool ReadPairs(std::string_view text, int line, RulRule* rule);

  RulTable* table_;
  State state_ = State::kHeader;
  bool first_ = true;
  int end_line_ = 0;
  std::array<int, kHeaderKeys> key_lines_{};  // 0: key not seen.
  std::int64_t number_of_sizes_ = 0;
  std::unordered_map<int, int> rule_lines_;  // Rule number, its line.
  std::vector<Decimal> values_;  // The numbers of a line, reused line by line.
  InterchangeError error_;
};

std::string KeyName(RulKey key) { return std::string(RulKeyName(key)); }

bool Parser::Parse(LineSplitter& lines, InterchangeError* error) {
  std::string_view line;
  bool ok = true;
  while (ok && lines.Next(&line)) ok = Line(line, lines.line_number());
  if (ok && lines.failed()) {
    error_ = lines.error();
    ok = false;
  }
  if (ok && state_ != State::kEnd) {
    ok = lines.line_number() == 0
             ? Fail(0, "the file is empty")
             : Fail(lines.line_number(),
                    "the file ends without an END line: it is truncated");
  }
  if (!ok) *error = error_;
  return ok;
}

bool Parser::Line(std::string_view line, int number) {
  const std::string_view text = TrimBlanks(line);
  if (text.empty()) return true;
  if (state_ == State::kEnd) {
    return Fail(number,
                "text after END (line " + std::to_string(end_line_) + ")");
  }
  // Every key begins with a letter: a line of numbers is no keyed line.
  const char lead = text.front();
  const bool letter =
      (lead >= 'A' && lead <= 'Z') || (lead >= 'a' && lead <= 'z');
  const std::optional<RulKeyLine> keyed =
      letter ? SplitRulKeyLine(text) : std::nullopt;
  const bool first = first_;
  first_ = false;
  if (!keyed) {
    if (first) {
      table_->version_line = std::string(text);
    } else if (state_ == State::kHeader) {
      table_->other_lines.push_back({std::string(text), {number}});
    } else if (!ReadPairs(text, number, &table_->rules.back())) {
      return false;
    }
    return true;
  }
  const RulKey key = keyed->key;
  if (key == RulKey::kRule || key == RulKey::kEnd) {
    if (state_ == State::kHeader ? !CheckHeader(key, number) : !FinishRule()) {
      return false;
    }
    if (key == RulKey::kEnd) {
      state_ = State::kEnd;
      end_line_ = number;
      return true;
    }
    state_ = State::kRules;
    return StartRule(keyed->value, number);
  }
  const int seen = key_lines_[static_cast<std::size_t>(key)];
  if (state_ == State::kRules) {
    return Fail(number, KeyName(key) + " after the first RULE (line " +
                            std::to_string(table_->rules.front().line.number) +
                            "); the header comes first");
  }
  if (seen != 0) {
    return Fail(number, KeyName(key) + " again (first at line " +
                            std::to_string(seen) + ")");
  }
  key_lines_[static_cast<std::size_t>(key)] = number;
  return StoreHeader(key, keyed->value, number);
}

// The text of `table` that a header key's value is, as it is; null for the
// keys whose values are read otherwise.
std::string* TextOf(RulTable* table, RulKey key) {
  switch (key) {
    case RulKey::kAuthor:
      return &table->author;
    case RulKey::kProduct:
      return &table->product;
    case RulKey::kVersion:
      return &table->version;
    case RulKey::kCreationDate:
      return &table->creation_date.emplace();
    case RulKey::kCreationTime:
      return &table->creation_time.emplace();
    case RulKey::kGradeRuleTable:
      return &table->grade_rule_table;
    case RulKey::kSampleSize:
      return &table->sample_size;
    default:
      return nullptr;
  }
}

bool Parser::StoreHeader(RulKey key, std::string_view value, int line) {
  if (std::string* text = TextOf(table_, key)) {
    *text = std::string(value);
    return true;
  }
  std::string reason;
  switch (key) {
    case RulKey::kUnits: {
      const std::optional<LengthSystem> units = ParseLengthSystem(value);
      if (!units) {
        return Fail(line, "UNITS " + QuoteForMessage(value) +
                              ": the units are METRIC or ENGLISH");
      }
      table_->units = *units;
      return true;
    }
    case RulKey::kNumberOfSizes: {
      const std::optional<std::int64_t> count = ParseInteger(value, &reason);
      if (!count) return Fail(line, "NUMBER OF SIZES: " + reason);
      if (*count < 1) {
        return Fail(line, "NUMBER OF SIZES " + std::to_string(*count) +
                              ": a table has at least one size");
      }
      number_of_sizes_ = *count;
      return true;
    }
    case RulKey::kSizeList: {
      std::size_t i = 0;
      while (i < value.size()) {
        const std::size_t start = value.find_first_not_of(" \t,", i);
        if (start == std::string_view::npos) break;
        i = std::min(value.find_first_of(" \t,", start), value.size());
        table_->sizes.emplace_back(value.substr(start, i - start));
      }
      return true;
    }
    default:
      break;
  }
  return true;
}

bool Parser::CheckHeader(RulKey key, int line) {
  const std::string where = key == RulKey::kRule ? "the first RULE" : "END";
  for (const RulKey needed : {RulKey::kUnits, RulKey::kNumberOfSizes,
                              RulKey::kSizeList, RulKey::kSampleSize}) {
    if (key_lines_[static_cast<std::size_t>(needed)] == 0) {
      return Fail(line, "no " + KeyName(needed) + " line before " + where);
    }
  }
  const int list_line = key_lines_[static_cast<std::size_t>(RulKey::kSizeList)];
  if (static_cast<std::int64_t>(table_->sizes.size()) != number_of_sizes_) {
    return Fail(
        list_line,
        "SIZE LIST has " + std::to_string(table_->sizes.size()) +
            " sizes; NUMBER OF SIZES (line " +
            std::to_string(
                key_lines_[static_cast<std::size_t>(RulKey::kNumberOfSizes)]) +
            ") says " + std::to_string(number_of_sizes_));
  }
  if (!table_->SampleIndex()) {
    return Fail(key_lines_[static_cast<std::size_t>(RulKey::kSampleSize)],
                "SAMPLE SIZE " + QuoteForMessage(table_->sample_size) +
                    " is not in the SIZE LIST (line " +
                    std::to_string(list_line) + ")");
  }
  return true;
}

bool Parser::StartRule(std::string_view value, int line) {
  const std::size_t word_end =
      std::min(value.find_first_of(" \t"), value.size());
  const std::string_view word = value.substr(0, word_end);
  if (!EqualsIgnoringCase(word, "DELTA")) {
    return Fail(
        line, "RULE " + QuoteForMessage(value) + ": only DELTA rules are read");
  }
  const std::string_view rest = TrimBlanks(value.substr(word_end));
  const std::size_t number_end =
      std::min(rest.find_first_of(" \t"), rest.size());
  std::string reason;
  const std::optional<std::int64_t> number =
      ParseInteger(rest.substr(0, number_end), &reason);
  if (!number) return Fail(line, "RULE: DELTA needs a rule number: " + reason);
  if (*number < 0 || *number > INT_MAX) {
    return Fail(line, "RULE: DELTA " + std::to_string(*number) +
                          ": a rule number is from 0 to " +
                          std::to_string(INT_MAX));
  }
  const int rule_number = static_cast<int>(*number);
  const auto [seen, inserted] = rule_lines_.emplace(rule_number, line);
  if (!inserted) {
    return Fail(line, "RULE: DELTA " + std::to_string(rule_number) +
                          " again (first at line " +
                          std::to_string(seen->second) + ")");
  }
  table_->rules.push_back({rule_number, {}, {line}});
  // A pair a size of the SIZE LIST read (whose length the file's own text
  // bounds), not of NUMBER OF SIZES.
  table_->rules.back().deltas.reserve(table_->sizes.size());
  const std::string_view pairs = TrimBlanks(rest.substr(number_end));
  return pairs.empty() || ReadPairs(pairs, line, &table_->rules.back());
}

bool Parser::FinishRule() {
  const RulRule& rule = table_->rules.back();
  if (rule.deltas.size() == table_->sizes.size()) return true;
  return Fail(rule.line.number,
              "RULE: DELTA " + std::to_string(rule.number) + " has " +
                  std::to_string(rule.deltas.size()) +
                  " pairs; the SIZE LIST has " +
                  std::to_string(table_->sizes.size()) + " sizes");
}

bool Parser::ReadPairs(std::string_view text, int line, RulRule* rule) {
  std::vector<Decimal>& values = values_;
  values.clear();
  bool after_value = false;
  bool after_comma = false;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    if (text[i] == ',') {
      if (!after_value) {
        return Fail(line, "a value is missing before the ',' at character " +
                              std::to_string(i + 1) + " of " +
                              QuoteForMessage(text));
      }
      after_value = false;
      after_comma = true;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] != ',' && !IsBlank(text[end])) {
      ++end;
    }
    const std::string_view number = text.substr(i, end - i);
    const std::optional<Decimal> value = Decimal::Parse(number);
    if (!value) {
      // Read again for the reason, which only a failure needs.
      std::string reason;
      Decimal::Parse(number, &reason);
      return Fail(line, "a delta belongs here: " + reason);
    }
    values.push_back(*value);
    after_value = true;
    after_comma = false;
    i = end;
  }
  if (after_comma) {
    return Fail(line, QuoteForMessage(text) + " ends with ','");
  }
  if (values.size() % 2 != 0) {
    return Fail(line, QuoteForMessage(text) +
                          " holds an odd count of "
                          "numbers (" +
                          std::to_string(values.size()) +
                          "); a line holds whole pairs dx,dy");
  }
  for (std::size_t k = 0; k < values.size(); k += 2) {
    rule->deltas.push_back({values[k], values[k + 1]});
  }
  return true;
}

}  // namespace

bool ReadRul(std::string_view bytes, RulTable* table, InterchangeError* error) {
  *table = RulTable();
  LineSplitter lines(bytes);
  Parser parser(table);
  return parser.Parse(lines, error);
}

bool ReadRul(ByteSource* source, RulTable* table, InterchangeError* error) {
  *table = RulTable();
  LineSplitter lines(source);
  Parser parser(table);
  return parser.Parse(lines, error);
}

}  // namespace tolvan::interchange
