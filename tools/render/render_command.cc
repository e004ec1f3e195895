// tolvan render IN -o OUT.svg: a picture of the piece's size nest, as the
// converted file describes it, as the file is when it needs no conversion,
// as loaded with --before, or both over each other with --diff. Nothing but
// the picture is written.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>

#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "files/file_walk.h"
#include "files/output_guard.h"
#include "files/standard_output.h"
#include "files/standard_streams.h"
#include "interchange/units.h"
#include "model/result.h"
#include "model/run_state.h"
#include "output/plan.h"
#include "output/replace_file.h"
#include "output/sink.h"
#include "pieces/line_roles.h"
#include "plugin/run.h"
#include "render/doc_copy.h"
#include "render/paper.h"
#include "render/pdf_render.h"
#include "render/rasterise.h"
#include "render/svg_render.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kFooter[] =
    "The picture shows every line of the piece in every size drawn over each "
    "other, one colour per size, with the base positions (the point records' "
    "x and y) in black on top; the base size, the first whose positions are "
    "the base positions, is named in the title. The outline, the line that "
    "export takes as the boundary (its largest closed line of blank type, "
    "else of any type, or of type T with --boundary T), is drawn heavier "
    "whatever its type, lines of type G dashed. Squares mark graded "
    "points, diamonds the points the conversion writes as graded (promoted), "
    "dots the corner points (\"N\" in the code), hollow circles the "
    "ungraded points at their base positions (with --marks all in every "
    "size, where they are interpolated for display and not stored in the "
    "file). Without options the piece is drawn as the "
    "converted file describes it, or as it is when it needs no conversion; "
    "--before draws it as loaded, --diff as loaded in grey under the "
    "converted piece. See docs/render.md.\n"
    "IN '-' reads the grade file from standard input. OUT is an SVG file, a "
    "PNG when its name ends in .png (rsvg-convert draws it), or a PDF at true "
    "size when it ends in .pdf (--units required): on one page when the "
    "piece fits the paper, else tiled over overlapping pages with alignment "
    "marks after a first page with the legend, test squares and a page map; "
    "each size is a layer of its own. OUT '-' writes the SVG to standard "
    "output and the outcome to standard error. A name that asks for another "
    "kind of picture (.jpg, .eps, ...) is refused.\n"
    "\n"
    "Exit codes:\n"
    "  0  the picture was written\n"
    "  2  bad command line (also: an unknown size, a --units length that "
    "cannot be read, OUT or its PNG is IN, OUT asks for another kind of "
    "picture, --png with a PNG, a PDF or '-' as OUT, a PDF or --true-size "
    "without --units, --true-size without an SVG, --marks unknown, "
    "--paper, --margin or --overlap that cannot be read or leave no room, or "
    "without a PDF, --boundary T without a closed line of type T)\n"
    "  3  the input cannot be opened\n"
    "  4  the picture (or the PNG) cannot be written, or standard output "
    "cannot be written\n"
    "  5  a record of the input cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark\n"
    "  7  the run failed inside the library (out of memory)";

// Draws the piece once the passes have run: as loaded (--before), as
// converted when the file needs conversion, as it was loaded when it does
// not, and both with --diff. Its lines are drawn by their roles as the
// export takes them from the piece it reads (the converted file, or the
// file as loaded when it needs no conversion), whatever is drawn. The
// picture is drawn with `options`, which it completes for what it draws.
class Drawer : public RunObserver {
 public:
  // The SVG's text goes to `sink` as it is drawn; with `print`, the
  // picture is a PDF on its pages, made whole in `pdf`.
  Drawer(bool before, bool diff, const std::string& sizes,
         std::optional<char> boundary, render::RenderOptions* options,
         const render::SvgSink& sink, const render::PrintOptions* print)
      : before_(before),
        diff_(diff),
        sizes_(sizes),
        boundary_(boundary),
        options_(*options),
        sink_(sink),
        print_(print) {}
  void Loaded(const QRVGradeFile& doc) override {
    // After an INTER mark the piece was not read whole: nothing is drawn.
    if (Marked(doc)) return;
    loaded_ = std::make_unique<render::DocumentCopy>(doc);
  }
  void Normalised(const QRVGradeFile& doc,
                  const NormaliseOutcome& outcome) override {
    if (loaded_ == nullptr) return;
    if (Classify(outcome.changed ? doc : loaded_->doc(), outcome)) {
      if (before_) {
        Draw(loaded_->doc(), render::Stage::kLoaded, NormaliseOutcome{});
      } else if (diff_) {
        options_.before = &loaded_->doc();
        options_.needs_conversion = outcome.changed;
        Draw(doc, render::Stage::kConverted, outcome);
      } else if (outcome.changed) {
        loaded_.reset();  // Not drawn: it goes before the picture is made.
        Draw(doc, render::Stage::kConverted, outcome);
      } else {
        Draw(loaded_->doc(), render::Stage::kAsIs, outcome);
      }
    }
    options_.before = nullptr;
    options_.line_roles = nullptr;
    loaded_.reset();
  }
  bool drew = false;  // The picture was drawn (the SVG handed to the sink).
  std::string pdf;    // The PDF, when the picture is one.
  std::string sizes_error;
  std::string boundary_error;  // No closed line of the --boundary type.
  std::string pdf_error;
  render::PrintLayout layout;
  render::Stage stage = render::Stage::kConverted;
  render::RenderStats stats;

