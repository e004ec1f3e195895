#include "render/svg_render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/point_list.h"
#include "model/points.h"
#include "output/plan.h"
#include "render/label_layout.h"
#include "render/palette.h"
#include "render/scale.h"
#include "render/size_list.h"
#include "render/xml_text.h"

namespace tolvan::render {
namespace {

// Layout, in pixels.
constexpr double kMargin = 24;
constexpr double kTitleHeight = 44;
constexpr double kNoteLine = 14;
constexpr double kScaleBarHeight = 40;
constexpr double kLegendRow = 16;
constexpr double kLegendColumnWidth = 260;
constexpr std::size_t kLegendLineChars = 36;  // At 11 pixels, about 220 px.
constexpr double kNoteCharPx = 6.2;           // Mean advance at 11 pixels.
constexpr int kMinLegendRows = 12;
// Marks at the base positions: a graded square of side 9, a promoted
// diamond of diagonal 13, a corner dot of diameter 5, so that a dot in a
// square or a diamond leaves a white ring around it.
constexpr double kSquareHalf = 4.5;
constexpr double kDiamondHalf = 6.5;
constexpr double kCornerRadius = 2.5;
// The hollow circle of a point written ungraded, in each size: a ring of
// outer diameter 6.5 and inner diameter 3.5.
constexpr double kRingOuterPx = 6.5;
constexpr double kRingInnerPx = 3.5;
constexpr char kHollowMark[] =
    "fill=\"#FFFFFF\" stroke=\"#000000\" stroke-width=\"1.3\"";
// The nest as loaded (--diff): light grey and wide, so that it shows as a
// band along the converted lines where they agree and alone where they do
// not.
constexpr char kBeforeColour[] = "#BBBBBB";
constexpr double kBeforeStrokePx = 6;
constexpr char kGridColour[] = "#E3E3E3";
// The grid's swatch, a little darker so that a thin line shows in it.
constexpr char kGridDarkerColour[] = "#C8C8C8";
// Most closing copies the legend names one by one.
constexpr std::size_t kMaxClosingRows = 4;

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

std::string Plural(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// Words of `text` in lines of at most `width` characters (a longer word has
// a line of its own). Every line but the last keeps its trailing blank, so
// that the lines joined give the text again.
std::vector<std::string> Wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines(1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    if (!lines.back().empty() && lines.back().size() + word.size() > width) {
      lines.emplace_back();
    }
    lines.back() += word;
    if (end < text.size()) lines.back() += ' ';
    start = end + 1;
  }
  return lines;
}

// One position of the drawing; `placed` is false when it could not be
// computed.
struct Spot {
  int x = 0;
  int y = 0;
  bool placed = false;
};

// Positions of every point of a document in the drawn sizes, computed once
// from its plan, points written ungraded by the display rule: sizes one
// after another, within a size the points in line order.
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
      if (!plan.Position(line, index, size, &position,
                         UngradedRule::kDisplay)) {
        return {};
      }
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
  void Add(const std::vector<Spot>& spots) {
    for (const Spot& spot : spots) {
      if (spot.placed) Add(spot.x, spot.y);
    }
  }
  bool Empty() const { return min_x > max_x; }
};

// File coordinates to pixels: x to the right, y up as in the file.
struct Mapping {
  double scale = 1;
  double tx = 0;
  double ty = 0;
  double X(double x) const { return tx + scale * x; }
  double Y(double y) const { return ty - scale * y; }
};

// How a line is drawn: by its line type, the outline (blank) heavier than
// the internal lines, lines of type "G" dashed.
struct LineStyle {
  const char* name;  // The class of its paths.
  double size_px;    // Stroke width in a size.
  double base_px;    // Stroke width of the base positions.
  bool dashed;
};
constexpr LineStyle kOutline = {"outline", 1.6, 2.4, false};
constexpr LineStyle kInternal = {"internal", 1.0, 1.5, false};
constexpr LineStyle kGLine = {"g-line", 1.0, 1.5, true};
constexpr double kDashPx = 7;
constexpr double kDashGapPx = 4;

const LineStyle& StyleOf(const QRVPointList& line) {
  if (line.line_type == ' ') return kOutline;
  if (line.line_type == 'G') return kGLine;
  return kInternal;
}

// True for the closing copy of an explicitly closed line: the last point,
// graded, at the first point's base position with its growth. It is the
// first point again, and takes no mark and no label of its own.
bool IsClosingCopy(const QRVPointList& line, std::size_t index) {
  if (index == 0 || index + 1 != line.points.size()) return false;
  const QRVPoint& first = *line.points.front();
  const QRVPoint& last = *line.points[index];
  return first.IsGraded() && last.IsGraded() && first.x == last.x &&
         first.y == last.y &&
         static_cast<const QRVGPoint&>(first).growth.entries() ==
             static_cast<const QRVGPoint&>(last).growth.entries();
}

// A row of the legend: a swatch drawn at the row's origin, and its text in
// one or more lines, each a row.
struct LegendItem {
  std::string swatch;
  std::vector<std::string> lines;
};

std::string LineSwatch(const std::string& colour, double width,
                       bool dashed = false) {
  std::string swatch = "<path d=\"M0 0h28\" fill=\"none\" stroke=\"" + colour +
                       "\" stroke-width=\"";
  AppendPx(width, &swatch);
  swatch += '"';
  if (dashed) swatch += " stroke-dasharray=\"7 4\"";
  return swatch + "/>";
}

// "A, X" for a list of line types.
std::string TypeList(const std::string& types) {
  std::string text;
  for (const char type : types) {
    if (!text.empty()) text += ", ";
    text += type;
  }
  return text;
}

// What the passes changed, as a phrase: "remove 1 near-duplicate point and
// mark 2 corners"; empty when they changed nothing.
std::string PassChanges(const NormaliseStats& passes) {
  std::vector<std::string> parts;
  if (passes.size_added) parts.emplace_back("add a second size");
  if (passes.points_removed > 0) {
    parts.push_back("remove " + Plural(passes.points_removed,
                                       "near-duplicate point",
                                       "near-duplicate points"));
  }
  if (passes.lines_rotated > 0) {
    parts.push_back("rotate " +
                    Plural(passes.lines_rotated, "closed line to start",
                           "closed lines to start") +
                    " at a corner");
  }
  if (passes.end_marks_cleared > 0) {
    parts.push_back("clear " + Plural(passes.end_marks_cleared,
                                      "\"S\" on a line end",
                                      "\"S\" marks on line ends"));
  }
  if (passes.lines_closed > 0) {
    parts.push_back("close " + Plural(passes.lines_closed, "line", "lines") +
                    " with a copy of the first point");
  }
  if (passes.corners_marked > 0) {
    parts.push_back("mark " +
                    Plural(passes.corners_marked, "corner", "corners") +
                    " with \"N\"");
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

// One nest of lines: a document, the plan that describes it and its
// positions in the drawn sizes it has.
struct Nest {
  Nest(const QRVGradeFile& doc_in, PlanMode mode, int highest,
       const std::vector<int>& sizes_in)
      : doc(doc_in),
        plan(doc_in, mode, highest),
        sizes(sizes_in),
        positions(doc_in, plan, sizes_in) {}

  const QRVGradeFile& doc;
  const OutputPlan plan;
  const std::vector<int> sizes;
  const Positions positions;
};

// The drawn sizes, in drawing order, that `doc` has.
std::vector<int> SizesOf(const QRVGradeFile& doc,
                         const std::vector<int>& wanted) {
  const int count = std::min(doc.size_count, kMaxSizes);
  std::vector<int> sizes;
  if (wanted.empty()) {
    for (int size = 1; size <= count; ++size) sizes.push_back(size);
    return sizes;
  }
  for (const int size : wanted) {
    if (size >= 1 && size <= count) sizes.push_back(size);
  }
  return sizes;
}

PlanMode ModeOf(Stage stage) {
  return stage == Stage::kConverted ? PlanMode::kConverted
                                    : PlanMode::kAsLoaded;
}

class SvgBuilder {
 public:
  SvgBuilder(const QRVGradeFile& doc, const RenderOptions& options,
             RenderStats* stats)
      : doc_(doc),
        options_(options),
        stats_(stats),
        nest_(doc, ModeOf(options.stage), options.highest_number,
              SizesOf(doc, options.sizes)),
        plan_(nest_.plan),
        sizes_(nest_.sizes) {
    if (options.before != nullptr && options.stage == Stage::kConverted) {
      std::vector<int> before_sizes;
      for (const int size : sizes_) {
        if (size <= options.before->size_count) before_sizes.push_back(size);
      }
      before_.emplace(*options.before, PlanMode::kAsLoaded, 0, before_sizes);
    }
  }

  std::string Build() {
    stats_->unplaced = nest_.positions.unplaced();
    stats_->base_size = plan_.BaseSize(std::min(doc_.size_count, kMaxSizes));
    for (const int size : sizes_) at_base_.push_back(plan_.AtBase(size));
    Layout();

    std::size_t points = 0;
    for (const auto& line : doc_.lines) points += line->points.size();
    // About 20 bytes per point and size (its path and hollow circle), and
    // some for its marks and label.
    out_.reserve(4096 + points * (sizes_.size() * 24 + 64));

    Header();
    Grid();
    Drawing();
    Marks();
    if (options_.labels) Labels();
    Legend();
    ScaleBar();
    out_ += "</svg>\n";
    return std::move(out_);
  }

 private:
  bool Diff() const { return before_.has_value(); }

  void Layout() {
    Box box;
    for (const auto& line : doc_.lines) {
      for (const auto& point : line->points) box.Add(point->x, point->y);
    }
    box.Add(nest_.positions.all());
    if (before_) box.Add(before_->positions.all());
    if (box.Empty()) box.Add(0, 0);
    box_ = box;
    const double width = static_cast<double>(box.max_x - box.min_x);
    const double height = static_cast<double>(box.max_y - box.min_y);
    const double extent = std::max({width, height, 1.0});
    map_.scale = std::max(options_.extent_px, 50) / extent;
    draw_width_ = std::max(width * map_.scale, 1.0);
    draw_height_ = std::max(height * map_.scale, 1.0);
    step_ =
        ChooseScaleStep(std::max(draw_width_, draw_height_) / 4 / map_.scale,
                        options_.unit ? &*options_.unit : nullptr);

    ComposeLegend();
    const double drawing_rows = (draw_height_ + 2 * kMargin) / kLegendRow;
    rows_per_column_ = std::max<std::size_t>(
        static_cast<std::size_t>(std::max(drawing_rows, 0.0)), kMinLegendRows);
    std::size_t columns = 0;
    std::size_t rows_used = 0;  // In the last column.
    std::size_t most_rows = 0;
    for (const LegendItem& item : legend_) {
      const std::size_t rows = std::max<std::size_t>(item.lines.size(), 1);
      if (columns == 0 || rows_used + rows > rows_per_column_) {
        ++columns;
        rows_used = 0;
      }
      item_row_.push_back((columns - 1) * rows_per_column_ + rows_used);
      rows_used += rows;
      most_rows = std::max(most_rows, rows_used);
    }
    legend_x_ = kMargin + draw_width_ + kMargin;
    width_ =
        std::ceil(legend_x_ +
                  static_cast<double>(columns) * kLegendColumnWidth + kMargin);

    const std::string note = Note();
    if (!note.empty()) {
      const auto chars = static_cast<std::size_t>(
          std::max((width_ - 2 * kMargin) / kNoteCharPx, 40.0));
      notes_ = Wrap(note, chars);
    }
    top_ = kTitleHeight + static_cast<double>(notes_.size()) * kNoteLine;
    map_.tx = kMargin - map_.scale * static_cast<double>(box.min_x);
    map_.ty = top_ + kMargin + map_.scale * static_cast<double>(box.max_y);
    const double legend_bottom =
        top_ + static_cast<double>(most_rows) * kLegendRow + kMargin;
    height_ = std::ceil(
        std::max(top_ + kMargin + draw_height_ + kMargin + kScaleBarHeight,
                 legend_bottom));
  }

  // The sentence under the title, if any: what the picture is not.
  std::string Note() const {
    if (options_.stage == Stage::kAsIs) {
      std::string note =
          "The file needs no conversion: it is drawn as it is, with its own "
          "numbers.";
      const std::string changes = PassChanges(options_.passes);
      if (!changes.empty()) {
        note +=
            " Converted for another reason, the passes would " + changes + ".";
      }
      return note;
    }
    if (Diff() && !options_.needs_conversion) {
      return "The file needs no conversion and is not written: the colours "
             "show what converting it for another reason would change.";
    }
    return "";
  }

  void Header() {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ +=
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\"";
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
    std::string subtitle;
    switch (options_.stage) {
      case Stage::kConverted:
        subtitle = Diff() ? "as converted (colours) over as loaded (grey)"
                          : "as converted";
        break;
      case Stage::kLoaded:
        subtitle = "as loaded, before conversion";
        break;
      case Stage::kAsIs:
        subtitle = "as loaded, the file as it is";
        break;
    }
    subtitle += ": " + std::to_string(sizes_.size()) + " of " +
                std::to_string(std::max(doc_.size_count, 0)) + " sizes, ";
    subtitle +=
        stats_->base_size
            ? "base = " + XmlText(SizeDisplayName(doc_, *stats_->base_size))
            : std::string("no size at the base positions");
    out_ += "<text class=\"subtitle\" x=\"24\" y=\"36\" font-size=\"11\">" +
            subtitle + "</text>\n";
    for (std::size_t i = 0; i < notes_.size(); ++i) {
      out_ += "<text class=\"note\" x=\"24\" y=\"";
      AppendPx(36 + kNoteLine * static_cast<double>(i + 1), &out_);
      out_ += "\" font-size=\"11\">" + notes_[i] + "</text>\n";
    }
    out_ += "</g>\n";
  }

  // Lines at every multiple of the scale bar's step across the drawing,
  // behind it.
  void Grid() {
    if (!options_.grid) return;
    const double step = step_.units;
    const auto first = [step](std::int64_t low) {
      return std::ceil(static_cast<double>(low) / step);
    };
    const auto last = [step](std::int64_t high) {
      return std::floor(static_cast<double>(high) / step);
    };
    const double left = map_.X(static_cast<double>(box_.min_x));
    const double right = map_.X(static_cast<double>(box_.max_x));
    const double top = map_.Y(static_cast<double>(box_.max_y));
    const double bottom = map_.Y(static_cast<double>(box_.min_y));
    out_ += "<g class=\"grid\" fill=\"none\" stroke=\"";
    out_ += kGridColour;
    out_ += "\" stroke-width=\"1\">\n<path d=\"";
    for (double k = first(box_.min_x); k <= last(box_.max_x); ++k) {
      out_ += 'M';
      AppendPx(map_.X(k * step), &out_);
      out_ += ' ';
      AppendPx(top, &out_);
      out_ += 'V';
      AppendPx(bottom, &out_);
    }
    for (double k = first(box_.min_y); k <= last(box_.max_y); ++k) {
      out_ += 'M';
      AppendPx(left, &out_);
      out_ += ' ';
      AppendPx(map_.Y(k * step), &out_);
      out_ += 'H';
      AppendPx(right, &out_);
    }
    out_ += "\"/>\n</g>\n";
  }

  void Drawing() {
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
    if (before_) {
      const Nest& before = *before_;
      out_ += "<g class=\"before\" stroke=\"";
      out_ += kBeforeColour;
      out_ += "\">\n<title>as loaded</title>\n";
      for (std::size_t s = 0; s < before.sizes.size(); ++s) {
        out_ += "<g class=\"before-size\" id=\"before-size-";
        AppendInt(before.sizes[s], &out_);
        out_ += "\" stroke-width=\"";
        AppendExact(kBeforeStrokePx / map_.scale, &out_);
        out_ += "\">\n<title>" +
                XmlText(SizeDisplayName(before.doc, before.sizes[s])) +
                " as loaded</title>\n";
        NestPaths(before, s, kBeforeStrokePx, false);
        out_ += "</g>\n";
      }
      out_ += "</g>\n";
    }
    for (std::size_t s = 0; s < sizes_.size(); ++s) {
      out_ += "<g class=\"size\" id=\"size-";
      AppendInt(sizes_[s], &out_);
      out_ +=
          "\" stroke=\"" + SizeColour(s, sizes_.size()) + "\" stroke-width=\"";
      AppendExact(kInternal.size_px / map_.scale, &out_);
      out_ += "\">\n<title>" + XmlText(SizeDisplayName(doc_, sizes_[s])) +
              "</title>\n";
      stats_->size_paths += NestPaths(nest_, s, kOutline.size_px, true);
      out_ += "</g>\n";
    }
    out_ += "<g class=\"base\" stroke=\"#000000\" stroke-width=\"";
    AppendExact(kInternal.base_px / map_.scale, &out_);
    out_ += "\">\n<title>base</title>\n";
    for (const auto& line_ptr : doc_.lines) {
      const QRVPointList& line = *line_ptr;
      if (line.points.empty()) continue;
      LinePath(line, kOutline.base_px, true, [&](std::size_t i) {
        return Spot{line.points[i]->x, line.points[i]->y, true};
      });
      ++stats_->base_paths;
    }
    out_ += "</g>\n";
    UngradedMarks();
    out_ += "</g>\n";
  }

  // The paths of size ordinal `s` of `nest`, outlines `outline_px` wide,
  // "G" lines dashed when `dashes`; returns how many.
  std::int64_t NestPaths(const Nest& nest, std::size_t s, double outline_px,
                         bool dashes) {
    std::int64_t paths = 0;
    for (std::size_t l = 0; l < nest.doc.lines.size(); ++l) {
      const QRVPointList& line = *nest.doc.lines[l];
      if (line.points.empty()) continue;
      LinePath(line, outline_px, dashes,
               [&](std::size_t i) { return nest.positions.At(s, l, i); });
      ++paths;
    }
    return paths;
  }

  // One path for one line in one size. A position that could not be placed
  // breaks the line; a closed line (closure 2) is closed back to its first
  // point unless it was broken. An explicitly closed line ends at its
  // closing copy and needs nothing more. An outline is `outline_px` wide;
  // the other lines take their group's width. Lines of type "G" are dashed
  // when `dashes` (the grey bands of --diff are not).
  template <typename SpotOf>
  void LinePath(const QRVPointList& line, double outline_px, bool dashes,
                SpotOf spot_of) {
    const LineStyle& style = StyleOf(line);
    out_ += "<path class=\"";
    out_ += style.name;
    out_ += '"';
    if (&style == &kOutline) {
      out_ += " stroke-width=\"";
      AppendExact(outline_px / map_.scale, &out_);
      out_ += '"';
    }
    if (style.dashed && dashes) {
      out_ += " stroke-dasharray=\"";
      AppendExact(kDashPx / map_.scale, &out_);
      out_ += ' ';
      AppendExact(kDashGapPx / map_.scale, &out_);
      out_ += '"';
    }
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

  // A hollow circle at each size position of every point written ungraded:
  // a dot in the size's colour (black for a size at the base positions),
  // its middle then drawn white through references to the same paths. Each
  // dot after a path's first is a relative move from the one before, which
  // keeps the coordinates short.
  void UngradedMarks() {
    std::vector<std::string> ids;
    for (std::size_t s = 0; s < sizes_.size(); ++s) {
      const std::string id = "ungraded-" + std::to_string(sizes_[s]);
      const std::size_t start = out_.size();
      out_ += "<g class=\"ungraded\" stroke=\"";
      out_ += SizeOrBaseColour(s);
      out_ += "\" stroke-width=\"";
      AppendExact(kRingOuterPx / map_.scale, &out_);
      out_ += "\"><path id=\"";
      out_ += id;
      out_ += "\" d=\"";
      const Spot* previous = nullptr;
      for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
        const QRVPointList& line = *doc_.lines[l];
        for (std::size_t i = 0; i < line.points.size(); ++i) {
          if (plan_.Role(l, i) != OutputRole::kUngraded) continue;
          const Spot& spot = nest_.positions.At(s, l, i);
          if (!spot.placed) continue;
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
      }
      if (previous == nullptr) {
        out_.resize(start);  // No ungraded point in this size.
        continue;
      }
      out_ += "\"/></g>\n";
      ids.push_back(id);
    }
    if (ids.empty()) return;
    out_ += "<g stroke=\"#FFFFFF\" stroke-width=\"";
    AppendExact(kRingInnerPx / map_.scale, &out_);
    out_ += "\">";
    for (const std::string& id : ids) {
      out_ += "<use xlink:href=\"#";
      out_ += id;
      out_ += "\"/>";
    }
    out_ += "</g>\n";
  }

  // The colour of size ordinal `s`, black when it sits at the base
  // positions, where the base line covers it.
  std::string SizeOrBaseColour(std::size_t s) const {
    return at_base_[s] ? "#000000" : SizeColour(s, sizes_.size());
  }

  void Marks() {
    std::string graded, promoted, corner;
    for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
      const QRVPointList& line = *doc_.lines[l];
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        if (IsClosingCopy(line, i)) continue;
        const QRVPoint& point = *line.points[i];
        const double x = map_.X(point.x);
        const double y = map_.Y(point.y);
        const OutputRole role = plan_.Role(l, i);
        if (role == OutputRole::kGraded) {
          graded += 'M';
          AppendPx(x - kSquareHalf, &graded);
          graded += ' ';
          AppendPx(y - kSquareHalf, &graded);
          graded += "h9v9h-9z";
          ++stats_->graded_marks;
        } else if (role == OutputRole::kPromoted) {
          promoted += 'M';
          AppendPx(x, &promoted);
          promoted += ' ';
          AppendPx(y - kDiamondHalf, &promoted);
          promoted += "l6.5 6.5-6.5 6.5-6.5-6.5z";
          ++stats_->promoted_marks;
        }
        if (AttributeHasAny(point, "N")) {
          corner += 'M';
          AppendPx(x - kCornerRadius, &corner);
          corner += ' ';
          AppendPx(y, &corner);
          corner += "a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0-5 0z";
          ++stats_->corner_marks;
        }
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

  // The label of a point: its number in the described file and its rule
  // number ("12 R3"); empty when it has neither.
  std::string LabelText(std::size_t l, std::size_t i) const {
    const QRVPoint& point = *doc_.lines[l]->points[i];
    const int number = plan_.Number(l, i);
    // As loaded, a graded point shows the rule number the file gives it,
    // which need not be the writer's.
    int rule = plan_.Rule(l, i);
    if (options_.stage != Stage::kConverted && point.IsGraded()) {
      rule = static_cast<const QRVGPoint&>(point).rule;
    }
    std::string text;
    if (number != -1) text = std::to_string(number);
    if (rule != -1) {
      if (!text.empty()) text += ' ';
      text += 'R' + std::to_string(rule);
    }
    return text;
  }

  // The unit normal in pixels of `line` at point `i`, from its neighbours,
  // turned toward the middle of the drawing: labels go inside the piece
  // first, where the nest leaves room.
  std::pair<double, double> NormalAt(const QRVPointList& line,
                                     std::size_t i) const {
    const std::size_t count = line.points.size();
    const bool copy_closed = IsClosingCopy(line, count - 1);
    const bool closed = line.closure == kClosureClosed || copy_closed;
    // On a line closed by its copy, the copy stands for the first point.
    const std::size_t ring = copy_closed ? count - 1 : count;
    std::size_t previous = i;
    std::size_t next = i;
    if (i > 0) {
      previous = i - 1;
    } else if (closed && ring > 1) {
      previous = ring - 1;
    }
    if (i + 1 < ring) {
      next = i + 1;
    } else if (closed && ring > 1) {
      next = 0;
    }
    const QRVPoint& a = *line.points[previous];
    const QRVPoint& b = *line.points[next];
    double tx = map_.X(b.x) - map_.X(a.x);
    double ty = map_.Y(b.y) - map_.Y(a.y);
    double length = std::hypot(tx, ty);
    if (length == 0) {
      tx = 1;
      ty = 0;
      length = 1;
    }
    double nx = -ty / length;
    double ny = tx / length;
    const QRVPoint& point = *line.points[i];
    const double to_mid_x =
        map_.X(static_cast<double>(box_.min_x + box_.max_x) / 2) -
        map_.X(point.x);
    const double to_mid_y =
        map_.Y(static_cast<double>(box_.min_y + box_.max_y) / 2) -
        map_.Y(point.y);
    if (nx * to_mid_x + ny * to_mid_y < 0) {
      nx = -nx;
      ny = -ny;
    }
    return {nx, ny};
  }

  void Labels() {
    LabelPlacer placer(LabelRegion());
    // The marks at the base positions are obstacles: a label never hides
    // one.
    for (const auto& line : doc_.lines) {
      for (const auto& point : line->points) {
        const double x = map_.X(point->x);
        const double y = map_.Y(point->y);
        const double half = kDiamondHalf + 0.7;
        placer.AddObstacle({x - half, y - half, x + half, y + half});
      }
    }
    // A white halo under each label keeps it readable over the lines.
    out_ +=
        "<g class=\"labels\" font-family=\"sans-serif\" font-size=\"9\" "
        "fill=\"#333333\" stroke=\"#FFFFFF\" stroke-width=\"2.5\" "
        "stroke-linejoin=\"round\" paint-order=\"stroke\">\n";
    for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
      const QRVPointList& line = *doc_.lines[l];
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        if (IsClosingCopy(line, i)) continue;
        const std::string text = LabelText(l, i);
        if (text.empty()) continue;
        const QRVPoint& point = *line.points[i];
        const auto [nx, ny] = NormalAt(line, i);
        const auto placed =
            placer.Place(text, map_.X(point.x), map_.Y(point.y), nx, ny);
        if (!placed) {
          ++stats_->labels_dropped;
          continue;
        }
        ++stats_->labels_placed;
        out_ += "<text x=\"";
        AppendPx(placed->x, &out_);
        out_ += "\" y=\"";
        AppendPx(placed->y, &out_);
        out_ += "\">" + text + "</text>\n";
      }
    }
    out_ += "</g>\n";
  }

  // Where labels may go: the drawing and its margin, not the title, the
  // legend or the scale bar.
  LabelBox LabelRegion() const {
    return {2, top_ + 2, legend_x_ - 6,
            top_ + kMargin + draw_height_ + kMargin - 2};
  }

  // Every row of the legend, in order; the notes that depend on the labels
  // come last and are added while the legend is drawn.
  void ComposeLegend() {
    const auto add = [this](std::string swatch, const std::string& text) {
      legend_.push_back({std::move(swatch), Wrap(text, kLegendLineChars)});
    };
    const auto gap = [this] { legend_.push_back({}); };

    const std::string base_swatch = LineSwatch("#000000", 2.4);
    const bool base_drawn =
        std::find(at_base_.begin(), at_base_.end(), true) != at_base_.end();
    if (!base_drawn) {
      add(base_swatch, stats_->base_size
                           ? "base positions (= " +
                                 SizeDisplayName(doc_, *stats_->base_size) +
                                 ", not drawn)"
                           : "base positions (no size)");
    }
    for (std::size_t s = 0; s < sizes_.size(); ++s) {
      std::string text = SizeDisplayName(doc_, sizes_[s]);
      if (at_base_[s]) text += " = base";
      if (options_.stage == Stage::kConverted && options_.passes.size_added &&
          sizes_[s] == 2) {
        text += ", added as a copy of " + SizeDisplayName(doc_, 1);
      }
      add(at_base_[s] ? base_swatch
                      : LineSwatch(SizeColour(s, sizes_.size()), 2),
          text);
    }
    if (Diff()) {
      add(LineSwatch(kBeforeColour, kBeforeStrokePx),
          "as loaded, before conversion");
    }

    // The line types in the picture.
    bool outline = false;
    std::string internal_types;
    bool g_lines = false;
    for (const auto& line : doc_.lines) {
      const LineStyle& style = StyleOf(*line);
      if (&style == &kOutline) {
        outline = true;
      } else if (&style == &kGLine) {
        g_lines = true;
      } else if (internal_types.find(line->line_type) == std::string::npos) {
        internal_types += line->line_type;
      }
    }
    std::sort(internal_types.begin(), internal_types.end());
    gap();
    if (outline) {
      add(LineSwatch("#000000", kOutline.base_px), "outline (line type blank)");
    }
    if (!internal_types.empty()) {
      add(LineSwatch("#000000", kInternal.base_px),
          std::string(internal_types.size() == 1 ? "internal line (type "
                                                 : "internal lines (types ") +
              TypeList(internal_types) + ")");
    }
    if (g_lines) {
      add(LineSwatch("#000000", kGLine.base_px, true), "line type G (dashed)");
    }

    // The marks in the picture.
    bool graded = false, promoted = false, corner = false, ungraded = false;
    for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
      const QRVPointList& line = *doc_.lines[l];
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        const OutputRole role = plan_.Role(l, i);
        graded = graded || role == OutputRole::kGraded;
        promoted = promoted || role == OutputRole::kPromoted;
        ungraded = ungraded || role == OutputRole::kUngraded;
        corner = corner || AttributeHasAny(*line.points[i], "N");
      }
    }
    ungraded = ungraded && !sizes_.empty();
    gap();
    if (graded) {
      add(std::string("<path ") + kHollowMark + " d=\"M9.5 -4.5h9v9h-9z\"/>",
          "graded point");
    }
    if (promoted) {
      add(std::string("<path ") + kHollowMark +
              " d=\"M14 -6.5l6.5 6.5-6.5 6.5-6.5-6.5z\"/>",
          "promoted point (interpolated)");
    }
    if (corner) {
      add("<path d=\"M11.5 0a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0-5 0z\"/>",
          "corner (N)");
    }
    if (ungraded) {
      add("<path d=\"M14 0h0\" fill=\"none\" stroke=\"#000000\" "
          "stroke-width=\"6.5\" stroke-linecap=\"round\"/><path d=\"M14 "
          "0h0\" fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"3.5\" "
          "stroke-linecap=\"round\"/>",
          "ungraded: position interpolated for display, not stored in the "
          "file");
    }
    ClosingCopyRows(add, gap);
    if (options_.grid) {
      gap();
      add(LineSwatch(kGridDarkerColour, 1.5), "grid: " + step_.text);
    }
    // Room for the count of labels left out, known only once they are
    // placed.
    if (options_.labels) {
      gap();
      labels_note_ = legend_.size();
      legend_.push_back({"", {""}});
    }
  }

  // A closing copy whose numbers differ from its first point's is named in
  // the legend: it carries no label of its own.
  template <typename Add, typename Gap>
  void ClosingCopyRows(const Add& add, const Gap& gap) {
    std::size_t named = 0;
    std::size_t more = 0;
    for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
      const QRVPointList& line = *doc_.lines[l];
      if (line.points.empty() || !IsClosingCopy(line, line.points.size() - 1)) {
        continue;
      }
      const std::string copy = LabelText(l, line.points.size() - 1);
      const std::string first = LabelText(l, 0);
      if (copy == first || copy.empty()) continue;
      if (named == kMaxClosingRows) {
        ++more;
        continue;
      }
      if (named == 0) gap();
      add("",
          copy + ": closing copy of " +
              (first.empty() ? std::string("the line's first point") : first));
      ++named;
    }
    if (more > 0) {
      add("", "and " +
                  Plural(static_cast<std::int64_t>(more), "more closing copy",
                         "more closing copies") +
                  ", numbered apart");
    }
  }

