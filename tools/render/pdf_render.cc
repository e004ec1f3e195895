/*
 * Draws a nest of graded lines as PDF content at true size, names the tiles of a print and checks
 * its page settings. Layout fixes the bounding box, the mapping and the sheet's height, which the
 * drawing methods read; Layers must also have run before NestForm, which opens those layers around
 * its strokes. NestForm paints from back to front: grid, nest as loaded, sizes, base lines with
 * their marks, size names. LinePath strokes the lines of the nest and of the base alike and adds
 * to segments_ and base_segments_ on the way. Counts of what is drawn gather in the shared stats_.
 */
#include "render/pdf_render.h"

#include <algorithm>
#include <string>

#include "render/pdf_builder.h"

namespace tolvan::render {
namespace pdf_builder {

// The drawing: the sheet, the layers, and the nest on them.
void PdfBuilder::Layout() {
  Box& box = picture_.box;
  for (const auto& line : doc_.lines) {
    for (const auto& point : line->points) box.Add(point->x, point->y);
  }
  box.Add(nest_.positions.box());
  if (before_) box.Add(before_->positions.box());
  // Without any point the box is still inverted, its minimum above its maximum; one point at the
  // origin keeps the differences below meaningful.
  if (box.Empty()) box.Add(0, 0);
  unit_pt_ = UnitPoints(*options_.unit);
  Mapping& map = picture_.map;
  map.scale = unit_pt_ / kPx;
  const double pad_px = kPad / kPx;
  // The offsets put min_x at pad_px from the left and max_y at pad_px from the top. With a scale
  // of 0.5, min_x 100 and pad_px 20, tx is 20 - 50 = -30 and X(100) is 20 again. Mapping::Y
  // subtracts, which is why ty adds the scaled max_y.
  map.tx = pad_px - map.scale * static_cast<double>(box.min_x);
  map.ty = pad_px + map.scale * static_cast<double>(box.max_y);
  width_ = static_cast<double>(box.max_x - box.min_x) * unit_pt_ + 2 * kPad;
  height_ = static_cast<double>(box.max_y - box.min_y) * unit_pt_ + 2 * kPad;
  // The legend's grid row, if any, names the step the SVG would take.
  step_ = ChooseScaleStep(std::max(width_, height_) / 4 / unit_pt_,
                          &*options_.unit);
}

// File units to points on the sheet. The mapping yields pixels with y running down from the top,
// while PDF y runs up from the bottom, hence the subtraction from height_: max_y comes out at
// height_ - kPad and min_y at kPad.
Point PdfBuilder::At(double x, double y) const {
  return {picture_.map.X(x) * kPx, height_ - picture_.map.Y(y) * kPx};
}

// size_layers_ stays parallel to nest_.sizes, so one ordinal indexes both. The first size that
// sits at the base positions lends its layer to the base lines, so that the two show and hide
// together; without such a size the base gets its own layer. picture_.at_base must already have an
// entry for each drawn size.
void PdfBuilder::Layers() {
  const std::vector<int>& sizes = nest_.sizes;
  if (before_) before_layer_ = document_.AddLayer(kBeforeLayer);
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    size_layers_.push_back(document_.AddLayer(SizeDisplayName(doc_, sizes[s])));
    if (picture_.at_base[s] && base_ordinal_ == kNone) base_ordinal_ = s;
  }
  base_layer_ = base_ordinal_ != kNone ? size_layers_[base_ordinal_]
                                       : document_.AddLayer(kBaseLayer);
  furniture_ = document_.AddLayer(kFurnitureLayer);
}

std::string PdfBuilder::NestForm() {
  // In pixels, like the label positions that come back, and 2 inside each edge of the sheet.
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
    // The rings of the size that shares the base layer wait until BaseLines has run, or the base
    // lines would be stroked over them.
    if (s != base_ordinal_) Rings(s, &c);
    c.Op("Q");
    c.End();
  }
  c.Begin(base_layer_);
  c.Op("q");
  c.Grey(0, false);
  BaseLines(&c);
  // At most one of these two calls draws: RingSpots gives rings in a size only when the mark set
  // is not kGraded, and rings at the base only when it is.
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
    // Pixel y runs down, so box.bottom is the lower edge and becomes the origin of the PDF
    // rectangle, which extends upwards. The ground has to be filled before the text goes on it.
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

void PdfBuilder::Grid(Content* c) {
  const Box& box = picture_.box;
  const double step = step_.units;
  c->Begin(furniture_);
  c->Grey(0.89, false);
  c->Width(kFurnitureLine);
  // Grid lines lie at whole multiples of the step from the file's origin, not from the corner of
  // the box, and both ends round inwards: for min_x -250, max_x 430 and a step of 100, k runs from
  // -2 to 4.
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

// Returns how many lines had points. Only size `s` is asked for, so Positions::At fills its row at
// most once per call. The style comes from picture_ by line index, so `nest` must match the
// document line for line.
std::int64_t PdfBuilder::NestLines(const Nest& nest, std::size_t s, Content* c,
                                   double outline_px, double other_px,
                                   bool dashes) {
  std::int64_t paths = 0;
  for (std::size_t l = 0; l < nest.doc.lines.size(); ++l) {
    const QRVPointList& line = *nest.doc.lines[l];
    if (line.points.empty()) continue;
    LinePath(line, l, outline_px, other_px, dashes, c,
             [&](std::size_t i) { return nest.positions.At(s, l, i); });
    ++paths;
  }
  return paths;
}

// While base_lines_ is set, LinePath records its segments in base_segments_ too; left set, it
// would make later lines count as base lines. The coordinates come straight from the document, so
// these lines have no gaps.
void PdfBuilder::BaseLines(Content* c) {
  base_lines_ = true;
  for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
    const QRVPointList& line = *doc_.lines[l];
    if (line.points.empty()) continue;
    LinePath(line, l, kOutline.base_px, kInternal.base_px, true, c,
             [&](std::size_t i) {
               return Spot{line.points[i]->x, line.points[i]->y, true};
             });
    ++stats_->base_paths;
  }
  base_lines_ = false;
}

// Strokes a line as runs of consecutive placed points. For a, b, an unplaced point, d, e it moves
// to a, draws to b, then moves to d and draws to e, so nothing joins b to d. `spot_of` maps a
// point index to its position in file units.
template <typename SpotOf>
void PdfBuilder::LinePath(const QRVPointList& line, std::size_t l,
                          double outline_px, double other_px, bool dashes,
                          Content* c, SpotOf spot_of) {
  const LineStyle& style = picture_.StyleOf(l);
  // This compares addresses, so Picture::StyleOf has to return kOutline itself and not a copy of
  // it.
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
  // The h operator goes back to the last move only. After a gap that is the start of the final run
  // and not of the line, so a broken line stays open. The closing segment is recorded here because
  // no Line call draws it.
  if (line.closure == kClosureClosed && !broken && run > 1) {
    segments_.push_back({previous, first});
    if (base_lines_) base_segments_.push_back({previous, first});
    c->Op("h S");
  } else {
    c->Op("S");
  }
}

void PdfBuilder::Rings(std::size_t s, Content* c) {
  std::vector<Point> centres;
  for (const Spot& spot : RingSpots(picture_, s)) {
    centres.push_back(At(spot.x, spot.y));
  }
  if (centres.empty()) return;
  // kBaseRings is not an index into at_base and must not reach SizeOrBaseColour.
  if (s == kBaseRings) {
    c->Grey(0, true);
  } else {
    c->Colour(picture_.SizeOrBaseColour(s), true);
  }
  // A ring is a coloured disc under a smaller white one, 3.25 - 1.75 = 1.5 pixels wide. All white
  // discs follow all coloured ones, so a close neighbour cannot fill the hole of a ring.
  for (const Point& p : centres) c->Circle(p, 3.25 * kPx);
  c->Op("f");
  c->Grey(1, true);
  for (const Point& p : centres) c->Circle(p, 1.75 * kPx);
  c->Op("f");
  stats_->ungraded_marks += static_cast<std::int64_t>(centres.size());
}

// Sets only the fill; the outlines of the marks take the black stroke that NestForm has set.
void PdfBuilder::Marks(Content* c) {
  const std::vector<BaseMark> marks = BaseMarks(picture_);
  c->Width(1.3 * kPx);
  // The last base line may have left its dashes on.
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
      // The b operator closes the path first and so draws the diamond's fourth side; a Rect is
      // closed already, and B is enough for it.
      c->Op("b");
      ++stats_->promoted_marks;
    }
  }
  // The dots take a second pass, since the white fill of a later square or diamond could otherwise
  // cover them.
  c->Grey(0, true);
  for (const BaseMark& mark : marks) {
    if (mark.kind != MarkKind::kCorner) continue;
    c->Circle(At(static_cast<double>(mark.x), static_cast<double>(mark.y)),
              kCornerRadius * kPx);
    c->Op("f");
    ++stats_->corner_marks;
  }
}

