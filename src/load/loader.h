// Loading a grade file into a document: the loader's one entry point. It
// reads the header record, the piece's lines of points, the size table and
// the growth of every graded point through the record file (src/format), and
// ends a bad file with its result code and, in the run's failure, why.
#ifndef TOLVAN_LOAD_LOADER_H_
#define TOLVAN_LOAD_LOADER_H_

#include "model/grade_file.h"

namespace tolvan {

// Reads the grade file at `doc->input_path` into `doc`, a document just
// constructed (its line list and graded-point index empty). When `doc->run`
// is set, the INTER mark and the failure (with its report line) go there.
// Returns
// kConverted (1) when loaded, 3 when the input cannot be opened, 5 when the
// header or the size table's header cannot be read, 6 when growth records
// are out of sequence. Running out of memory throws std::bad_alloc; the
// document then holds what was read so far and is still destroyed cleanly.
int LoadGradeFile(QRVGradeFile* doc);

}  // namespace tolvan

#endif  // TOLVAN_LOAD_LOADER_H_
