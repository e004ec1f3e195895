// Renumbering and writing a document as a grade file.
#ifndef TOLVAN_OUTPUT_WRITER_H_
#define TOLVAN_OUTPUT_WRITER_H_

#include <string>

#include "model/grade_file.h"
#include "output/plan.h"
#include "output/sink.h"

namespace tolvan {

// Writes the file that the plan of `mode` describes (plan.h) to `sink`:
// kConverted for a normalised document, promoting points and giving out
// point numbers from `highest` + 1 (stored in the points); kAsLoaded for a
// document written as it stands, no point promoted or renumbered (`highest`
// is not used). Rule numbers are 1, 2, 3, ... over the points written
// graded. Opens the sink first. Returns kConverted, or kOutputNotWritten
// with the failure recorded in the document's run state (when it has one)
// and, when the sink has a name, its message in the report: "UNABLE TO OPEN
// FILE" when the sink cannot be opened, "UNABLE TO WRITE FILE" when a value
// does not fit its columns or a write or the finish fails. A graded point
// whose growth table lacks a size of the size table gives
// kRunFailedInLibrary (an internal error). Every value is checked before
// the first byte goes to the sink, and the bytes then go in blocks, so that
// no sink (a device, a pipe, standard output) ever receives part of a file
// that does not fit, and nothing holds the whole text but a sink that keeps
// it; a sink that only counts takes the checked length (TakeLength) and
// nothing is formatted. Allocation failures leave as std::bad_alloc, the
// sink discarded.
int WriteGradeFile(QRVGradeFile& doc, PlanMode mode, int highest,
                   OutputSink* sink);

// Writes to `path` through a FileSink: the path is replaced only when the
// whole file was written and closed; until then it keeps its old content
// (see replace_file.h for links, devices and pipes).
int WriteGradeFile(QRVGradeFile& doc, PlanMode mode, int highest,
                   const std::string& path);

// Writes the same bytes into `out` instead of a file. Returns as
// WriteGradeFile does, without a message; `out` is empty unless the file
// was written.
int WriteGradeFileTo(QRVGradeFile& doc, PlanMode mode, int highest,
                     std::string* out);

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_WRITER_H_