 private:
  void Draw(const QRVGradeFile& doc, render::Stage drawn,
            const NormaliseOutcome& outcome) {
    if (!sizes_.empty() &&
        !render::ParseSizeList(doc, sizes_, &options_.sizes, &sizes_error)) {
      return;
    }
    stage = drawn;
    options_.stage = drawn;
    options_.highest_number = outcome.highest;
    options_.passes = outcome.stats;
    drew = true;
    if (print_ == nullptr) {
      (void)render::RenderSvgTo(doc, options_, sink_, &stats);
    } else if (!render::RenderPdf(doc, options_, *print_, &pdf, &stats, &layout,
                                  &pdf_error)) {
      pdf.clear();
    }
  }

  // The roles of the lines of `exported`, the document the export reads,
  // as it describes the piece (the converted file's plan when the file
  // needs conversion). False, with boundary_error, when --boundary names a
  // type without such a line; a piece without a closed line is drawn
  // without an outline.
  bool Classify(const QRVGradeFile& exported, const NormaliseOutcome& outcome) {
    const OutputPlan plan(
        exported, outcome.changed ? PlanMode::kConverted : PlanMode::kAsLoaded,
        outcome.changed ? outcome.highest : 0);
    interchange::LineRoleError error;
    if (!interchange::ClassifyLines(interchange::ShapesOf(exported, plan),
                                    {boundary_, {}}, &roles_, &error) &&
        error.option) {
      boundary_error = std::move(error.message);
      return false;
    }
    options_.line_roles = &roles_;
    return true;
  }

  static bool Marked(const QRVGradeFile& doc) {
    return doc.run != nullptr && doc.run->inter_flag != 0;
  }

  const bool before_;
  const bool diff_;
  const std::string& sizes_;            // --sizes.
  const std::optional<char> boundary_;  // --boundary.
  interchange::LineRoles roles_;
  render::RenderOptions& options_;
  const render::SvgSink& sink_;
  const render::PrintOptions* print_;
  // The document as loaded, until the passes have run.
  std::unique_ptr<render::DocumentCopy> loaded_;
};

// Where the picture's text goes as it is drawn: OUT, through the guard and
// replaced only once the picture is whole; standard output; or, for a PNG,
// a scratch file of the tool's own that the rasteriser reads. Opened by the
// first block, so that a run that draws nothing touches nothing; after a
// failure it takes nothing more and keeps why.
class PictureOutput {
 public:
  enum class Kind { kFile, kStandardOutput, kScratch };

  PictureOutput(Kind kind, OutputGuard* guard, const std::string& path)
      : kind_(kind), guard_(*guard), path_(path) {}

  bool Take(std::string_view text) {
    if (!why_.empty()) return false;
    switch (kind_) {
      case Kind::kStandardOutput:
        // A failure is kept for FlushStandardOutput.
        WriteStandardOutput(text);
        return true;
      case Kind::kScratch:
        if (!scratch_.is_open() && !scratch_.Create(true, &why_)) return false;
        return scratch_.Append(text, &why_);
      case Kind::kFile:
        if (!opened_) {
          if (!guard_.Open(path_, &file_, &why_)) return false;
          opened_ = true;
        }
        if (file_.Write(text)) return true;
        WriteFailed();
        return false;
    }
    return false;
  }

  // Makes OUT the picture (kFile). False, with why(), when that or a write
  // before failed.
  bool Finish() {
    if (!why_.empty()) return false;
    if (kind_ != Kind::kFile || file_.Commit()) return true;
    WriteFailed();
    return false;
  }

