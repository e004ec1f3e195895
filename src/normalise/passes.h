// The normalisation passes that bring a loaded document into its normal
// form, and the decision whether it must be written.
#ifndef TOLVAN_NORMALISE_PASSES_H_
#define TOLVAN_NORMALISE_PASSES_H_

#include "model/grade_file.h"

namespace tolvan {

// What the passes did, for the tool's inspection. Counts only; the passes'
// results are in the document.
struct NormaliseStats {
  bool size_added = false;    // A one-size table got a second size.
  int points_removed = 0;     // Near-duplicate points removed.
  int lines_rotated = 0;      // Closed lines that now start at another point.
  int end_marks_cleared = 0;  // "S" characters cleared on line ends.
  int lines_closed = 0;       // Closing copies appended.
  int corners_marked = 0;     // "N" marks written by corner marking.
};

struct NormaliseOutcome {
  bool changed = false;  // The file must be written.
  int highest = 0;       // Highest point number in use (0 or more).
  NormaliseStats stats;
};

// Runs the six passes in order on a loaded document, the change scan last.
// Writes no message: reporting that nothing needs converting is the caller's.
NormaliseOutcome Normalise(QRVGradeFile& doc);

// The passes one by one, for tests. Each returns whether it set the changed
// flag. ExtendOneSize stores a size-2 name longer than six characters cut to
// six and sets doc.size_name_overflow, so that the writer refuses it.
bool ExtendOneSize(QRVGradeFile& doc, NormaliseStats* stats = nullptr);
void RemoveNearDuplicates(QRVGradeFile& doc, NormaliseStats* stats = nullptr);
bool SetStartAndEndPoints(QRVGradeFile& doc, NormaliseStats* stats = nullptr);
bool CloseExplicitly(QRVGradeFile& doc, NormaliseStats* stats = nullptr);
void MarkCorners(QRVGradeFile& doc, NormaliseStats* stats = nullptr);
// Returns whether the scan sets the changed flag; stores the highest number.
bool ScanForChanges(const QRVGradeFile& doc, int* highest);

// True when the angle at (x2, y2) between the directions to (x1, y1) and
// (x3, y3) is under 2.0944 radians.
bool IsCornerAngle(double x1, double y1, double x2, double y2, double x3,
                   double y3);

}  // namespace tolvan

#endif  // TOLVAN_NORMALISE_PASSES_H_
