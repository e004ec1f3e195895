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

// Places the labels of every point, each inside `region`, and counts in
// `stats` those placed and those left out for lack of room.
std::vector<PointLabel> PlaceLabels(const Picture& picture,
                                    const LabelBox& region, RenderStats* stats);

// Appends the labels of every point to `out` as SVG text, placed as
// PlaceLabels places them.
void DrawLabels(const Picture& picture, const LabelBox& region,
                RenderStats* stats, std::string* out);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_POINT_LABELS_H_