  void Legend() {
    if (labels_note_ < legend_.size()) {
      legend_[labels_note_].lines =
          stats_->labels_dropped > 0
              ? Wrap(Plural(stats_->labels_dropped, "label", "labels") +
                         " left out for lack of room",
                     kLegendLineChars)
              : std::vector<std::string>{};
    }
    out_ +=
        "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"11\" "
        "fill=\"#000000\">\n";
    for (std::size_t k = 0; k < legend_.size(); ++k) {
      const LegendItem& item = legend_[k];
      if (item.lines.empty() ||
          (item.lines.size() == 1 && item.lines[0].empty())) {
        continue;
      }
      const std::size_t row = item_row_[k];
      const double x = legend_x_ + static_cast<double>(row / rows_per_column_) *
                                       kLegendColumnWidth;
      const double y =
          top_ + static_cast<double>(row % rows_per_column_) * kLegendRow +
          kLegendRow / 2;
      out_ += "<g transform=\"translate(";
      AppendPx(x, &out_);
      out_ += ' ';
      AppendPx(y, &out_);
      out_ += ")\">" + item.swatch + "<text x=\"34\" y=\"4\">";
      for (std::size_t i = 0; i < item.lines.size(); ++i) {
        const std::string text = XmlText(item.lines[i]);
        if (i == 0) {
          out_ += text;
        } else {
          out_ += "<tspan x=\"34\" dy=\"16\">" + text + "</tspan>";
        }
      }
      out_ += "</text></g>\n";
    }
    out_ += "</g>\n";
  }

