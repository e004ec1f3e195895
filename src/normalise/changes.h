// What the passes changed (NormaliseStats), in the words every account of it
// uses: one entry per kind of change, in the order the passes run. The
// tool's summaries ("1 point removed"), its inspection ("points removed: 1",
// "points_removed": 1) and the picture's note ("remove 1 near-duplicate
// point") are all made from this table.
#ifndef TOLVAN_NORMALISE_CHANGES_H_
#define TOLVAN_NORMALISE_CHANGES_H_

#include <span>
#include <string>

#include "normalise/passes.h"

namespace tolvan {

struct PassChange {
  // The count's name in machine-readable output: "points_removed".
  const char* key;
  // How many times the passes made the change.
  int (*count)(const NormaliseStats& stats);
  // A change made at most once (the added size): said without a count, and
  // given as yes or no.
  bool once;
  // What was changed, in the past: "point", "points" and "removed" make
  // "1 point removed" and "points removed".
  const char* one;
  const char* many;
  const char* done;
  // What the passes would do: "remove", "near-duplicate point",
  // "near-duplicate points" and "" make "remove 1 near-duplicate point".
  const char* verb;
  const char* thing;
  const char* things;
  const char* tail;
};

// Every kind of change, in the order the passes run.
std::span<const PassChange> PassChanges();

// "1 point removed", "3 corners marked", "size 2 added" (a change made once).
std::string ChangeMade(const PassChange& change, int count);
// "points removed", "size 2 added": the heading of the change's count.
std::string ChangeHeading(const PassChange& change);
// "remove 1 near-duplicate point", "add a second size".
std::string ChangeToMake(const PassChange& change, int count);

}  // namespace tolvan

#endif  // TOLVAN_NORMALISE_CHANGES_H_
