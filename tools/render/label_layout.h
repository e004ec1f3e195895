// Placing point labels without overlaps. A label is tried at a few
// distances from its point along the line's normal there, on the preferred
// side first, and put at the first spot where its box stays inside the
// region and meets neither a label placed before it nor an obstacle (the
// point marks). A label without such a spot is left out; the caller says how
// many were. The check runs on a grid of cells, so a piece of many thousand
// points is placed in time linear in its labels.
#ifndef TOLVAN_TOOLS_RENDER_LABEL_LAYOUT_H_
#define TOLVAN_TOOLS_RENDER_LABEL_LAYOUT_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvan::render {

// Font size in pixels of the point labels.
inline constexpr double kLabelFontPx = 9;

// A box in pixels, y down.
struct LabelBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  // True when the two boxes share more than a touching edge.
  bool Overlaps(const LabelBox& other) const {
    return left < other.right && other.left < right && top < other.bottom &&
           other.top < bottom;
  }
  bool Inside(const LabelBox& region) const {
    return left >= region.left && right <= region.right && top >= region.top &&
           bottom <= region.bottom;
  }
};

// The box that `text`, a label of digits, blanks and "R", covers when it is
// drawn at font size kLabelFontPx from the baseline origin (x, y) with its
// white halo: measured on DejaVu Sans, the sans-serif font of the common
// Linux desktops, and rounded up.
LabelBox LabelTextBox(std::string_view text, double x, double y);

// A placed label: the baseline origin of its text, and its box.
struct PlacedLabel {
  double x = 0;
  double y = 0;
  LabelBox box;
};

class LabelPlacer {
 public:
  // Labels must stay inside `region`.
  explicit LabelPlacer(const LabelBox& region) : region_(region) {}

  // Something no label may cover.
  void AddObstacle(const LabelBox& box) { Insert(box); }

  // Places `text` for the point at (x, y): along (nx, ny), a unit normal of
  // the line at the point pointing to the side to try first, then along the
  // other side. Returns nullopt when no spot is free.
  std::optional<PlacedLabel> Place(std::string_view text, double x, double y,
                                   double nx, double ny);

 private:
  static constexpr double kCell = 32;  // Side of a grid cell, in pixels.

  static std::int64_t Cell(double value);
  static std::int64_t Key(std::int64_t cx, std::int64_t cy);
  bool Free(const LabelBox& box) const;
  void Insert(const LabelBox& box);

  LabelBox region_;
  std::vector<LabelBox> boxes_;
  // The boxes that reach into each cell, by index into boxes_.
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells_;
};

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_LABEL_LAYOUT_H_
