#include "render/svg_render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/point_list.h"
#include "model/points.h"
#include "output/plan.h"
#include "render/palette.h"
#include "render/size_list.h"
#include "render/xml_text.h"

namespace tolvan::render {
namespace {

// Layout, in pixels.
constexpr double kMargin = 24;
constexpr double kTitleHeight = 44;
constexpr double kScaleBarHeight = 40;
constexpr double kLegendRow = 16;
constexpr double kLegendColumnWidth = 190;
constexpr double kSizeStrokePx = 1.0;
constexpr double kBaseStrokePx = 1.8;
constexpr double kMarkHalf = 3;     // Half the side of a graded square.
constexpr double kDiamondHalf = 4;  // Half the diagonal of a promoted diamond.
constexpr double kCornerRadius = 2;
constexpr int kMinLegendRows = 12;
constexpr char kHollowMark[] =
    "fill=\"#FFFFFF\" stroke=\"#000000\" stroke-width=\"1\"";

void AppendInt(std::int64_t value, std::string* out) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out->append(text, result.ptr);
}

// A pixel value with one decimal, enough for a screen or a printed A3 page.
void AppendPx(double value, std::string* out) {
  char text[48];
  if (std::fabs(value) < 0.05) value = 0;  // No "-0.0".
  const auto result = std::to_chars(text, text + sizeof text, value,
                                    std::chars_format::fixed, 1);
  out->append(text, result.ptr);
}

// A value of the drawing transform or a stroke width in file units: enough
// significant digits that file coordinates up to 2^31 land within a
// hundredth of a pixel.
void AppendExact(double value, std::string* out) {
  char text[48];
  const auto result = std::to_chars(text, text + sizeof text, value,
                                    std::chars_format::general, 12);
  out->append(text, result.ptr);
}

// One position of the drawing; `placed` is false when it could not be
// computed.
struct Spot {
  int x = 0;
  int y = 0;
  bool placed = false;
};

// Positions of every point of the document in the drawn sizes, computed
// once from the picture's plan: sizes one after another, within a size the
// points in line order.
class Positions {
 public:
  Positions(const QRVGradeFile& doc, const OutputPlan& plan,
            const std::vector<int>& sizes)
      : sizes_(sizes.size()) {
    line_start_.reserve(doc.lines.size());
    for (const auto& line : doc.lines) {
      line_start_.push_back(points_);
      points_ += line->points.size();
    }
    spots_.resize(points_ * sizes_);
    for (std::size_t s = 0; s < sizes_; ++s) {
      const int size = sizes[s];
      Spot* spot = spots_.data() + s * points_;
      for (std::size_t l = 0; l < doc.lines.size(); ++l) {
        const QRVPointList& line = *doc.lines[l];
        for (std::size_t i = 0; i < line.points.size(); ++i, ++spot) {
          *spot = FromPlan(plan, l, i, size);
          if (!spot->placed) ++unplaced_;
        }
      }
    }
  }

  const Spot& At(std::size_t size_ordinal, std::size_t line,
                 std::size_t index) const {
    return spots_[size_ordinal * points_ + line_start_[line] + index];
  }
  const std::vector<Spot>& all() const { return spots_; }
  std::int64_t unplaced() const { return unplaced_; }

 private:
  static Spot FromPlan(const OutputPlan& plan, std::size_t line,
                       std::size_t index, int size) {
    OutputPosition position;
    try {
      if (!plan.Position(line, index, size, &position)) return {};
    } catch (const std::out_of_range&) {
      return {};  // A growth table without this size.
    }
    return {position.x, position.y, true};
  }

