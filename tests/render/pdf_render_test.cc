// The true-size PDF: its pages, layers, drawing, tiles and test squares read
// back by real readers (qpdf --check, poppler's pdfinfo, pypdf in
// check_pdf.py), and the parsers of its paper and lengths.
#include "render/pdf_render.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/units.h"
#include "model/point_list.h"
#include "normalise/passes.h"
#include "output/plan.h"
#include "render/child_process.h"
#include "render/paper.h"
#include "render/pdf_text.h"
#include "render/render_fixture.h"
#include "render/size_list.h"
#include "support/doc_builder.h"
#include "support/piece_generator.h"
#include "support/test_support.h"

namespace tolvan::render {
namespace {

using render_testing::SquareText;
using testing_support::LoadedDoc;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

constexpr char kFurniture[] = "title, legend, test squares, tile marks";

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

interchange::FileUnit Unit(const char* text) {
  std::string error;
  const std::optional<interchange::FileUnit> unit =
      interchange::FileUnit::Parse(text, &error);
  EXPECT_TRUE(unit) << error;
  return *unit;
}

double UnitPoints(const interchange::FileUnit& unit) {
  return unit.system() == interchange::LengthSystem::kEnglish
             ? unit.length().ToDouble() * 72
             : unit.length().ToDouble() * 72 / 25.4;
}

Paper PaperOf(const char* text) {
  std::string error;
  const std::optional<Paper> paper = ParsePaper(text, &error);
  EXPECT_TRUE(paper) << error;
  return paper.value_or(DefaultPaper());
}

// A piece loaded and normalised, drawn to PDF, and read back by
// check_pdf.py against the positions its plan gives in every size.
class PdfPiece {
 public:
  explicit PdfPiece(const std::string& text) : loaded_(text) {
    EXPECT_EQ(loaded_.result, 1);
    outcome_ = Normalise(loaded_.doc);
    options_.highest_number = outcome_.highest;
  }

  RenderOptions& options() { return options_; }
  const PrintLayout& layout() const { return layout_; }
  const RenderStats& stats() const { return stats_; }
  const QRVGradeFile& doc() const { return loaded_.doc; }

  // Renders with `unit` on `print`; returns check_pdf.py's complaints,
  // empty when it found none.
  std::string Check(const char* unit, const PrintOptions& print) {
    options_.unit = Unit(unit);
    std::string pdf, error;
    if (!RenderPdf(loaded_.doc, options_, print, &pdf, &stats_, &layout_,
                   &error)) {
      return "RenderPdf: " + error;
    }
    const std::string pdf_path = dir_.Write("piece.pdf", pdf);
    const std::string json_path =
        dir_.Write("expect.json", Expectations(*options_.unit));
    const std::string out = dir_.Path("check.out");
    const ChildResult child = RunChild(
        {"sh", "-c", "\"$1\" \"$2\" \"$3\" \"$4\" >\"$5\" 2>&1", "sh",
         TOLVAN_SYSTEM_PYTHON, TOLVAN_CHECK_PDF, pdf_path, json_path, out});
    if (!child.started) return child.message;
    if (child.exit_code == 0) return "";
    return "check_pdf.py exit " + std::to_string(child.exit_code) + ":\n" +
           ReadFileBytes(out);
  }

  std::string pdf_path() const { return dir_.Path("piece.pdf"); }

 private:
  // Every drawn size's lines, positions in file units, as the converted
  // file describes them (the display rule for ungraded points).
  std::string Expectations(const interchange::FileUnit& unit) const {
    const QRVGradeFile& doc = loaded_.doc;
    const OutputPlan plan(doc, PlanMode::kConverted, outcome_.highest);
    std::vector<int> sizes = options_.sizes;
    if (sizes.empty()) {
      for (int s = 1; s <= doc.size_count; ++s) sizes.push_back(s);
    }
    std::string layers, lines_json;
    bool any_base = false;
    for (const int size : sizes) {
      const std::string name = SizeDisplayName(doc, size);
      any_base = any_base || plan.AtBase(size);
      layers += JsonString(name) + ",";
      lines_json += JsonString(name) + ": [";
      for (std::size_t l = 0; l < doc.lines.size(); ++l) {
        const QRVPointList& line = *doc.lines[l];
        if (line.points.empty()) continue;
        lines_json += "[";
        for (std::size_t i = 0; i < line.points.size(); ++i) {
          OutputPosition at;
          EXPECT_TRUE(plan.Position(l, i, size, &at, UngradedRule::kDisplay));
          lines_json +=
              "[" + std::to_string(at.x) + ", " + std::to_string(at.y) + "],";
        }
        lines_json.back() = ']';
        lines_json += ",";
      }
      lines_json.back() = ']';
      lines_json += ",";
    }
    if (!any_base) layers += "\"base positions\",";
    layers += JsonString(kFurniture);
    lines_json.pop_back();
    std::string title;
    for (const char c : std::string(doc.header_text1)) {
      if (c != ' ' || !title.empty()) title += c;
    }
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return "{\"pages\": " + std::to_string(layout_.pages) +
           ", \"page_size\": [" + JsonNumber(layout_.page_width) + ", " +
           JsonNumber(layout_.page_height) +
           "], \"unit_pt\": " + JsonNumber(UnitPoints(unit)) +
           ", \"overlap\": " + JsonNumber(overlap_) +
           (grid_step_ > 0 ? ", \"grid_step\": " + JsonNumber(grid_step_)
                           : "") +
           ", \"layers\": [" + layers + "], \"title\": " + JsonString(title) +
           ", \"sizes\": {" + lines_json + "}}";
  }

