#include "render/nest_drawing.h"

#include <vector>

#include "model/point_list.h"
#include "model/points.h"
#include "render/palette.h"
#include "render/picture_text.h"
#include "render/size_list.h"
#include "render/xml_text.h"

namespace tolvan::render {
namespace {

// The hollow circle of a point written ungraded, in each size: a ring of
// outer diameter 6.5 and inner diameter 3.5.
constexpr double kRingOuterPx = 6.5;
constexpr double kRingInnerPx = 3.5;
constexpr double kDashPx = 7;
constexpr double kDashGapPx = 4;

}  // namespace

void NestDrawing::Lines() {
  const Mapping& map = picture_.map;
  out_ += "<g transform=\"matrix(";
  AppendExact(map.scale, &out_);
  out_ += " 0 0 ";
  AppendExact(-map.scale, &out_);
  out_ += ' ';
  AppendExact(map.tx, &out_);
  out_ += ' ';
  AppendExact(map.ty, &out_);
  out_ +=
      ")\" fill=\"none\" stroke-linejoin=\"round\" "
      "stroke-linecap=\"round\">\n";
  if (picture_.before != nullptr) BeforeSizes();
  Sizes();
  BaseLines();
  UngradedMarks();
  out_ += "</g>\n";
}

// The nest as loaded, in grey, a group per size.
void NestDrawing::BeforeSizes() {
  const Nest& before = *picture_.before;
  out_ += "<g class=\"before\" stroke=\"";
  out_ += kBeforeColour;
  out_ += "\">\n<title>as loaded</title>\n";
  for (std::size_t s = 0; s < before.sizes.size(); ++s) {
    out_ += "<g class=\"before-size\" id=\"before-size-";
    AppendInt(before.sizes[s], &out_);
    out_ += "\" stroke-width=\"";
    AppendExact(kBeforeStrokePx / picture_.map.scale, &out_);
    out_ += "\">\n<title>" +
            XmlText(SizeDisplayName(before.doc, before.sizes[s])) +
            " as loaded</title>\n";
    NestPaths(before, s, kBeforeStrokePx, false);
    out_ += "</g>\n";
  }
  out_ += "</g>\n";
}

// The picture's nest, a group per size in the size's colour.
void NestDrawing::Sizes() {
  const std::vector<int>& sizes = picture_.nest.sizes;
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    out_ += "<g class=\"size\" id=\"size-";
    AppendInt(sizes[s], &out_);
    out_ += "\" stroke=\"" + SizeColour(s, sizes.size()) + "\" stroke-width=\"";
    AppendExact(kInternal.size_px / picture_.map.scale, &out_);
    out_ += "\">\n<title>" + XmlText(SizeDisplayName(picture_.doc, sizes[s])) +
            "</title>\n";
    stats_->size_paths += NestPaths(picture_.nest, s, kOutline.size_px, true);
    out_ += "</g>\n";
  }
}

// The base positions, in black.
void NestDrawing::BaseLines() {
  out_ += "<g class=\"base\" stroke=\"#000000\" stroke-width=\"";
  AppendExact(kInternal.base_px / picture_.map.scale, &out_);
  out_ += "\">\n<title>base</title>\n";
  for (std::size_t l = 0; l < picture_.doc.lines.size(); ++l) {
    const QRVPointList& line = *picture_.doc.lines[l];
    if (line.points.empty()) continue;
    LinePath(line, l, kOutline.base_px, true, [&](std::size_t i) {
      return Spot{line.points[i]->x, line.points[i]->y, true};
    });
    ++stats_->base_paths;
  }
  out_ += "</g>\n";
}

// The paths of size ordinal `s` of `nest`, outlines `outline_px` wide,
// "G" lines dashed when `dashes`; returns how many.
std::int64_t NestDrawing::NestPaths(const Nest& nest, std::size_t s,
                                    double outline_px, bool dashes) {
  std::int64_t paths = 0;
  for (std::size_t l = 0; l < nest.doc.lines.size(); ++l) {
    const QRVPointList& line = *nest.doc.lines[l];
    if (line.points.empty()) continue;
    LinePath(line, l, outline_px, dashes,
             [&](std::size_t i) { return nest.positions.At(s, l, i); });
    ++paths;
    if (spill_ != nullptr) spill_->Spill();
  }
  return paths;
}

// One path for one line (line `l` of the document) in one size. A position that
// could not be placed breaks the line; a closed line (closure 2) is closed back
// to its first point unless it was broken. An explicitly closed line ends at
// its closing copy and needs nothing more.
template <typename SpotOf>
void NestDrawing::LinePath(const QRVPointList& line, std::size_t l,
                           double outline_px, bool dashes, SpotOf spot_of) {
  LineStyleAttributes(picture_.StyleOf(l), outline_px, dashes);
  out_ += " d=\"";
  bool broken = false;
  bool pen_down = false;
  std::size_t run = 0;  // Points in the current subpath.
  for (std::size_t i = 0; i < line.points.size(); ++i) {
    const Spot spot = spot_of(i);
    if (!spot.placed) {
      if (run == 1) out_ += "h0";
      broken = true;
      pen_down = false;
      run = 0;
      continue;
    }
    if (!pen_down) {
      out_ += 'M';
      pen_down = true;
    } else if (run == 1) {
      out_ += 'L';
    } else {
      out_ += ' ';
    }
    AppendInt(spot.x, &out_);
    out_ += ' ';
    AppendInt(spot.y, &out_);
    ++run;
  }
  if (line.closure == kClosureClosed && !broken && run > 1) {
    out_ += 'Z';
  } else if (run == 1) {
    out_ += "h0";  // A dot: a zero-length segment with round caps.
  }
  out_ += "\"/>\n";
}

