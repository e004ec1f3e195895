#include "render/legend.h"

#include <algorithm>
#include <utility>

#include "model/point_list.h"
#include "model/points.h"
#include "pieces/line_roles.h"
#include "pieces/piece_mapping.h"
#include "render/palette.h"
#include "render/picture_text.h"
#include "render/point_labels.h"
#include "render/size_list.h"
#include "render/xml_text.h"

namespace tolvan::render {
namespace {

constexpr double kLegendRow = 16;
constexpr double kLegendColumnWidth = 260;
constexpr std::size_t kLegendLineChars = 36;  // At 11 pixels, about 220 px.
constexpr std::size_t kMinLegendRows = 12;
// The grid's swatch, a little darker than the grid so that a thin line
// shows in it.
constexpr char kGridDarkerColour[] = "#C8C8C8";
// Most closing copies the legend names one by one.
constexpr std::size_t kMaxClosingRows = 4;

Swatch LineSwatch(const std::string& colour, double width,
                  bool dashed = false) {
  return {Swatch::Kind::kLine, colour, width, dashed};
}

Swatch MarkSwatch(Swatch::Kind kind) { return {kind, "", 0, false}; }

// The swatch as SVG, drawn at the row's origin.
std::string SvgSwatch(const Swatch& swatch) {
  switch (swatch.kind) {
    case Swatch::Kind::kNone:
      return "";
    case Swatch::Kind::kLine: {
      std::string svg = "<path d=\"M0 0h28\" fill=\"none\" stroke=\"" +
                        swatch.colour + "\" stroke-width=\"";
      AppendPx(swatch.width, &svg);
      svg += '"';
      if (swatch.dashed) svg += " stroke-dasharray=\"7 4\"";
      return svg + "/>";
    }
    case Swatch::Kind::kGraded:
      return std::string("<path ") + kHollowMark + " d=\"M9.5 -4.5h9v9h-9z\"/>";
    case Swatch::Kind::kPromoted:
      return std::string("<path ") + kHollowMark +
             " d=\"M14 -6.5l6.5 6.5-6.5 6.5-6.5-6.5z\"/>";
    case Swatch::Kind::kCorner:
      return "<path d=\"M11.5 0a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0-5 0z\"/>";
    case Swatch::Kind::kUngraded:
      return "<path d=\"M14 0h0\" fill=\"none\" stroke=\"#000000\" "
             "stroke-width=\"6.5\" stroke-linecap=\"round\"/><path d=\"M14 "
             "0h0\" fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"3.5\" "
             "stroke-linecap=\"round\"/>";
  }
  return "";
}

// A line type as the legend names it: "blank", or its character.
std::string TypeName(char type) {
  return type == ' ' ? std::string("blank") : std::string(1, type);
}

// "blank, A, X" for a list of line types.
std::string TypeList(const std::string& types) {
  std::string text;
  for (const char type : types) {
    if (!text.empty()) text += ", ";
    text += TypeName(type);
  }
  return text;
}

}  // namespace

Legend::Legend(const Picture& picture, std::optional<int> base_size,
               const ScaleStep& grid)
    : picture_(picture), rows_per_column_(kMinLegendRows) {
  SizeRows(base_size);
  if (picture_.before != nullptr) {
    Add(LineSwatch(kBeforeColour, kBeforeStrokePx),
        "as loaded, before conversion");
  }
  LineTypeRows();
  MarkRows();
  ClosingCopyRows();
  if (picture_.options.grid) {
    Gap();
    Add(LineSwatch(kGridDarkerColour, 1.5), "grid: " + grid.text);
  }
  // Room for the count of labels left out, known only once they are
  // placed.
  if (picture_.options.labels) {
    Gap();
    labels_note_ = items_.size();
    items_.push_back({Swatch{}, {""}});
  }
}

void Legend::Add(Swatch swatch, const std::string& text) {
  items_.push_back({std::move(swatch), Wrap(text, kLegendLineChars)});
}

// The base positions when no drawn size sits at them, and the drawn sizes.
void Legend::SizeRows(std::optional<int> base_size) {
  const QRVGradeFile& doc = picture_.doc;
  const std::vector<int>& sizes = picture_.nest.sizes;
  const std::vector<bool>& at_base = picture_.at_base;
  const Swatch base_swatch = LineSwatch("#000000", 2.4);
  const bool base_drawn =
      std::find(at_base.begin(), at_base.end(), true) != at_base.end();
  if (!base_drawn) {
    Add(base_swatch,
        base_size ? "base positions (= " + SizeDisplayName(doc, *base_size) +
                        ", not drawn)"
                  : "base positions (no size)");
  }
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    std::string text = SizeDisplayName(doc, sizes[s]);
    if (at_base[s]) text += " = base";
    if (picture_.options.stage == Stage::kConverted &&
        picture_.options.passes.size_added && sizes[s] == 2) {
      text += ", added as a copy of " + SizeDisplayName(doc, 1);
    }
    Add(at_base[s] ? base_swatch : LineSwatch(SizeColour(s, sizes.size()), 2),
        text);
  }
}