  void ScaleBar() {
    const double px = step_.units * map_.scale;
    const double x = kMargin;
    const double y = top_ + kMargin + draw_height_ + kMargin + 12;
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
    out_ += XmlText(step_.text);
    if (options_.unit) {
      out_ += " (file unit " + XmlText(options_.unit->ToString()) + ")";
    }
    out_ += "</text>\n</g>\n";
  }

  const QRVGradeFile& doc_;
  const RenderOptions& options_;
  RenderStats* stats_;
  // The picture's nest; its plan gives roles, numbers and positions.
  const Nest nest_;
  const OutputPlan& plan_;
  const std::vector<int>& sizes_;
  // The nest as loaded under it, for --diff.
  std::optional<Nest> before_;
  // Per drawn size: whether it sits at the base positions.
  std::vector<bool> at_base_;
  Box box_;
  Mapping map_;
  ScaleStep step_;
  double draw_width_ = 0;
  double draw_height_ = 0;
  double top_ = kTitleHeight;  // Where the drawing's top margin starts.
  double legend_x_ = 0;
  double width_ = 0;
  double height_ = 0;
  std::vector<std::string> notes_;
  std::vector<LegendItem> legend_;
  std::vector<std::size_t> item_row_;  // The first row of each item.
  std::size_t labels_note_ = static_cast<std::size_t>(-1);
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
