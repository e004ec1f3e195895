#include "render/pdf_render.h"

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
#include "render/pdf_text.h"
#include "render/picture.h"
#include "render/picture_text.h"
#include "render/point_labels.h"
#include "render/scale.h"
#include "render/size_list.h"

namespace tolvan::render {
namespace {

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

PlanMode ModeOf(Stage stage) {
  return stage == Stage::kConverted ? PlanMode::kConverted
                                    : PlanMode::kAsLoaded;
}

// Points per file unit.
double UnitPoints(const interchange::FileUnit& unit) {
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
bool Crosses(const Segment& s, double x0, double y0, double x1, double y1) {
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

double TextWidth(std::string_view text, double size, bool bold = false) {
  return HelveticaWidth(WinAnsi(text), size, bold);
}

std::string MmText(double points) {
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
        nest_(doc, ModeOf(options.stage), options.highest_number,
              SizesOf(doc, options.sizes)),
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
  void Layout() {
    Box& box = picture_.box;
    for (const auto& line : doc_.lines) {
      for (const auto& point : line->points) box.Add(point->x, point->y);
    }
    box.Add(nest_.positions.box());
    if (before_) box.Add(before_->positions.box());
    if (box.Empty()) box.Add(0, 0);
    unit_pt_ = UnitPoints(*options_.unit);
    Mapping& map = picture_.map;
    map.scale = unit_pt_ / kPx;
    const double pad_px = kPad / kPx;
    map.tx = pad_px - map.scale * static_cast<double>(box.min_x);
    map.ty = pad_px + map.scale * static_cast<double>(box.max_y);
    width_ = static_cast<double>(box.max_x - box.min_x) * unit_pt_ + 2 * kPad;
    height_ = static_cast<double>(box.max_y - box.min_y) * unit_pt_ + 2 * kPad;
    // The legend's grid row, if any, names the step the SVG would take.
    step_ = ChooseScaleStep(std::max(width_, height_) / 4 / unit_pt_,
                            &*options_.unit);
  }

  // A position in file units on the sheet, in points, y up.
  Point At(double x, double y) const {
    return {picture_.map.X(x) * kPx, height_ - picture_.map.Y(y) * kPx};
  }

  void Layers() {
    const std::vector<int>& sizes = nest_.sizes;
    if (before_) before_layer_ = document_.AddLayer(kBeforeLayer);
    for (std::size_t s = 0; s < sizes.size(); ++s) {
      size_layers_.push_back(
          document_.AddLayer(SizeDisplayName(doc_, sizes[s])));
      if (picture_.at_base[s] && base_ordinal_ == kNone) base_ordinal_ = s;
    }
    base_layer_ = base_ordinal_ != kNone ? size_layers_[base_ordinal_]
                                         : document_.AddLayer(kBaseLayer);
    furniture_ = document_.AddLayer(kFurnitureLayer);
  }

  // The drawing: the nest as loaded in grey (--diff), each size in its
  // layer, then the base positions, the marks and the labels in the base
  // size's layer.
  std::string NestForm() {
    const LabelBox region = {2, 2, width_ / kPx - 2, height_ / kPx - 2};
    const PlacedLabels labels =
        PlaceLabels(picture_, region, options_.labels, stats_);
    Content c;
    c.Op("1 J 1 j");
    if (options_.grid) Grid(&c);
    if (before_) {
      c.Begin(before_layer_);
      c.Op("q");
      c.Colour(kBeforeColour, false);
      for (std::size_t s = 0; s < before_->sizes.size(); ++s) {
        NestLines(*before_, s, &c, kBeforeStrokePx, kBeforeStrokePx, false);
      }
      c.Op("Q");
      c.End();
    }
    const std::vector<int>& sizes = nest_.sizes;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
      c.Begin(size_layers_[s]);
      c.Op("q");
      c.Colour(SizeColour(s, sizes.size()), false);
      stats_->size_paths +=
          NestLines(nest_, s, &c, kOutline.size_px, kInternal.size_px, true);
      if (s != base_ordinal_) Rings(s, &c);
      c.Op("Q");
      c.End();
    }
    c.Begin(base_layer_);
    c.Op("q");
    c.Grey(0, false);
    BaseLines(&c);
    if (base_ordinal_ != kNone) Rings(base_ordinal_, &c);
    Rings(kBaseRings, &c);
    Marks(&c);
    PointLabels(labels.points, &c);
    c.Op("Q");
    c.End();
    // The size names on top of every line, each in its size's layer on a
    // white ground.
    for (const SizeName& name : labels.sizes) {
      c.Begin(name.ordinal == base_ordinal_ ? base_layer_
                                            : size_layers_[name.ordinal]);
      const LabelBox box =
          LabelTextBox(name.label.text, name.label.x, name.label.y);
      c.Grey(1, true);
      c.Rect(box.left * kPx, height_ - box.bottom * kPx,
             (box.right - box.left) * kPx, (box.bottom - box.top) * kPx);
      c.Op("f");
      c.Colour(picture_.SizeOrBaseColour(name.ordinal), true);
      c.Text(name.label.text, kLabelFontPx * kPx,
             {name.label.x * kPx, height_ - name.label.y * kPx});
      c.End();
    }
    return std::move(c.text());
  }

  // --grid: light grey lines at every multiple of the legend's grid step
  // from the file's origin, across the piece, behind it, with the title and
  // legend's layer.
  void Grid(Content* c) {
    const Box& box = picture_.box;
    const double step = step_.units;
    c->Begin(furniture_);
    c->Grey(0.89, false);
    c->Width(kFurnitureLine);
    const auto low = [&](std::int64_t v) {
      return std::ceil(static_cast<double>(v) / step);
    };
    const auto high = [&](std::int64_t v) {
      return std::floor(static_cast<double>(v) / step);
    };
    const double left = static_cast<double>(box.min_x);
    const double right = static_cast<double>(box.max_x);
    const double bottom = static_cast<double>(box.min_y);
    const double top = static_cast<double>(box.max_y);
    for (double k = low(box.min_x); k <= high(box.max_x); ++k) {
      c->Move(At(k * step, bottom));
      c->Line(At(k * step, top));
    }
    for (double k = low(box.min_y); k <= high(box.max_y); ++k) {
      c->Move(At(left, k * step));
      c->Line(At(right, k * step));
    }
    c->Op("S");
    c->End();
  }

  // The lines of size ordinal `s` of `nest`; returns how many.
  std::int64_t NestLines(const Nest& nest, std::size_t s, Content* c,
                         double outline_px, double other_px, bool dashes) {
    std::int64_t paths = 0;
    for (std::size_t l = 0; l < nest.doc.lines.size(); ++l) {
      const QRVPointList& line = *nest.doc.lines[l];
      if (line.points.empty()) continue;
      LinePath(line, outline_px, other_px, dashes, c,
               [&](std::size_t i) { return nest.positions.At(s, l, i); });
      ++paths;
    }
    return paths;
  }

  void BaseLines(Content* c) {
    base_lines_ = true;
    for (const auto& line_ptr : doc_.lines) {
      const QRVPointList& line = *line_ptr;
      if (line.points.empty()) continue;
      LinePath(line, kOutline.base_px, kInternal.base_px, true, c,
               [&](std::size_t i) {
                 return Spot{line.points[i]->x, line.points[i]->y, true};
               });
      ++stats_->base_paths;
    }
    base_lines_ = false;
  }

  // One line as a stroked path: broken where a position is not placed,
  // closed when the line is closed (closure 2) and unbroken, a dot when it
  // has one position. Its segments are kept to find the blank tiles.
  template <typename SpotOf>
  void LinePath(const QRVPointList& line, double outline_px, double other_px,
                bool dashes, Content* c, SpotOf spot_of) {
    const LineStyle& style = StyleOf(line);
    c->Width((&style == &kOutline ? outline_px : other_px) * kPx);
    if (style.dashed && dashes) {
      c->Dash(7 * kPx, 4 * kPx);
    } else {
      c->NoDash();
    }
    bool broken = false;
    std::size_t run = 0;
    Point first, previous;
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      const Spot spot = spot_of(i);
      if (!spot.placed) {
        if (run == 1) c->Line(previous);
        broken = true;
        run = 0;
        continue;
      }
      const Point p = At(spot.x, spot.y);
      if (run == 0) {
        c->Move(p);
        first = p;
      } else {
        c->Line(p);
        segments_.push_back({previous, p});
        if (base_lines_) base_segments_.push_back({previous, p});
      }
      previous = p;
      ++run;
    }
    if (run == 1) {
      c->Line(previous);  // A dot: round caps on a zero-length segment.
      segments_.push_back({previous, previous});
    }
    if (line.closure == kClosureClosed && !broken && run > 1) {
      segments_.push_back({previous, first});
      if (base_lines_) base_segments_.push_back({previous, first});
      c->Op("h S");
    } else {
      c->Op("S");
    }
  }

  // The hollow circles of the points written ungraded (RingSpots) in size
  // ordinal `s`, or at the base positions: its colour (black at the base
  // positions) with a white middle.
  void Rings(std::size_t s, Content* c) {
    std::vector<Point> centres;
    for (const Spot& spot : RingSpots(picture_, s)) {
      centres.push_back(At(spot.x, spot.y));
    }
    if (centres.empty()) return;
    if (s == kBaseRings) {
      c->Grey(0, true);
    } else {
      c->Colour(picture_.SizeOrBaseColour(s), true);
    }
    for (const Point& p : centres) c->Circle(p, 3.25 * kPx);
    c->Op("f");
    c->Grey(1, true);
    for (const Point& p : centres) c->Circle(p, 1.75 * kPx);
    c->Op("f");
    stats_->ungraded_marks += static_cast<std::int64_t>(centres.size());
  }

  void Marks(Content* c) {
    const std::vector<BaseMark> marks = BaseMarks(picture_);
    c->Width(1.3 * kPx);
    c->NoDash();
    c->Grey(1, true);
    for (const BaseMark& mark : marks) {
      const Point p =
          At(static_cast<double>(mark.x), static_cast<double>(mark.y));
      if (mark.kind == MarkKind::kGraded) {
        const double h = kSquareHalf * kPx;
        c->Rect(p.x - h, p.y - h, 2 * h, 2 * h);
        c->Op("B");
        ++stats_->graded_marks;
      } else if (mark.kind == MarkKind::kPromoted) {
        const double h = kDiamondHalf * kPx;
        c->Move({p.x, p.y + h});
        c->Line({p.x + h, p.y});
        c->Line({p.x, p.y - h});
        c->Line({p.x - h, p.y});
        c->Op("b");
        ++stats_->promoted_marks;
      }
    }
    c->Grey(0, true);
    for (const BaseMark& mark : marks) {
      if (mark.kind != MarkKind::kCorner) continue;
      c->Circle(At(static_cast<double>(mark.x), static_cast<double>(mark.y)),
                kCornerRadius * kPx);
      c->Op("f");
      ++stats_->corner_marks;
    }
  }

  void PointLabels(const std::vector<PointLabel>& labels, Content* c) {
    c->N(0.2).Op("g");
    for (const PointLabel& label : labels) {
      c->Text(label.text, kLabelFontPx * kPx,
              {label.x * kPx, height_ - label.y * kPx});
    }
  }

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

  std::vector<std::string> InfoLines() const {
    std::vector<std::string> lines;
    const std::string note = PictureNote(options_, before_.has_value());
    for (const std::string& line : Wrap(note, 110)) lines.push_back(line);
    lines.push_back(
        "Print at 100 % (actual size, no fit to page): the test squares "
        "must measure 50 mm and 2 in.");
    std::string paper =
        "Paper " + print_.paper.name + ", margin " + MmText(print_.margin);
    if (tiled_) paper += ", tiles overlap by " + MmText(print_.overlap);
    lines.push_back(paper + "; file unit " + options_.unit->ToString() +
                    "; each size is a layer of its own.");
    return lines;
  }

  std::size_t LegendRows() const {
    std::size_t rows = 0;
    for (const Legend::Item& item : legend_->items()) {
      rows += std::max<std::size_t>(item.lines.size(), 1);
    }
    return rows;
  }

  Panel MeasurePanel(double max_height) const {
    Panel panel;
    panel.notes = InfoLines();
    panel.head = 34 + 11 * static_cast<double>(panel.notes.size()) + 12;
    panel.legend_rows = LegendRows();
    const double column_a = kSquareIn + 24 + (tiled_ ? kMapHeightPt + 40 : 0);
    const double room =
        std::max(max_height - panel.head, std::max(column_a, 200.0));
    panel.rows_per_column =
        std::max<std::size_t>(static_cast<std::size_t>(room / kLegendRowPt), 8);
    panel.legend_columns =
        (panel.legend_rows + panel.rows_per_column - 1) / panel.rows_per_column;
    panel.legend_columns = std::max<std::size_t>(panel.legend_columns, 1);
    const std::size_t used = std::min(panel.legend_rows, panel.rows_per_column);
    panel.width = kPanelColumnPt + 20 +
                  static_cast<double>(panel.legend_columns) * kLegendColumnPt;
    panel.height = panel.head +
                   std::max(column_a, static_cast<double>(used) * kLegendRowPt);
    return panel;
  }

  void DrawPanel(const Panel& panel, double x, double top, Content* c) {
    c->Begin(furniture_);
    c->Grey(0, true);
    c->Text(PictureTitle(doc_), 14, {x, top - 14}, true);
    c->Text(PictureSubtitle(doc_, options_, before_.has_value(),
                            nest_.sizes.size(), stats_->base_size),
            9, {x, top - 28});
    double y = top - 28;
    for (const std::string& line : panel.notes) {
      y -= 11;
      c->Text(line, 8, {x, y});
    }
    const double body = top - panel.head;
    TestSquares(x, body, c);
    if (tiled_) PageMap(x, body - kSquareIn - 34, c);
    DrawLegend(panel, x + kPanelColumnPt + 20, body, c);
    c->End();
  }

  // A 50 mm and a 2 in square, labelled, for the user to measure.
  void TestSquares(double x, double top, Content* c) {
    c->Grey(0, false);
    c->Width(0.5);
    c->NoDash();
    const double gap = 8 * kMm;
    c->Rect(x, top - kSquareMm, kSquareMm, kSquareMm);
    c->Rect(x + kSquareMm + gap, top - kSquareIn, kSquareIn, kSquareIn);
    c->Op("S");
    const auto label = [&](const std::string& text, double left, double side) {
      c->Text(text, 10,
              {left + (side - TextWidth(text, 10, true)) / 2, top - side / 2},
              true);
      const std::string caption = "test square " + text;
      c->Text(caption, 7.5,
              {left + (side - TextWidth(caption, 7.5)) / 2, top - side - 10});
    };
    label("50 mm", x, kSquareMm);
    label("2 in", x + kSquareMm + gap, kSquareIn);
  }

  // The tiles in their rows and columns over the piece's base lines, the
  // blank ones left out grey and dashed.
  void PageMap(double x, double top, Content* c) {
    const double cells_w = static_cast<double>(columns_) * step_x_;
    const double cells_h = static_cast<double>(rows_) * step_y_;
    const double f = std::min(kPanelColumnPt / cells_w, kMapHeightPt / cells_h);
    std::string heading = "Page map: " + std::to_string(printed_) + " of " +
                          std::to_string(rows_ * columns_) + " tiles printed";
    if (!left_out_.empty()) heading += ", blank tiles left out";
    c->Grey(0, true);
    c->Text(heading, 8, {x, top}, true);
    const double map_top = top - 8;
    // The sheet's point (xs, ys) in the map.
    const auto map = [&](Point p) {
      return Point{x + p.x * f, map_top - (height_ - p.y) * f};
    };
    c->N(0.6).Op("G");
    c->Width(0.5);
    // The base lines show the piece; the sizes would only blur it.
    for (const Segment& s : base_segments_) {
      c->Move(map(s.a));
      c->Line(map(s.b));
    }
    c->Op("S");
    for (int r = 0; r < rows_; ++r) {
      for (int col = 0; col < columns_; ++col) {
        const bool blank = Blank(r, col);
        const double left = x + col * step_x_ * f;
        const double cell_top = map_top - r * step_y_ * f;
        c->Grey(blank ? 0.6 : 0, false);
        c->Grey(blank ? 0.6 : 0, true);
        if (blank) {
          c->Dash(2, 2);
        } else {
          c->NoDash();
        }
        c->Rect(left, cell_top - step_y_ * f, step_x_ * f, step_y_ * f);
        c->Op("S");
        std::string name = TileName(r, col);
        const double size = std::clamp(step_x_ * f / 5, 4.0, 9.0);
        c->Text(name, size, {left + 2, cell_top - size - 1}, !blank);
        if (blank) {
          c->Text("blank", size * 0.8, {left + 2, cell_top - 2 * size - 1});
        }
      }
    }
    c->NoDash();
    c->Grey(0, true);
    std::string note;
    if (left_out_.empty()) {
      note = "No tile is blank.";
    } else {
      note = "Left out, no line of the piece on them:";
      for (const std::string& name : left_out_) note += " " + name;
    }
    std::vector<std::string> lines = Wrap(note, 90);
    if (lines.size() > kMapNoteLines) {
      lines = {Plural(static_cast<std::int64_t>(left_out_.size()), "blank tile",
                      "blank tiles") +
               " left out, grey and dashed on the map."};
    }
    double y = map_top - cells_h * f - 12;
    for (const std::string& line : lines) {
      c->Text(line, 7.5, {x, y});
      y -= 9;
    }
  }

  void DrawLegend(const Panel& panel, double x, double top, Content* c) {
    std::size_t row = 0;
    for (const Legend::Item& item : legend_->items()) {
      const std::size_t rows = std::max<std::size_t>(item.lines.size(), 1);
      if (row % panel.rows_per_column + rows > panel.rows_per_column) {
        row += panel.rows_per_column - row % panel.rows_per_column;
      }
      const double left = x + static_cast<double>(row / panel.rows_per_column) *
                                  kLegendColumnPt;
      const double y =
          top - (static_cast<double>(row % panel.rows_per_column) + 0.5) *
                    kLegendRowPt;
      if (!item.lines.empty() && !item.lines[0].empty()) {
        DrawSwatch(item.swatch, left, y, c);
        for (std::size_t i = 0; i < item.lines.size(); ++i) {
          c->Grey(0, true);
          c->Text(item.lines[i], kLegendTextPt,
                  {left + 26, y - 2.5 - static_cast<double>(i) * kLegendRowPt});
        }
      }
      row += rows;
    }
  }

  void DrawSwatch(const Swatch& swatch, double x, double y, Content* c) {
    const Point mid = {x + 10, y};
    switch (swatch.kind) {
      case Swatch::Kind::kNone:
        return;
      case Swatch::Kind::kLine:
        c->Colour(swatch.colour, false);
        c->Width(swatch.width * kPx);
        if (swatch.dashed) {
          c->Dash(7 * kPx, 4 * kPx);
        } else {
          c->NoDash();
        }
        c->Move({x, y});
        c->Line({x + 20, y});
        c->Op("S");
        c->NoDash();
        return;
      case Swatch::Kind::kGraded: {
        const double h = kSquareHalf * kPx;
        c->Grey(0, false);
        c->Grey(1, true);
        c->Width(1.3 * kPx);
        c->Rect(mid.x - h, y - h, 2 * h, 2 * h);
        c->Op("B");
        return;
      }
      case Swatch::Kind::kPromoted: {
        const double h = kDiamondHalf * kPx;
        c->Grey(0, false);
        c->Grey(1, true);
        c->Width(1.3 * kPx);
        c->Move({mid.x, y + h});
        c->Line({mid.x + h, y});
        c->Line({mid.x, y - h});
        c->Line({mid.x - h, y});
        c->Op("b");
        return;
      }
      case Swatch::Kind::kCorner:
        c->Grey(0, true);
        c->Circle(mid, kCornerRadius * kPx);
        c->Op("f");
        return;
      case Swatch::Kind::kUngraded:
        c->Grey(0, true);
        c->Circle(mid, 3.25 * kPx);
        c->Op("f");
        c->Grey(1, true);
        c->Circle(mid, 1.75 * kPx);
        c->Op("f");
        return;
    }
  }

  // True when no line of the piece crosses tile (r, c).
  bool Blank(int r, int c) const {
    return blank_[static_cast<std::size_t>(r * columns_ + c)] != 0;
  }

  // Which tiles no line crosses: each segment tried on the tiles its box
  // reaches.
  void FindBlankTiles() {
    blank_.assign(static_cast<std::size_t>(rows_ * columns_), 1);
    for (const Segment& s : segments_) {
      const double min_x = std::min(s.a.x, s.b.x);
      const double max_x = std::max(s.a.x, s.b.x);
      const double min_y = std::min(s.a.y, s.b.y);
      const double max_y = std::max(s.a.y, s.b.y);
      const int c0 = std::max(
          0, static_cast<int>(std::ceil((min_x - print_w_) / step_x_)));
      const int c1 =
          std::min(columns_ - 1, static_cast<int>(std::floor(max_x / step_x_)));
      const int r0 = std::max(
          0,
          static_cast<int>(std::ceil((height_ - print_h_ - max_y) / step_y_)));
      const int r1 = std::min(
          rows_ - 1, static_cast<int>(std::floor((height_ - min_y) / step_y_)));
      for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
          char& blank = blank_[static_cast<std::size_t>(r * columns_ + c)];
          if (blank == 0) continue;
          const double x0 = c * step_x_;
          const double y0 = TileBottom(r);
          if (Crosses(s, x0, y0, x0 + print_w_, y0 + print_h_)) blank = 0;
        }
      }
    }
  }