  // Why the picture could not be kept or written; empty when it could.
  const std::string& why() const { return why_; }
  // The scratch file's path (kScratch).
  const std::string& scratch_path() const { return scratch_.path(); }

 private:
  void WriteFailed() {
    why_ = DescribeIoError(file_.error());
    if (!file_.direct()) why_ += "; it was left as it was";
  }

  const Kind kind_;
  OutputGuard& guard_;
  const std::string& path_;
  ReplaceFile file_;  // Discarded unless Finish commits it.
  bool opened_ = false;
  ScratchFile scratch_;
  std::string why_;
};

class RenderCommand : public Command {
 public:
  void Configure(Arguments& arguments) override {
    arguments
        .Positional("IN", &input_,
                    "The grade file to draw; '-' for standard input")
        .Required()
        .NamesAFile("grd");
    arguments
        .Option("-o,--output", &output_,
                "The picture to write: SVG, PNG when OUT ends in .png, a "
                "true-size PDF when it ends in .pdf (--units required); "
                "'-' writes the SVG to standard output")
        .ValueName("OUT")
        .NamesAFile("svg png pdf")
        .Required();
    arguments.Option("--sizes", &sizes_,
                     "Sizes to draw, comma-separated: names from the size "
                     "table or 1-based indices ('#3' is always an index); all "
                     "sizes when omitted");
    arguments.Flag("--labels", &options_.labels,
                   "Write point and rule numbers beside the points");
    arguments
        .Option("--marks", &marks_,
                "Which points get marks: graded (default: the points with "
                "a rule and the corners, ungraded points a hollow circle "
                "at the base only), all (hollow circles in every size too) "
                "or none")
        .ValueName("SET")
        .OneOf({"graded", "all", "none"});
    boundary_option_ =
        &arguments
             .Option("--boundary", &boundary_,
                     "The line type of the outline, as export --boundary: "
                     "its largest closed line (default: blank type, then "
                     "any)")
             .ValueName("T");
    const Argument& before = arguments.Flag(
        "--before", &before_, "Draw the piece as loaded, before normalisation");
    arguments
        .Flag("--diff", &diff_,
              "Draw the piece as loaded in grey under the piece as "
              "converted, in colour")
        .Excludes(before);
    arguments
        .Option("--units", &units_,
                "Length of one file unit, such as 0.1mm, 1mm, 1cm or "
                "0.001in: the scale bar and the grid in real lengths; the "
                "scale of a PDF")
        .Offers(UsualFileUnits());
    arguments.Flag("--true-size", &options_.true_size,
                   "With --units: the SVG's width and height in millimetres, "
                   "so that it opens and prints at 1:1");
    arguments.Flag("--grid", &options_.grid,
                   "Draw a grid at the scale bar's length behind the piece");
    arguments.Flag("--png", &png_,
                   "Also write a PNG beside OUT (OUT with .png), with "
                   "rsvg-convert");
    arguments
        .Option("--paper", &paper_,
                "PDF only: a4 (default), a3, a0, letter, ... (-landscape "
                "turns it), WxH in mm (or cm, in), or roll:W for one page "
                "of a roll W wide")
        .ValueName("PAPER")
        .Offers({"a4", "a3", "a2", "a1", "a0", "letter", "legal", "tabloid",
                 "a4-landscape", "a3-landscape"});
    arguments
        .Option("--margin", &margin_,
                "PDF only: the margin on every side of a page (default "
                "10mm; mm, cm or in)")
        .ValueName("LEN");
    arguments
        .Option("--overlap", &overlap_,
                "PDF only: what neighbouring tiles share (default 10mm)")
        .ValueName("LEN");
    arguments
        .Option("--extent", &options_.extent_px,
                "Pixels for the longer side of the piece (default 800)")
        .ValueName("N")
        .InRange(50, 20000);
    arguments.VerbosityFlags(&verbosity_, "Say nothing but errors",
                             "Also count what the picture shows");
    arguments.Footer(kFooter);
  }

