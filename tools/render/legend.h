// The legend of a picture, in its own margin right of the drawing: the
// drawn sizes and the base positions, the line types and the marks the
// picture shows, the closing copies numbered apart from their first point,
// the grid's step, and how many labels were left out. Its rows fill columns
// as high as the drawing.
#ifndef TOLVAN_TOOLS_RENDER_LEGEND_H_
#define TOLVAN_TOOLS_RENDER_LEGEND_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/picture.h"
#include "render/scale.h"

namespace tolvan::render {

// What a legend row shows before its text.
struct Swatch {
  enum class Kind { kNone, kLine, kGraded, kPromoted, kCorner, kUngraded };
  Kind kind = Kind::kNone;
  std::string colour;  // "#RRGGBB", for a line.
  double width = 0;    // A line's width in pixels.
  bool dashed = false;
};

class Legend {
 public:
  // A row of the legend: a swatch drawn at the row's origin, and its text in
  // one or more lines, each a row.
  struct Item {
    Swatch swatch;
    std::vector<std::string> lines;
  };

  // Every row but the count of labels left out, which is known only once
  // they are placed (Draw). `base_size` is the described file's
  // (RenderStats::base_size), `grid` the step of the grid.
  Legend(const Picture& picture, std::optional<int> base_size,
         const ScaleStep& grid);

  // Puts the rows in columns of `column_px` pixels (at least a few rows).
  void Arrange(double column_px);
  double width() const;
  double height() const;

  // Fills in the count of labels left out, once they are placed.
  void SetLabelsDropped(std::int64_t labels_dropped);
  // The rows, the gaps between groups as items without lines.
  const std::vector<Item>& items() const { return items_; }

  // Appends the legend with its top left corner at (x, top).
  void Draw(double x, double top, std::int64_t labels_dropped,
            std::string* out);

 private:
  void Add(Swatch swatch, const std::string& text);
  void Gap() { items_.push_back({}); }
  void SizeRows(std::optional<int> base_size);
  void LineTypeRows();
  void MarkRows();
  void ClosingCopyRows();

  const Picture& picture_;
  std::vector<Item> items_;
  std::vector<std::size_t> item_row_;  // The first row of each item.
  // The row kept for the count of labels left out; none without labels.
  std::size_t labels_note_ = static_cast<std::size_t>(-1);
  std::size_t rows_per_column_;
  std::size_t columns_ = 0;
  std::size_t most_rows_ = 0;  // In the fullest column.
};

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_LEGEND_H_
