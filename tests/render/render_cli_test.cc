// `tolvan render` run as a user runs it: the built tool with arguments, its
// exit code and messages, and the picture it leaves behind, read back with
// libxml2.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/child_process.h"
#include "render/render_fixture.h"
#include "render/render_pieces.h"
#include "support/test_support.h"

namespace tolvan::render {
namespace {

namespace fs = std::filesystem;
using render_testing::Xml;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Each test has a folder for its files and the captured output streams.
class RenderCliTest : public testing::Test {
 protected:
  // Runs the tool with `args`; with `path` set, under that search path. The
  // shell only redirects the streams: the arguments reach it as positional
  // parameters, unquoted and unparsed.
  ToolRun Run(const std::vector<std::string>& args,
              const std::string& path = "") const {
    const std::string out = dir_.Path("stdout");
    const std::string err = dir_.Path("stderr");
    std::vector<std::string> argv = {
        "sh",
        "-c",
        "out=$1 err=$2; shift 2; exec \"$@\" </dev/null >\"$out\" 2>\"$err\"",
        "sh",
        out,
        err};
    if (!path.empty()) argv.insert(argv.end(), {"env", "PATH=" + path});
    argv.push_back(TOLVAN_TOOL_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildResult child = RunChild(argv);
    EXPECT_TRUE(child.started) << child.message;
    return {child.exit_code, ReadFileBytes(out), ReadFileBytes(err)};
  }

  // The picture at `path`, parsed; fails the test when it is not
  // well-formed XML.
  static std::string Picture(const std::string& path) {
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    return fs::is_regular_file(path) ? ReadFileBytes(path) : "";
  }

  TempDir dir_;
  const std::string example_ = TOLVAN_EXAMPLES_DIR "/bodice_front.grd";
};

TEST_F(RenderCliTest, ConvertedPieceWithLabelsAndChosenSizes) {
  const std::string svg = dir_.Path("a.svg");
  const ToolRun run = Run(
      {"render", example_, "-o", svg, "-q", "--labels", "--sizes", "34,#6"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const Xml xml(Picture(svg));
  ASSERT_TRUE(xml.Ok());
  // Size 34 is the first of the table, #6 the sixth (44).
  EXPECT_EQ(xml.All("//s:g[@class='size']/@id"),
            (std::vector<std::string>{"size-1", "size-6"}));
  EXPECT_EQ(xml.All("//s:g[@class='size']/s:title"),
            (std::vector<std::string>{"34", "44"}));
  EXPECT_FALSE(xml.All("//s:g[@class='labels']/s:text").empty());
  EXPECT_NE(xml.One("//s:text[starts-with(., 'as converted')]"), "");
}

TEST_F(RenderCliTest, BeforeDrawsThePieceAsLoadedAndSaysWhereItWent) {
  const std::string svg = dir_.Path("b.svg");
  const ToolRun run = Run({"render", example_, "-o", svg, "--before"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, example_ + ": drawn as loaded to " + svg + "\n");
  const Xml xml(Picture(svg));
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(xml.All("//s:g[@class='size']").size(), 6u);
  EXPECT_NE(xml.One("//s:text[starts-with(., 'as loaded')]"), "");
  // Nothing is promoted in a file as loaded.
  EXPECT_EQ(xml.One("//s:path[@class='promoted']/@d"), "");
}

// A file that needs no conversion is drawn as it is, and the picture says
// what converting it would change; the file is left as it was.
TEST_F(RenderCliTest, FileThatNeedsNoConversionIsDrawnAsItIs) {
  const std::string input = dir_.Write("as_is.grd", render_testing::AsIsText());
  const std::string svg = dir_.Path("as_is.svg");
  const ToolRun run =
      Run({"render", input, "-o", svg, "--labels", "--extent", "1600"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, input + ": drawn as it is (it needs no conversion) to " +
                         svg + "\n");
  EXPECT_EQ(ReadFileBytes(input), render_testing::AsIsText());
  const Xml xml(Picture(svg));
  ASSERT_TRUE(xml.Ok());
  // The near-duplicate at (1010, 1010) is still there, with its number.
  EXPECT_EQ(xml.One("//s:g[@class='base']/s:path/@d"),
            "M0 0L1000 0 1000 1000 1010 1010 500 1000 0 1000Z");
  EXPECT_EQ(xml.All("//s:g[@class='labels']/s:text").size(), 6u);
  EXPECT_NE(xml.One("//s:text[@class='note'][contains(., 'remove 1 "
                    "near-duplicate')]"),
            "");

  // --diff shows what converting it for another reason would change.
  const std::string diff = dir_.Path("diff.svg");
  const ToolRun diff_run = Run({"render", input, "-o", diff, "--diff", "-q"});
  EXPECT_EQ(diff_run.exit_code, 0) << diff_run.err;
  const Xml diff_xml(Picture(diff));
  ASSERT_TRUE(diff_xml.Ok());
  EXPECT_EQ(diff_xml.One("//s:g[@id='before-size-1']/s:path/@d"),
            "M0 0L1000 0 1000 1000 1010 1010 500 1000 0 1000Z");
  EXPECT_EQ(diff_xml.One("//s:g[@id='size-1']/s:path/@d"),
            "M0 0L1000 0 1000 1000 500 1000 0 1000Z");
  EXPECT_NE(diff_xml.One("//s:text[@class='note'][contains(., 'is not "
                         "written')]"),
            "");
}

TEST_F(RenderCliTest, UnitsGridAndDiffTogether) {
  const std::string svg = dir_.Path("u.svg");
  const ToolRun run = Run(
      {"render", example_, "-o", svg, "--units", "0.1mm", "--grid", "--diff"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            example_ + ": drawn as converted over as loaded to " + svg + "\n");
  const Xml xml(Picture(svg));
  ASSERT_TRUE(xml.Ok());
  // The piece is about 2800 by 5300 units of 0.1 mm: a quarter of its
  // height is 132 mm, so the bar is 100 mm.
  EXPECT_EQ(xml.One("//s:g[@class='scale-bar']/s:text"),
            "100 mm (file unit 0.1mm)");
  EXPECT_NE(xml.One("//s:g[@class='grid']/s:path/@d"), "");
  EXPECT_EQ(xml.All("//s:g[@class='before']/s:g").size(), 6u);
  EXPECT_EQ(xml.All("//s:g[@class='size']").size(), 6u);
  EXPECT_NE(xml.One("//s:text[@class='subtitle'][contains(., 'base = 38')]"),
            "");
}

struct RefusalCase {
  const char* name;
  // Arguments after "render"; "IN" stands for a copy of the example in the
  // test's folder, "OUT" for the picture's path there, "PDF" for a PDF's.
  std::vector<std::string> args;
  int exit_code;
  const char* says;  // Part of standard error.
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RenderRefusalTest : public RenderCliTest,
                          public testing::WithParamInterface<RefusalCase> {};

TEST_P(RenderRefusalTest, ExitsWithItsCodeAndWritesNothing) {
  const RefusalCase& c = GetParam();
  const std::string input = dir_.Path("in.grd");
  fs::copy_file(example_, input);
  const std::string output = dir_.Path("out.svg");
  const std::string pdf = dir_.Path("out.pdf");
  std::vector<std::string> args = {"render"};
  for (const std::string& arg : c.args) {
    args.push_back(arg == "IN"    ? input
                   : arg == "OUT" ? output
                   : arg == "PDF" ? pdf
                                  : arg);
  }
  const ToolRun run = Run(args);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(ReadFileBytes(input), ReadFileBytes(example_));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefusalTest,
    testing::Values(
        RefusalCase{"UnknownSizeIsAUsageError",
                    {"IN", "-o", "OUT", "--sizes", "35"},
                    2,
                    "no size \"35\" in this file (sizes: 34, 36, 38, 40, 42, "
                    "44)"},
        RefusalCase{
            "MissingInputGives3", {"no-such.grd", "-o", "OUT"}, 3, "no-such"},
        RefusalCase{"OutputOverInputIsRefused",
                    {"IN", "-o", "IN"},
                    2,
                    "is the input file"},
        RefusalCase{"OutputMissingIsAUsageError", {"IN"}, 2, "--output"},
        RefusalCase{"UnknownUnitIsAUsageError",
                    {"IN", "-o", "OUT", "--units", "0.1ft"},
                    2,
                    "--units: '0.1ft': unknown unit 'ft'"},
        RefusalCase{"LengthThatIsNotPositiveIsAUsageError",
                    {"IN", "-o", "OUT", "--units=0mm"},
                    2,
                    "must be positive"},
        RefusalCase{"DiffAndBeforeExcludeEachOther",
                    {"IN", "-o", "OUT", "--diff", "--before"},
                    2,
                    "cannot be given together"},
        RefusalCase{"UnknownMarkSetIsAUsageError",
                    {"IN", "-o", "OUT", "--marks", "some"},
                    2,
                    "--marks: some not in {graded,all,none}"},
        RefusalCase{"TrueSizeWithoutUnitsIsAUsageError",
                    {"IN", "-o", "OUT", "--true-size"},
                    2,
                    "--true-size needs the length of a file unit"},
        RefusalCase{"TrueSizeWithAPdfIsAUsageError",
                    {"IN", "-o", "PDF", "--units", "1mm", "--true-size"},
                    2,
                    "a PDF is at true size already"},
        RefusalCase{"PdfWithoutUnitsIsAUsageError",
                    {"IN", "-o", "PDF"},
                    2,
                    "a PDF is printed at true size: give the length of a "
                    "file unit with --units"},
        RefusalCase{"PaperWithoutPdfIsAUsageError",
                    {"IN", "-o", "OUT", "--paper", "a3"},
                    2,
                    "lay out the pages of a PDF"},
        RefusalCase{"UnknownPaperIsAUsageError",
                    {"IN", "-o", "PDF", "--units", "0.1mm", "--paper", "a9"},
                    2,
                    "--paper \"a9\": not a paper"},
        RefusalCase{"NarrowMarginIsAUsageError",
                    {"IN", "-o", "PDF", "--units", "0.1mm", "--margin", "3mm"},
                    2,
                    "at least 5 mm"},
        RefusalCase{"OverlapThatIsNotALengthIsAUsageError",
                    {"IN", "-o", "PDF", "--units", "0.1mm", "--overlap", "x"},
                    2,
                    "--overlap \"x\" is not a length"},
        RefusalCase{"PngBesideAPdfIsAUsageError",
                    {"IN", "-o", "PDF", "--units", "0.1mm", "--png"},
                    2,
                    "is a PDF"},
        // The export's message for a --boundary type without such a line,
        // whatever is drawn.
        RefusalCase{"BoundaryTypeWithoutSuchALineIsAUsageError",
                    {"IN", "-o", "OUT", "--boundary", "G"},
                    2,
                    "tolvan render: error: --boundary 'G': the piece has no "
                    "closed line of type 'G' with at least three points "
                    "(closed lines of types 'A')\n"},
        RefusalCase{"BoundaryTypeRefusedAsLoadedToo",
                    {"IN", "-o", "OUT", "--before", "--boundary", "B"},
                    2,
                    "--boundary 'B': the piece has no closed line of type "
                    "'B'"},
        RefusalCase{"BoundaryTypeRefusedForAPdf",
                    {"IN", "-o", "PDF", "--units", "0.1mm", "--diff",
                     "--boundary", " "},
                    2,
                    "--boundary ' ': the piece has no closed line of type ' '"},
        RefusalCase{"BoundaryOfTwoCharactersIsAUsageError",
                    {"IN", "-o", "OUT", "--boundary", "AB"},
                    2,
                    "--boundary 'AB': a line type is one character"},
        RefusalCase{"EmptyBoundaryIsAUsageError",
                    {"IN", "-o", "OUT", "--boundary", ""},
                    2,
                    "--boundary '': a line type is one character"}),
    [](const testing::TestParamInfo<RefusalCase>& param_info) {
      return std::string(param_info.param.name);
    });

// The picture goes to OUT as it is drawn (an SVG) or once it is made (a
// PDF), and OUT is replaced only once it is whole: a run that fails or
// draws nothing leaves an existing OUT as it was and no temporary file
// beside it, and an OUT that cannot be made says why.
TEST_F(RenderCliTest, OutputIsReplacedOnlyByAWholePicture) {
  using testing_support::GrowthLine;
  using testing_support::HeaderLine;
  using testing_support::Lines;
  using testing_support::PointLine;
  using testing_support::SizeNamesLine;
  using testing_support::SizeTableLine;
  const std::string marked = Lines(
      {HeaderLine("PIECE"), PointLine().Number(1).Rule(1).Type('A').Build(),
       PointLine().Class("INTER").Build(), testing_support::kTerminator,
       SizeTableLine(2), SizeNamesLine({"10", "12"}),
       GrowthLine(1, 1, "10", 0, 0), GrowthLine(1, 1, "12", 5, 5)});
  struct Case {
    const char* name;
    std::string input;  // Empty: the example.
    const char* out;    // In the test's folder.
    int exit_code;
    const char* says;
    bool pdf = false;  // With --units, which a PDF needs.
  };
  for (const Case& c :
       {Case{"InterMark", marked, "out.svg", 6, "INTER mark"},
        Case{"Unreadable", "not a grade file\n", "out.svg", 5,
             "cannot be read"},
        Case{"NoFolder", "", "missing/out.svg", 4, "cannot write "},
        Case{"PdfInterMark", marked, "out.pdf", 6, "INTER mark", true},
        Case{"PdfUnreadable", "not a grade file\n", "out.pdf", 5,
             "cannot be read", true},
        Case{"PdfNoFolder", "", "missing/out.pdf", 4, "cannot write ", true}}) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string input = dir.Path("in.grd");
    if (c.input.empty()) {
      fs::copy_file(example_, input);
    } else {
      (void)dir.Write("in.grd", c.input);
    }
    const std::string output = dir.Path(c.out);
    if (fs::exists(fs::path(output).parent_path())) {
      (void)dir.Write(c.out, "old picture");
    }
    std::vector<std::string> args = {"render", input, "-o", output};
    if (c.pdf) args.insert(args.end(), {"--units", "0.1mm"});
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (fs::exists(fs::path(output).parent_path())) {
      EXPECT_EQ(ReadFileBytes(output), "old picture");
      EXPECT_EQ(names, (std::vector<std::string>{
                           "in.grd", fs::path(output).filename().string()}));
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"in.grd"});
    }
  }
}

TEST_F(RenderCliTest, PdfSaysHowManyPagesOfWhichPaper) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, ", 7 pages of A4 (3 by 2 tiles)"},
      {{"--paper", "a0"}, ", 1 page of A0"},
      {{"--paper", "roll:914", "--margin", "0.5in"},
       ", 1 page of roll 914 mm wide"},
  };
  for (const Case& c : cases) {
    const std::string pdf = dir_.Path("piece.pdf");
    std::vector<std::string> args = {"render", example_,  "-o",
                                     pdf,      "--units", "0.1mm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(pdf).substr(0, 5), "%PDF-");
  }
}

TEST_F(RenderCliTest, PngWithoutRasteriserSaysWhatToInstall) {
  const std::string empty_path = dir_.Path("empty-path");
  fs::create_directories(empty_path);
  const std::string svg = dir_.Path("e.svg");
  const ToolRun run = Run({"render", example_, "-o", svg, "--png"}, empty_path);
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_NE(run.err.find(svg + " was written"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("librsvg2-bin"), std::string::npos) << run.err;
  EXPECT_TRUE(Xml(Picture(svg)).Ok());
  EXPECT_FALSE(fs::exists(dir_.Path("e.png")));
}

// The outline is the export's boundary: the piece exported to DXF and drawn
// to SVG (as converted, as loaded, over as loaded) and to PDF, with the same
// --boundary, and check_outline.py reads them back with ezdxf, an XML
// parser and pypdf: the polyline on the DXF's layer 1 and the picture's
// outline are the same line, whatever its type, and the legends name it.
TEST_F(RenderCliTest, TheOutlineIsTheLineTheExportTakesAsTheBoundary) {
#if TOLVAN_OUTLINE_READERS
  using render_testing::PieceLine;
  using render_testing::SquarePoints;
  struct Case {
    const char* name;
    std::vector<PieceLine> lines;
    std::string boundary;           // --boundary; empty: none.
    int outline;                    // The line that is the boundary; -1: none.
    std::vector<std::string> rows;  // Legend rows there must be.
    std::vector<std::string> absent;  // And rows there must not be.
  };
  const PieceLine seam = {' ', "OPEN", {{500, 500}, {1500, 500}}};
  const PieceLine grain = {'G', "OPEN", {{1000, 800}, {1000, 1600}}};
  const PieceLine blank_large = {' ', "CLOSED", SquarePoints(0, 0, 2000)};
  const PieceLine a_small = {'A', "CLOSED", SquarePoints(500, 500, 600)};
  const std::vector<Case> cases = {
      {"perimeter of type A, an open blank line",
       {{'A', "CLOSED", SquarePoints(0, 0, 2000)}, seam, grain},
       "",
       0,
       {"outline (boundary, type A)", "internal line (type blank)",
        "line type G (dashed)"},
       {"outline (boundary, type blank)"}},
      {"two blank closed lines, the larger second",
       {{' ', "CLOSED", SquarePoints(600, 600, 400)}, blank_large},
       "",
       1,
       {"outline (boundary, type blank)", "internal line (type blank)"},
       {}},
      {"blank before type A by default",
       {blank_large, a_small},
       "",
       0,
       {"outline (boundary, type blank)", "internal line (type A)"},
       {"outline (boundary, type A)"}},
      {"--boundary A",
       {blank_large, a_small},
       "A",
       1,
       {"outline (boundary, type A)", "internal line (type blank)"},
       {"outline (boundary, type blank)"}},
      {"no closed line",
       {{'X', "OPEN", {{0, 0}, {800, 300}, {1600, 0}}}},
       "",
       -1,
       {"no outline: no closed line of at least three points",
        "internal line (type X)"},
       {}},
  };
  const auto quoted = [](const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') json += '\\';
      json += c;
    }
    return json + '"';
  };
  const auto list = [&](const std::vector<std::string>& items) {
    std::string json = "[";
    for (const std::string& item : items) {
      json += (json.size() > 1 ? ", " : "") + quoted(item);
    }
    return json + "]";
  };
  std::string manifest = "[";
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const std::string stem = dir_.Path("case" + std::to_string(k));
    const std::string input = stem + ".grd";
    testing_support::WriteFileBytes(
        input, render_testing::LinesText("PIECE", c.lines));
    std::vector<std::string> choice;
    if (!c.boundary.empty()) choice = {"--boundary", c.boundary};
    const auto run = [&](std::vector<std::string> args) {
      args.insert(args.end(), choice.begin(), choice.end());
      return Run(args);
    };
    const ToolRun exported =
        run({"export", input, "-o", stem + ".dxf", "--units", "0.1mm", "-q"});
    // The export refuses a piece without a boundary, and writes nothing.
    EXPECT_EQ(exported.exit_code, c.outline < 0 ? 4 : 0) << exported.err;
    EXPECT_EQ(fs::exists(stem + ".dxf"), c.outline >= 0);
    std::vector<std::string> svgs;
    for (const char* stage : {"", "--before", "--diff"}) {
      svgs.push_back(stem + "-" + (*stage != '\0' ? stage + 2 : "converted") +
                     ".svg");
      std::vector<std::string> args = {"render", input, "-o", svgs.back(),
                                       "-q"};
      if (*stage != '\0') args.push_back(stage);
      const ToolRun drawn = run(args);
      EXPECT_EQ(drawn.exit_code, 0) << stage << drawn.err;
    }
    const ToolRun printed =
        run({"render", input, "-o", stem + ".pdf", "--units", "0.1mm", "-q"});
    EXPECT_EQ(printed.exit_code, 0) << printed.err;

    std::string outline = "null";
    if (c.outline >= 0) {
      outline = "[";
      for (const auto& [x, y] :
           c.lines[static_cast<std::size_t>(c.outline)].points) {
        outline += (outline.size() > 1 ? ", [" : "[") + std::to_string(x) +
                   ", " + std::to_string(y) + "]";
      }
      outline += "]";
    }
    manifest +=
        std::string(k == 0 ? "" : ",\n") + "{\"name\": " + quoted(c.name) +
        ", \"outline\": " + outline +
        ", \"dxf\": " + (c.outline >= 0 ? quoted(stem + ".dxf") : "null") +
        ", \"unit_mm\": 0.1, \"svgs\": " + list(svgs) +
        ", \"pdf\": " + quoted(stem + ".pdf") +
        // Size S sits at the base positions: its layer has them.
        ", \"base_layer\": \"S\", \"unit_pt\": " +
        std::to_string(0.1 * 72 / 25.4) + ", \"legend\": " + list(c.rows) +
        ", \"absent\": " + list(c.absent) + "}";
  }
  manifest += "]\n";
  const std::string manifest_path = dir_.Path("manifest.json");
  testing_support::WriteFileBytes(manifest_path, manifest);
  const std::string report = dir_.Path("report");
  const ChildResult check = RunChild(
      {"sh", "-c", "exec \"$0\" \"$1\" \"$2\" >\"$3\" 2>&1",
       TOLVAN_SYSTEM_PYTHON, TOLVAN_CHECK_OUTLINE, manifest_path, report});
  ASSERT_TRUE(check.started) << check.message;
  EXPECT_EQ(check.exit_code, 0) << ReadFileBytes(report);
#else
  GTEST_SKIP() << "needs python3-ezdxf and python3-pypdf";
#endif
}

}  // namespace
}  // namespace tolvan::render
