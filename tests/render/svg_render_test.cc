#include "render/svg_render.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/units.h"
#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/run_state.h"
#include "normalise/passes.h"
#include "output/plan.h"
#include "output/writer.h"
#include "pieces/line_roles.h"
#include "render/label_layout.h"
#include "render/palette.h"
#include "render/pdf_render.h"
#include "render/picture.h"
#include "render/render_fixture.h"
#include "render/render_pieces.h"
#include "support/doc_builder.h"
#include "support/piece_generator.h"

namespace tolvan::render {
namespace {

using render_testing::MapOf;
using render_testing::Numbers;
using render_testing::PixelMap;
using render_testing::SquareText;
using render_testing::Xml;
using testing_support::LoadedDoc;
using testing_support::TestDoc;

// The absolute coordinates of the hollow circles of one size: "Mx yh0"
// for the first, then "mdx dyh0" relative to the one before; x, y and 0 for
// each, as FilePositions::Ungraded gives them.
std::vector<double> RingNumbers(const std::string& d) {
  std::vector<double> numbers = Numbers(d);
  for (std::size_t i = 3; i + 2 < numbers.size(); i += 3) {
    numbers[i] += numbers[i - 3];
    numbers[i + 1] += numbers[i - 2];
  }
  return numbers;
}

int CountOf(const std::string& text, char c) {
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

// The texts of the legend's rows.
std::vector<std::string> LegendTexts(const Xml& xml) {
  return xml.All("//s:g[@class='legend']/s:g/s:text");
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The positions of a file, as anyone who reads it places its points: graded
// points at their base position plus their growth, every other point by the
// display rule.
class FilePositions {
 public:
  explicit FilePositions(const QRVGradeFile& file)
      : file_(file), plan_(file, PlanMode::kAsLoaded) {}

  // The coordinates of line `l` in size `size`, x and y one after the
  // other, as a size path holds them.
  std::vector<double> Line(std::size_t l, int size) const {
    std::vector<double> coordinates;
    const QRVPointList& line = *file_.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      const OutputPosition at = At(l, i, size);
      coordinates.push_back(at.x);
      coordinates.push_back(at.y);
    }
    return coordinates;
  }

  OutputPosition At(std::size_t l, std::size_t i, int size) const {
    const QRVPoint& point = *file_.lines[l]->points[i];
    if (point.IsGraded()) {
      const QRVGrowth& growth =
          static_cast<const QRVGPoint&>(point).growth.Get(size);
      return {point.x + growth.dx, point.y + growth.dy};
    }
    OutputPosition position{-1, -1};
    EXPECT_TRUE(plan_.Position(l, i, size, &position, UngradedRule::kDisplay));
    return position;
  }

  // The display positions of the points the file leaves ungraded, in size
  // `size`, in line order.
  std::vector<double> Ungraded(int size) const {
    std::vector<double> coordinates;
    for (std::size_t l = 0; l < file_.lines.size(); ++l) {
      const QRVPointList& line = *file_.lines[l];
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        if (line.points[i]->IsGraded()) continue;
        const OutputPosition at = At(l, i, size);
        coordinates.insert(coordinates.end(), {double(at.x), double(at.y), 0});
      }
    }
    return coordinates;
  }

 private:
  const QRVGradeFile& file_;
  const OutputPlan plan_;
};

// Hollow circles at the ungraded points in every size, which these tests
// check size by size.
RenderOptions AllMarks() {
  RenderOptions options;
  options.marks = MarkSet::kAll;
  return options;
}

// The square, loaded and (unless `before`) normalised, rendered; with
// every mark unless `options` says otherwise.
class SquareTest : public testing::Test {
 protected:
  std::string Render(bool before, RenderOptions options = AllMarks()) {
    EXPECT_EQ(loaded_.result, 1);
    options.stage = before ? Stage::kLoaded : Stage::kConverted;
    if (!before) Normalise(loaded_.doc);
    return RenderSvg(loaded_.doc, options, &stats_);
  }

  LoadedDoc loaded_{SquareText()};
  RenderStats stats_;
};

TEST_F(SquareTest, ConvertedPieceHasOnePathPerLineAndSizeAtPlanPositions) {
  const Xml xml(Render(false));
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(xml.All("//s:g[@class='size']/s:title"),
            (std::vector<std::string>{"10", "12"}));
  EXPECT_EQ(xml.All("//s:g[@class='size']/s:path/@d"),
            (std::vector<std::string>{
                "M0 0L1000 0 1000 1000 0 1000Z", "M200 500L800 500",
                // P2 and P4 are promoted: the similarity transform between
                // their graded neighbours (P4's next one is P1, the line
                // being closed) places them, truncated toward zero. The "G"
                // line has no reference point: it stays where it is.
                "M-10 -10L1009 -10 1010 1010 -9 1010Z", "M200 500L800 500"}));
  EXPECT_EQ(xml.All("//s:g[@class='base']/s:path/@d"),
            (std::vector<std::string>{"M0 0L1000 0 1000 1000 0 1000Z",
                                      "M200 500L800 500"}));
  // Both ends of the "G" line stay ungraded: a hollow circle in each size.
  EXPECT_EQ(
      xml.All("//s:g[@class='ungraded']/s:path/@d"),
      (std::vector<std::string>{"M200 500h0m600 0h0", "M200 500h0m600 0h0"}));
  const std::size_t legend_paths =
      xml.All("//s:g[@class='legend']//s:path").size();
  EXPECT_EQ(legend_paths, 9u);  // 2 sizes, 2 line types, 4 marks (the
                                // hollow circle in two strokes).
  EXPECT_EQ(xml.All("//s:path").size(), 4u + 2u + 2u /* hollow circles */ +
                                            3u /* marks */ +
                                            1u /* scale bar */ + legend_paths);
  EXPECT_EQ(stats_.size_paths, 4);
  EXPECT_EQ(stats_.base_paths, 2);
  EXPECT_EQ(stats_.ungraded_marks, 4);
  EXPECT_EQ(stats_.unplaced, 0);
}

TEST_F(SquareTest, BeforeDrawsTheFileAsLoadedWithTheDisplayRule) {
  const Xml xml(Render(true));
  ASSERT_TRUE(xml.Ok());
  // Unpromoted, P2 and P4 follow the display rule between the same
  // neighbours that place them when promoted: the same positions, but
  // marked as positions the file does not store.
  EXPECT_EQ(xml.All("//s:g[@class='size']/s:path/@d"),
            (std::vector<std::string>{
                "M0 0L1000 0 1000 1000 0 1000Z", "M200 500L800 500",
                "M-10 -10L1009 -10 1010 1010 -9 1010Z", "M200 500L800 500"}));
  EXPECT_EQ(xml.All("//s:g[@class='ungraded']/s:path/@d"),
            (std::vector<std::string>{
                "M1000 0h0m-1000 1000h0m200 -500h0m600 0h0",
                "M1009 -10h0m-1018 1020h0m209 -510h0m600 0h0"}));
  EXPECT_EQ(xml.One("//s:path[@class='promoted']/@d"), "");
  EXPECT_NE(xml.One("//s:text[starts-with(., 'as loaded')]"), "");
  EXPECT_FALSE(Contains(LegendTexts(xml), "promoted point (interpolated)"));
}

TEST_F(SquareTest, MarksSitOnTheirPointsAndTellTheKindsApart) {
  struct Case {
    bool before;
    const char* kind;
    int per_mark;   // Numbers in one mark's subpath.
    double dx, dy;  // From a subpath's first point to the mark's centre.
    std::vector<std::pair<int, int>> points;
  };
  const std::vector<Case> cases = {
      {false, "graded", 5, 4.5, 4.5, {{0, 0}, {1000, 1000}}},
      {false, "promoted", 8, 0, 6.5, {{1000, 0}, {0, 1000}}},
      {false,
       "corner",
       16,
       2.5,
       0,
       {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}},
      {true, "graded", 5, 4.5, 4.5, {{0, 0}, {1000, 1000}}},
      {true, "corner", 16, 2.5, 0, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.before ? " before" : " converted"));
    LoadedDoc loaded(SquareText());
    RenderOptions options;
    options.stage = c.before ? Stage::kLoaded : Stage::kConverted;
    if (!c.before) Normalise(loaded.doc);
    const Xml xml(RenderSvg(loaded.doc, options));
    ASSERT_TRUE(xml.Ok());
    const PixelMap map = MapOf(xml);
    const std::string d =
        xml.One("//s:path[@class='" + std::string(c.kind) + "']/@d");
    const std::vector<double> numbers = Numbers(d);
    ASSERT_EQ(CountOf(d, 'M'), static_cast<int>(c.points.size()));
    ASSERT_EQ(numbers.size(), c.points.size() * std::size_t(c.per_mark));
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      const double* mark = numbers.data() + i * std::size_t(c.per_mark);
      EXPECT_NEAR(mark[0] + c.dx, map.X(c.points[i].first), 0.06) << i;
      EXPECT_NEAR(mark[1] + c.dy, map.Y(c.points[i].second), 0.06) << i;
    }
  }
}