void PdfBuilder::PointLabels(const std::vector<PointLabel>& labels,
                             Content* c) {
  c->N(0.2).Op("g");
  for (const PointLabel& label : labels) {
    c->Text(label.text, kLabelFontPx * kPx,
            {label.x * kPx, height_ - label.y * kPx});
  }
}

}  // namespace pdf_builder

using pdf_builder::kMm;
using pdf_builder::MmText;
using pdf_builder::PdfBuilder;

// The letters have no zero digit, hence n - 1 in both the remainder and the division. Row 25 gives
// Z; row 27 starts with n = 28, yields B, goes on with n = 1 and puts A in front, so TileName(27,
// 2) is "AB3". A negative column gives the letters alone.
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
  // A roll has no fixed length, so its width stands in for both measures.
  const double h = print.paper.roll() ? w : print.paper.height - 2 * m;
  if (w < 50 * kMm || h < 50 * kMm) {
    return "the paper " + print.paper.name + " with a margin of " + MmText(m) +
           " leaves less than 50 mm to print on";
  }
  // From half upwards, the strips shared with the tiles on either side would meet and leave a page
  // nothing of its own. With 190 by 277 mm to print on, an overlap of 90 mm passes and one of 100
  // mm is refused.
  if (2 * print.overlap >= std::min(w, h)) {
    return "--overlap " + MmText(print.overlap) +
           " must be less than half of what a page prints (" +
           MmText(std::min(w, h)) + ")";
  }
  return "";
}

// `stats` and `layout` may be null. Both are reset before the checks, so a refused call leaves
// them at their defaults. `error` is written without a test and must not be null.
bool RenderPdf(const QRVGradeFile& doc, const RenderOptions& options,
               const PrintOptions& print, std::string* pdf, RenderStats* stats,
               PrintLayout* layout, std::string* error) {
  RenderStats local_stats;
  if (stats == nullptr) stats = &local_stats;
  *stats = RenderStats();
  PrintLayout local_layout;
  if (layout == nullptr) layout = &local_layout;
  *layout = PrintLayout();
  // Layout dereferences options_.unit, so a missing unit has to stop here.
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