  // The sheet's y at the bottom of row r's tiles; rows count from the top.
  double TileBottom(int r) const { return height_ - r * step_y_ - print_h_; }

  void Pages(PrintLayout* layout) {
    const Paper& paper = print_.paper;
    const double m = print_.margin;
    print_w_ = paper.width - 2 * m;
    const double page_room = paper.roll() ? 1e12 : paper.height - 2 * m;

    // One page: the drawing beside the panel, or above it.
    Panel panel = MeasurePanel(std::max(height_, 400.0));
    const bool side = width_ + kGap + panel.width <= print_w_ &&
                      std::max(height_, panel.height) <= page_room;
    const bool stacked = !side && std::max(width_, panel.width) <= print_w_ &&
                         height_ + kGap + panel.height <= page_room;
    if (side || stacked) {
      const double used_h = side ? std::max(height_, panel.height)
                                 : height_ + kGap + panel.height;
      const double page_h = paper.roll() ? used_h + 2 * m : paper.height;
      const double top = page_h - m;
      Content c;
      c.Op("q");
      c.N(1)
          .N(0)
          .N(0)
          .N(1)
          .N(m)
          .N(top - (side ? 0 : panel.height + kGap) - height_)
          .Op("cm");
      c.Op("/Nest Do");
      c.Op("Q");
      DrawPanel(panel, side ? m + width_ + kGap : m, top, &c);
      document_.AddPage(c.text(), paper.width, page_h);
      layout->pages = 1;
      layout->page_width = paper.width;
      layout->page_height = page_h;
      return;
    }

    // Tiles, after a first page with the panel and the page map.
    tiled_ = true;
    print_h_ = paper.roll() ? height_ : paper.height - 2 * m;
    const double page_h = paper.roll() ? height_ + 2 * m : paper.height;
    step_x_ = print_w_ - print_.overlap;
    step_y_ = paper.roll() ? print_h_ : print_h_ - print_.overlap;
    columns_ = 1 + static_cast<int>(std::ceil(
                       std::max(0.0, width_ - print_w_) / step_x_ - 1e-9));
    rows_ = 1 + static_cast<int>(std::ceil(
                    std::max(0.0, height_ - print_h_) / step_y_ - 1e-9));
    FindBlankTiles();
    for (int r = 0; r < rows_; ++r) {
      for (int col = 0; col < columns_; ++col) {
        if (Blank(r, col)) {
          left_out_.push_back(TileName(r, col));
        } else {
          ++printed_;
        }
      }
    }
    panel = MeasurePanel(paper.roll() ? 0 : paper.height - 2 * m);
    const double cover_h = paper.roll() ? panel.height + 2 * m : paper.height;
    Content cover;
    DrawPanel(panel, m, cover_h - m, &cover);
    document_.AddPage(cover.text(), paper.width, cover_h);
    int page = 1;
    for (int r = 0; r < rows_; ++r) {
      for (int col = 0; col < columns_; ++col) {
        if (Blank(r, col)) continue;
        ++page;
        document_.AddPage(Tile(r, col, page, page_h), paper.width, page_h);
      }
    }
    layout->tiled = true;
    layout->rows = rows_;
    layout->columns = columns_;
    layout->pages = page;
    layout->left_out = left_out_;
    layout->page_width = paper.width;
    layout->page_height = page_h;
  }

