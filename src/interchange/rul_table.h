// The RUL grade-rule table: for each rule number, the position of a graded
// point in every size relative to the sample size (dx, dy), in millimetres
// (METRIC) or inches (ENGLISH). The reader (rul_reader.h) fills it from a
// file and the writer (rul_writer.h) writes it. The file, one item a line:
//
//   ASTM/D13 PROPOSAL 1 VERSION: D6673-10    (the version line)
//   AUTHOR: ...
//   PRODUCT: ...
//   VERSION: ...
//   CREATION DATE: dd-mm-yyyy                (optional)
//   CREATION TIME: hh:mm                     (optional)
//   UNITS: METRIC | ENGLISH
//   GRADE RULE TABLE: <name>
//   NUMBER OF SIZES: <n>
//   SIZE LIST: <s1> <s2> ... <sn>
//   SAMPLE SIZE: <s>
//   RULE: DELTA <k>
//   <dx>,<dy>                                (n pairs, SIZE LIST order)
//   ...
//   END
#ifndef TOLVAN_INTERCHANGE_RUL_TABLE_H_
#define TOLVAN_INTERCHANGE_RUL_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/decimal.h"
#include "interchange/text.h"
#include "interchange/units.h"

namespace tolvan::interchange {

// The most sizes a table written by us holds.
inline constexpr std::size_t kMaxRulSizes = 100;

// The two flavours of the format, told apart by the version line.
enum class RulFlavour { kAstm, kAama };

// The version line a flavour's files begin with.
std::string_view RulVersionLine(RulFlavour flavour);
// The flavour a version line names ("ASTM..." or "AAMA...", without case);
// nullopt for another line or none.
std::optional<RulFlavour> RulFlavourOf(std::string_view version_line);

// The keyed lines of the format, and END.
enum class RulKey {
  kAuthor,
  kProduct,
  kVersion,
  kCreationDate,
  kCreationTime,
  kUnits,
  kGradeRuleTable,
  kNumberOfSizes,
  kSizeList,
  kSampleSize,
  kRule,
  kEnd,
};

// "AUTHOR", "CREATION DATE", ..., "RULE", "END".
std::string_view RulKeyName(RulKey key);

// A line split into its key and value: the key is the text before the
// first ':', compared without case and with runs of blanks as one blank;
// the value is the text after it, without blanks around it. "END" alone
// (without case and blanks) is the END line, with an empty value. nullopt
// for a line whose key is none of the format's.
struct RulKeyLine {
  RulKey key;
  std::string_view value;
};
std::optional<RulKeyLine> SplitRulKeyLine(std::string_view line);

struct RulPair {
  Decimal dx;
  Decimal dy;
  friend bool operator==(const RulPair&, const RulPair&) = default;
};

struct RulRule {
  int number = 0;               // k of "RULE: DELTA k"; not negative.
  std::vector<RulPair> deltas;  // One a size, in SIZE LIST order.
  SourceLine line;              // The RULE line.
  friend bool operator==(const RulRule&, const RulRule&) = default;
};

// A line of the header whose key the reader does not know, kept so that an
// import can list it as not read.
struct RulOtherLine {
  std::string text;
  SourceLine line;
  friend bool operator==(const RulOtherLine&, const RulOtherLine&) = default;
};

struct RulTable {
  std::string version_line;  // Empty: none.
  std::string author;        // Header values, blanks around them dropped;
  std::string product;       // empty when the file has no such line.
  std::string version;
  std::optional<std::string> creation_date;
  std::optional<std::string> creation_time;
  LengthSystem units = LengthSystem::kMetric;
  std::string grade_rule_table;
  std::vector<std::string> sizes;
  std::string sample_size;
  std::vector<RulRule> rules;  // In file order.
  std::vector<RulOtherLine> other_lines;

  // The rule numbered `number`; null when there is none.
  const RulRule* FindRule(int number) const;
  // The index of the sample size in `sizes` (its first occurrence); nullopt
  // when it is not there.
  std::optional<std::size_t> SampleIndex() const;

  friend bool operator==(const RulTable&, const RulTable&) = default;
};

// A creation date and time as RUL files and the DXF's texts write them:
// "dd-mm-yyyy" and "hh:mm", in UTC.
struct CreationStamp {
  std::string date;
  std::string time;
};
// The stamp of `unix_seconds` (seconds since 1970-01-01 00:00 UTC, e.g. from
// SOURCE_DATE_EPOCH), in UTC.
CreationStamp CreationStampUtc(std::int64_t unix_seconds);

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_RUL_TABLE_H_
