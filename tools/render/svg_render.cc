#include "render/svg_render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/point_list.h"
#include "output/plan.h"
#include "render/headings.h"
#include "render/label_layout.h"
#include "render/legend.h"
#include "render/nest_drawing.h"
#include "render/picture.h"
#include "render/picture_text.h"
#include "render/point_labels.h"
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
constexpr double kNoteCharPx = 6.2;  // Mean advance at 11 pixels.
constexpr char kGridColour[] = "#E3E3E3";

// The text is handed on once it has grown past this.
constexpr std::size_t kSpillBytes = std::size_t{64} << 10;

// Lays the picture out and writes it part by part: the title and its
// notes, the grid, the nest's lines and marks, the labels, the legend and
// the scale bar; the text goes to the sink in blocks as it is made.
class SvgBuilder : private TextSpill {
 public:
  SvgBuilder(const QRVGradeFile& doc, const RenderOptions& options,
             RenderStats* stats, const SvgSink& sink)
      : doc_(doc),
        options_(options),
        stats_(stats),
        sink_(sink),
        nest_(doc, options),
        sizes_(nest_.sizes),
        picture_(doc, options, nest_) {
    if (options.before != nullptr && options.stage == Stage::kConverted) {
      std::vector<int> before_sizes;
      for (const int size : sizes_) {
        if (size <= options.before->size_count) before_sizes.push_back(size);
      }
      before_.emplace(*options.before, PlanMode::kAsLoaded, 0, before_sizes);
      picture_.before = &*before_;
    }
  }

  // Returns false when the sink failed.
  bool Build() {
    const OutputPlan& plan = nest_.plan;
    stats_->unplaced = nest_.positions.unplaced();
    stats_->base_size = plan.BaseSize(std::min(doc_.size_count, kMaxSizes));
    for (const int size : sizes_) picture_.at_base.push_back(plan.AtBase(size));
    Layout();

    out_.reserve(kSpillBytes + 4096);

    Header();
    Grid();
    Spill();
    NestDrawing nest(picture_, stats_, &out_, this);
    nest.Lines();
    Spill();
    nest.Marks();
    Spill();
    DrawLabels(picture_, LabelRegion(), options_.labels, stats_, &out_);
    Spill();
    legend_->Draw(legend_x_, top_, stats_->labels_dropped, &out_);
    ScaleBar();
    out_ += "</svg>\n";
    HandOn();
    return ok_;
  }

 private:
  bool Diff() const { return before_.has_value(); }

  void Spill() override {
    if (out_.size() >= kSpillBytes) HandOn();
  }
  void HandOn() {
    ok_ = ok_ && sink_(out_);
    out_.clear();
  }

  void Layout() {
    Box& box = picture_.box;
    Mapping& map = picture_.map;
    for (const auto& line : doc_.lines) {
      for (const auto& point : line->points) box.Add(point->x, point->y);
    }
    box.Add(nest_.positions.box());
    if (before_) box.Add(before_->positions.box());
    if (box.Empty()) box.Add(0, 0);
    const double width = static_cast<double>(box.max_x - box.min_x);
    const double height = static_cast<double>(box.max_y - box.min_y);
    const double extent = std::max({width, height, 1.0});
    map.scale = std::max(options_.extent_px, 50) / extent;
    draw_width_ = std::max(width * map.scale, 1.0);
    draw_height_ = std::max(height * map.scale, 1.0);
    step_ = ChooseScaleStep(std::max(draw_width_, draw_height_) / 4 / map.scale,
                            options_.unit ? &*options_.unit : nullptr);

    legend_.emplace(picture_, stats_->base_size, step_);
    legend_->Arrange(draw_height_ + 2 * kMargin);
    legend_x_ = kMargin + draw_width_ + kMargin;
    width_ = std::ceil(legend_x_ + legend_->width() + kMargin);

    const std::string note = Note();
    if (!note.empty()) {
      const auto chars = static_cast<std::size_t>(
          std::max((width_ - 2 * kMargin) / kNoteCharPx, 40.0));
      notes_ = Wrap(note, chars);
    }
    top_ = kTitleHeight + static_cast<double>(notes_.size()) * kNoteLine;
    map.tx = kMargin - map.scale * static_cast<double>(box.min_x);
    map.ty = top_ + kMargin + map.scale * static_cast<double>(box.max_y);
    const double legend_bottom = top_ + legend_->height() + kMargin;
    height_ = std::ceil(
        std::max(top_ + kMargin + draw_height_ + kMargin + kScaleBarHeight,
                 legend_bottom));
  }

  std::string Note() const { return PictureNote(options_, Diff()); }

