// Reading a RUL grade-rule table (rul_table.h) from any writer, trusted or
// not. Tolerant of line ends (LF or CR LF), blank lines, blanks around
// values and the case of keys; strict about numbers and counts. Every error
// names its line. Time is linear in the input; what the reader keeps grows
// with the input only, never with a count the input states (NUMBER OF
// SIZES allocates nothing): at most about 20 bytes of table a byte of input
// (a file of 2-byte lines kept as other lines), up to twice that while its
// vectors grow. Read as a stream of lines (text.h), a file takes beyond the
// table only memory bounded by its longest line.
#ifndef TOLVAN_INTERCHANGE_RUL_READER_H_
#define TOLVAN_INTERCHANGE_RUL_READER_H_

#include <string_view>

#include "interchange/rul_table.h"
#include "interchange/text.h"

namespace tolvan::interchange {

// Reads a RUL file.
//
// The first line that is not blank is the version line unless it is a keyed
// line. Header lines (AUTHOR ... SAMPLE SIZE) come in any order before the
// first RULE; a header line of a key the reader does not know, or without
// a key, is kept in other_lines. Then come the rules and END, after which
// only blank lines may follow.
//
// A rule's pairs may be on its RULE line, on the lines after it, or both,
// in any mix: every line after a RULE that is not a keyed line holds pairs.
// Numbers in a line are separated by commas or blanks, and a line holds
// whole pairs (an even count): "1.5,-2", "1.5, -2 0,0", "1.5 -2".
//
// Returns false, with the line and the cause in `error`, for: a header key
// given twice or after the first RULE; UNITS other than METRIC or ENGLISH;
// NUMBER OF SIZES not a whole number of at least 1; a SIZE LIST whose
// length is not NUMBER OF SIZES; a SAMPLE SIZE not in the SIZE LIST; any of
// UNITS, NUMBER OF SIZES, SIZE LIST and SAMPLE SIZE missing before the first
// RULE (or END); a rule other than "DELTA k", k a whole number that is not
// negative; a rule number given twice; a value that is not a number, or one
// that cannot be held exactly; a line with half a pair; a rule whose pair
// count is not the number of sizes; a keyed line of no rule key among the
// rules; a missing END (a truncated file); text after END. `table` is then
// left in an unspecified state; so are the line limits of text.h.
bool ReadRul(std::string_view bytes, RulTable* table, InterchangeError* error);
// The same for the bytes of `source`, read as a stream. When the source
// cannot be read, the error is its reason (at the line it would have read).
bool ReadRul(ByteSource* source, RulTable* table, InterchangeError* error);

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_RUL_READER_H_