  int Run() override {
    CheckOutputs();
    // Into standard error itself the piece would be followed by messages.
    const Messages messages("render", OutputGuard::IsStandardError(output_)
                                          ? Verbosity::kQuiet
                                          : verbosity_);
    std::string input_path;
    if (std::string why; !standard_input_.PathFor(input_, &input_path, &why)) {
      messages.Error(why);
      return kExitInputNotOpened;
    }
    ParseUnits();
    options_.marks = marks_ == "all"    ? render::MarkSet::kAll
                     : marks_ == "none" ? render::MarkSet::kNone
                                        : render::MarkSet::kGraded;
    const bool pdf = PictureFor() == Picture::kPdf;
    if (pdf) ParsePrint();
    if (options_.true_size && !options_.unit) {
      throw UsageError(
          "--true-size needs the length of a file unit: give --units (such "
          "as --units 0.1mm)");
    }
    PictureOutput out(OutputKind(), &guard_, output_);
    const render::SvgSink sink = [&out](std::string_view text) {
      return out.Take(text);
    };
    Drawer drawer(before_, diff_, sizes_, BoundaryType(), &options_, sink,
                  pdf ? &print_ : nullptr);
    const RunOutcome run = DrawInRun(input_path, &drawer);

    // A file that does not load, or whose INTER mark cut it short, has no
    // piece worth drawing.
    if (!drawer.pdf_error.empty()) {
      messages.Error("cannot put the PDF together: " + drawer.pdf_error);
      return kExitOutputNotWritten;
    }
    if (!run.loaded || run.inter || run.result == kRunFailedInLibrary ||
        !drawer.drew) {
      messages.Error(InputName(input_) + ": " +
                     DescribeResult(run, input_path));
      return ExitCodeForResult(run.result);
    }
    const render::RenderStats& stats = drawer.stats;
    if (stats.unplaced > 0) {
      messages.Warning(InputName(input_) + ": " +
                       std::to_string(stats.unplaced) +
                       " positions do not fit 32 bits and are left out");
    }
    const int written = WritePicture(&out, drawer.pdf, messages);
    if (written != kExitOk) return written;
    SayDrawn(drawer.stage, stats, pdf ? &drawer.layout : nullptr, messages);
    return kExitOk;
  }

 private:
  // --units: the length of one file unit.
  void ParseUnits() {
    if (units_.empty()) return;
    std::string error;
    options_.unit = interchange::FileUnit::Parse(units_, &error);
    if (!options_.unit) throw UsageError("--units: " + error);
  }

  // --boundary T: the line type of the outline, as the export takes it.
  std::optional<char> BoundaryType() const {
    if (boundary_option_ == nullptr || !boundary_option_->given()) {
      return std::nullopt;
    }
    std::string error;
    const std::optional<char> type =
        interchange::ParseBoundaryType(boundary_, &error);
    if (!type) throw UsageError(error);
    return type;
  }

  // --paper, --margin and --overlap, for a PDF; a PDF needs --units.
  void ParsePrint() {
    if (!options_.unit) {
      throw UsageError(
          "a PDF is printed at true size: give the length of a file unit "
          "with --units (such as --units 0.1mm)");
    }
    std::string error;
    if (!paper_.empty()) {
      const std::optional<render::Paper> paper =
          render::ParsePaper(paper_, &error);
      if (!paper) throw UsageError("--paper " + error);
      print_.paper = *paper;
    }
    for (auto [text, value, name] :
         {std::tuple{&margin_, &print_.margin, "--margin "},
          std::tuple{&overlap_, &print_.overlap, "--overlap "}}) {
      if (text->empty()) continue;
      const std::optional<double> length =
          render::ParsePrintLength(*text, &error);
      if (!length) throw UsageError(name + error);
      *value = *length;
    }
    if (const std::string why = render::CheckPrint(print_); !why.empty()) {
      throw UsageError(why);
    }
  }

  // Runs the conversion on the file at `input_path` for `drawer` to draw,
  // writing nothing. An unknown size in --sizes is a usage error.
  static RunOutcome DrawInRun(const std::string& input_path, Drawer* drawer) {
    CountingSink sink;  // The converted file itself is not wanted.
    RunRequest request;
    request.input_path = input_path.c_str();
    request.sink = &sink;
    request.observer = drawer;
    const RunOutcome run = RunConversion(request);
    if (!drawer->boundary_error.empty()) {
      throw UsageError(drawer->boundary_error);
    }
    if (!drawer->sizes_error.empty()) throw UsageError(drawer->sizes_error);
    return run;
  }

