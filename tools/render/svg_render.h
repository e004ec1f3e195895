// Drawing a piece as an SVG picture of its size nest: every line in every
// size over each other, each size in its own colour, the base positions
// drawn stronger, graded and corner points marked, a legend of the sizes and
// a scale bar in the file's units. Layout and palette: docs/render.md.
#ifndef TOLVAN_TOOLS_RENDER_SVG_RENDER_H_
#define TOLVAN_TOOLS_RENDER_SVG_RENDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/grade_file.h"

namespace tolvan::render {

// Which state of the document is drawn.
enum class Stage {
  // After Normalise: the piece as the converted file describes it. Promoted
  // points sit at their averaged or interpolated positions in every size.
  kConverted,
  // As loaded, before normalisation. Only graded points have growth; every
  // other point stays at its base position in every size, which is what the
  // file itself says about it.
  kLoaded,
};

struct RenderOptions {
  Stage stage = Stage::kConverted;
  // Sizes to draw (1 to the size count), in drawing order; empty draws every
  // size. Indices outside the size table are skipped.
  std::vector<int> sizes;
  // Writes the point number and the rule number beside every point.
  bool labels = false;
  // kConverted only: the highest point number in use, as Normalise found it.
  // When 0 or more, labels show the numbers the writer would give out to
  // points without one; when -1, the numbers the points hold.
  int highest_number = -1;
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

// Reads a --sizes list: comma-separated items, each a size name as the size
// table holds it (leading and trailing blanks aside), or a 1-based size index.
// A name wins over an index of the same spelling; "#3" is always the index 3.
// Repeated sizes are kept once. Returns false with a message in `error` when
// an item names no size.
bool ParseSizeList(const QRVGradeFile& doc, std::string_view list,
                   std::vector<int>* sizes, std::string* error);

// The name of size `size` (1-based) for display: the size table's name
// without blanks, or "size N" when it is empty.
std::string SizeDisplayName(const QRVGradeFile& doc, int size);

// Appends `text` to `out` as XML character data, safe in attribute values
// too: markup characters become entities, control characters other than tab
// become '?', and a text that is not valid UTF-8 is read as Latin-1.
void AppendXmlText(std::string_view text, std::string* out);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_SVG_RENDER_H_
