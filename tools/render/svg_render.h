// Drawing a piece as an SVG picture of its size nest: every line in every
// size over each other, each size in its own colour, the base positions
// drawn stronger, graded and corner points marked, a legend of the sizes and
// a scale bar in the file's units. Layout and palette: docs/render.md. The
// picture reads what it shows from one OutputPlan (output/plan.h), so that
// it shows the piece as the file describes it.
#ifndef TOLVAN_TOOLS_RENDER_SVG_RENDER_H_
#define TOLVAN_TOOLS_RENDER_SVG_RENDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "model/grade_file.h"
// The --sizes list that picks RenderOptions::sizes comes with the renderer.
#include "render/size_list.h"

namespace tolvan::render {

// Which state of the document is drawn.
enum class Stage {
  // After Normalise: the piece as the converted file describes it
  // (PlanMode::kConverted). Promoted points sit at their averaged or
  // interpolated positions in every size.
  kConverted,
  // As loaded, before normalisation (PlanMode::kAsLoaded). Only graded
  // points have growth; every other point stays at its base position in
  // every size, which is what the file itself says about it.
  kLoaded,
};

struct RenderOptions {
  Stage stage = Stage::kConverted;
  // Sizes to draw (1 to the size count), in drawing order; empty draws every
  // size. Indices outside the size table are skipped.
  std::vector<int> sizes;
  // Writes the point number and the rule number beside every point.
  bool labels = false;
  // kConverted only: the highest point number in use, as Normalise found it
  // (NormaliseOutcome::highest). Labels show the point numbers the written
  // file carries, the new ones counted on from it as the writer does.
  int highest_number = 0;
  // Length in pixels of the longer side of the piece's bounding box.
  int extent_px = 800;
};

struct RenderStats {
  std::int64_t size_paths = 0;  // One per drawn size and line with points.
  std::int64_t base_paths = 0;  // One per line with points.
  std::int64_t graded_marks = 0;
  std::int64_t promoted_marks = 0;
  std::int64_t corner_marks = 0;
  // Positions left out of the drawing because they do not fit 32 bits (or
  // the growth table lacks the size); their line is broken there.
  std::int64_t unplaced = 0;
};

// The SVG text of `doc` in the state `options.stage` names. A kConverted
// document must have been through Normalise, and must keep its lines and
// points while the call runs. Text from the file (header texts, size names)
// is XML-escaped; bytes that are not UTF-8 are read as Latin-1.
std::string RenderSvg(const QRVGradeFile& doc, const RenderOptions& options,
                      RenderStats* stats = nullptr);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_SVG_RENDER_H_
