#include "render/label_layout.h"

#include <cmath>

namespace tolvan::render {
namespace {

// Advance widths of DejaVu Sans in ems: digits 0.636, "R" 0.695, the blank
// 0.318; anything else is taken as wide as an "M" (0.863).
double AdvanceEm(char c) {
  if (c >= '0' && c <= '9') return 0.636;
  if (c == 'R') return 0.695;
  if (c == ' ') return 0.318;
  return 0.863;
}

constexpr double kHalo = 1.5;      // Half the halo's stroke, rounded up.
constexpr double kAscent = 0.76;   // Of the digits and capitals, in ems.
constexpr double kDescent = 0.05;  // Digits have none; a little room.
// Distances in pixels from the point to the nearest edge of the box.
constexpr double kGaps[] = {3, 8, 15};

}  // namespace

LabelBox LabelTextBox(std::string_view text, double x, double y) {
  double width = 0;
  for (const char c : text) width += AdvanceEm(c);
  return {x - kHalo, y - kAscent * kLabelFontPx - kHalo,
          x + width * kLabelFontPx + kHalo,
          y + kDescent * kLabelFontPx + kHalo};
}

std::optional<PlacedLabel> LabelPlacer::Place(std::string_view text, double x,
                                              double y, double nx, double ny) {
  const LabelBox at_origin = LabelTextBox(text, 0, 0);
  const double width = at_origin.right - at_origin.left;
  const double height = at_origin.bottom - at_origin.top;
  // How far the box reaches from its centre along the normal.
  const double reach = std::fabs(nx) * width / 2 + std::fabs(ny) * height / 2;
  for (const double gap : kGaps) {
    for (const double side : {1.0, -1.0}) {
      const double cx = x + side * nx * (gap + reach);
      const double cy = y + side * ny * (gap + reach);
      PlacedLabel label;
      label.x = cx - width / 2 - at_origin.left;
      label.y = cy - height / 2 - at_origin.top;
      label.box = LabelTextBox(text, label.x, label.y);
      if (!label.box.Inside(region_) || !Free(label.box)) continue;
      Insert(label.box);
      return label;
    }
  }
  return std::nullopt;
}

std::int64_t LabelPlacer::Cell(double value) {
  return static_cast<std::int64_t>(std::floor(value / kCell));
}

std::int64_t LabelPlacer::Key(std::int64_t cx, std::int64_t cy) {
  return cx * 0x100000 + cy;
}

bool LabelPlacer::Free(const LabelBox& box) const {
  for (std::int64_t cx = Cell(box.left); cx <= Cell(box.right); ++cx) {
    for (std::int64_t cy = Cell(box.top); cy <= Cell(box.bottom); ++cy) {
      const auto found = cells_.find(Key(cx, cy));
      if (found == cells_.end()) continue;
      for (const std::uint32_t index : found->second) {
        if (boxes_[index].Overlaps(box)) return false;
      }
    }
  }
  return true;
}

void LabelPlacer::Insert(const LabelBox& box) {
  const auto index = static_cast<std::uint32_t>(boxes_.size());
  boxes_.push_back(box);
  for (std::int64_t cx = Cell(box.left); cx <= Cell(box.right); ++cx) {
    for (std::int64_t cy = Cell(box.top); cy <= Cell(box.bottom); ++cy) {
      cells_[Key(cx, cy)].push_back(index);
    }
  }
}

}  // namespace tolvan::render