// The start of a line's path: its class, and its own width when it is an
// outline (`outline_px` wide); the other lines take their group's width.
// Lines of type "G" are dashed when `dashes` (the grey bands of --diff are
// not).
void NestDrawing::LineStyleAttributes(const LineStyle& style, double outline_px,
                                      bool dashes) {
  const double scale = picture_.map.scale;
  out_ += "<path class=\"";
  out_ += style.name;
  out_ += '"';
  if (&style == &kOutline) {
    out_ += " stroke-width=\"";
    AppendExact(outline_px / scale, &out_);
    out_ += '"';
  }
  if (style.dashed && dashes) {
    out_ += " stroke-dasharray=\"";
    AppendExact(kDashPx / scale, &out_);
    out_ += ' ';
    AppendExact(kDashGapPx / scale, &out_);
    out_ += '"';
  }
}

// A hollow circle at each ring spot (RingSpots): a dot in the size's
// colour (black for a size at the base positions and for the base
// positions), its middle then drawn white through references to the same
// paths.
void NestDrawing::UngradedMarks() {
  std::vector<std::string> ids;
  for (std::size_t s = 0; s < picture_.nest.sizes.size(); ++s) {
    const std::string id = "ungraded-" + std::to_string(picture_.nest.sizes[s]);
    if (UngradedDots(RingSpots(picture_, s), id,
                     picture_.SizeOrBaseColour(s))) {
      ids.push_back(id);
      if (spill_ != nullptr) spill_->Spill();
    }
  }
  if (UngradedDots(RingSpots(picture_, kBaseRings), "ungraded-base",
                   "#000000")) {
    ids.push_back("ungraded-base");
  }
  if (ids.empty()) return;
  out_ += "<g stroke=\"#FFFFFF\" stroke-width=\"";
  AppendExact(kRingInnerPx / picture_.map.scale, &out_);
  out_ += "\">";
  for (const std::string& id : ids) {
    out_ += "<use xlink:href=\"#";
    out_ += id;
    out_ += "\"/>";
  }
  out_ += "</g>\n";
}

// The dots at `spots`, a path with the id `id`; false, and nothing
// written, when there are none. Each dot after the path's first is a
// relative move from the one before, which keeps the coordinates short.
bool NestDrawing::UngradedDots(const std::vector<Spot>& spots,
                               const std::string& id,
                               const std::string& colour) {
  if (spots.empty()) return false;
  out_ += "<g class=\"ungraded\" stroke=\"";
  out_ += colour;
  out_ += "\" stroke-width=\"";
  AppendExact(kRingOuterPx / picture_.map.scale, &out_);
  out_ += "\"><path id=\"";
  out_ += id;
  out_ += "\" d=\"";
  const Spot* previous = nullptr;
  for (const Spot& spot : spots) {
    if (previous == nullptr) {
      out_ += 'M';
      AppendInt(spot.x, &out_);
      out_ += ' ';
      AppendInt(spot.y, &out_);
    } else {
      out_ += 'm';
      AppendInt(std::int64_t{spot.x} - previous->x, &out_);
      out_ += ' ';
      AppendInt(std::int64_t{spot.y} - previous->y, &out_);
    }
    out_ += "h0";
    previous = &spot;
    ++stats_->ungraded_marks;
  }
  out_ += "\"/></g>\n";
  return true;
}

void NestDrawing::Marks() {
  const Mapping& map = picture_.map;
  std::string graded, promoted, corner;
  for (const BaseMark& mark : BaseMarks(picture_)) {
    const double x = map.X(static_cast<double>(mark.x));
    const double y = map.Y(static_cast<double>(mark.y));
    switch (mark.kind) {
      case MarkKind::kGraded:
        graded += 'M';
        AppendPx(x - kSquareHalf, &graded);
        graded += ' ';
        AppendPx(y - kSquareHalf, &graded);
        graded += "h9v9h-9z";
        ++stats_->graded_marks;
        break;
      case MarkKind::kPromoted:
        promoted += 'M';
        AppendPx(x, &promoted);
        promoted += ' ';
        AppendPx(y - kDiamondHalf, &promoted);
        promoted += "l6.5 6.5-6.5 6.5-6.5-6.5z";
        ++stats_->promoted_marks;
        break;
      case MarkKind::kCorner:
        corner += 'M';
        AppendPx(x - kCornerRadius, &corner);
        corner += ' ';
        AppendPx(y, &corner);
        corner += "a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0-5 0z";
        ++stats_->corner_marks;
        break;
    }
  }
  out_ += "<g class=\"marks\">\n";
  // Hollow marks are filled white so that they stand out on the base
  // line, and a corner dot shows inside them.
  MarkPath("graded", graded, kHollowMark);
  MarkPath("promoted", promoted, kHollowMark);
  MarkPath("corner", corner, "fill=\"#000000\" stroke=\"none\"");
  out_ += "</g>\n";
}

void NestDrawing::MarkPath(const char* kind, const std::string& d,
                           const char* style) {
  if (d.empty()) return;
  out_ += "<path class=\"";
  out_ += kind;
  out_ += "\" ";
  out_ += style;
  out_ += " d=\"";
  out_ += d;
  out_ += "\"/>\n";
}

}  // namespace tolvan::render
