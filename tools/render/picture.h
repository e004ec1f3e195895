// What every part of a picture is drawn from: the nest of lines with its
// plan and its positions in the drawn sizes, where the drawing lies, how
// file units map to pixels, and how each line and mark looks. The builder
// (svg_render.cc) lays the picture out; the nest's paths and marks
// (nest_drawing.h), the point labels (point_labels.h) and the legend
// (legend.h) are drawn from it.
#ifndef TOLVAN_TOOLS_RENDER_PICTURE_H_
#define TOLVAN_TOOLS_RENDER_PICTURE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/grade_file.h"
#include "model/point_list.h"
#include "output/plan.h"
#include "pieces/line_roles.h"
#include "render/svg_render.h"

namespace tolvan::render {

// Marks at the base positions: a graded square of side 9, a promoted
// diamond of diagonal 13, a corner dot of diameter 5, so that a dot in a
// square or a diamond leaves a white ring around it.
inline constexpr double kSquareHalf = 4.5;
inline constexpr double kDiamondHalf = 6.5;
inline constexpr double kCornerRadius = 2.5;
inline constexpr char kHollowMark[] =
    "fill=\"#FFFFFF\" stroke=\"#000000\" stroke-width=\"1.3\"";
// The nest as loaded (--diff): light grey and wide, so that it shows as a
// band along the converted lines where they agree and alone where they do
// not.
inline constexpr char kBeforeColour[] = "#BBBBBB";
inline constexpr double kBeforeStrokePx = 6;

// One position of the drawing; `placed` is false when it could not be
// computed.
struct Spot {
  int x = 0;
  int y = 0;
  bool placed = false;
};

// Bounding box of the drawing in file units.
struct Box {
  std::int64_t min_x = std::numeric_limits<std::int64_t>::max();
  std::int64_t min_y = std::numeric_limits<std::int64_t>::max();
  std::int64_t max_x = std::numeric_limits<std::int64_t>::min();
  std::int64_t max_y = std::numeric_limits<std::int64_t>::min();
  void Add(std::int64_t x, std::int64_t y) {
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  }
  void Add(const Box& other) {
    if (other.Empty()) return;
    Add(other.min_x, other.min_y);
    Add(other.max_x, other.max_y);
  }
  bool Empty() const { return min_x > max_x; }
};

// Positions of every point of a document in the drawn sizes, from its plan,
// points written ungraded by the display rule. The positions of one size
// are held at a time, those of the size last asked for, and worked out
// again when another size is asked for: the drawing visits the sizes one
// after another, and a picture of many sizes would otherwise hold a
// position per point and size. The box of every placed position and the
// count of those not placed are taken over every size up front. The
// document, the plan and the sizes must outlive it.
class Positions {
 public:
  Positions(const QRVGradeFile& doc, const OutputPlan& plan,
            const std::vector<int>& sizes);

  // By value: asking for another size replaces the positions held, so a
  // reference would change under its holder. Visit a size's points
  // together: each change of size works out a whole size again.
  Spot At(std::size_t size_ordinal, std::size_t line, std::size_t index) const {
    if (size_ordinal != row_size_) FillRow(size_ordinal);
    return row_[line_start_[line] + index];
  }
  // The position of one point in one size, worked out alone: the
  // positions held stay as they are. For a few points in every size (where
  // the size names go), which At would work out whole size by size.
  Spot Of(std::size_t size_ordinal, std::size_t line, std::size_t index) const;
  const Box& box() const { return box_; }
  std::int64_t unplaced() const { return unplaced_; }

 private:
  void FillRow(std::size_t size_ordinal) const;

  const QRVGradeFile& doc_;
  const OutputPlan& plan_;
  const std::vector<int>& sizes_;
  std::vector<std::size_t> line_start_;
  Box box_;
  std::int64_t unplaced_ = 0;
  // The positions of size ordinal row_size_, in line order.
  mutable std::size_t row_size_ = static_cast<std::size_t>(-1);
  mutable std::vector<Spot> row_;
};

// One nest of lines: a document, the plan that describes it and its
// positions in the drawn sizes it has.
// The plan mode that describes the file of `stage`.
inline PlanMode PlanModeOf(Stage stage) {
  return stage == Stage::kConverted ? PlanMode::kConverted
                                    : PlanMode::kAsLoaded;
}

struct Nest {
  Nest(const QRVGradeFile& doc_in, PlanMode mode, int highest,
       const std::vector<int>& sizes_in)
      : doc(doc_in),
        plan(doc_in, mode, highest),
        sizes(sizes_in),
        positions(doc_in, plan, sizes) {}
  // The nest a picture of `doc` draws: its stage's plan, the sizes asked
  // for.
  Nest(const QRVGradeFile& doc_in, const RenderOptions& options);
  Nest(const Nest&) = delete;  // Its positions refer to its plan and sizes.
  Nest& operator=(const Nest&) = delete;