  // The page of tile (r, col): its part of the drawing, clipped to the
  // printable area, the neighbours' edges, the alignment marks in the
  // overlaps, and in the margin the tile's name and its neighbours'.
  std::string Tile(int r, int col, int page, double page_h) {
    const double m = print_.margin;
    const double x0 = col * step_x_;
    const double y0 = TileBottom(r);
    // The sheet's point in the page.
    const auto on_page = [&](Point p) {
      return Point{m + p.x - x0, m + p.y - y0};
    };
    Content c;
    c.Op("q");
    c.Rect(m, m, print_w_, print_h_);
    c.Op("W n");
    c.Op("q");
    c.N(1).N(0).N(0).N(1).N(m - x0).N(m - y0).Op("cm");
    c.Op("/Nest Do");
    c.Op("Q");
    c.Begin(furniture_);
    // Where the neighbours' printable areas end: lay their edges here. Only
    // what reaches into this tile is written.
    const double x1 = x0 + print_w_;
    const double y1 = y0 + print_h_;
    c.N(0.55).Op("G");
    c.Width(kFurnitureLine);
    c.Dash(3, 2);
    for (int k = 0; k + 1 < columns_; ++k) {
      for (const double xs : {(k + 1) * step_x_, k * step_x_ + print_w_}) {
        if (xs < x0 || xs > x1) continue;
        c.Move(on_page({xs, std::max(0.0, y0)}));
        c.Line(on_page({xs, std::min(height_, y1)}));
      }
    }
    for (int k = 0; k + 1 < rows_; ++k) {
      for (const double ys : {TileBottom(k), TileBottom(k) + print_.overlap}) {
        if (ys < y0 || ys > y1) continue;
        c.Move(on_page({std::max(0.0, x0), ys}));
        c.Line(on_page({std::min(width_, x1), ys}));
      }
    }
    c.Op("S");
    c.NoDash();
    c.Grey(0, false);
    for (const Point& mark : AlignmentMarks()) {
      if (mark.x < x0 - kMarkArm || mark.x > x1 + kMarkArm ||
          mark.y < y0 - kMarkArm || mark.y > y1 + kMarkArm) {
        continue;
      }
      const Point p = on_page(mark);
      c.Circle(p, kMarkRadius);
      c.Move({p.x - kMarkArm, p.y});
      c.Line({p.x + kMarkArm, p.y});
      c.Move({p.x, p.y - kMarkArm});
      c.Line({p.x, p.y + kMarkArm});
    }
    c.Op("S");
    c.End();
    c.Op("Q");

    const double w = print_.paper.width;
    c.Begin(furniture_);
    c.Grey(0.55, false);
    c.Width(kFurnitureLine);
    c.Rect(m, m, print_w_, print_h_);
    c.Op("S");
    c.Grey(0, true);
    const std::string name = TileName(r, col);
    c.Text(name, 10, {m, page_h - m + 3}, true);
    c.Text("page " + std::to_string(page) + ", tile " + name + " (row " +
               TileName(r, -1) + ", column " + std::to_string(col + 1) +
               "): " + PictureTitle(doc_),
           7, {m + TextWidth(name, 10, true) + 6, page_h - m + 3});
    // An edge's seam, named by both its tiles, the same on either side:
    // "A1 | A2" between columns, "A1 / B1" between rows.
    const auto seam = [&](int r1, int c1, int r2, int c2) -> std::string {
      if (r1 < 0 || c1 < 0 || r2 >= rows_ || c2 >= columns_) return "";
      const int nr = r1 == r ? r2 : r1;
      const int nc = c1 == col ? c2 : c1;
      return TileName(r1, c1) + (r1 == r2 ? " | " : " / ") + TileName(r2, c2) +
             (Blank(nr, nc) ? " (" + TileName(nr, nc) + " blank)" : "");
    };
    const auto neighbour = [&](int nr, int nc) -> std::string {
      if (nr < r || (nr == r && nc < col)) return seam(nr, nc, r, col);
      return seam(r, col, nr, nc);
    };
    const double size = 8;
    if (const std::string t = neighbour(r - 1, col); !t.empty()) {
      c.Text(t, size, {w / 2 - TextWidth(t, size) / 2, page_h - m + 3});
    }
    if (const std::string t = neighbour(r + 1, col); !t.empty()) {
      c.Text(t, size, {w / 2 - TextWidth(t, size) / 2, m - size - 2});
    }
    if (const std::string t = neighbour(r, col - 1); !t.empty()) {
      c.Text(t, size, {m - 3, page_h / 2 - TextWidth(t, size) / 2}, false,
             true);
    }
    if (const std::string t = neighbour(r, col + 1); !t.empty()) {
      c.Text(t, size, {w - m + size + 3, page_h / 2 - TextWidth(t, size) / 2},
             false, true);
    }
    c.End();
    return std::move(c.text());
  }

