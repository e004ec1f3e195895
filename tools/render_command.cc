// tolvan render IN -o OUT.svg: a picture of the piece's size nest, as the
// converted file describes it, as the file is when it needs no conversion,
// as loaded with --before, or both over each other with --diff. Nothing but
// the picture is written.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "command.h"
#include "file_walk.h"
#include "interchange/units.h"
#include "model/result.h"
#include "outcome.h"
#include "output/replace_file.h"
#include "output/sink.h"
#include "output_guard.h"
#include "plugin/run.h"
#include "render/doc_copy.h"
#include "render/rasterise.h"
#include "render/svg_render.h"
#include "standard_output.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kFooter[] =
    "The picture shows every line of the piece in every size drawn over each "
    "other, one colour per size, with the base positions (the point records' "
    "x and y) in black on top; the base size, the first whose positions are "
    "the base positions, is named in the title. The outline (blank line "
    "type) is drawn heavier, lines of type G dashed. Squares mark graded "
    "points, diamonds the points the conversion writes as graded (promoted), "
    "dots the corner points (\"N\" in the code), hollow circles the "
    "positions of ungraded points, which are interpolated for display and "
    "not stored in the file. Without options the piece is drawn as the "
    "converted file describes it, or as it is when it needs no conversion; "
    "--before draws it as loaded, --diff as loaded in grey under the "
    "converted piece. See docs/render.md.\n"
    "\n"
    "Exit codes:\n"
    "  0  the picture was written\n"
    "  2  bad command line (also: an unknown size, a --units length that "
    "cannot be read, OUT or its PNG is IN, the PNG would replace OUT)\n"
    "  3  the input cannot be opened\n"
    "  4  the picture (or the PNG) cannot be written, or standard output "
    "cannot be written\n"
    "  5  a record of the input cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark\n"
    "  7  the run failed inside the library (out of memory)";

class RenderCommand : public Command {
 public:
  void Configure(CLI::App& app) override {
    app.add_option("IN", input_, "The grade file to draw")->required();
    app.add_option("-o,--output", output_, "The SVG file to write")->required();
    app.add_option("--sizes", sizes_,
                   "Sizes to draw, comma-separated: names from the size "
                   "table or 1-based indices ('#3' is always an index); all "
                   "sizes when omitted");
    app.add_flag("--labels", options_.labels,
                 "Write point and rule numbers beside the points");
    CLI::Option* before = app.add_flag(
        "--before", before_, "Draw the piece as loaded, before normalisation");
    app.add_flag("--diff", diff_,
                 "Draw the piece as loaded in grey under the piece as "
                 "converted, in colour")
        ->excludes(before);
    app.add_option("--units", units_,
                   "Length of one file unit, such as 0.1mm, 1mm, 1cm or "
                   "0.001in: the scale bar and the grid in real lengths");
    app.add_flag("--grid", options_.grid,
                 "Draw a grid at the scale bar's length behind the piece");
    app.add_flag("--png", png_,
                 "Also write a PNG beside OUT (OUT with .png), with "
                 "rsvg-convert");
    app.add_option("--extent", options_.extent_px,
                   "Pixels for the longer side of the piece (default 800)")
        ->check(CLI::Range(50, 20000));
    app.add_flag("-q,--quiet", quiet_, "Say nothing when all went well");
    app.footer(kFooter);
  }