  std::size_t sizes_;
  std::size_t points_ = 0;
  std::vector<std::size_t> line_start_;
  std::vector<Spot> spots_;
  std::int64_t unplaced_ = 0;
};

// Bounding box of the drawing in file units.
struct Box {
  std::int64_t min_x = std::numeric_limits<std::int64_t>::max();
  std::int64_t min_y = std::numeric_limits<std::int64_t>::max();
  std::int64_t max_x = std::numeric_limits<std::int64_t>::min();
  std::int64_t max_y = std::numeric_limits<std::int64_t>::min();
  void Add(std::int64_t x, std::int64_t y) {
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  }
  bool Empty() const { return min_x > max_x; }
};

// File coordinates to pixels: x to the right, y up as in the file.
struct Mapping {
  double scale = 1;
  double tx = 0;
  double ty = 0;
  double X(std::int64_t x) const { return tx + scale * static_cast<double>(x); }
  double Y(std::int64_t y) const { return ty - scale * static_cast<double>(y); }
};

// The largest 1, 2 or 5 times a power of ten that is at most `limit` (at
// least 1).
std::int64_t NiceLength(double limit) {
  std::int64_t best = 1;
  for (std::int64_t power = 1; power <= std::int64_t{1} << 40; power *= 10) {
    for (const std::int64_t step : {1, 2, 5}) {
      if (static_cast<double>(step * power) <= limit) best = step * power;
    }
  }
  return best;
}

class SvgBuilder {
 public:
  SvgBuilder(const QRVGradeFile& doc, const RenderOptions& options,
             RenderStats* stats)
      : doc_(doc),
        options_(options),
        stats_(stats),
        plan_(doc,
              options.stage == Stage::kConverted ? PlanMode::kConverted
                                                 : PlanMode::kAsLoaded,
              options.highest_number) {}

  std::string Build() {
    ChooseSizes();
    const Positions positions(doc_, plan_, sizes_);
    stats_->unplaced = positions.unplaced();
    Layout(positions);

    std::size_t points = 0;
    for (const auto& line : doc_.lines) points += line->points.size();
    out_.reserve(4096 + points * (sizes_.size() + 2) * 16);

    Header();
    Drawing(positions);
    Marks();
    if (options_.labels) Labels();
    Legend();
    ScaleBar();
    out_ += "</svg>\n";
    return std::move(out_);
  }

 private:
  void ChooseSizes() {
    const int count = std::min(doc_.size_count, kMaxSizes);
    if (options_.sizes.empty()) {
      for (int size = 1; size <= count; ++size) sizes_.push_back(size);
      return;
    }
    for (const int size : options_.sizes) {
      if (size >= 1 && size <= count) sizes_.push_back(size);
    }
  }

  void Layout(const Positions& positions) {
    for (const auto& line : doc_.lines) {
      for (const auto& point : line->points) box_.Add(point->x, point->y);
    }
    for (const Spot& spot : positions.all()) {
      if (spot.placed) box_.Add(spot.x, spot.y);
    }
    if (box_.Empty()) box_.Add(0, 0);
    const double width = static_cast<double>(box_.max_x - box_.min_x);
    const double height = static_cast<double>(box_.max_y - box_.min_y);
    const double extent = std::max({width, height, 1.0});
    map_.scale = std::max(options_.extent_px, 50) / extent;
    draw_width_ = std::max(width * map_.scale, 1.0);
    draw_height_ = std::max(height * map_.scale, 1.0);
    map_.tx = kMargin - map_.scale * static_cast<double>(box_.min_x);
    map_.ty =
        kTitleHeight + kMargin + map_.scale * static_cast<double>(box_.max_y);

    const std::size_t legend_items = 1 + sizes_.size() + 1 + MarkKinds();
    const double drawing_rows = (draw_height_ + 2 * kMargin) / kLegendRow;
    rows_per_column_ = std::max<std::size_t>(
        static_cast<std::size_t>(std::max(drawing_rows, 0.0)), kMinLegendRows);
    const std::size_t columns =
        (legend_items + rows_per_column_ - 1) / rows_per_column_;
    legend_x_ = kMargin + draw_width_ + kMargin;
    width_ =
        legend_x_ + static_cast<double>(columns) * kLegendColumnWidth + kMargin;
    const double legend_bottom =
        kTitleHeight +
        static_cast<double>(std::min(legend_items, rows_per_column_)) *
            kLegendRow +
        kMargin;
    height_ = std::max(
        kTitleHeight + kMargin + draw_height_ + kMargin + kScaleBarHeight,
        legend_bottom);
    width_ = std::ceil(width_);
    height_ = std::ceil(height_);
  }