  // Says what was drawn where, and with -v what the picture shows.
  void SayDrawn(render::Stage stage, const render::RenderStats& stats,
                const render::PrintLayout* layout,
                const Messages& messages) const {
    std::string line = InputName(input_) + ": drawn " + DrawnAs(stage) +
                       " to " + OutputName(output_);
    if (layout != nullptr) line += PrintedAs(*layout);
    if (png_) line += " and " + Escaped(render::PngPathFor(output_));
    if (stats.labels_dropped > 0) {
      line += " (" + std::to_string(stats.labels_dropped) +
              (stats.labels_dropped == 1 ? " label" : " labels") +
              " left out for lack of room)";
    }
    // After a picture that went to standard output or to a descriptor, the
    // line would follow its bytes there: it goes to standard error.
    if (IsStandardStream(output_) || OwnDescriptorOf(output_) >= 0) {
      messages.Info(line);
    } else if (!messages.quiet()) {
      WriteStandardOutput(line + "\n");
    }
    messages.Detail(InputName(input_) + ": " +
                    std::to_string(stats.size_paths) + " size paths, " +
                    std::to_string(stats.graded_marks) + " graded, " +
                    std::to_string(stats.promoted_marks) + " promoted, " +
                    std::to_string(stats.corner_marks) + " corner and " +
                    std::to_string(stats.ungraded_marks) + " ungraded marks, " +
                    std::to_string(stats.labels_placed) + " labels");
  }

  // ", 7 pages of A4 (3 rows and 3 columns of tiles, 2 blank left out)".
  std::string PrintedAs(const render::PrintLayout& layout) const {
    std::string text = ", " + std::to_string(layout.pages) +
                       (layout.pages == 1 ? " page of " : " pages of ") +
                       print_.paper.name;
    if (layout.tiled) {
      text += " (" + std::to_string(layout.rows) + " by " +
              std::to_string(layout.columns) + " tiles";
      if (!layout.left_out.empty()) {
        text +=
            ", " + std::to_string(layout.left_out.size()) + " blank left out";
      }
      text += ")";
    }
    return text;
  }

  // The kind of picture OUT asks for: SVG, PNG when it ends in .png, PDF
  // when it ends in .pdf; '-' and the tool's descriptors take SVG text.
  enum class Picture { kSvg, kPng, kPdf };

