// Writing a RUL grade-rule table (rul_table.h) as text: printable ASCII,
// lines ended by CR LF (text.h), numbers exact. The bytes go to a string, or
// in blocks to a sink as they are written (a temporary file that ReplaceFile
// of output/replace_file.h moves into place once it is whole).
#ifndef TOLVAN_INTERCHANGE_RUL_WRITER_H_
#define TOLVAN_INTERCHANGE_RUL_WRITER_H_

#include <string>
#include <unordered_set>

#include "interchange/block_sink.h"
#include "interchange/length_text.h"
#include "interchange/rul_table.h"
#include "interchange/text.h"

namespace tolvan::interchange {

// Where a rule's (dx, dy) pairs go. Writers differ, and so do receivers: of
// two open readers tried, only one pair a line was read by both.
enum class RulPairLayout {
  kOnePerLine,  // "RULE: DELTA 1", then one "dx,dy" a line.
  kOnRuleLine,  // "RULE: DELTA 1 dx,dy dx,dy ...".
  kNextLine,    // "RULE: DELTA 1", then "dx,dy dx,dy ..." on one line.
};

struct RulWriteOptions {
  RulPairLayout layout = RulPairLayout::kOnePerLine;
  // The fewest decimals of a delta; -1 for MinimumDecimals of the table's
  // units (2 for METRIC, 4 for ENGLISH). More are written where a value
  // needs them to be exact; a zero is "0.00", never "-0.00".
  int min_decimals = -1;
};

// Writes `table`: its version line (when not empty), AUTHOR, PRODUCT,
// VERSION, CREATION DATE and TIME (when given), UNITS, GRADE RULE TABLE,
// NUMBER OF SIZES, SIZE LIST (names separated by one blank), SAMPLE SIZE,
// every rule in order, END. Its other lines are not written.
//
// Refuses (false, with the reason in `error`): a text with a byte outside
// printable ASCII or blanks at either end (they would not read back); a
// version line that reads as a keyed line; no size or more than
// kMaxRulSizes; a size name that is empty or holds a blank or a comma; a
// sample size not in the list; a negative or repeated rule number; a rule
// whose pair count is not the number of sizes. `bytes` is then untouched.
bool WriteRul(const RulTable& table, const RulWriteOptions& options,
              std::string* bytes, InterchangeError* error);

// Writes a table rule by rule, so that its rules need not be held: Begin
// with the table's header (its rules are not written), Rule for each rule in
// order, Finish. The checks and refusals are WriteRul's, each when its item
// comes; after the first refusal every call does nothing, and Finish
// reports it. With a sink, the bytes go to it in blocks as they are written
// and Finish hands it the rest; a sink that refuses a block fails the
// writer.
class RulWriter {
 public:
  explicit RulWriter(const RulWriteOptions& options, BlockSink sink = {});
  RulWriter(const RulWriter&) = delete;
  RulWriter& operator=(const RulWriter&) = delete;

  // The fewest decimals of a delta, once Begin has the table's units.
  int decimals() const { return decimals_; }

  void Begin(const RulTable& header);
  // "RULE: DELTA number" with `deltas`, one (dx, dy) pair of number texts a
  // size (LengthText's, or Decimal's with decimals()), written as they are.
  void Rule(int number, const NumberPairs& deltas);
  // Writes END. True with the whole file in `bytes` (with a sink: the sink
  // has it all, and `bytes` may be null); else false with the first
  // refusal, `bytes` untouched.
  bool Finish(std::string* bytes, InterchangeError* error);

 private:
  bool Fail(InterchangeError error);
  void Line(std::string_view text);
  void Keyed(RulKey key, std::string_view value);
  void Spill();

  RulWriteOptions options_;
  int decimals_ = 0;
  std::size_t sizes_ = 0;
  bool begun_ = false;
  std::unordered_set<int> numbers_;
  BlockOutput output_;
  std::string& out_ = output_.text();
  bool failed_ = false;
  InterchangeError error_;
};

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_RUL_WRITER_H_