  std::size_t MarkKinds() const {
    return options_.stage == Stage::kConverted ? 3 : 2;
  }

  void Header() {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    out_ += " width=\"";
    AppendInt(static_cast<std::int64_t>(width_), &out_);
    out_ += "\" height=\"";
    AppendInt(static_cast<std::int64_t>(height_), &out_);
    out_ += "\" viewBox=\"0 0 ";
    AppendInt(static_cast<std::int64_t>(width_), &out_);
    out_ += ' ';
    AppendInt(static_cast<std::int64_t>(height_), &out_);
    out_ += "\">\n";

    std::string title;
    for (const char* text :
         {doc_.header_text1, doc_.header_text2, doc_.header_text3}) {
      const std::string_view trimmed = Unpadded(text);
      if (trimmed.empty()) continue;
      if (!title.empty()) title += " / ";
      title += trimmed;
    }
    if (title.empty()) title = "piece";
    const std::string escaped = XmlText(title);
    out_ += "<title>" + escaped + "</title>\n";
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
    out_ += "<g font-family=\"sans-serif\" fill=\"#000000\">\n";
    out_ += "<text x=\"24\" y=\"20\" font-size=\"15\" font-weight=\"bold\">" +
            escaped + "</text>\n";
    std::string subtitle = options_.stage == Stage::kConverted
                               ? "as converted"
                               : "as loaded, before conversion";
    subtitle += ": " + std::to_string(sizes_.size()) + " of " +
                std::to_string(std::max(doc_.size_count, 0)) +
                " sizes, base positions in black";
    out_ += "<text x=\"24\" y=\"36\" font-size=\"11\">" + subtitle +
            "</text>\n</g>\n";
  }

  void Drawing(const Positions& positions) {
    out_ += "<g transform=\"matrix(";
    AppendExact(map_.scale, &out_);
    out_ += " 0 0 ";
    AppendExact(-map_.scale, &out_);
    out_ += ' ';
    AppendExact(map_.tx, &out_);
    out_ += ' ';
    AppendExact(map_.ty, &out_);
    out_ +=
        ")\" fill=\"none\" stroke-linejoin=\"round\" "
        "stroke-linecap=\"round\">\n";
    for (std::size_t s = 0; s < sizes_.size(); ++s) {
      out_ += "<g class=\"size\" id=\"size-";
      AppendInt(sizes_[s], &out_);
      out_ +=
          "\" stroke=\"" + SizeColour(s, sizes_.size()) + "\" stroke-width=\"";
      AppendExact(kSizeStrokePx / map_.scale, &out_);
      out_ += "\">\n<title>" + XmlText(SizeDisplayName(doc_, sizes_[s])) +
              "</title>\n";
      for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
        const QRVPointList& line = *doc_.lines[l];
        if (line.points.empty()) continue;
        LinePath(line, [&](std::size_t i) { return positions.At(s, l, i); });
        ++stats_->size_paths;
      }
      out_ += "</g>\n";
    }
    out_ += "<g class=\"base\" stroke=\"#000000\" stroke-width=\"";
    AppendExact(kBaseStrokePx / map_.scale, &out_);
    out_ += "\">\n<title>base</title>\n";
    for (const auto& line_ptr : doc_.lines) {
      const QRVPointList& line = *line_ptr;
      if (line.points.empty()) continue;
      LinePath(line, [&](std::size_t i) {
        return Spot{line.points[i]->x, line.points[i]->y, true};
      });
      ++stats_->base_paths;
    }
    out_ += "</g>\n</g>\n";
  }