  Picture PictureFor() const {
    if (IsStandardStream(output_) || OwnDescriptorOf(output_) >= 0) {
      return Picture::kSvg;
    }
    std::string extension = fs::path(output_).extension().string();
    for (char& c : extension) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == ".png") return Picture::kPng;
    if (extension == ".pdf") return Picture::kPdf;
    // A name that asks for another kind of picture would get SVG text.
    for (const char* other : {".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff",
                              ".webp", ".eps", ".ps"}) {
      if (extension == other) {
        throw UsageError("OUT " + Quoted(output_) +
                         ": render writes SVG (any other name, or '-'), "
                         "PNG (a name ending in .png) or PDF (.pdf), not " +
                         extension);
      }
    }
    return Picture::kSvg;
  }

  // Where the SVG text goes as it is drawn, for OUT.
  PictureOutput::Kind OutputKind() const {
    if (IsStandardStream(output_)) return PictureOutput::Kind::kStandardOutput;
    if (PictureFor() == Picture::kPng) return PictureOutput::Kind::kScratch;
    return PictureOutput::Kind::kFile;
  }

  // Ends the picture that went to `out` as it was drawn: SVG text, or a PNG
  // rasterised from it, with --png also the PNG beside OUT; or writes the
  // PDF `pdf` to OUT. Returns the exit code.
  int WritePicture(PictureOutput* out, const std::string& pdf,
                   const Messages& messages) {
    if (IsStandardStream(output_)) {
      if (std::string reason; !FlushStandardOutput(&reason)) {
        messages.Error("cannot write the picture to standard output: " +
                       reason);
        StandardOutputFailureShown();
        return kExitOutputNotWritten;
      }
      return kExitOk;
    }
    if (PictureFor() == Picture::kPdf) {
      if (std::string why; !guard_.WriteWhole(output_, pdf, &why)) {
        messages.Error("cannot write " + Escaped(output_) + ": " + why);
        return kExitOutputNotWritten;
      }
      return kExitOk;
    }
    if (PictureFor() == Picture::kPng) {
      // The rasteriser reads the SVG from a file of the tool's own, which
      // goes when the tool ends.
      if (!out->Finish()) {
        messages.Error("cannot keep the SVG for the PNG: " + out->why());
        return kExitOutputNotWritten;
      }
      if (const std::string error = WritePng(out->scratch_path(), output_);
          !error.empty()) {
        messages.Error(error);
        return kExitOutputNotWritten;
      }
      return kExitOk;
    }
    if (!out->Finish()) {
      messages.Error("cannot write " + Escaped(output_) + ": " + out->why());
      return kExitOutputNotWritten;
    }
    if (!png_) return kExitOk;
    if (const std::string error =
            WritePng(output_, render::PngPathFor(output_));
        !error.empty()) {
      messages.Error(Escaped(output_) + " was written; " + error);
      return kExitOutputNotWritten;
    }
    return kExitOk;
  }

  // Rasterises the SVG at `svg_path` into `png_path`, through the guard.
  // Returns why that failed; empty when the PNG is in place.
  std::string WritePng(const std::string& svg_path,
                       const std::string& png_path) {
    ReplaceFile png;
    std::string error;
    if (!guard_.Open(png_path, &png, &error)) {
      return "cannot write the PNG " + Escaped(png_path) + ": " + error;
    }
    if (render::RasteriseSvgInto(svg_path, &png, &error)) return "";
    return error;
  }

  // Refuses, before anything is written, an SVG or PNG path that is the
  // input, a picture that OUT's name does not fit, and a --png that OUT
  // already is or that would go beside a descriptor or standard output.
  void CheckOutputs() {
    guard_.AddInput(input_);
    guard_.RefuseInput(kStandardStream, "standard output");
    const bool from_stdin = IsStandardStream(input_);
    if (IsStandardStream(output_)) {
      if (png_) {
        throw UsageError(
            "--png writes a file beside OUT, and OUT '-' is standard output");
      }
      return;
    }
    if (guard_.IsInput(output_) || (!from_stdin && SameFile(input_, output_))) {
      throw UsageError("OUT " + Quoted(output_) + " is the input file");
    }
    const Picture picture = PictureFor();
    if (options_.true_size && picture != Picture::kSvg) {
      throw UsageError(
          "--true-size sizes an SVG in millimetres, and OUT " +
          Quoted(output_) + " is not one" +
          (picture == Picture::kPdf ? " (a PDF is at true size already)" : ""));
    }
    if (picture != Picture::kPdf &&
        !(paper_.empty() && margin_.empty() && overlap_.empty())) {
      throw UsageError(
          "--paper, --margin and --overlap lay out the pages of a PDF: OUT " +
          Quoted(output_) + " is not one");
    }
    if (!png_) return;
    if (picture == Picture::kPdf) {
      throw UsageError("--png writes a PNG beside an SVG, and OUT " +
                       Quoted(output_) + " is a PDF");
    }
    if (picture == Picture::kPng) {
      throw UsageError("--png writes a PNG beside OUT, and OUT " +
                       Quoted(output_) + " is a PNG already");
    }
    if (OwnDescriptorOf(output_) >= 0) {
      throw UsageError("--png writes a file beside OUT, and OUT " +
                       Quoted(output_) + " names a descriptor of the tool");
    }
    const std::string png_path = render::PngPathFor(output_);
    if (guard_.IsInput(png_path) ||
        (!from_stdin && SameFile(input_, png_path))) {
      throw UsageError("the PNG " + Quoted(png_path) +
                       " (OUT with .png) is the input file");
    }
    guard_.RefuseSharedFiles({{output_, "OUT"}, {png_path, "the PNG"}});
  }

  // How the message names what was drawn.
  std::string DrawnAs(render::Stage stage) const {
    switch (stage) {
      case render::Stage::kConverted:
        return diff_ ? "as converted over as loaded" : "as converted";
      case render::Stage::kLoaded:
        return "as loaded";
      case render::Stage::kAsIs:
        return "as it is (it needs no conversion)";
    }
    return "";
  }

  std::string input_;
  std::string output_;
  std::string sizes_;
  std::string boundary_;
  const Argument* boundary_option_ = nullptr;
  std::string units_;
  std::string marks_ = "graded";
  std::string paper_;
  std::string margin_;
  std::string overlap_;
  render::PrintOptions print_;
  bool before_ = false;
  bool diff_ = false;
  bool png_ = false;
  Verbosity verbosity_ = Verbosity::kNormal;
  render::RenderOptions options_;
  OutputGuard guard_;
  StandardInput standard_input_;
};

}  // namespace

std::unique_ptr<Command> MakeRenderCommand() {
  return std::make_unique<RenderCommand>();
}

}  // namespace tolvan::cli
