// A graded piece printed at true size as a PDF: the size nest drawn so that
// one file unit measures its length on paper, on one page when the drawing
// fits the paper beside its title and legend, or else tiled over pages that
// overlap, carry alignment marks and their row and column names, with a
// first page that holds the title, the legend, two test squares and a map
// of the pages (blank pages left out). Each size is a layer of its own
// (an optional content group named by the size), the title, legend, test
// squares and tile marks another. Layout: docs/render.md.
#ifndef TOLVAN_TOOLS_RENDER_PDF_RENDER_H_
#define TOLVAN_TOOLS_RENDER_PDF_RENDER_H_

#include <string>
#include <vector>

#include "model/grade_file.h"
#include "render/paper.h"
#include "render/svg_render.h"

namespace tolvan::render {

struct PrintOptions {
  Paper paper = DefaultPaper();
  double margin = 10 * kPointsPerMm;   // Points, on every side of a page.
  double overlap = 10 * kPointsPerMm;  // Points that neighbouring tiles share.
};

// How the print came out.
struct PrintLayout {
  int rows = 1;
  int columns = 1;
  // Pages written, the first page (title, legend, test squares and page
  // map) included when the drawing is tiled.
  int pages = 0;
  bool tiled = false;
  // Names ("A1") of the tiles left out because no line of the piece
  // crosses them.
  std::vector<std::string> left_out;
  double page_width = 0;   // Points, of the tiles (a roll's pages are as
  double page_height = 0;  // long as the drawing needs).
};

// Why the pages of `print` leave no room for a drawing (the margin at
// least 5 mm, the printable part at least 50 mm each way and more than
// twice the overlap); empty when they do.
std::string CheckPrint(const PrintOptions& print);

// The PDF of `doc` as RenderSvg would draw it with `options`, which must
// name a unit (options.unit), at true size on the pages of `print` (which
// CheckPrint accepts). Returns false with the reason in `error` when the
// PDF cannot be put together.
bool RenderPdf(const QRVGradeFile& doc, const RenderOptions& options,
               const PrintOptions& print, std::string* pdf, RenderStats* stats,
               PrintLayout* layout, std::string* error);

// The name of the tile in row `row` and column `column` (0-based): rows A,
// B, ..., Z, AA, AB, ..., columns 1, 2, ...: "B3".
std::string TileName(int row, int column);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_PDF_RENDER_H_