  // One path for one line in one size. A position that could not be placed
  // breaks the line; a closed line (closure 2) is closed back to its first
  // point unless it was broken. An explicitly closed line ends at its
  // closing copy and needs nothing more.
  template <typename SpotOf>
  void LinePath(const QRVPointList& line, SpotOf spot_of) {
    out_ += "<path d=\"";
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

  void Marks() {
    std::string graded, promoted, corner;
    for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
      const QRVPointList& line = *doc_.lines[l];
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        const QRVPoint& point = *line.points[i];
        const double x = map_.X(point.x);
        const double y = map_.Y(point.y);
        const OutputRole role = plan_.Role(l, i);
        if (role == OutputRole::kGraded) {
          graded += 'M';
          AppendPx(x - kMarkHalf, &graded);
          graded += ' ';
          AppendPx(y - kMarkHalf, &graded);
          graded += "h6v6h-6z";
          ++stats_->graded_marks;
        } else if (role == OutputRole::kPromoted) {
          promoted += 'M';
          AppendPx(x, &promoted);
          promoted += ' ';
          AppendPx(y - kDiamondHalf, &promoted);
          promoted += "l4 4-4 4-4-4z";
          ++stats_->promoted_marks;
        }
        if (AttributeHasAny(point, "N")) {
          corner += 'M';
          AppendPx(x - kCornerRadius, &corner);
          corner += ' ';
          AppendPx(y, &corner);
          corner += "a2 2 0 1 0 4 0a2 2 0 1 0-4 0z";
          ++stats_->corner_marks;
        }
      }
    }
    out_ += "<g class=\"marks\">\n";
    // Hollow marks are filled white so that they stand out on the base
    // line, and a corner dot shows inside them.
    MarkPath("graded", graded, kHollowMark);
    if (options_.stage == Stage::kConverted) {
      MarkPath("promoted", promoted, kHollowMark);
    }
    MarkPath("corner", corner, "fill=\"#000000\" stroke=\"none\"");
    out_ += "</g>\n";
  }

  void MarkPath(const char* kind, const std::string& d, const char* style) {
    if (d.empty()) return;
    out_ += "<path class=\"";
    out_ += kind;
    out_ += "\" ";
    out_ += style;
    out_ += " d=\"";
    out_ += d;
    out_ += "\"/>\n";
  }

  void Labels() {
    // A white halo under each label keeps it readable over the lines.
    out_ +=
        "<g class=\"labels\" font-family=\"sans-serif\" font-size=\"9\" "
        "fill=\"#333333\" stroke=\"#FFFFFF\" stroke-width=\"2.5\" "
        "stroke-linejoin=\"round\" paint-order=\"stroke\">\n";
    for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
      const QRVPointList& line = *doc_.lines[l];
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        const QRVPoint& point = *line.points[i];
        const int number = plan_.Number(l, i);
        // As loaded, a graded point shows the rule number the file gives
        // it, which need not be the writer's.
        int rule = plan_.Rule(l, i);
        if (options_.stage == Stage::kLoaded && point.IsGraded()) {
          rule = static_cast<const QRVGPoint&>(point).rule;
        }
        std::string text;
        if (number != -1) text = std::to_string(number);
        if (rule != -1) {
          if (!text.empty()) text += ' ';
          text += 'R' + std::to_string(rule);
        }
        if (text.empty()) continue;
        // The closing copy sits on the line's first point: its label goes
        // below that point's label instead of over it.
        const bool on_first = i > 0 && i + 1 == line.points.size() &&
                              point.x == line.points[0]->x &&
                              point.y == line.points[0]->y;
        out_ += "<text x=\"";
        AppendPx(map_.X(point.x) + 4, &out_);
        out_ += "\" y=\"";
        AppendPx(map_.Y(point.y) + (on_first ? 11 : -4), &out_);
        out_ += "\">" + text + "</text>\n";
      }
    }
    out_ += "</g>\n";
  }

  // Legend rows, column by column.
  void LegendRow(std::size_t row, const std::string& swatch,
                 const std::string& text) {
    const double x = legend_x_ + static_cast<double>(row / rows_per_column_) *
                                     kLegendColumnWidth;
    const double y = kTitleHeight +
                     static_cast<double>(row % rows_per_column_) * kLegendRow +
                     kLegendRow / 2;
    out_ += "<g transform=\"translate(";
    AppendPx(x, &out_);
    out_ += ' ';
    AppendPx(y, &out_);
    out_ +=
        ")\">" + swatch + "<text x=\"34\" y=\"4\">" + text + "</text></g>\n";
  }

  void Legend() {
    out_ +=
        "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"11\" "
        "fill=\"#000000\">\n";
    std::size_t row = 0;
    LegendRow(row++,
              "<path d=\"M0 0h28\" stroke=\"#000000\" stroke-width=\"1.8\"/>",
              "base (file x, y)");
    for (std::size_t s = 0; s < sizes_.size(); ++s) {
      LegendRow(row++,
                "<path d=\"M0 0h28\" stroke=\"" + SizeColour(s, sizes_.size()) +
                    "\" stroke-width=\"2\"/>",
                XmlText(SizeDisplayName(doc_, sizes_[s])));
    }
    ++row;
    LegendRow(row++,
              std::string("<path ") + kHollowMark + " d=\"M11 -3h6v6h-6z\"/>",
              "graded point");
    if (options_.stage == Stage::kConverted) {
      LegendRow(
          row++,
          std::string("<path ") + kHollowMark + " d=\"M14 -4l4 4-4 4-4-4z\"/>",
          "promoted point (interpolated)");
    }
    LegendRow(row++, "<path d=\"M12 0a2 2 0 1 0 4 0a2 2 0 1 0-4 0z\"/>",
              "corner (N)");
    out_ += "</g>\n";
  }

  void ScaleBar() {
    const std::int64_t length = NiceLength(draw_width_ / 4 / map_.scale);
    const double px = static_cast<double>(length) * map_.scale;
    const double x = kMargin;
    const double y = kTitleHeight + kMargin + draw_height_ + kMargin + 12;
    out_ +=
        "<g class=\"scale-bar\" font-family=\"sans-serif\" "
        "font-size=\"11\">\n<path fill=\"none\" stroke=\"#000000\" "
        "stroke-width=\"1.5\" d=\"M";
    AppendPx(x, &out_);
    out_ += ' ';
    AppendPx(y - 4, &out_);
    out_ += "v8m0-4h";
    AppendPx(px, &out_);
    out_ += "m0-4v8\"/>\n<text x=\"";
    AppendPx(x + px + 6, &out_);
    out_ += "\" y=\"";
    AppendPx(y + 4, &out_);
    out_ += "\">";
    AppendInt(length, &out_);
    out_ += length == 1 ? " file unit" : " file units";
    out_ += "</text>\n</g>\n";
  }

  const QRVGradeFile& doc_;
  const RenderOptions& options_;
  RenderStats* stats_;
  // The one plan of the picture: roles, numbers and positions.
  const OutputPlan plan_;
  std::vector<int> sizes_;
  Box box_;
  Mapping map_;
  double draw_width_ = 0;
  double draw_height_ = 0;
  double legend_x_ = 0;
  double width_ = 0;
  double height_ = 0;
  std::size_t rows_per_column_ = kMinLegendRows;
  std::string out_;
};

}  // namespace

std::string RenderSvg(const QRVGradeFile& doc, const RenderOptions& options,
                      RenderStats* stats) {
  RenderStats local;
  if (stats == nullptr) stats = &local;
  *stats = RenderStats();
  return SvgBuilder(doc, options, stats).Build();
}

}  // namespace tolvan::render
