// The PDF builder and what its units share: the page furniture's
// measures, content stream operators, and the builder itself, whose
// drawing of the nest is pdf_render.cc's and whose pages are pdf_pages.cc's.
// Internal to the renderer.
#ifndef TOLVAN_TOOLS_RENDER_PDF_BUILDER_H_
#define TOLVAN_TOOLS_RENDER_PDF_BUILDER_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/point_list.h"
#include "model/points.h"
#include "output/plan.h"
#include "render/headings.h"
#include "render/label_layout.h"
#include "render/legend.h"
#include "render/palette.h"
#include "render/pdf_document.h"
#include "render/pdf_render.h"
#include "render/pdf_text.h"
#include "render/picture.h"
#include "render/picture_text.h"
#include "render/point_labels.h"
#include "render/scale.h"
#include "render/size_list.h"

namespace tolvan::render::pdf_builder {

// The picture's marks, line widths and labels are laid out in pixels as in
// the SVG; on paper a pixel is two thirds of a point, so that a label is set
// at 6 points and the base outline is 0.56 mm wide.
constexpr double kPx = 2.0 / 3;
constexpr double kMm = kPointsPerMm;
// Room around the drawing for marks and labels.
constexpr double kPad = 10 * kMm;
// Between the drawing and the title and legend on a page of one.
constexpr double kGap = 8 * kMm;
// The test squares.
constexpr double kSquareMm = 50 * kMm;
constexpr double kSquareIn = kPointsPerInch * 2;
// The legend, in points.
constexpr double kLegendRowPt = 11;
constexpr double kLegendColumnPt = 200;
constexpr double kLegendTextPt = 7.5;
// The first column of the title's panel: the test squares and the page map.
constexpr double kPanelColumnPt = kSquareMm + 8 * kMm + kSquareIn;
constexpr double kMapHeightPt = 240;
// Most lines of tile names under the page map; more tiles are counted.
constexpr std::size_t kMapNoteLines = 5;
constexpr double kMarkRadius = 2.5 * kMm;  // Of a tile's alignment mark.
constexpr double kMarkArm = 4 * kMm;
constexpr double kFurnitureLine = 0.3;
constexpr char kFurnitureLayer[] = "title, legend, test squares, tile marks";
constexpr char kBaseLayer[] = "base positions";
constexpr char kBeforeLayer[] = "as loaded";

// Points per file unit.
inline double UnitPoints(const interchange::FileUnit& unit) {
  const double length = unit.length().ToDouble();
  return unit.system() == interchange::LengthSystem::kEnglish
             ? length * kPointsPerInch
             : length * kMm;
}

struct Point {
  double x = 0;
  double y = 0;
};

struct Segment {
  Point a;
  Point b;
};

// True when the segment meets the rectangle [x0, x1] x [y0, y1].
inline bool Crosses(const Segment& s, double x0, double y0, double x1,
                    double y1) {
  double t0 = 0;
  double t1 = 1;
  const double dx = s.b.x - s.a.x;
  const double dy = s.b.y - s.a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.a.x - x0, x1 - s.a.x, s.a.y - y0, y1 - s.a.y};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

// Content stream operators.
class Content {
 public:
  std::string& text() { return out_; }

