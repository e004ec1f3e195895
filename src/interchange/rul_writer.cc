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
  return true;
}

// A rule as it must be: a number not negative and not given before, a pair
// for every size.
bool CheckRule(int number, std::size_t pairs, std::size_t sizes,
               std::unordered_set<int>* numbers, InterchangeError* error) {
  const std::string what = "RULE: DELTA " + std::to_string(number);
  if (number < 0) {
    *error = {0, what + ": a rule number is not negative"};
    return false;
  }
  if (!numbers->insert(number).second) {
    *error = {0, what + " is in the table twice"};
    return false;
  }
  if (pairs != sizes) {
    *error = {0, what + " has " + std::to_string(pairs) + " pairs for " +
                     std::to_string(sizes) + " sizes"};
    return false;
  }
  return true;
}

}  // namespace

RulWriter::RulWriter(const RulWriteOptions& options, BlockSink sink)
    : options_(options), output_(std::move(sink)) {}

bool RulWriter::Fail(InterchangeError error) {
  if (!failed_) {
    failed_ = true;
    error_ = std::move(error);
  }
  return false;
}

void RulWriter::Spill() {
  if (!failed_ && !output_.Spill()) Fail({0, "the file cannot be written"});
}

void RulWriter::Line(std::string_view text) {
  out_ += text;
  out_ += kLineEnd;
}

void RulWriter::Keyed(RulKey key, std::string_view value) {
  out_ += RulKeyName(key);
  out_ += ':';
  if (!value.empty()) {
    out_ += ' ';
    out_ += value;
  }
  out_ += kLineEnd;
}

void RulWriter::Begin(const RulTable& table) {
  if (failed_) return;
  InterchangeError error;
  if (begun_) {
    Fail({0, "the table is already begun"});
    return;
  }
  if (!Check(table, &error)) {
    Fail(std::move(error));
    return;
  }
  begun_ = true;
  sizes_ = table.sizes.size();
  decimals_ = options_.min_decimals >= 0 ? options_.min_decimals
                                         : MinimumDecimals(table.units);
  if (!table.version_line.empty()) Line(table.version_line);
  Keyed(RulKey::kAuthor, table.author);
  Keyed(RulKey::kProduct, table.product);
  Keyed(RulKey::kVersion, table.version);
  if (table.creation_date) Keyed(RulKey::kCreationDate, *table.creation_date);
  if (table.creation_time) Keyed(RulKey::kCreationTime, *table.creation_time);
  Keyed(RulKey::kUnits, LengthSystemName(table.units));
  Keyed(RulKey::kGradeRuleTable, table.grade_rule_table);
  Keyed(RulKey::kNumberOfSizes, std::to_string(table.sizes.size()));
  std::string size_list;
  for (const std::string& size : table.sizes) {
    if (!size_list.empty()) size_list += ' ';
    size_list += size;
  }
  Keyed(RulKey::kSizeList, size_list);
  Keyed(RulKey::kSampleSize, table.sample_size);
  Spill();
}

void RulWriter::Rule(int number, const NumberPairs& deltas) {
  if (failed_) return;
  InterchangeError error;
  if (!begun_) {
    Fail({0, "a rule before the table's header"});
    return;
  }
  if (!CheckRule(number, deltas.size(), sizes_, &numbers_, &error)) {
    Fail(std::move(error));
    return;
  }
  out_ += RulKeyName(RulKey::kRule);
  out_ += ": DELTA ";
  out_ += std::to_string(number);
  const bool one_per_line = options_.layout == RulPairLayout::kOnePerLine;
  if (options_.layout == RulPairLayout::kOnRuleLine) {
    out_ += ' ';
  } else {
    out_ += kLineEnd;
  }
  for (std::size_t s = 0; s < deltas.size(); ++s) {
    if (!one_per_line && s > 0) out_ += ' ';
    out_ += deltas.first(s);
    out_ += ',';
    out_ += deltas.second(s);
    if (one_per_line) out_ += kLineEnd;
  }
  if (!one_per_line) out_ += kLineEnd;
  Spill();
}

bool RulWriter::Finish(std::string* bytes, InterchangeError* error) {
  if (!failed_ && !begun_) Fail({0, "the table has no header"});
  if (failed_) {
    *error = error_;
    return false;
  }
  Line(RulKeyName(RulKey::kEnd));
  begun_ = false;
  failed_ = true;  // Nothing is written after END.
  error_ = {0, "the table is already finished"};
  if (!output_.Finish(bytes)) {
    *error = {0, "the file cannot be written"};
    return false;
  }
  return true;
}

bool WriteRul(const RulTable& table, const RulWriteOptions& options,
              std::string* bytes, InterchangeError* error) {
  RulWriter writer(options);
  writer.Begin(table);
  NumberPairs deltas;
  for (const RulRule& rule : table.rules) {
    deltas.clear();
    for (const RulPair& pair : rule.deltas) {
      deltas.Add(pair.dx.ToString(writer.decimals()),
                 pair.dy.ToString(writer.decimals()));
    }
    writer.Rule(rule.number, deltas);
  }
  return writer.Finish(bytes, error);
}

}  // namespace tolvan::interchange
