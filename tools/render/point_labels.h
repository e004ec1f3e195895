// The point labels of a picture (`render --labels`): beside each point its
// number in the described file and its rule number, placed off the line
// toward the middle of the drawing where there is room (label_layout.h), a
// closing copy left out as it is the first point again.
#ifndef TOLVAN_TOOLS_RENDER_POINT_LABELS_H_
#define TOLVAN_TOOLS_RENDER_POINT_LABELS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "render/label_layout.h"
#include "render/picture.h"
#include "render/svg_render.h"

namespace tolvan::render {

// The label of point `i` of line `l`: its number in the described file and
// its rule number ("12 R3"); empty when it has neither.
std::string LabelText(const Picture& picture, std::size_t l, std::size_t i);

// A placed label: its text and the baseline origin, in the picture's
// pixels.
struct PointLabel {
  std::string text;
  double x = 0;
  double y = 0;
};

// A size's name on its outline: the size's ordinal among the drawn sizes.
struct SizeName {
  std::size_t ordinal = 0;
  PointLabel label;
};

struct PlacedLabels {
  std::vector<SizeName> sizes;
  std::vector<PointLabel> points;
};

// Places, inside `region` and clear of each other and of the marks, the
// name of every drawn size on its outline, once, where the sizes spread
// widest (on the outline with the most points; on the line with the most
// points when there is no outline), and, with `point_labels`, the labels of
// the points by priority: corners and graded points first, then promoted
// points, then the others, so that those left out for lack of room are the
// least important. Counts in `stats` what was placed and left out.
PlacedLabels PlaceLabels(const Picture& picture, const LabelBox& region,
                         bool point_labels, RenderStats* stats);

// Appends the size names and (with `point_labels`) the point labels to
// `out` as SVG text, placed as PlaceLabels places them.
void DrawLabels(const Picture& picture, const LabelBox& region,
                bool point_labels, RenderStats* stats, std::string* out);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_POINT_LABELS_H_