  Content& N(double value) {
    AppendPdfNumber(value, &out_);
    out_ += ' ';
    return *this;
  }
  Content& Op(const char* op) {
    out_ += op;
    out_ += '\n';
    return *this;
  }
  void Move(Point p) { N(p.x).N(p.y).Op("m"); }
  void Line(Point p) { N(p.x).N(p.y).Op("l"); }
  void Rect(double x, double y, double w, double h) {
    N(x).N(y).N(w).N(h).Op("re");
  }
  // A circle as four Bezier curves.
  void Circle(Point c, double r) {
    const double k = 0.5523 * r;
    N(c.x + r).N(c.y).Op("m");
    N(c.x + r).N(c.y + k).N(c.x + k).N(c.y + r).N(c.x).N(c.y + r).Op("c");
    N(c.x - k).N(c.y + r).N(c.x - r).N(c.y + k).N(c.x - r).N(c.y).Op("c");
    N(c.x - r).N(c.y - k).N(c.x - k).N(c.y - r).N(c.x).N(c.y - r).Op("c");
    N(c.x + k).N(c.y - r).N(c.x + r).N(c.y - k).N(c.x + r).N(c.y).Op("c");
    Op("h");
  }
  void Width(double w) { N(w).Op("w"); }
  void Dash(double on, double off) {
    out_ += '[';
    N(on).N(off);
    out_ += "] 0 d\n";
  }
  void NoDash() { out_ += "[] 0 d\n"; }
  // "#RRGGBB" as the stroking (or filling) colour.
  void Colour(const std::string& hex, bool fill) {
    const auto part = [&](std::size_t at) {
      return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0;
    };
    N(part(1)).N(part(3)).N(part(5)).Op(fill ? "rg" : "RG");
  }
  void Grey(double level, bool fill) { N(level).Op(fill ? "g" : "G"); }
  void Begin(const std::string& layer) { out_ += "/OC " + layer + " BDC\n"; }
  void End() { out_ += "EMC\n"; }
  // Text from a UTF-8 (or Latin-1) string at (x, y), in /F1 or /F2.
  void Text(std::string_view text, double size, Point at, bool bold = false,
            bool vertical = false) {
    out_ += "BT\n";
    out_ += bold ? "/F2 " : "/F1 ";
    N(size).Op("Tf");
    if (vertical) {
      out_ += "0 1 -1 0 ";
    } else {
      out_ += "1 0 0 1 ";
    }
    N(at.x).N(at.y).Op("Tm");
    out_ += PdfString(WinAnsi(text));
    out_ += " Tj\nET\n";
  }

 private:
  std::string out_;
};

inline double TextWidth(std::string_view text, double size, bool bold = false) {
  return HelveticaWidth(WinAnsi(text), size, bold);
}

inline std::string MmText(double points) {
  std::string text;
  AppendPdfNumber(std::round(points / kMm * 10) / 10, &text);
  return text + " mm";
}

class PdfBuilder {
 public:
  PdfBuilder(const QRVGradeFile& doc, const RenderOptions& options,
             const PrintOptions& print, RenderStats* stats)
      : doc_(doc),
        options_(options),
        print_(print),
        stats_(stats),
        nest_(doc, options),
        picture_(doc, options, nest_) {
    if (options.before != nullptr && options.stage == Stage::kConverted) {
      std::vector<int> before_sizes;
      for (const int size : nest_.sizes) {
        if (size <= options.before->size_count) before_sizes.push_back(size);
      }
      before_.emplace(*options.before, PlanMode::kAsLoaded, 0, before_sizes);
      picture_.before = &*before_;
    }
  }

  bool Build(std::string* pdf, PrintLayout* layout, std::string* error) {
    const OutputPlan& plan = nest_.plan;
    stats_->unplaced = nest_.positions.unplaced();
    stats_->base_size = plan.BaseSize(std::min(doc_.size_count, kMaxSizes));
    for (const int size : nest_.sizes) {
      picture_.at_base.push_back(plan.AtBase(size));
    }
    Layout();
    Layers();
    document_.SetForm(NestForm(), width_, height_);
    legend_.emplace(picture_, stats_->base_size, step_);
    legend_->SetLabelsDropped(stats_->labels_dropped);
    Pages(layout);
    return document_.Write(PictureTitle(doc_), pdf, error);
  }

 private:
  // The drawing's sheet: the mapping from file units to pixels of kPx
  // points, and its size in points.
  void Layout();

  // A position in file units on the sheet, in points, y up.
  Point At(double x, double y) const;

  void Layers();

  // The drawing: the nest as loaded in grey (--diff), each size in its
  // layer, then the base positions, the marks and the labels in the base
  // size's layer.
  std::string NestForm();

  // --grid: light grey lines at every multiple of the legend's grid step
  // from the file's origin, across the piece, behind it, with the title and
  // legend's layer.
  void Grid(Content* c);