TEST_F(SquareTest, DrawingIsFlippedAndFitsItsViewBox) {
  RenderOptions options;
  options.extent_px = 400;
  const Xml xml(Render(false, options));
  ASSERT_TRUE(xml.Ok());
  const PixelMap map = MapOf(xml);
  ASSERT_GT(map.a, 0);
  EXPECT_DOUBLE_EQ(map.d, -map.a);  // Y points up, as in the file.
  // The box over every size, (-10, -10) to (1010, 1010), spans the extent.
  EXPECT_NEAR(map.X(1010) - map.X(-10), 400, 1e-6);
  EXPECT_NEAR(map.Y(-10) - map.Y(1010), 400, 1e-6);
  const double width = std::stod(xml.One("/s:svg/@width"));
  const double height = std::stod(xml.One("/s:svg/@height"));
  EXPECT_EQ(xml.One("/s:svg/@viewBox"), "0 0 " + xml.One("/s:svg/@width") +
                                            " " + xml.One("/s:svg/@height"));
  for (const double x : {map.X(-10), map.X(1010)}) {
    EXPECT_GE(x, 20);
    EXPECT_LE(x, width - 20);
  }
  for (const double y : {map.Y(-10), map.Y(1010)}) {
    EXPECT_GE(y, 20);
    EXPECT_LE(y, height - 20);
  }
  // 250 units would be over a quarter of the drawing: 200 is the bar.
  EXPECT_EQ(xml.One("//s:g[@class='scale-bar']/s:text"), "200 file units");
  const std::vector<double> bar =
      Numbers(xml.One("//s:g[@class='scale-bar']/s:path/@d"));
  ASSERT_EQ(bar.size(), 9u);  // M x y v8 m0 -4 h LENGTH m0 -4 v8
  EXPECT_NEAR(bar[5], 200 * map.a, 0.06);
}

// --units: the bar (and the grid, at the bar's step) in real lengths. The
// square spans 1020 units; a quarter is 255.
TEST_F(SquareTest, UnitsTurnTheScaleBarAndTheGridIntoLengths) {
  struct Case {
    const char* unit;  // "" for none.
    const char* text;
    double step;  // In file units.
  };
  const std::vector<Case> cases = {
      {"", "200 file units", 200},
      {"0.1mm", "20 mm (file unit 0.1mm)", 200},
      {"1mm", "200 mm (file unit 1mm)", 200},
      {"1cm", "2000 mm (file unit 1cm)", 200},
      // 255 hundredths of an inch: 2 inches.
      {"0.01in", "2 in (file unit 0.01in)", 200},
      // 255 thousandths of an inch: 0.2 inches.
      {"0.001in", "0.2 in (file unit 0.001in)", 200},
      // 255 units of 0.3 mm are 76.5 mm: 50 mm, 166.67 units.
      {"0.3mm", "50 mm (file unit 0.3mm)", 500.0 / 3},
  };
  Normalise(loaded_.doc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    RenderOptions options;
    options.grid = true;
    if (*c.unit != '\0') {
      std::string error;
      options.unit = interchange::FileUnit::Parse(c.unit, &error);
      ASSERT_TRUE(options.unit) << error;
    }
    const Xml xml(RenderSvg(loaded_.doc, options));
    ASSERT_TRUE(xml.Ok());
    const PixelMap map = MapOf(xml);
    EXPECT_EQ(xml.One("//s:g[@class='scale-bar']/s:text"), c.text);
    const std::vector<double> bar =
        Numbers(xml.One("//s:g[@class='scale-bar']/s:path/@d"));
    ASSERT_EQ(bar.size(), 9u);
    EXPECT_NEAR(bar[5], c.step * map.a, 0.06);
    // Grid lines at every multiple of the step within (-10, -10) to
    // (1010, 1010): verticals first, then horizontals.
    const std::string d = xml.One("//s:g[@class='grid']/s:path/@d");
    const std::vector<double> grid = Numbers(d);
    std::vector<double> expected;
    for (int k = 0; k * c.step <= 1010; ++k) {
      expected.insert(expected.end(),
                      {map.X(k * c.step), map.Y(1010), map.Y(-10)});
    }
    for (int k = 0; k * c.step <= 1010; ++k) {
      expected.insert(expected.end(),
                      {map.X(-10), map.Y(k * c.step), map.X(1010)});
    }
    ASSERT_EQ(grid.size(), expected.size()) << d;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      EXPECT_NEAR(grid[i], expected[i], 0.06) << i;
    }
    EXPECT_TRUE(Contains(LegendTexts(xml),
                         "grid: " + std::string(c.text).substr(
                                        0, std::string(c.text).find(" ("))));
  }
}

TEST_F(SquareTest, SizeOptionDrawsTheChosenSizesInItsOrder) {
  RenderOptions options = AllMarks();
  options.sizes = {2, 7, 1};  // 7 is not a size of the file.
  const Xml xml(Render(false, options));
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(xml.All("//s:g[@class='size']/@id"),
            (std::vector<std::string>{"size-2", "size-1"}));
  EXPECT_EQ(LegendTexts(xml),
            (std::vector<std::string>{
                "12", "10 = base", "outline (boundary, type blank)",
                "line type G (dashed)", "graded point",
                "promoted point (interpolated)", "corner (N)",
                "ungraded: position interpolated for display, not stored "
                "in the file"}));
}