  int Run() override {
    CheckOutputs();
    if (!units_.empty()) {
      std::string error;
      options_.unit = interchange::FileUnit::Parse(units_, &error);
      if (!options_.unit) throw UsageError("--units: " + error);
    }

    // Draws the piece as loaded (--before), or once the passes have run: as
    // converted when the file needs conversion, as it was loaded when it
    // does not, and both with --diff.
    class Drawer : public RunObserver {
     public:
      explicit Drawer(RenderCommand* command) : command_(command) {}
      void Loaded(const QRVGradeFile& doc) override {
        if (command_->before_) {
          Draw(doc, render::Stage::kLoaded, NormaliseOutcome{});
        } else {
          loaded_ = std::make_unique<render::DocumentCopy>(doc);
        }
      }
      void Normalised(const QRVGradeFile& doc,
                      const NormaliseOutcome& outcome) override {
        if (command_->before_ || loaded_ == nullptr) return;
        render::RenderOptions& options = command_->options_;
        if (command_->diff_) {
          options.before = &loaded_->doc();
          options.needs_conversion = outcome.changed;
          Draw(doc, render::Stage::kConverted, outcome);
        } else if (outcome.changed) {
          Draw(doc, render::Stage::kConverted, outcome);
        } else {
          Draw(loaded_->doc(), render::Stage::kAsIs, outcome);
        }
        options.before = nullptr;
        loaded_.reset();
      }
      std::string svg;
      std::string sizes_error;
      render::Stage stage = render::Stage::kConverted;
      render::RenderStats stats;

     private:
      void Draw(const QRVGradeFile& doc, render::Stage drawn,
                const NormaliseOutcome& outcome) {
        render::RenderOptions& options = command_->options_;
        if (!command_->sizes_.empty() &&
            !render::ParseSizeList(doc, command_->sizes_, &options.sizes,
                                   &sizes_error)) {
          return;
        }
        stage = drawn;
        options.stage = drawn;
        options.highest_number = outcome.highest;
        options.passes = outcome.stats;
        svg = render::RenderSvg(doc, options, &stats);
      }
      RenderCommand* command_;
      // The document as loaded, until the passes have run.
      std::unique_ptr<render::DocumentCopy> loaded_;
    } drawer(this);
    CountingSink sink;  // The converted file itself is not wanted.
    RunRequest request;
    request.input_path = input_.c_str();
    request.sink = &sink;
    request.observer = &drawer;
    const RunOutcome run = RunConversion(request);
    if (!drawer.sizes_error.empty()) throw UsageError(drawer.sizes_error);

    // A file that does not load, or whose INTER mark cut it short, has no
    // piece worth drawing.
    if (!run.loaded || run.inter || run.result == kRunFailedInLibrary ||
        drawer.svg.empty()) {
      std::cerr << "tolvan render: " << input_ << ": "
                << DescribeResult(run, input_) << "\n";
      return ExitCodeForResult(run.result);
    }
    const std::string& svg = drawer.svg;
    const render::RenderStats& stats = drawer.stats;
    if (stats.unplaced > 0) {
      std::cerr << "tolvan render: " << input_
                << ": warning: " << stats.unplaced
                << " positions do not fit 32 bits and are left out\n";
    }

    if (std::string why; !guard_.WriteWhole(output_, svg, &why)) {
      std::cerr << "tolvan render: cannot write " << output_ << ": " << why
                << "\n";
      return kExitOutputNotWritten;
    }
    std::string png_path;
    if (png_) {
      png_path = render::PngPathFor(output_);
      ReplaceFile png;
      std::string error;
      if (!guard_.Open(png_path, &png, &error)) {
        error = "cannot write the PNG " + png_path + ": " + error;
      } else if (render::RasteriseSvgInto(output_, &png, &error)) {
        error.clear();
      }
      if (!error.empty()) {
        std::cerr << "tolvan render: " << output_ << " was written; " << error
                  << "\n";
        return kExitOutputNotWritten;
      }
    }
    if (!quiet_) {
      std::string line =
          input_ + ": drawn " + DrawnAs(drawer.stage) + " to " + output_;
      if (!png_path.empty()) line += " and " + png_path;
      if (stats.labels_dropped > 0) {
        line += " (" + std::to_string(stats.labels_dropped) +
                (stats.labels_dropped == 1 ? " label" : " labels") +
                " left out for lack of room)";
      }
      // After a picture that went to a descriptor, the line would follow
      // its bytes there.
      if (OwnDescriptorOf(output_) >= 0) {
        std::cerr << line << "\n";
      } else {
        WriteStandardOutput(line + "\n");
      }
    }
    return kExitOk;
  }

 private:
  // Refuses, before anything is written, an SVG or PNG path that is the
  // input, and a PNG that would land on the SVG or beside a descriptor.
  void CheckOutputs() {
    guard_.AddInput(input_);
    guard_.RefuseInput("-", "standard output");
    if (guard_.IsInput(output_) || SameFile(input_, output_)) {
      throw UsageError("OUT '" + output_ + "' is the input file");
    }
    if (!png_) return;
    if (OwnDescriptorOf(output_) >= 0) {
      throw UsageError("--png writes a file beside OUT, and OUT '" + output_ +
                       "' names a descriptor of the tool");
    }
    const std::string png_path = render::PngPathFor(output_);
    if (guard_.IsInput(png_path) || SameFile(input_, png_path)) {
      throw UsageError("the PNG '" + png_path +
                       "' (OUT with .png) is the input file");
    }
    if (SameFile(output_, png_path)) {
      throw UsageError("the PNG '" + png_path +
                       "' would replace OUT itself; give OUT a name that "
                       "ends in .svg");
    }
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
  std::string units_;
  bool before_ = false;
  bool diff_ = false;
  bool png_ = false;
  bool quiet_ = false;
  render::RenderOptions options_;
  OutputGuard guard_;
};

}  // namespace

std::unique_ptr<Command> MakeRenderCommand() {
  return std::make_unique<RenderCommand>();
}

}  // namespace tolvan::cli
