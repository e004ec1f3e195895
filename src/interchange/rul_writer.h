// Writing a RUL grade-rule table (rul_table.h) as text: printable ASCII,
// lines ended by CR LF (text.h), numbers exact. The bytes go to a string, so
// that the caller writes the file whole or not at all (e.g. through
// ReplaceFile of output/replace_file.h).
#ifndef TOLVAN_INTERCHANGE_RUL_WRITER_H_
#define TOLVAN_INTERCHANGE_RUL_WRITER_H_

#include <string>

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

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_RUL_WRITER_H_
