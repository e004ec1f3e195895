// Renumbering and writing a normalised document.
#ifndef TOLVAN_OUTPUT_WRITER_H_
#define TOLVAN_OUTPUT_WRITER_H_

#include <string>

#include "model/grade_file.h"
#include "output/sink.h"

namespace tolvan {

// Writes the normalised document to `sink`, giving out point numbers from
// `highest` + 1 (stored in the points) and rule numbers 1, 2, 3, ... Opens
// the sink first. Returns kConverted, or kOutputNotWritten with the failure
// recorded in the document's run state and, when the sink has a name, its
// message in the report: "UNABLE TO OPEN FILE" when the sink cannot be
// opened, "UNABLE TO WRITE FILE" when a value does not fit its columns or a
// write or the finish fails. Every value is checked before the first byte
// goes to the sink, and the bytes then go in blocks, so that no sink (a
// device, a pipe, standard output) ever receives part of a file that does
// not fit, and nothing holds the whole text but a sink that keeps it.
// Allocation failures leave as std::bad_alloc, the sink discarded.
int WriteGradeFile(QRVGradeFile& doc, int highest, OutputSink* sink);

// Writes to the run's output path through a FileSink: the path is replaced
// only when the whole file was written and closed; until then it keeps its
// old content (see replace_file.h for links, devices and pipes).
int WriteGradeFile(QRVGradeFile& doc, int highest);

// Writes the same bytes into `out` instead of a file. Returns kConverted, or
// kOutputNotWritten when a value does not fit its columns (no message; `out`
// is then empty).
int WriteGradeFileTo(QRVGradeFile& doc, int highest, std::string* out);

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_WRITER_H_