  void Header() {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ +=
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\"";
    if (options_.true_size && options_.unit) {
      // Millimetres per pixel, so that a file unit measures its length.
      const interchange::FileUnit& unit = *options_.unit;
      const double unit_mm =
          unit.length().ToDouble() *
          (unit.system() == interchange::LengthSystem::kEnglish ? 25.4 : 1);
      const double mm_per_px = unit_mm / picture_.map.scale;
      out_ += " width=\"";
      AppendMm(width_ * mm_per_px);
      out_ += "mm\" height=\"";
      AppendMm(height_ * mm_per_px);
      out_ += "mm\"";
    } else {
      out_ += " width=\"";
      AppendInt(static_cast<std::int64_t>(width_), &out_);
      out_ += "\" height=\"";
      AppendInt(static_cast<std::int64_t>(height_), &out_);
      out_ += '"';
    }
    out_ += " viewBox=\"0 0 ";
    AppendInt(static_cast<std::int64_t>(width_), &out_);
    out_ += ' ';
    AppendInt(static_cast<std::int64_t>(height_), &out_);
    out_ += "\">\n";

    const std::string escaped = XmlText(Title());
    out_ += "<title>" + escaped + "</title>\n";
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
    out_ += "<g font-family=\"sans-serif\" fill=\"#000000\">\n";
    out_ += "<text x=\"24\" y=\"20\" font-size=\"15\" font-weight=\"bold\">" +
            escaped + "</text>\n";
    out_ += "<text class=\"subtitle\" x=\"24\" y=\"36\" font-size=\"11\">" +
            Subtitle() + "</text>\n";
    for (std::size_t i = 0; i < notes_.size(); ++i) {
      out_ += "<text class=\"note\" x=\"24\" y=\"";
      AppendPx(36 + kNoteLine * static_cast<double>(i + 1), &out_);
      out_ += "\" font-size=\"11\">" + notes_[i] + "</text>\n";
    }
    out_ += "</g>\n";
  }

  void AppendMm(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", mm);
    out_ += text;
  }

  std::string Title() const { return PictureTitle(doc_); }

  // What is drawn, how many sizes, and which is the base size; escaped.
  std::string Subtitle() const {
    return XmlText(PictureSubtitle(doc_, options_, Diff(), sizes_.size(),
                                   stats_->base_size));
  }

  // Lines at every multiple of the scale bar's step across the drawing,
  // behind it.
  void Grid() {
    if (!options_.grid) return;
    const Box& box = picture_.box;
    const Mapping& map = picture_.map;
    const double step = step_.units;
    const auto first = [step](std::int64_t low) {
      return std::ceil(static_cast<double>(low) / step);
    };
    const auto last = [step](std::int64_t high) {
      return std::floor(static_cast<double>(high) / step);
    };
    const double left = map.X(static_cast<double>(box.min_x));
    const double right = map.X(static_cast<double>(box.max_x));
    const double top = map.Y(static_cast<double>(box.max_y));
    const double bottom = map.Y(static_cast<double>(box.min_y));
    out_ += "<g class=\"grid\" fill=\"none\" stroke=\"";
    out_ += kGridColour;
    out_ += "\" stroke-width=\"1\">\n<path d=\"";
    for (double k = first(box.min_x); k <= last(box.max_x); ++k) {
      out_ += 'M';
      AppendPx(map.X(k * step), &out_);
      out_ += ' ';
      AppendPx(top, &out_);
      out_ += 'V';
      AppendPx(bottom, &out_);
    }
    for (double k = first(box.min_y); k <= last(box.max_y); ++k) {
      out_ += 'M';
      AppendPx(left, &out_);
      out_ += ' ';
      AppendPx(map.Y(k * step), &out_);
      out_ += 'H';
      AppendPx(right, &out_);
    }
    out_ += "\"/>\n</g>\n";
  }

  // Where labels may go: the drawing and its margin, not the title, the
  // legend or the scale bar.
  LabelBox LabelRegion() const {
    return {2, top_ + 2, legend_x_ - 6,
            top_ + kMargin + draw_height_ + kMargin - 2};
  }

  void ScaleBar() {
    const double px = step_.units * picture_.map.scale;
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
  const SvgSink& sink_;
  bool ok_ = true;
  const Nest nest_;
  const std::vector<int>& sizes_;
  // The nest as loaded under it, for --diff.
  std::optional<Nest> before_;
  Picture picture_;
  std::optional<Legend> legend_;
  ScaleStep step_;
  double draw_width_ = 0;
  double draw_height_ = 0;
  double top_ = kTitleHeight;  // Where the drawing's top margin starts.
  double legend_x_ = 0;
  double width_ = 0;
  double height_ = 0;
  std::vector<std::string> notes_;
  std::string out_;
};

}  // namespace

std::string RenderSvg(const QRVGradeFile& doc, const RenderOptions& options,
                      RenderStats* stats) {
  std::string svg;
  (void)RenderSvgTo(
      doc, options,
      [&svg](std::string_view text) {
        svg += text;
        return true;
      },
      stats);
  return svg;
}

bool RenderSvgTo(const QRVGradeFile& doc, const RenderOptions& options,
                 const SvgSink& sink, RenderStats* stats) {
  RenderStats local;
  if (stats == nullptr) stats = &local;
  *stats = RenderStats();
  return SvgBuilder(doc, options, stats, sink).Build();
}

}  // namespace tolvan::render