  // The alignment marks, on the sheet: in the middle of every overlap, at a
  // third and two thirds along each tile's side.
  std::vector<Point> AlignmentMarks() const {
    std::vector<Point> marks;
    for (int k = 0; k + 1 < columns_; ++k) {
      const double x = (k + 1) * step_x_ + print_.overlap / 2;
      for (int r = 0; r < rows_; ++r) {
        for (const double f : {1.0 / 3, 2.0 / 3}) {
          marks.push_back({x, TileBottom(r) + f * print_h_});
        }
      }
    }
    for (int k = 0; k + 1 < rows_; ++k) {
      const double y = TileBottom(k) + print_.overlap / 2;
      for (int col = 0; col < columns_; ++col) {
        for (const double f : {1.0 / 3, 2.0 / 3}) {
          marks.push_back({col * step_x_ + f * print_w_, y});
        }
      }
    }
    return marks;
  }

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

}  // namespace

std::string TileName(int row, int column) {
  std::string letters;
  for (int n = row + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return column < 0 ? letters : letters + std::to_string(column + 1);
}

std::string CheckPrint(const PrintOptions& print) {
  const double m = print.margin;
  if (m < 5 * kMm) {
    return "--margin " + MmText(m) +
           " leaves no room for the tiles' names: give at least 5 mm";
  }
  const double w = print.paper.width - 2 * m;
  const double h = print.paper.roll() ? w : print.paper.height - 2 * m;
  if (w < 50 * kMm || h < 50 * kMm) {
    return "the paper " + print.paper.name + " with a margin of " + MmText(m) +
           " leaves less than 50 mm to print on";
  }
  if (2 * print.overlap >= std::min(w, h)) {
    return "--overlap " + MmText(print.overlap) +
           " must be less than half of what a page prints (" +
           MmText(std::min(w, h)) + ")";
  }
  return "";
}

bool RenderPdf(const QRVGradeFile& doc, const RenderOptions& options,
               const PrintOptions& print, std::string* pdf, RenderStats* stats,
               PrintLayout* layout, std::string* error) {
  RenderStats local_stats;
  if (stats == nullptr) stats = &local_stats;
  *stats = RenderStats();
  PrintLayout local_layout;
  if (layout == nullptr) layout = &local_layout;
  *layout = PrintLayout();
  if (!options.unit) {
    *error = "a PDF needs the length of a file unit (--units)";
    return false;
  }
  if (const std::string why = CheckPrint(print); !why.empty()) {
    *error = why;
    return false;
  }
  return PdfBuilder(doc, options, print, stats).Build(pdf, layout, error);
}

}  // namespace tolvan::render