// The lines in the picture by their roles, as the export takes them: the
// outline (the export's boundary, whatever its type), the notches and
// drill holes, the internal lines by type, the dashed "G" lines.
void Legend::LineTypeRows() {
  const QRVGradeFile& doc = picture_.doc;
  const interchange::LineRoles& roles = picture_.roles;
  bool drawn = false;
  bool notches = false;
  bool drill_holes = false;
  bool g_lines = false;
  std::string internal_types;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    if (line.points.empty()) continue;
    drawn = true;
    const LineStyle& style = picture_.StyleOf(l);
    if (&style == &kOutline) continue;
    if (l < roles.roles.size() &&
        roles.roles[l] == interchange::LineRole::kPoint) {
      const bool notch = roles.layers[l] == interchange::kNotchLayer;
      notches = notches || notch;
      drill_holes = drill_holes || !notch;
    } else if (&style == &kGLine) {
      g_lines = true;
    } else if (internal_types.find(line.line_type) == std::string::npos) {
      internal_types += line.line_type;
    }
  }
  std::sort(internal_types.begin(), internal_types.end());
  Gap();
  if (roles.boundary && *roles.boundary < doc.lines.size()) {
    Add(LineSwatch("#000000", kOutline.base_px),
        "outline (boundary, type " +
            TypeName(doc.lines[*roles.boundary]->line_type) + ")");
  } else if (drawn) {
    Add(Swatch{}, "no outline: no closed line of at least three points");
  }
  if (!internal_types.empty()) {
    Add(LineSwatch("#000000", kInternal.base_px),
        std::string(internal_types.size() == 1 ? "internal line (type "
                                               : "internal lines (types ") +
            TypeList(internal_types) + ")");
  }
  if (notches) {
    Add(Swatch{}, "notch (one-point line of type " +
                      TypeName(interchange::kDefaultNotchType) + ")");
  }
  if (drill_holes) {
    Add(Swatch{}, "drill hole (one-point line of type " +
                      TypeName(interchange::kDefaultDrillHoleType) + ")");
  }
  if (g_lines) {
    Add(LineSwatch("#000000", kGLine.base_px, true), "line type G (dashed)");
  }
}

// The marks in the picture.
void Legend::MarkRows() {
  const QRVGradeFile& doc = picture_.doc;
  bool graded = false, promoted = false, corner = false, ungraded = false;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      const OutputRole role = picture_.nest.plan.Role(l, i);
      graded = graded || role == OutputRole::kGraded;
      promoted = promoted || role == OutputRole::kPromoted;
      ungraded = ungraded || role == OutputRole::kUngraded;
      corner = corner || AttributeHasAny(*line.points[i], "N");
    }
  }
  const MarkSet marks = picture_.options.marks;
  if (marks == MarkSet::kNone) return;
  ungraded =
      ungraded && (marks == MarkSet::kGraded || !picture_.nest.sizes.empty());
  Gap();
  if (graded) {
    Add(MarkSwatch(Swatch::Kind::kGraded), "graded point");
  }
  if (promoted) {
    Add(MarkSwatch(Swatch::Kind::kPromoted), "promoted point (interpolated)");
  }
  if (corner) {
    Add(MarkSwatch(Swatch::Kind::kCorner), "corner (N)");
  }
  if (ungraded) {
    Add(MarkSwatch(Swatch::Kind::kUngraded),
        marks == MarkSet::kAll
            ? "ungraded: position interpolated for display, not stored in "
              "the file"
            : "ungraded point, marked at its base position only: its sizes "
              "are interpolated for display, not stored in the file");
  }
}

