// The normalisation passes that bring a loaded document into its normal
// form, and the decision whether it must be written.
#ifndef TOLVAN_NORMALISE_PASSES_H_
#define TOLVAN_NORMALISE_PASSES_H_

#include "model/grade_file.h"

namespace tolvan {

// What the passes did, for the tool's inspection. Counts only; the passes'
// results are in the document.
struct NormaliseStats {
  bool size_added = false;   // Pass 1 gave a one-size table a second size.
  int points_removed = 0;    // Pass 2.
  int lines_rotated = 0;     // Pass 3: closed lines whose start moved.
  int end_marks_cleared = 0; // Pass 3: "S" cleared on line ends.
  int lines_closed = 0;      // Pass 4: closing copies appended.
  int corners_marked = 0;    // Pass 5.
};

struct NormaliseOutcome {
  bool changed = false;  // The file must be written.
  int highest = 0;       // Highest point number in use (0 or more).
  NormaliseStats stats;
};

// Runs the six passes in order on a loaded document and the change scan.
NormaliseOutcome Normalise(QRVGradeFile& doc);

// The passes one by one, for tests. Each returns whether it set the changed
// flag.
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