  // The lines of size ordinal `s` of `nest`; returns how many.
  std::int64_t NestLines(const Nest& nest, std::size_t s, Content* c,
                         double outline_px, double other_px, bool dashes);

  void BaseLines(Content* c);

  // One line (line `l` of the document) as a stroked path: broken where a
  // position is not placed, closed when the line is closed (closure 2) and
  // unbroken, a dot when it has one position. Its segments are kept to find the
  // blank tiles.
  template <typename SpotOf>
  void LinePath(const QRVPointList& line, std::size_t l, double outline_px,
                double other_px, bool dashes, Content* c, SpotOf spot_of);

  // The hollow circles of the points written ungraded (RingSpots) in size
  // ordinal `s`, or at the base positions: its colour (black at the base
  // positions) with a white middle.
  void Rings(std::size_t s, Content* c);

  void Marks(Content* c);

  void PointLabels(const std::vector<PointLabel>& labels, Content* c);

  // --- Pages -------------------------------------------------------------

  // The panel of the title, the legend, the test squares and (when tiled)
  // the page map, with its top left corner at (x, top) on a page.
  struct Panel {
    double width = 0;
    double height = 0;
    double head = 0;  // Height of the title's lines.
    std::size_t legend_rows = 0;
    std::size_t rows_per_column = 0;
    std::size_t legend_columns = 1;
    std::vector<std::string> notes;
  };

  std::vector<std::string> InfoLines() const;

  std::size_t LegendRows() const;

  Panel MeasurePanel(double max_height) const;

  void DrawPanel(const Panel& panel, double x, double top, Content* c);

  // A 50 mm and a 2 in square, labelled, for the user to measure.
  void TestSquares(double x, double top, Content* c);

  // The tiles in their rows and columns over the piece's base lines, the
  // blank ones left out grey and dashed.
  void PageMap(double x, double top, Content* c);

  void DrawLegend(const Panel& panel, double x, double top, Content* c);

  void DrawSwatch(const Swatch& swatch, double x, double y, Content* c);

  // True when no line of the piece crosses tile (r, c).
  bool Blank(int r, int c) const;

  // Which tiles no line crosses: each segment tried on the tiles its box
  // reaches.
  void FindBlankTiles();

  // The sheet's y at the bottom of row r's tiles; rows count from the top.
  double TileBottom(int r) const { return height_ - r * step_y_ - print_h_; }

  void Pages(PrintLayout* layout);

  // The page of tile (r, col): its part of the drawing, clipped to the
  // printable area, the neighbours' edges, the alignment marks in the
  // overlaps, and in the margin the tile's name and its neighbours'.
  std::string Tile(int r, int col, int page, double page_h);

  // The alignment marks, on the sheet: in the middle of every overlap, at a
  // third and two thirds along each tile's side.
  std::vector<Point> AlignmentMarks() const;

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  const QRVGradeFile& doc_;
  const RenderOptions& options_;
  const PrintOptions& print_;
  RenderStats* stats_;
  const Nest nest_;
  std::optional<Nest> before_;
  Picture picture_;
  std::optional<Legend> legend_;
  ScaleStep step_;
  PdfDocument document_;
  std::vector<std::string> size_layers_;
  std::string base_layer_;
  std::string before_layer_;
  std::string furniture_;
  std::size_t base_ordinal_ = kNone;
  double unit_pt_ = 1;
  double width_ = 0;  // The sheet, in points.
  double height_ = 0;
  std::vector<Segment> segments_;       // Of every line drawn.
  std::vector<Segment> base_segments_;  // Of the base lines, for the map.
  bool base_lines_ = false;             // While the base lines are drawn.
  std::vector<char> blank_;             // Per tile, row by row.
  bool tiled_ = false;
  double print_w_ = 0;  // A page's printable part, in points.
  double print_h_ = 0;
  double step_x_ = 1;  // From one tile to the next.
  double step_y_ = 1;
  int rows_ = 1;
  int columns_ = 1;
  int printed_ = 0;
  std::vector<std::string> left_out_;
};

}  // namespace tolvan::render::pdf_builder

#endif  // TOLVAN_TOOLS_RENDER_PDF_BUILDER_H_
