// What the conversion changed in one piece, as counts: the passes' changes
// (NormaliseStats) and the points that the converted file writes as graded.
// The batch log's `changes`, inspect's counts and the report page all take
// them from here, under the keys of PassChanges.
#ifndef TOLVAN_TOOLS_REPORT_PIECE_CHANGES_H_
#define TOLVAN_TOOLS_REPORT_PIECE_CHANGES_H_

#include "cli/json_text.h"
#include "model/grade_file.h"
#include "normalise/passes.h"
#include "output/plan.h"
#include "plugin/run.h"

namespace tolvan::cli {

struct PieceChanges {
  NormaliseStats passes;
  int promoted = 0;  // Ungraded points written as graded.
};

// Points that `plan` writes as graded although `doc` has them ungraded.
int PromotedPoints(const QRVGradeFile& doc, const OutputPlan& plan);

// {"size_added": false, "points_removed": 1, ..., "points_promoted": 2}:
// one key per PassChange (a change made once as a boolean), then
// points_promoted.
Json ChangesJson(const NormaliseStats& passes, int promoted);
inline Json ChangesJson(const PieceChanges& changes) {
  return ChangesJson(changes.passes, changes.promoted);
}

// Counts the promoted points of a run whose passes changed the piece.
class ChangeCounter : public RunObserver {
 public:
  void Normalised(const QRVGradeFile& doc,
                  const NormaliseOutcome& outcome) override;
  int promoted() const { return promoted_; }

 private:
  int promoted_ = 0;
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_REPORT_PIECE_CHANGES_H_
