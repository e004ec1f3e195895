/*
 * Counts what the passes changed in a piece and the points a plan promotes, and writes both as one
 * JSON object.
 */
#include "report/piece_changes.h"

#include "normalise/changes.h"

namespace tolvan::cli {

int PromotedPoints(const QRVGradeFile& doc, const OutputPlan& plan) {
  int promoted = 0;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    for (std::size_t i = 0; i < doc.lines[l]->points.size(); ++i) {
      if (plan.Role(l, i) == OutputRole::kPromoted) ++promoted;
    }
  }
  return promoted;
}

Json ChangesJson(const NormaliseStats& passes, int promoted) {
  Json changes = Json::object();
  for (const PassChange& change : PassChanges()) {
    const int count = change.count(passes);
    // A change made once is written as true or false; the others keep their number, so 3 stays 3.
    changes[change.key] = change.once ? Json(count != 0) : Json(count);
  }
  changes["points_promoted"] = promoted;
  return changes;
}

void ChangeCounter::Normalised(const QRVGradeFile& doc,
                               const NormaliseOutcome& outcome) {
  // An unchanged piece needs no plan, and promoted_ keeps its value, 0 in a fresh counter.
  if (!outcome.changed) return;
  const OutputPlan plan(doc, PlanMode::kConverted, outcome.highest);
  promoted_ = PromotedPoints(doc, plan);
}

}  // namespace tolvan::cli