// A closing copy whose numbers differ from its first point's is named in
// the legend: it carries no label of its own.
void Legend::ClosingCopyRows() {
  const QRVGradeFile& doc = picture_.doc;
  std::size_t named = 0;
  std::size_t more = 0;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    if (line.points.empty() || !IsClosingCopy(line, line.points.size() - 1)) {
      continue;
    }
    const std::string copy = LabelText(picture_, l, line.points.size() - 1);
    const std::string first = LabelText(picture_, l, 0);
    if (copy == first || copy.empty()) continue;
    if (named == kMaxClosingRows) {
      ++more;
      continue;
    }
    if (named == 0) Gap();
    Add(Swatch{},
        copy + ": closing copy of " +
            (first.empty() ? std::string("the line's first point") : first));
    ++named;
  }
  if (more > 0) {
    Add(Swatch{}, "and " +
                      Plural(static_cast<std::int64_t>(more),
                             "more closing copy", "more closing copies") +
                      ", numbered apart");
  }
}

void Legend::Arrange(double column_px) {
  const double drawing_rows = column_px / kLegendRow;
  rows_per_column_ = std::max<std::size_t>(
      static_cast<std::size_t>(std::max(drawing_rows, 0.0)), kMinLegendRows);
  std::size_t rows_used = 0;  // In the last column.
  for (const Item& item : items_) {
    const std::size_t rows = std::max<std::size_t>(item.lines.size(), 1);
    if (columns_ == 0 || rows_used + rows > rows_per_column_) {
      ++columns_;
      rows_used = 0;
    }
    item_row_.push_back((columns_ - 1) * rows_per_column_ + rows_used);
    rows_used += rows;
    most_rows_ = std::max(most_rows_, rows_used);
  }
}

double Legend::width() const {
  return static_cast<double>(columns_) * kLegendColumnWidth;
}

double Legend::height() const {
  return static_cast<double>(most_rows_) * kLegendRow;
}

void Legend::SetLabelsDropped(std::int64_t labels_dropped) {
  if (labels_note_ < items_.size()) {
    items_[labels_note_].lines =
        labels_dropped > 0 ? Wrap(Plural(labels_dropped, "label", "labels") +
                                      " left out for lack of room",
                                  kLegendLineChars)
                           : std::vector<std::string>{};
  }
}

void Legend::Draw(double x, double top, std::int64_t labels_dropped,
                  std::string* out) {
  SetLabelsDropped(labels_dropped);
  *out +=
      "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"11\" "
      "fill=\"#000000\">\n";
  for (std::size_t k = 0; k < items_.size(); ++k) {
    const Item& item = items_[k];
    if (item.lines.empty() ||
        (item.lines.size() == 1 && item.lines[0].empty())) {
      continue;
    }
    const std::size_t row = item_row_[k];
    *out += "<g transform=\"translate(";
    AppendPx(
        x + static_cast<double>(row / rows_per_column_) * kLegendColumnWidth,
        out);
    *out += ' ';
    AppendPx(top + static_cast<double>(row % rows_per_column_) * kLegendRow +
                 kLegendRow / 2,
             out);
    *out += ")\">" + SvgSwatch(item.swatch) + "<text x=\"34\" y=\"4\">";
    for (std::size_t i = 0; i < item.lines.size(); ++i) {
      const std::string text = XmlText(item.lines[i]);
      if (i == 0) {
        *out += text;
      } else {
        *out += "<tspan x=\"34\" dy=\"16\">" + text + "</tspan>";
      }
    }
    *out += "</text></g>\n";
  }
  *out += "</g>\n";
}

}  // namespace tolvan::render