 public:
  double overlap_ = 10 * kPointsPerMm;
  double grid_step_ = 0;  // File units; 0 without --grid.

 private:
  LoadedDoc loaded_;
  NormaliseOutcome outcome_;
  RenderOptions options_;
  RenderStats stats_;
  PrintLayout layout_;
  TempDir dir_;
};

PrintOptions Print(const char* paper, double margin_mm = 10,
                   double overlap_mm = 10) {
  PrintOptions print;
  print.paper = PaperOf(paper);
  print.margin = margin_mm * kPointsPerMm;
  print.overlap = overlap_mm * kPointsPerMm;
  return print;
}

TEST(RenderPdfTest, TheSquareAtOneMillimetreTilesA4AndLeavesOutBlankTiles) {
  // 1000 units of 1 mm and 10 mm around: a sheet of 1020 mm, tiles of
  // 190 x 277 mm stepping 180 x 267 mm, so 6 columns and 4 rows. Row C
  // (209 to 486 mm from the bottom) meets the square's sides only, in its
  // first and last column; the "G" line at 510 mm crosses row B.
  PdfPiece piece(SquareText());
  EXPECT_EQ(piece.Check("1mm", Print("a4")), "");
  const PrintLayout& layout = piece.layout();
  EXPECT_TRUE(layout.tiled);
  EXPECT_EQ(layout.columns, 6);
  EXPECT_EQ(layout.rows, 4);
  EXPECT_EQ(layout.left_out,
            (std::vector<std::string>{"C2", "C3", "C4", "C5"}));
  EXPECT_EQ(layout.pages, 1 + 24 - 4);
}

TEST(RenderPdfTest, PapersMarginsAndOverlapsKeepTrueSizeAcrossTiles) {
  struct Case {
    const char* name;
    const char* unit;
    const char* paper;
    double margin_mm;
    double overlap_mm;
    int pages;  // 0: more than one, not counted here.
  };
  const Case cases[] = {
      {"one A4 page at 0.1 mm", "0.1mm", "a4", 10, 10, 1},
      {"letter, wide margin and overlap", "1mm", "letter", 12, 25, 0},
      {"no overlap", "1mm", "a3-landscape", 10, 0, 0},
      {"a roll wide enough: one page", "1mm", "roll:1200", 10, 10, 1},
      {"a narrow roll: tiles side by side", "1mm", "roll:600", 10, 10, 0},
      {"inches: one tile after the first page", "0.01in", "420x297", 8, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfPiece piece(SquareText());
    piece.overlap_ = c.overlap_mm * kPointsPerMm;
    EXPECT_EQ(piece.Check(c.unit, Print(c.paper, c.margin_mm, c.overlap_mm)),
              "");
    if (c.pages != 0) {
      EXPECT_EQ(piece.layout().pages, c.pages);
    } else {
      EXPECT_GT(piece.layout().pages, 2);
    }
  }
}

TEST(RenderPdfTest, TwelveSizesWithLabelsOnA4AndOnOneA0Sheet) {
  testing_support::PieceOptions generated;
  generated.seed = 7;
  generated.sizes = 12;
  generated.lines = 4;
  generated.points_per_line = 20;
  generated.coordinate_range = 3000;
  generated.point_spacing = 300;
  generated.growth_step = 40;
  generated.cycle_line_kinds = true;
  generated.closures = {2, 1, 1, 0};
  for (const char* paper : {"a4", "a0"}) {
    SCOPED_TRACE(paper);
    PdfPiece piece(testing_support::GeneratePiece(generated));
    piece.options().labels = true;
    EXPECT_EQ(piece.Check("0.1mm", Print(paper)), "");
    EXPECT_GT(piece.stats().labels_placed, 0);
    if (std::string(paper) == "a0") {
      EXPECT_EQ(piece.layout().pages, 1);
    }
  }
}

TEST(RenderPdfTest, NoSizeAtTheBasePositionsGetsALayerOfItsOwn) {
  PdfPiece piece(SquareText("SQUARE", "12", true));
  EXPECT_EQ(piece.Check("0.1mm", Print("a4")), "");
}

TEST(RenderPdfTest, GridLinesLieOnTheStepAtTrueSize) {
  // The square at 1 mm: the grid's step is 200 mm, a quarter of the
  // drawing's longer side at most.
  PdfPiece piece(SquareText());
  piece.options().grid = true;
  piece.grid_step_ = 200;
  EXPECT_EQ(piece.Check("1mm", Print("a0")), "");
}

TEST(RenderPdfTest, SizesPicksTheLayers) {
  PdfPiece piece(SquareText());
  piece.options().sizes = {2};
  EXPECT_EQ(piece.Check("1mm", Print("a3")), "");
}

TEST(RenderPdfTest, ANameOutsideWinAnsiIsWrittenAsAQuestionMark) {
  // The title is text on the page (WinAnsiEncoding); the layer names are
  // Unicode text strings.
  PdfPiece piece(SquareText("KÖRPER (1) \\ €"));
  EXPECT_EQ(piece.Check("0.1mm", Print("a4")), "");
}

TEST(RenderPdfTest, RefusesWithoutAUnitAndWithNoRoomOnThePage) {
  LoadedDoc loaded(SquareText());
  ASSERT_EQ(loaded.result, 1);
  RenderOptions options;
  std::string pdf, error;
  EXPECT_FALSE(RenderPdf(loaded.doc, options, Print("a4"), &pdf, nullptr,
                         nullptr, &error));
  EXPECT_NE(error.find("--units"), std::string::npos) << error;

  struct Case {
    const char* paper;
    double margin_mm;
    double overlap_mm;
    const char* reason;  // Empty when accepted.
  };
  const Case cases[] = {
      {"a4", 10, 10, ""},
      {"a4", 4, 10, "at least 5 mm"},
      {"60x60", 10, 5, "less than 50 mm"},
      {"a5", 10, 64, "less than half"},
      {"roll:914", 10, 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    const std::string why =
        CheckPrint(Print(c.paper, c.margin_mm, c.overlap_mm));
    if (*c.reason == 0) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
  }
}

TEST(PaperTest, ParsesNamesSizesAndRolls) {
  struct Case {
    const char* text;
    double width_mm;  // 0: refused.
    double height_mm;
  };
  const Case cases[] = {
      {"a4", 210, 297},
      {"A0", 841, 1189},
      {" Letter ", 215.9, 279.4},
      {"a3-landscape", 420, 297},
      {"420x297", 420, 297},
      {"24x36in", 609.6, 914.4},
      {"42 x 59.4cm", 420, 594},
      {"roll:914", 914, 0},
      {"roll:36in", 914.4, 0},
      {"a9", 0, 0},
      {"0x297", 0, 0},
      {"420x", 0, 0},
      {"420mmx297in", 0, 0},
      {"roll:", 0, 0},
      {"roll:-3", 0, 0},
      {"30000x10", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<Paper> paper = ParsePaper(c.text, &error);
    if (c.width_mm == 0) {
      EXPECT_FALSE(paper);
      EXPECT_NE(error, "");
      continue;
    }
    ASSERT_TRUE(paper) << error;
    EXPECT_NEAR(paper->width, c.width_mm * kPointsPerMm, 1e-6);
    EXPECT_NEAR(paper->height, c.height_mm * kPointsPerMm, 1e-6);
    EXPECT_EQ(paper->roll(), c.height_mm == 0);
  }
}

TEST(PaperTest, ParsesPrintLengths) {
  struct Case {
    const char* text;
    double points;  // -1: refused.
  };
  const Case cases[] = {{"10", 10 * kPointsPerMm},
                        {"10mm", 10 * kPointsPerMm},
                        {"1cm", 10 * kPointsPerMm},
                        {"0.5in", 36},
                        {"0", 0},
                        {"-1", -1},
                        {"5pt", -1},
                        {"mm", -1},
                        {"1001mm", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<double> length = ParsePrintLength(c.text, &error);
    if (c.points < 0) {
      EXPECT_FALSE(length);
      EXPECT_NE(error, "");
    } else {
      ASSERT_TRUE(length) << error;
      EXPECT_NEAR(*length, c.points, 1e-9);
    }
  }
}

TEST(PdfTextTest, TileNamesStringsAndNumbers) {
  EXPECT_EQ(TileName(0, 0), "A1");
  EXPECT_EQ(TileName(25, 9), "Z10");
  EXPECT_EQ(TileName(26, 0), "AA1");
  EXPECT_EQ(TileName(27, -1), "AB");

  EXPECT_EQ(PdfString("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
  EXPECT_EQ(PdfString(std::string("\n\x80\xFF", 3)), "(\\012\\200\\377)");
  // UTF-8 into WinAnsiEncoding, Latin-1 when not UTF-8, '?' for the rest.
  EXPECT_EQ(WinAnsi("K\xC3\x96RPER \xE2\x82\xAC"), "K\xD6RPER \x80");
  EXPECT_EQ(WinAnsi("K\xD6RPER"), "K\xD6RPER");
  EXPECT_EQ(WinAnsi("a\tb\xE2\x88\x9E"), "a?b?");

  std::string out;
  for (const double v : {12.5, -3.0, 0.0004, -0.0004, 141.7322834, 1e6}) {
    AppendPdfNumber(v, &out);
    out += ' ';
  }
  EXPECT_EQ(out, "12.5 -3 0 0 141.732 1000000 ");
  EXPECT_NEAR(HelveticaWidth("0", 10), 5.56, 1e-9);
}

}  // namespace
}  // namespace tolvan::render