// The base size in the title and the legend: the size whose positions are
// the base positions is named, its swatch black (its own colour never
// shows under the base line), and so are its hollow circles.
TEST(RenderSvgTest, BaseSizeIsNamedAndDrawnInBlack) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> sizes;
    const char* subtitle_end;
    std::vector<std::string> size_rows;  // Legend rows before the gap.
    std::vector<std::string> ring_colours;
  };
  // The square with size "12" first: it grows, "10" is the base.
  const std::vector<Case> cases = {
      {"base drawn",
       SquareText(),
       {},
       "2 of 2 sizes, base = 10",
       {"10 = base", "12"},
       {"#000000", SizeColour(1, 2)}},
      {"base not drawn",
       SquareText(),
       {2},
       "1 of 2 sizes, base = 10",
       {"base positions (= 10, not drawn)", "12"},
       {SizeColour(0, 1)}},
      {"no base",
       SquareText("SQUARE", "12", true),
       {},
       "2 of 2 sizes, no size at the base positions",
       {"base positions (no size)", "10", "12"},
       {SizeColour(0, 2), SizeColour(1, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedDoc loaded(c.text);
    ASSERT_EQ(loaded.result, 1);
    Normalise(loaded.doc);
    RenderOptions options;
    options.marks = MarkSet::kAll;  // Hollow circles in every size.
    options.sizes = c.sizes;
    RenderStats stats;
    const Xml xml(RenderSvg(loaded.doc, options, &stats));
    ASSERT_TRUE(xml.Ok());
    const std::string subtitle = xml.One("//s:text[@class='subtitle']");
    EXPECT_TRUE(subtitle.ends_with(c.subtitle_end)) << subtitle;
    const std::vector<std::string> rows = LegendTexts(xml);
    ASSERT_GE(rows.size(), c.size_rows.size());
    EXPECT_EQ(
        std::vector<std::string>(
            rows.begin(), rows.begin() + std::ptrdiff_t(c.size_rows.size())),
        c.size_rows);
    // The swatch of a row that names the base is black.
    for (const std::string& row : c.size_rows) {
      if (row.find("base") == std::string::npos) continue;
      EXPECT_EQ(xml.One("//s:g[@class='legend']/s:g[s:text='" + row +
                        "']/s:path/@stroke"),
                "#000000")
          << row;
    }
    EXPECT_EQ(xml.All("//s:g[@class='ungraded']/@stroke"), c.ring_colours);
    EXPECT_EQ(stats.base_size.has_value(), c.name != std::string("no base"));
  }
}

// Every size path against the file the writer makes of the same document,
// loaded back: points written graded where the file puts them in the size,
// the others where the display rule puts them, computed from that file
// alone; and a hollow circle at every position of those others.
TEST(RenderSvgTest, SizePathsHoldThePositionsOfTheConvertedFile) {
  for (const std::uint64_t seed : {3u, 4u, 11u}) {
    SCOPED_TRACE(seed);
    testing_support::PieceOptions piece;
    piece.seed = seed;
    piece.sizes = 4;
    piece.lines = 5;
    piece.points_per_line = 9;
    piece.cycle_line_kinds = true;
    piece.closures = {1, 2, 2, 1, 0};
    piece.corners = true;
    piece.near_duplicates = seed == 4;
    piece.growth_step = 50;
    LoadedDoc loaded(testing_support::GeneratePiece(piece));
    ASSERT_EQ(loaded.result, 1);
    const NormaliseOutcome outcome = Normalise(loaded.doc);
    RenderOptions options;
    options.marks = MarkSet::kAll;  // Hollow circles in every size.
    options.highest_number = outcome.highest;
    RenderStats stats;
    const Xml xml(RenderSvg(loaded.doc, options, &stats));
    ASSERT_TRUE(xml.Ok());
    std::string bytes;
    ASSERT_EQ(WriteGradeFileTo(loaded.doc, PlanMode::kConverted,
                               outcome.highest, &bytes),
              1);
    LoadedDoc written(bytes);
    ASSERT_EQ(written.result, 1);
    const QRVGradeFile& file = written.doc;
    const FilePositions positions(file);
    ASSERT_EQ(file.lines.size(), loaded.doc.lines.size());
    std::int64_t ungraded = 0;
    for (int size = 1; size <= file.size_count; ++size) {
      const std::string id = std::to_string(size);
      const std::vector<std::string> paths =
          xml.All("//s:g[@id='size-" + id + "']/s:path/@d");
      ASSERT_EQ(paths.size(), file.lines.size());
      for (std::size_t l = 0; l < file.lines.size(); ++l) {
        SCOPED_TRACE("size " + id + " line " + std::to_string(l));
        EXPECT_EQ(Numbers(paths[l]), positions.Line(l, size));
      }
      const std::vector<double> rings = positions.Ungraded(size);
      EXPECT_EQ(RingNumbers(xml.One("//s:path[@id='ungraded-" + id + "']/@d")),
                rings)
          << "size " << size;
      ungraded += static_cast<std::int64_t>(rings.size() / 3);
    }
    EXPECT_GT(ungraded, 0);
    EXPECT_EQ(stats.ungraded_marks, ungraded);
  }
}

// A picture of many sizes streams: the sink gets the text of RenderSvg in
// blocks of about 64 KiB, each ending after a whole element, never the
// whole text at once; a sink that fails gets nothing more.
TEST(RenderSvgTest, StreamsThePictureInBlocks) {
  testing_support::PieceOptions piece;
  piece.sizes = 40;
  piece.lines = 6;
  piece.points_per_line = 400;
  piece.closures = {1, 2, 2, 1, 0, 1};
  LoadedDoc loaded(testing_support::GeneratePiece(piece));
  ASSERT_EQ(loaded.result, 1);
  const NormaliseOutcome outcome = Normalise(loaded.doc);
  for (const bool diff : {false, true}) {
    SCOPED_TRACE(diff ? "diff" : "converted");
    LoadedDoc before(testing_support::GeneratePiece(piece));
    RenderOptions options;
    options.highest_number = outcome.highest;
    options.labels = true;
    if (diff) options.before = &before.doc;
    RenderStats whole_stats;
    const std::string whole = RenderSvg(loaded.doc, options, &whole_stats);
    ASSERT_GT(whole.size(), std::size_t{1} << 20);

    std::vector<std::string> blocks;
    RenderStats stats;
    ASSERT_TRUE(RenderSvgTo(
        loaded.doc, options,
        [&blocks](std::string_view text) {
          blocks.emplace_back(text);
          return true;
        },
        &stats));
    std::string joined;
    std::size_t largest = 0;
    for (const std::string& block : blocks) {
      joined += block;
      largest = std::max(largest, block.size());
      // Whole elements only.
      EXPECT_TRUE(block.ends_with(">\n") || block.ends_with('>')) << block;
    }
    EXPECT_EQ(joined, whole);
    EXPECT_GT(blocks.size(), whole.size() / (std::size_t{128} << 10));
    EXPECT_LT(largest, std::size_t{1} << 20);
    EXPECT_EQ(stats.size_paths, whole_stats.size_paths);
    EXPECT_EQ(stats.ungraded_marks, whole_stats.ungraded_marks);
    EXPECT_EQ(stats.labels_placed, whole_stats.labels_placed);

    int calls = 0;
    EXPECT_FALSE(RenderSvgTo(loaded.doc, options, [&calls](std::string_view) {
      ++calls;
      return calls < 3;
    }));
    EXPECT_EQ(calls, 3);
  }
}

// Each line is drawn by its line type, and the legend names the types.
TEST(RenderSvgTest, LineTypesAreDrawnApart) {
  testing_support::PieceOptions piece;
  piece.sizes = 3;
  piece.lines = 4;
  piece.points_per_line = 8;
  piece.cycle_line_kinds = true;
  piece.line_types = " AGX";
  piece.closures = {2, 1, 1, 1};
  LoadedDoc loaded(testing_support::GeneratePiece(piece));
  ASSERT_EQ(loaded.result, 1);
  Normalise(loaded.doc);
  const Xml xml(RenderSvg(loaded.doc, {}));
  ASSERT_TRUE(xml.Ok());
  const PixelMap map = MapOf(xml);
  const std::vector<std::string> kinds = {"outline", "internal", "g-line",
                                          "internal"};
  for (const char* group : {"//s:g[@id='size-2']", "//s:g[@class='base']"}) {
    SCOPED_TRACE(group);
    EXPECT_EQ(xml.All(std::string(group) + "/s:path/@class"), kinds);
    // The outline is heavier than the group's other lines; the "G" line is
    // dashed, the others are not.
    const double line_width =
        std::stod(xml.One(std::string(group) + "/@stroke-width"));
    const double outline_width = std::stod(xml.One(
        std::string(group) + "/s:path[@class='outline']/@stroke-width"));
    EXPECT_GT(outline_width, line_width * 1.4);
    EXPECT_EQ(xml.All(std::string(group) + "/s:path/@stroke-dasharray").size(),
              1u);
    const std::vector<double> dashes = Numbers(xml.One(
        std::string(group) + "/s:path[@class='g-line']/@stroke-dasharray"));
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_NEAR(dashes[0] * map.a, 7, 1e-6);  // Pixels.
  }
  const std::vector<std::string> rows = LegendTexts(xml);
  EXPECT_TRUE(Contains(rows, "outline (boundary, type blank)"));
  EXPECT_TRUE(Contains(rows, "internal lines (types A, X)"));
  EXPECT_TRUE(Contains(rows, "line type G (dashed)"));
}

// The lines are drawn by their roles as the export takes them: its
// boundary is the outline whatever its type, and named so in the legend;
// every other line by its type, a closed blank one not the boundary an
// internal line; one-point lines of types N and D named as the notches and
// drill holes the export writes.
TEST(RenderSvgTest, TheExportsBoundaryIsTheOutline) {
  using render_testing::PieceLine;
  using render_testing::SquarePoints;
  struct Case {
    const char* name;
    std::vector<PieceLine> lines;
    std::vector<std::string> classes;  // Of the base group's paths.
    std::vector<std::string> rows;     // The legend's line rows, in order.
  };
  const PieceLine large = {' ', "CLOSED", SquarePoints(0, 0, 2000)};
  const PieceLine seam = {' ', "OPEN", {{500, 500}, {1500, 500}}};
  const std::vector<Case> cases = {
      {"perimeter of type A, an open blank line",
       {{'A', "CLOSED", SquarePoints(0, 0, 2000)}, seam},
       {"outline", "internal"},
       {"outline (boundary, type A)", "internal line (type blank)"}},
      {"two blank closed lines, the larger second",
       {{' ', "CLOSED", SquarePoints(600, 600, 400)}, large},
       {"internal", "outline"},
       {"outline (boundary, type blank)", "internal line (type blank)"}},
      {"two as large: the first",
       {large, {' ', "CLOSED", SquarePoints(100, 100, 2000)}},
       {"outline", "internal"},
       {"outline (boundary, type blank)", "internal line (type blank)"}},
      {"blank before a larger line of type A",
       {{'A', "CLOSED", SquarePoints(0, 0, 3000)}, large},
       {"internal", "outline"},
       {"outline (boundary, type blank)", "internal line (type A)"}},
      {"a closed G line the only closed line: the outline, not dashed",
       {{'G', "CLOSED", SquarePoints(0, 0, 900)},
        {'G', "OPEN", {{100, 100}, {800, 800}}}},
       {"outline", "g-line"},
       {"outline (boundary, type G)", "line type G (dashed)"}},
      {"notches and drill holes",
       {large,
        {'N', "OPEN", {{0, 1000}}},
        {'D', "OPEN", {{1000, 1000}}},
        {'N', "OPEN", {{200, 200}, {300, 300}}},
        {'X', "OPEN", {{400, 400}}}},
       {"outline", "internal", "internal", "internal", "internal"},
       {"outline (boundary, type blank)", "internal lines (types N, X)",
        "notch (one-point line of type N)",
        "drill hole (one-point line of type D)"}},
      {"no closed line",
       {seam, {'A', "OPEN", {{0, 0}, {900, 0}, {900, 900}}}},
       {"internal", "internal"},
       {"no outline: no closed line of at least three points",
        "internal lines (types blank, A)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedDoc loaded(render_testing::LinesText("ROLES", c.lines));
    ASSERT_EQ(loaded.result, 1);
    Normalise(loaded.doc);
    const Xml xml(RenderSvg(loaded.doc, {}));
    ASSERT_TRUE(xml.Ok());
    for (const char* group : {"//s:g[@class='base']", "//s:g[@id='size-2']"}) {
      SCOPED_TRACE(group);
      EXPECT_EQ(xml.All(std::string(group) + "/s:path/@class"), c.classes);
      EXPECT_TRUE(xml.All(std::string(group) +
                          "/s:path[@class='outline']/@stroke-dasharray")
                      .empty());
    }
    // The rows between the sizes' and the marks' groups.
    std::vector<std::string> rows;
    for (const std::string& row : LegendTexts(xml)) {
      if (row.starts_with("outline") || row.starts_with("no outline") ||
          row.starts_with("internal") || row.starts_with("notch") ||
          row.starts_with("drill") || row.starts_with("line type")) {
        rows.push_back(row);
      }
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// Roles given with the options are drawn (the export's, of the converted
// piece, with --boundary); roles that are not one for each line are not,
// and the document's own are drawn.
TEST(RenderSvgTest, GivenLineRolesAreDrawn) {
  using render_testing::PieceLine;
  using render_testing::SquarePoints;
  LoadedDoc loaded(render_testing::LinesText(
      "ROLES", {{' ', "CLOSED", SquarePoints(0, 0, 2000)},
                {'A', "CLOSED", SquarePoints(500, 500, 600)}}));
  ASSERT_EQ(loaded.result, 1);
  Normalise(loaded.doc);
  const OutputPlan plan(loaded.doc, PlanMode::kConverted);
  interchange::LineRoles by_type_a;
  interchange::LineRoleError error;
  ASSERT_TRUE(interchange::ClassifyLines(
      interchange::ShapesOf(loaded.doc, plan), {'A', {}}, &by_type_a, &error))
      << error.message;
  interchange::LineRoles too_few = by_type_a;
  too_few.roles.pop_back();
  struct Case {
    const char* name;
    const interchange::LineRoles* roles;
    std::vector<std::string> classes;
    std::string row;
  };
  for (const Case& c : std::vector<Case>{{"the document's own",
                                          nullptr,
                                          {"outline", "internal"},
                                          "outline (boundary, type blank)"},
                                         {"given",
                                          &by_type_a,
                                          {"internal", "outline"},
                                          "outline (boundary, type A)"},
                                         {"one too few",
                                          &too_few,
                                          {"outline", "internal"},
                                          "outline (boundary, type blank)"}}) {
    SCOPED_TRACE(c.name);
    RenderOptions options;
    options.line_roles = c.roles;
    const Xml xml(RenderSvg(loaded.doc, options));
    ASSERT_TRUE(xml.Ok());
    EXPECT_EQ(xml.All("//s:g[@class='base']/s:path/@class"), c.classes);
    EXPECT_TRUE(Contains(LegendTexts(xml), c.row));
  }
}

TEST_F(SquareTest, LabelsCarryTheNumbersTheWrittenFileGives) {
  ASSERT_EQ(loaded_.result, 1);
  const NormaliseOutcome outcome = Normalise(loaded_.doc);
  ASSERT_EQ(outcome.highest, 7);
  RenderOptions options;
  options.labels = true;
  options.highest_number = outcome.highest;
  RenderStats stats;
  const Xml xml(RenderSvg(loaded_.doc, options, &stats));
  ASSERT_TRUE(xml.Ok());
  const std::vector<std::string> labels =
      xml.All("//s:g[@class='labels']/s:text");
  EXPECT_EQ(labels,
            (std::vector<std::string>{"8 R1", "5 R2", "9 R3", "10 R4", "7"}));
  EXPECT_EQ(stats.labels_placed, 5);
  EXPECT_EQ(stats.labels_dropped, 0);

  // The same from section 2 of the file the writer makes of the document.
  std::string bytes;
  ASSERT_EQ(WriteGradeFileTo(loaded_.doc, PlanMode::kConverted, outcome.highest,
                             &bytes),
            1);
  auto trim = [](std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  std::vector<std::string> expected;
  std::istringstream in(bytes);
  std::string line;
  std::getline(in, line);  // The header record.
  while (std::getline(in, line) && line.rfind("0000000000", 0) != 0) {
    line.resize(10, ' ');
    const std::string number = trim(line.substr(0, 5));
    const std::string rule = trim(line.substr(5, 5));
    std::string text = number;
    if (!rule.empty()) text += (text.empty() ? "R" : " R") + rule;
    if (!text.empty()) expected.push_back(text);
  }
  EXPECT_EQ(labels, expected);
}

// Labels of a crowded piece: no two boxes overlap, none covers a point's
// mark, the legend or the title, and those left out are counted in the
// legend.
TEST(RenderSvgTest, LabelsNeverOverlapAndTheDroppedAreCounted) {
  for (const int extent : {150, 400, 1200}) {
    SCOPED_TRACE(extent);
    testing_support::PieceOptions piece;
    piece.seed = 7;
    piece.sizes = 3;
    piece.lines = 3;
    piece.points_per_line = 40;
    piece.numbered_share = 0.8;
    piece.coordinate_range = 1000;
    piece.point_spacing = 60;
    LoadedDoc loaded(testing_support::GeneratePiece(piece));
    ASSERT_EQ(loaded.result, 1);
    const NormaliseOutcome outcome = Normalise(loaded.doc);
    RenderOptions options;
    options.labels = true;
    options.extent_px = extent;
    options.highest_number = outcome.highest;
    RenderStats stats;
    const Xml xml(RenderSvg(loaded.doc, options, &stats));
    ASSERT_TRUE(xml.Ok());
    const PixelMap map = MapOf(xml);
    // The point labels and the size names alike.
    const char* texts_path =
        "//s:g[@class='labels']/s:text | //s:text[@class='size-name']";
    const std::vector<std::string> texts = xml.All(texts_path);
    const std::vector<std::string> xs = xml.All(
        "//s:g[@class='labels']/s:text/@x | "
        "//s:text[@class='size-name']/@x");
    const std::vector<std::string> ys = xml.All(
        "//s:g[@class='labels']/s:text/@y | "
        "//s:text[@class='size-name']/@y");
    ASSERT_EQ(xs.size(), texts.size());
    EXPECT_EQ(stats.size_names_placed + stats.size_names_dropped, 3);
    std::vector<LabelBox> boxes;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      boxes.push_back(
          LabelTextBox(texts[i], std::stod(xs[i]), std::stod(ys[i])));
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        EXPECT_FALSE(boxes[i].Overlaps(boxes[j]))
            << texts[i] << " and " << texts[j];
      }
    }
    // Clear of every point's mark, of the legend's margin and the title.
    std::vector<double> legend_x;
    for (const std::string& transform :
         xml.All("//s:g[@class='legend']/s:g/@transform")) {
      legend_x.push_back(Numbers(transform)[0]);
    }
    ASSERT_FALSE(legend_x.empty());
    const double legend_left =
        *std::min_element(legend_x.begin(), legend_x.end());
    for (const LabelBox& box : boxes) {
      EXPECT_LT(box.right, legend_left);
      EXPECT_GT(box.top, 36);  // Below the subtitle's baseline.
      for (const auto& line : loaded.doc.lines) {
        for (const auto& point : line->points) {
          const double x = map.X(point->x);
          const double y = map.Y(point->y);
          EXPECT_FALSE(box.Overlaps({x - 4.5, y - 4.5, x + 4.5, y + 4.5}));
        }
      }
    }
    // Every point with a number or a rule number is labelled or counted.
    std::int64_t labelled = 0;
    const OutputPlan plan(loaded.doc, PlanMode::kConverted, outcome.highest);
    for (std::size_t l = 0; l < loaded.doc.lines.size(); ++l) {
      for (std::size_t i = 0; i < loaded.doc.lines[l]->points.size(); ++i) {
        if (plan.Number(l, i) != -1 || plan.Rule(l, i) != -1) ++labelled;
      }
    }
    EXPECT_EQ(stats.labels_placed + stats.size_names_placed,
              std::int64_t(texts.size()));
    EXPECT_EQ(stats.labels_placed + stats.labels_dropped, labelled);
    const std::string note =
        std::to_string(stats.labels_dropped) +
        (stats.labels_dropped == 1 ? " label" : " labels") +
        " left out for lack of room";
    EXPECT_EQ(Contains(LegendTexts(xml), note), stats.labels_dropped > 0);
    if (extent == 150) {
      EXPECT_GT(stats.labels_dropped, 0);
    }
    if (extent == 1200) {
      EXPECT_GT(stats.labels_placed, labelled * 9 / 10);
    }
  }
}

// An explicitly closed line ends at its closing copy: the path returns to
// the first point, but the copy has no mark and no label of its own; the
// legend names it, since it is numbered apart. A size added by the one-size
// extension is named as the copy it is.
TEST(RenderSvgTest, ClosingCopyAndAddedSizeAreNamedInTheLegend) {
  LoadedDoc loaded(render_testing::OneSizeClosedText());
  ASSERT_EQ(loaded.result, 1);
  const NormaliseOutcome outcome = Normalise(loaded.doc);
  ASSERT_TRUE(outcome.stats.size_added);
  ASSERT_EQ(outcome.stats.lines_closed, 1);
  RenderOptions options;
  options.labels = true;
  options.highest_number = outcome.highest;
  options.passes = outcome.stats;
  const Xml xml(RenderSvg(loaded.doc, options));
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(xml.All("//s:g[@class='base']/s:path/@d"),
            (std::vector<std::string>{"M0 0L1200 0 1200 1400 0 1400 0 0"}));
  EXPECT_EQ(xml.All("//s:g[@class='labels']/s:text"),
            (std::vector<std::string>{"41 R1", "44 R2", "43 R3", "45 R4"}));
  EXPECT_EQ(CountOf(xml.One("//s:path[@class='graded']/@d"), 'M'), 2);
  EXPECT_EQ(CountOf(xml.One("//s:path[@class='corner']/@d"), 'M'), 4);
  const std::vector<std::string> rows = LegendTexts(xml);
  EXPECT_TRUE(Contains(rows, "38 = base")) << rows[0];
  EXPECT_TRUE(Contains(rows, "40 = base, added as a copy of 38"));
  EXPECT_TRUE(Contains(rows, "46 R5: closing copy of 41 R1"));

  // Drawn as loaded, nothing was added.
  LoadedDoc before(render_testing::OneSizeClosedText());
  RenderOptions as_loaded;
  as_loaded.stage = Stage::kLoaded;
  as_loaded.labels = true;
  const Xml loaded_xml(RenderSvg(before.doc, as_loaded));
  ASSERT_TRUE(loaded_xml.Ok());
  const std::vector<std::string> loaded_rows = LegendTexts(loaded_xml);
  EXPECT_TRUE(Contains(loaded_rows, "38 = base"));
  for (const std::string& row : loaded_rows) {
    EXPECT_EQ(row.find("copy"), std::string::npos) << row;
  }
}

// --diff: the file as loaded in grey under the converted nest. The grey
// paths hold the loaded file's positions (its near-duplicates too), the
// coloured ones the converted file's.
TEST(RenderSvgTest, DiffDrawsTheLoadedFileInGreyUnderTheConvertedOne) {
  testing_support::PieceOptions piece;
  piece.seed = 12;
  piece.sizes = 3;
  piece.lines = 3;
  piece.points_per_line = 12;
  piece.near_duplicates = true;
  piece.near_duplicate_share = 0.2;
  const std::string text = testing_support::GeneratePiece(piece);
  LoadedDoc before(text);
  LoadedDoc after(text);
  ASSERT_EQ(before.result, 1);
  const NormaliseOutcome outcome = Normalise(after.doc);
  ASSERT_GT(outcome.stats.points_removed, 0);
  RenderOptions options;
  options.before = &before.doc;
  options.highest_number = outcome.highest;
  const Xml xml(RenderSvg(after.doc, options));
  ASSERT_TRUE(xml.Ok());
  EXPECT_NE(xml.One("//s:text[starts-with(., 'as converted (colours) over "
                    "as loaded (grey)')]"),
            "");
  EXPECT_TRUE(Contains(LegendTexts(xml), "as loaded, before conversion"));
  EXPECT_EQ(xml.All("//s:g[@class='before']/s:g/@id"),
            (std::vector<std::string>{"before-size-1", "before-size-2",
                                      "before-size-3"}));
  // Grey under colour: the loaded nest comes first.
  EXPECT_EQ(xml.All("/s:svg/s:g[@transform]/s:g[1]/@class"),
            (std::vector<std::string>{"before"}));
  const FilePositions loaded_positions(before.doc);
  for (int size = 1; size <= 3; ++size) {
    const std::vector<std::string> grey = xml.All(
        "//s:g[@id='before-size-" + std::to_string(size) + "']/s:path/@d");
    const std::vector<std::string> colour =
        xml.All("//s:g[@id='size-" + std::to_string(size) + "']/s:path/@d");
    ASSERT_EQ(grey.size(), before.doc.lines.size());
    ASSERT_EQ(colour.size(), after.doc.lines.size());
    for (std::size_t l = 0; l < grey.size(); ++l) {
      EXPECT_EQ(Numbers(grey[l]), loaded_positions.Line(l, size));
    }
  }
}

// A file that needs no conversion is drawn as it is: its near-duplicate
// stays, no corner is marked that the file does not mark, and the labels
// carry the file's own numbers. The picture says what the passes would
// change.
TEST(RenderSvgTest, FileThatNeedsNoConversionIsDrawnAsItIs) {
  LoadedDoc loaded(render_testing::AsIsText());
  LoadedDoc normalised(render_testing::AsIsText());
  ASSERT_EQ(loaded.result, 1);
  const NormaliseOutcome outcome = Normalise(normalised.doc);
  ASSERT_FALSE(outcome.changed);
  ASSERT_EQ(outcome.stats.points_removed, 1);
  ASSERT_EQ(outcome.stats.corners_marked, 3);
  RenderOptions options;
  options.marks = MarkSet::kAll;  // Hollow circles in every size.
  options.stage = Stage::kAsIs;
  options.labels = true;
  // Room for every label beside the size names; graded points and corners
  // are placed first.
  options.extent_px = 1600;
  options.passes = outcome.stats;
  const Xml xml(RenderSvg(loaded.doc, options));
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(xml.All("//s:g[@class='base']/s:path/@d"),
            (std::vector<std::string>{
                "M0 0L1000 0 1000 1000 1010 1010 500 1000 0 1000Z"}));
  EXPECT_EQ(CountOf(xml.One("//s:path[@class='corner']/@d"), 'M'), 1);
  EXPECT_EQ(
      xml.All("//s:g[@class='labels']/s:text"),
      (std::vector<std::string>{"1 R7", "2 R8", "3 R9", "6 R10", "4", "5"}));
  const FilePositions positions(loaded.doc);
  EXPECT_EQ(Numbers(xml.One("//s:g[@id='size-2']/s:path/@d")),
            positions.Line(0, 2));
  EXPECT_EQ(RingNumbers(xml.One("//s:path[@id='ungraded-2']/@d")),
            positions.Ungraded(2));
  EXPECT_NE(xml.One("//s:text[starts-with(., 'as loaded')]"), "");
  std::string note;
  for (const std::string& line : xml.All("//s:text[@class='note']")) {
    note += line;
  }
  EXPECT_EQ(note,
            "The file needs no conversion: it is drawn as it is, with its own "
            "numbers. Converted for another reason, the passes would remove 1 "
            "near-duplicate point and mark 3 corners with \"N\".");
}

// The note of a file drawn as it is names every change the passes would
// make, one or many of each, in the order the passes run.
TEST(RenderSvgTest, NoteNamesEveryChangeThePassesWouldMake) {
  struct Case {
    NormaliseStats passes;
    const char* says;  // After "the passes would ", before ".".
  };
  const std::vector<Case> cases = {
      {{true, 1, 1, 1, 1, 1},
       "add a second size, remove 1 near-duplicate point, rotate 1 closed "
       "line to start at a corner, clear 1 \"S\" on a line end, close 1 "
       "line with a copy of the first point and mark 1 corner with \"N\""},
      {{true, 2, 2, 2, 2, 2},
       "add a second size, remove 2 near-duplicate points, rotate 2 closed "
       "lines to start at a corner, clear 2 \"S\" marks on line ends, close "
       "2 lines with a copy of the first point and mark 2 corners with "
       "\"N\""},
      {{false, 0, 1, 3, 0, 0},
       "rotate 1 closed line to start at a corner and clear 3 \"S\" marks "
       "on line ends"},
      {{false, 0, 0, 0, 4, 0}, "close 4 lines with a copy of the first point"},
  };
  LoadedDoc loaded(render_testing::AsIsText());
  ASSERT_EQ(loaded.result, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    RenderOptions options;
    options.stage = Stage::kAsIs;
    options.passes = c.passes;
    const Xml xml(RenderSvg(loaded.doc, options));
    ASSERT_TRUE(xml.Ok());
    std::string note;
    for (const std::string& line : xml.All("//s:text[@class='note']")) {
      note += line;
    }
    EXPECT_EQ(note,
              std::string("The file needs no conversion: it is drawn as it "
                          "is, with its own numbers. Converted for another "
                          "reason, the passes would ") +
                  c.says + ".");
  }
}

// A growth table without a drawn size leaves out the positions that read
// it, as a position that does not fit: its line is broken there, and the
// size is not the base.
TEST(RenderSvgTest, SizeThatAGrowthTableLacksBreaksTheLineThere) {
  TestDoc model({"S", "M"});
  QRVPointList& line = model.AddLine('X', kClosureOpen);
  model.AddGraded(line, -1, 1, "", 0, 0, {{0, 0}, {10, 0}});
  model.AddGraded(line, -1, 2, "", 100, 0, {{0, 0}});  // Lacks size 2.
  for (const Stage stage : {Stage::kConverted, Stage::kLoaded}) {
    RenderOptions options;
    options.stage = stage;
    RenderStats stats;
    const Xml xml(RenderSvg(model.doc, options, &stats));
    ASSERT_TRUE(xml.Ok());
    EXPECT_EQ(stats.unplaced, 1);
    EXPECT_EQ(stats.base_size, 1);
    EXPECT_EQ(xml.One("//s:g[@id='size-1']/s:path/@d"), "M0 0L100 0");
    EXPECT_EQ(xml.One("//s:g[@id='size-2']/s:path/@d"), "M10 0h0");
  }
}

TEST(RenderSvgTest, TextsFromTheFileAreEscaped) {
  LoadedDoc loaded(SquareText("R&D <1> \"x\"", "&'"));
  ASSERT_EQ(loaded.result, 1);
  Normalise(loaded.doc);
  const Xml xml(RenderSvg(loaded.doc, {}));
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(xml.One("/s:svg/s:title"), "R&D <1> \"x\"");
  EXPECT_EQ(xml.One("//s:g[@id='size-2']/s:title"), "&'");
}

TEST(RenderSvgTest, PositionThatDoesNotFitBreaksItsLine) {
  TestDoc model;  // One size.
  QRVPointList& line = model.AddLine('X', kClosureOpen);
  model.AddGraded(line, -1, 1, "", 0, 0, {{0, 0}});
  // Promoted between two graded points 1 unit apart, one of which grows by
  // 1000: scaled by about 1001, it lands past 2^31.
  model.AddUngraded(line, -1, "1", 3000000, 0);
  model.AddGraded(line, -1, 1, "", 1, 0, {{1000, 0}});
  RenderStats stats;
  const Xml xml(RenderSvg(model.doc, {}, &stats));
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(stats.unplaced, 1);
  EXPECT_EQ(xml.One("//s:g[@class='size']/s:path/@d"), "M0 0h0M1001 0h0");
}

TEST(RenderSvgTest, DegenerateDocumentsStillGiveWellFormedPictures) {
  struct Case {
    const char* name;
    void (*build)(TestDoc&);
    std::vector<std::string> base_paths;
  };
  const std::vector<Case> cases = {
      {"no lines", [](TestDoc&) {}, {}},
      {"one point, no sizes",
       [](TestDoc& m) {
         m.AddUngraded(m.AddLine(' ', kClosureClosed), -1, "", 5, 5);
       },
       {"M5 5h0"}},
      {"closed line of two points at one place",
       [](TestDoc& m) {
         QRVPointList& line = m.AddLine(' ', kClosureClosed);
         m.AddUngraded(line, -1, "", -7, 3);
         m.AddUngraded(line, -1, "", -7, 3);
       },
       {"M-7 3L-7 3Z"}},
      {"empty line beside one that is not",
       [](TestDoc& m) {
         m.AddLine(' ', kClosureClosed);
         QRVPointList& line = m.AddLine('G', kClosureOpen);
         m.AddUngraded(line, -1, "", 2147483647, -2147483647 - 1);
         m.AddUngraded(line, -1, "", -2147483647 - 1, 2147483647);
       },
       {"M2147483647 -2147483648L-2147483648 2147483647"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Stage stage : {Stage::kConverted, Stage::kLoaded}) {
      TestDoc model(std::vector<std::string>{});  // No sizes.
      c.build(model);
      RenderOptions options;
      options.stage = stage;
      options.labels = true;
      const std::string svg = RenderSvg(model.doc, options);
      const Xml xml(svg);
      ASSERT_TRUE(xml.Ok()) << svg;
      EXPECT_EQ(xml.All("//s:g[@class='base']/s:path/@d"), c.base_paths);
      EXPECT_TRUE(xml.All("//s:g[@class='size']").empty());
      EXPECT_EQ(svg.find("nan"), std::string::npos);
      EXPECT_EQ(svg.find("inf"), std::string::npos);
    }
  }
}

TEST(RenderSvgTest, EverySizeGetsItsOwnColour) {
  for (const int sizes : {2, 7, 8, 30, 100}) {
    SCOPED_TRACE(sizes);
    testing_support::PieceOptions piece;
    piece.sizes = sizes;
    piece.lines = 2;
    piece.points_per_line = 10;
    LoadedDoc loaded(testing_support::GeneratePiece(piece));
    ASSERT_EQ(loaded.result, 1);
    Normalise(loaded.doc);
    const Xml xml(RenderSvg(loaded.doc, {}));
    ASSERT_TRUE(xml.Ok());
    const std::vector<std::string> colours =
        xml.All("//s:g[@class='size']/@stroke");
    ASSERT_EQ(colours.size(), std::size_t(sizes));
    EXPECT_EQ(std::set<std::string>(colours.begin(), colours.end()).size(),
              colours.size());
    EXPECT_EQ(std::count(colours.begin(), colours.end(), "#000000"), 0);
    // In the palette's order.
    for (int s = 0; s < sizes; ++s) {
      EXPECT_EQ(colours[std::size_t(s)],
                SizeColour(std::size_t(s), std::size_t(sizes)));
    }
    // Every size appears in the legend, which grows columns to hold them.
    const std::vector<std::string> rows = LegendTexts(xml);
    for (int size = 1; size <= sizes; ++size) {
      const std::string name = SizeDisplayName(loaded.doc, size);
      EXPECT_TRUE(Contains(rows, name) || Contains(rows, name + " = base"))
          << name;
    }
  }
}

}  // namespace
}  // namespace tolvan::render

namespace tolvan::render {
namespace {

TEST(RenderMarksTest, MarksPickTheHollowCirclesAndTheMarksOfSvgAndPdf) {
  // The square's "G" line keeps two ungraded ends; P1 and P3 are graded,
  // P2 and P4 promoted, all four corners.
  struct Case {
    MarkSet marks;
    std::vector<std::string> ring_paths;  // Their d, one path per place.
    std::vector<std::string> ring_ids;
    std::int64_t rings;
    std::int64_t marks_drawn;  // Graded, promoted and corner marks.
    bool ring_row;             // The legend names the hollow circle.
  };
  const Case cases[] = {
      {MarkSet::kGraded, {"M200 500h0m600 0h0"}, {"ungraded-base"}, 2, 8, true},
      {MarkSet::kAll,
       {"M200 500h0m600 0h0", "M200 500h0m600 0h0"},
       {"ungraded-1", "ungraded-2"},
       4,
       8,
       true},
      {MarkSet::kNone, {}, {}, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.marks));
    LoadedDoc loaded(SquareText());
    ASSERT_EQ(loaded.result, 1);
    const NormaliseOutcome outcome = Normalise(loaded.doc);
    RenderOptions options;
    options.marks = c.marks;
    options.highest_number = outcome.highest;
    RenderStats stats;
    const Xml xml(RenderSvg(loaded.doc, options, &stats));
    ASSERT_TRUE(xml.Ok());
    EXPECT_EQ(xml.All("//s:g[@class='ungraded']/s:path/@d"), c.ring_paths);
    EXPECT_EQ(xml.All("//s:g[@class='ungraded']/s:path/@id"), c.ring_ids);
    if (c.marks == MarkSet::kGraded) {
      // At the base positions, in black, whichever size is the base.
      EXPECT_EQ(xml.All("//s:g[@class='ungraded']/@stroke"),
                (std::vector<std::string>{"#000000"}));
    }
    EXPECT_EQ(stats.ungraded_marks, c.rings);
    EXPECT_EQ(stats.graded_marks + stats.promoted_marks + stats.corner_marks,
              c.marks_drawn);
    EXPECT_EQ(xml.All("//s:g[@class='marks']/s:path").size(),
              c.marks_drawn == 0 ? 0u : 3u);
    const std::vector<std::string> rows = LegendTexts(xml);
    EXPECT_EQ(Contains(rows, "graded point"), c.marks_drawn > 0);
    bool ring_row = false;
    for (const std::string& row : rows) {
      ring_row = ring_row || row.rfind("ungraded", 0) == 0;
    }
    EXPECT_EQ(ring_row, c.ring_row);

    // The PDF draws the same marks.
    std::string unit_error;
    options.unit = interchange::FileUnit::Parse("0.1mm", &unit_error);
    std::string pdf, error;
    RenderStats pdf_stats;
    ASSERT_TRUE(RenderPdf(loaded.doc, options, PrintOptions(), &pdf, &pdf_stats,
                          nullptr, &error))
        << error;
    EXPECT_EQ(pdf_stats.ungraded_marks, c.rings);
    EXPECT_EQ(pdf_stats.graded_marks + pdf_stats.promoted_marks +
                  pdf_stats.corner_marks,
              c.marks_drawn);
  }
}

}  // namespace
}  // namespace tolvan::render

namespace tolvan::render {
namespace {

TEST(RenderLabelsTest, EachSizeIsNamedOnceOnItsOutlineWhereTheSizesSpreadMost) {
  // The square: size 12 moves P1 by (-10, -10) and P3 by (10, 10), the
  // promoted P2 and P4 less, so the sizes spread most at P1, the first.
  // Moved by (30, 30) instead, P3 is where they spread most: the first
  // size's positions and the last size's must both be read there, though
  // the nest holds one size's positions at a time.
  const std::string p3_by_10 =
      testing_support::GrowthLine(-1, 2, "12", 1010, 1010);
  struct Case {
    const char* name;
    std::string p3_growth;
    double at[2][2];  // Where each size's name goes, in file units.
  };
  for (const Case& c :
       {Case{"SpreadMostAtP1", p3_by_10, {{0, 0}, {-10, -10}}},
        Case{"SpreadMostAtP3",
             testing_support::GrowthLine(-1, 2, "12", 1030, 1030),
             {{1000, 1000}, {1030, 1030}}}}) {
    SCOPED_TRACE(c.name);
    std::string text = SquareText();
    const std::size_t growth = text.find(p3_by_10);
    ASSERT_NE(growth, std::string::npos);
    text.replace(growth, p3_by_10.size(), c.p3_growth);
    LoadedDoc loaded(text);
    ASSERT_EQ(loaded.result, 1);
    const NormaliseOutcome outcome = Normalise(loaded.doc);
    RenderOptions options;
    options.highest_number = outcome.highest;
    RenderStats stats;
    const Xml xml(RenderSvg(loaded.doc, options, &stats));
    ASSERT_TRUE(xml.Ok());
    EXPECT_EQ(xml.All("//s:text[@class='size-name']"),
              (std::vector<std::string>{"10", "12"}));
    // In the size's colour, black for the base size.
    EXPECT_EQ(xml.All("//s:text[@class='size-name']/@fill"),
              (std::vector<std::string>{"#000000", SizeColour(1, 2)}));
    EXPECT_EQ(stats.size_names_placed, 2);
    const PixelMap map = MapOf(xml);
    const std::vector<std::string> xs =
        xml.All("//s:text[@class='size-name']/@x");
    const std::vector<std::string> ys =
        xml.All("//s:text[@class='size-name']/@y");
    for (std::size_t s = 0; s < 2; ++s) {
      const LabelBox box =
          LabelTextBox(xml.All("//s:text[@class='size-name']")[s],
                       std::stod(xs[s]), std::stod(ys[s]));
      const double cx = (box.left + box.right) / 2;
      const double cy = (box.top + box.bottom) / 2;
      EXPECT_LT(std::hypot(cx - map.X(c.at[s][0]), cy - map.Y(c.at[s][1])), 30)
          << s;
    }
  }
}

TEST(RenderLabelsTest, CornersAndGradedPointsAreLabelledFirst) {
  // A crowded picture: labels are left out, and those placed come in the
  // order of their rank, so the ones left out are the least important.
  testing_support::PieceOptions piece;
  piece.seed = 9;
  piece.sizes = 8;
  piece.lines = 3;
  piece.points_per_line = 40;
  piece.numbered_share = 0.9;
  piece.coordinate_range = 1000;
  piece.point_spacing = 60;
  piece.corners = true;
  LoadedDoc loaded(testing_support::GeneratePiece(piece));
  ASSERT_EQ(loaded.result, 1);
  const NormaliseOutcome outcome = Normalise(loaded.doc);
  RenderOptions options;
  options.labels = true;
  options.extent_px = 300;
  options.highest_number = outcome.highest;
  RenderStats stats;
  const Xml xml(RenderSvg(loaded.doc, options, &stats));
  ASSERT_TRUE(xml.Ok());
  ASSERT_GT(stats.labels_dropped, 0);
  // Each label's rank, from the converted file's plan: 0 for a corner or a
  // graded point, 1 for a promoted one, 2 for the others.
  const OutputPlan plan(loaded.doc, PlanMode::kConverted, outcome.highest);
  std::map<std::string, int> rank_of;
  std::map<int, int> candidates;
  for (std::size_t l = 0; l < loaded.doc.lines.size(); ++l) {
    const QRVPointList& line = *loaded.doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      std::string text;
      if (plan.Number(l, i) != -1) text = std::to_string(plan.Number(l, i));
      if (plan.Rule(l, i) != -1) {
        text += (text.empty() ? "R" : " R") + std::to_string(plan.Rule(l, i));
      }
      if (text.empty() || IsClosingCopy(line, i)) continue;
      const OutputRole role = plan.Role(l, i);
      const int rank =
          role == OutputRole::kGraded || AttributeHasAny(*line.points[i], "N")
              ? 0
          : role == OutputRole::kPromoted ? 1
                                          : 2;
      rank_of[text] = rank;
      ++candidates[rank];
    }
  }
  std::map<int, int> placed;
  int previous = 0;
  for (const std::string& text : xml.All("//s:g[@class='labels']/s:text")) {
    ASSERT_EQ(rank_of.count(text), 1u) << text;
    EXPECT_GE(rank_of[text], previous) << text;
    previous = rank_of[text];
    ++placed[previous];
  }
  EXPECT_GT(placed[0], 0);
  EXPECT_GT(candidates[2], placed[2]);  // Some of the least were left out.
}

}  // namespace
}  // namespace tolvan::render

namespace tolvan::render {
namespace {

TEST(RenderSvgTest, TrueSizeGivesWidthAndHeightInMillimetresAtOneToOne) {
  struct Case {
    const char* unit;
    double unit_mm;
  };
  for (const Case& c :
       {Case{"0.1mm", 0.1}, Case{"1cm", 10}, Case{"0.001in", 0.0254}}) {
    SCOPED_TRACE(c.unit);
    LoadedDoc loaded(SquareText());
    ASSERT_EQ(loaded.result, 1);
    const NormaliseOutcome outcome = Normalise(loaded.doc);
    RenderOptions options;
    options.highest_number = outcome.highest;
    std::string error;
    options.unit = interchange::FileUnit::Parse(c.unit, &error);
    ASSERT_TRUE(options.unit) << error;
    options.true_size = true;
    const Xml xml(RenderSvg(loaded.doc, options));
    ASSERT_TRUE(xml.Ok());
    const std::string width = xml.One("/s:svg/@width");
    const std::string height = xml.One("/s:svg/@height");
    ASSERT_EQ(width.substr(width.size() - 2), "mm");
    ASSERT_EQ(height.substr(height.size() - 2), "mm");
    const std::vector<double> view = Numbers(xml.One("/s:svg/@viewBox"));
    ASSERT_EQ(view.size(), 4u);
    const double mm_per_px = std::stod(width) / view[2];
    EXPECT_NEAR(std::stod(height) / view[3], mm_per_px, 1e-4 * mm_per_px);
    // The square's side, 1000 file units, measures 1000 units' length.
    const PixelMap map = MapOf(xml);
    EXPECT_NEAR((map.X(1000) - map.X(0)) * mm_per_px, 1000 * c.unit_mm,
                1e-3 * c.unit_mm * 1000);
  }
  // Without the flag, pixels as before.
  LoadedDoc loaded(SquareText());
  Normalise(loaded.doc);
  RenderOptions options;
  std::string error;
  options.unit = interchange::FileUnit::Parse("0.1mm", &error);
  const Xml xml(RenderSvg(loaded.doc, options));
  EXPECT_EQ(xml.One("/s:svg/@width"),
            std::to_string(int(Numbers(xml.One("/s:svg/@viewBox"))[2])));
}

}  // namespace
}  // namespace tolvan::render
