// Renumbering and writing a normalised document.
#ifndef TOLVAN_OUTPUT_WRITER_H_
#define TOLVAN_OUTPUT_WRITER_H_

#include <string>

#include "model/grade_file.h"

namespace tolvan {

// Writes the normalised document to the run's output path, giving out point
// numbers from `highest` + 1 (stored in the points) and rule numbers 1, 2,
// 3, ... Returns kConverted, or kOutputNotWritten with a message in the
// report: "UNABLE TO OPEN FILE" when the path cannot be opened for writing,
// "UNABLE TO WRITE FILE" when a value does not fit its columns or a write or
// the close fails. The output path is replaced only when the whole file was
// written and closed; until then it keeps its old content (see
// replace_file.h for links, devices and pipes).
int WriteGradeFile(QRVGradeFile& doc, int highest);

// Writes the same bytes into `out` instead of a file. Returns kConverted, or
// kOutputNotWritten when a value does not fit its columns (no message; `out`
// is then empty).
int WriteGradeFileTo(QRVGradeFile& doc, int highest, std::string* out);

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_WRITER_H_
