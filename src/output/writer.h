// Renumbering and writing a normalised document.
#ifndef TOLVAN_OUTPUT_WRITER_H_
#define TOLVAN_OUTPUT_WRITER_H_

#include <string>

#include "model/grade_file.h"

namespace tolvan {

// Writes the normalised document to the run's output path, giving out point
// numbers from `highest` + 1. Returns kConverted or kOutputNotWritten (with
// its message in the report). The output path is replaced only when the whole
// file was written and closed.
int WriteGradeFile(QRVGradeFile& doc, int highest);

// Writes the same bytes into `out` instead of a file. Returns kConverted, or
// kOutputNotWritten when a value does not fit its columns (no message).
int WriteGradeFileTo(QRVGradeFile& doc, int highest, std::string* out);

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_WRITER_H_
