// Drawing a piece as an SVG picture of its size nest: every line in every
// size over each other, each size in its own colour, the base positions
// drawn stronger, the line types apart, graded, promoted, corner and
// ungraded points marked, labels placed without overlaps, a legend of it all
// in its own margin and a scale bar in file units or real lengths. Layout and
// palette: docs/render.md. The picture reads what it shows from one
// OutputPlan (output/plan.h), so that it shows the piece as the file
// describes it.
#ifndef TOLVAN_TOOLS_RENDER_SVG_RENDER_H_
#define TOLVAN_TOOLS_RENDER_SVG_RENDER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/units.h"
#include "model/grade_file.h"
#include "normalise/passes.h"
// The --sizes list that picks RenderOptions::sizes comes with the renderer.
#include "render/size_list.h"

namespace tolvan::interchange {
struct LineRoles;
}  // namespace tolvan::interchange

namespace tolvan::render {

// Which file the picture describes.
enum class Stage {
  // After Normalise: the piece as the converted file describes it
  // (PlanMode::kConverted). Promoted points sit at their averaged or
  // interpolated positions in every size.
  kConverted,
  // As loaded, before normalisation (PlanMode::kAsLoaded), for `--before`.
  // Only graded points have growth.
  kLoaded,
  // As loaded, because the file needs no conversion: the file as it is
  // (PlanMode::kAsLoaded), its own point and rule numbers; the picture says
  // what the passes would change if it were converted for another reason
  // (RenderOptions::passes).
  kAsIs,
};

// Which points get marks (`--marks`).
enum class MarkSet {
  // The points that carry a rule (graded and promoted) and the corners;
  // the points written ungraded get a hollow circle at their base position
  // only, not in every size, so that a sampled curve stays clear.
  kGraded,
  // Also a hollow circle at every ungraded point in every size.
  kAll,
  // No marks at all: the lines alone.
  kNone,
};

struct RenderOptions {
  Stage stage = Stage::kConverted;
  MarkSet marks = MarkSet::kGraded;
  // Sizes to draw (1 to the size count), in drawing order; empty draws every
  // size. Indices outside the size table are skipped.
  std::vector<int> sizes;
  // Writes the point number and the rule number beside every point that has
  // one, where there is room.
  bool labels = false;
  // kConverted only: the highest point number in use, as Normalise found it
  // (NormaliseOutcome::highest). Labels show the point numbers the written
  // file carries, the new ones counted on from it as the writer does.
  int highest_number = 0;
  // Length in pixels of the longer side of the piece's bounding box.
  int extent_px = 800;
  // What the passes did (NormaliseOutcome::stats). kConverted: a size the
  // one-size extension added is labelled as a copy. kAsIs: the changes that
  // conversion would make are listed.
  NormaliseStats passes;
  // kConverted only (`--diff`): the document as loaded, drawn in grey under
  // the converted nest; null for none. It must outlive the call.
  const QRVGradeFile* before = nullptr;
  // With `before`: whether the file needs conversion; when it does not, the
  // picture says that it is not written.
  bool needs_conversion = true;
  // The length of one file unit (`--units`): the scale bar and the grid in
  // millimetres or inches; in file units when empty.
  std::optional<interchange::FileUnit> unit;
  // Draws a grid at the scale bar's step behind the piece.
  bool grid = false;
  // With `unit`: the SVG's width and height in millimetres, so that the
  // piece prints and opens at 1:1 (the viewBox stays in pixels).
  bool true_size = false;
  // The roles of the document's lines, line for line, as the export takes
  // them (interchange::ClassifyLines on the piece the export reads: the
  // converted file, whatever the stage drawn; `tolvan render --boundary`):
  // the boundary is drawn and named as the outline. Null, or not one for
  // each line: the document's own lines by the default choice. It must
  // outlive the call.
  const interchange::LineRoles* line_roles = nullptr;
};

struct RenderStats {
  std::int64_t size_paths = 0;  // One per drawn size and line with points.
  std::int64_t base_paths = 0;  // One per line with points.
  std::int64_t graded_marks = 0;
  std::int64_t promoted_marks = 0;
  std::int64_t corner_marks = 0;
  // Hollow circles: one per point written ungraded, in every drawn size
  // with MarkSet::kAll, at the base positions only with kGraded.
  std::int64_t ungraded_marks = 0;
  std::int64_t labels_placed = 0;
  // Labels left out because no spot near their point was free.
  std::int64_t labels_dropped = 0;
  // Size names on the outline, and those without room.
  std::int64_t size_names_placed = 0;
  std::int64_t size_names_dropped = 0;
  // The base size (OutputPlan::BaseSize) of the described file.
  std::optional<int> base_size;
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

// Takes the SVG text in order, a block at a time; false when it cannot.
using SvgSink = std::function<bool(std::string_view)>;

// The same text handed to `sink` in blocks of about 64 KiB as it is made,
// so that only the piece, the picture's plan and the positions of one size
// are held, whatever the sizes. Once the sink failed it gets nothing more.
// Returns false when it failed.
bool RenderSvgTo(const QRVGradeFile& doc, const RenderOptions& options,
                 const SvgSink& sink, RenderStats* stats = nullptr);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_SVG_RENDER_H_