  const QRVGradeFile& doc;
  const OutputPlan plan;
  const std::vector<int> sizes;
  const Positions positions;
};

// The drawn sizes, in drawing order, that `doc` has.
std::vector<int> SizesOf(const QRVGradeFile& doc,
                         const std::vector<int>& wanted);

// File coordinates to pixels: x to the right, y up as in the file.
struct Mapping {
  double scale = 1;
  double tx = 0;
  double ty = 0;
  double X(double x) const { return tx + scale * x; }
  double Y(double y) const { return ty - scale * y; }
};

// How a line is drawn: the outline (the line the export takes as the
// boundary, whatever its type) heavier than the other lines, lines of type
// "G" dashed.
struct LineStyle {
  const char* name;  // The class of its paths.
  double size_px;    // Stroke width in a size.
  double base_px;    // Stroke width of the base positions.
  bool dashed;
};
inline constexpr LineStyle kOutline = {"outline", 1.6, 2.4, false};
inline constexpr LineStyle kInternal = {"internal", 1.0, 1.5, false};
inline constexpr LineStyle kGLine = {"g-line", 1.0, 1.5, true};

// How line `l` of `doc` is drawn by `roles`, its lines' roles as the export
// takes them (line for line): the boundary as the outline, lines of type
// "G" dashed, the others as internal lines.
const LineStyle& StyleOf(const QRVGradeFile& doc,
                         const interchange::LineRoles& roles, std::size_t l);

// The roles of `doc`'s lines: `given` when it has one for each line, else
// the document's own as `plan` describes it, by the default choice (no
// outline when it has no closed line of three points).
interchange::LineRoles RolesOf(const QRVGradeFile& doc, const OutputPlan& plan,
                               const interchange::LineRoles* given);

// True for the closing copy of an explicitly closed line: the last point,
// graded, at the first point's base position with its growth. It is the
// first point again, and takes no mark and no label of its own.
bool IsClosingCopy(const QRVPointList& line, std::size_t index);

// A mark at a base position: a square for a graded point, a diamond for a
// promoted one, a dot for a corner ("N"), drawn on top of the square or the
// diamond of its point.
enum class MarkKind { kGraded, kPromoted, kCorner };
struct BaseMark {
  MarkKind kind;
  std::int64_t x;  // File units.
  std::int64_t y;
};

// The picture as the builder has laid it out.
struct Picture {
  Picture(const QRVGradeFile& doc_in, const RenderOptions& options_in,
          const Nest& nest_in)
      : doc(doc_in),
        options(options_in),
        nest(nest_in),
        roles(RolesOf(doc_in, nest_in.plan, options_in.line_roles)) {}

  // The colour of size ordinal `s`, black when it sits at the base
  // positions, where the base line covers it.
  std::string SizeOrBaseColour(std::size_t s) const;
  // How line `l` of the document (or of the nest as loaded under it, line
  // for line) is drawn: by its role, and its type.
  const LineStyle& StyleOf(std::size_t l) const {
    return render::StyleOf(doc, roles, l);
  }

  const QRVGradeFile& doc;
  const RenderOptions& options;
  // The picture's nest; its plan gives roles, numbers and positions.
  const Nest& nest;
  // The nest as loaded under it, for --diff; null for none.
  const Nest* before = nullptr;
  // The lines' roles as the export takes them (RenderOptions::line_roles,
  // else the document's own): which one is the outline.
  const interchange::LineRoles roles;
  // Per drawn size: whether it sits at the base positions.
  std::vector<bool> at_base;
  Box box;
  Mapping map;
};

// The marks at the base positions, in line order; a closing copy has none;
// none at all with MarkSet::kNone.
std::vector<BaseMark> BaseMarks(const Picture& picture);

// Where the hollow circles of the points written ungraded go: in size
// ordinal `s` (kAll), or at the base positions (`s` kBaseRings, kGraded).
// Empty when the marks the picture asks for have none there.
inline constexpr std::size_t kBaseRings = static_cast<std::size_t>(-1);
std::vector<Spot> RingSpots(const Picture& picture, std::size_t s);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_PICTURE_H_
