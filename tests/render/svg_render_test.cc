#include "render/svg_render.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/run_state.h"
#include "normalise/passes.h"
#include "output/writer.h"
#include "render/render_fixture.h"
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

int CountOf(const std::string& text, char c) {
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

// The square, loaded and (unless `before`) normalised, rendered.
class SquareTest : public testing::Test {
 protected:
  std::string Render(bool before, RenderOptions options = {}) {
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
                // being closed) places them, truncated toward zero.
                "M-10 -10L1009 -10 1010 1010 -9 1010Z", "M200 500L800 500"}));
  EXPECT_EQ(xml.All("//s:g[@class='base']/s:path/@d"),
            (std::vector<std::string>{"M0 0L1000 0 1000 1000 0 1000Z",
                                      "M200 500L800 500"}));
  EXPECT_EQ(xml.All("//s:path").size(),
            4u + 2u + 3u /* marks */ + 1u /* scale bar */ + 6u /* legend */);
  EXPECT_EQ(stats_.size_paths, 4);
  EXPECT_EQ(stats_.base_paths, 2);
  EXPECT_EQ(stats_.unplaced, 0);
}

TEST_F(SquareTest, BeforeDrawsUngradedPointsAtTheirBasePositions) {
  const Xml xml(Render(true));
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(xml.All("//s:g[@class='size']/s:path/@d"),
            (std::vector<std::string>{
                "M0 0L1000 0 1000 1000 0 1000Z", "M200 500L800 500",
                "M-10 -10L1000 0 1010 1010 0 1000Z", "M200 500L800 500"}));
  EXPECT_EQ(xml.One("//s:path[@class='promoted']/@d"), "");
  EXPECT_NE(xml.One("//s:text[starts-with(., 'as loaded')]"), "");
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
      {false, "graded", 5, 3, 3, {{0, 0}, {1000, 1000}}},
      {false, "promoted", 8, 0, 4, {{1000, 0}, {0, 1000}}},
      {false, "corner", 16, 2, 0, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}},
      {true, "graded", 5, 3, 3, {{0, 0}, {1000, 1000}}},
      {true, "corner", 16, 2, 0, {{0, 0}}},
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

TEST_F(SquareTest, SizeOptionDrawsTheChosenSizesInItsOrder) {
  RenderOptions options;
  options.sizes = {2, 7, 1};  // 7 is not a size of the file.
  const Xml xml(Render(false, options));
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(xml.All("//s:g[@class='size']/@id"),
            (std::vector<std::string>{"size-2", "size-1"}));
  EXPECT_EQ(xml.All("//s:g[@class='legend']/s:g/s:text"),
            (std::vector<std::string>{
                "base (file x, y)", "12", "10", "graded point",
                "promoted point (interpolated)", "corner (N)"}));
}

TEST_F(SquareTest, LabelsCarryTheNumbersTheWrittenFileGives) {
  ASSERT_EQ(loaded_.result, 1);
  const NormaliseOutcome outcome = Normalise(loaded_.doc);
  ASSERT_EQ(outcome.highest, 7);
  RenderOptions options;
  options.labels = true;
  options.highest_number = outcome.highest;
  const Xml xml(RenderSvg(loaded_.doc, options));
  ASSERT_TRUE(xml.Ok());
  const std::vector<std::string> labels =
      xml.All("//s:g[@class='labels']/s:text");
  EXPECT_EQ(labels,
            (std::vector<std::string>{"8 R1", "5 R2", "9 R3", "10 R4", "7"}));

  // The same from section 2 of the file the writer makes of the document.
  std::string bytes;
  ASSERT_EQ(WriteGradeFileTo(loaded_.doc, outcome.highest, &bytes), 1);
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

// Every size path against the file the writer makes of the same document,
// loaded back: points written graded where the file puts them in the size,
// the others at their base positions.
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
    piece.growth_step = 50;
    LoadedDoc loaded(testing_support::GeneratePiece(piece));
    ASSERT_EQ(loaded.result, 1);
    const NormaliseOutcome outcome = Normalise(loaded.doc);
    RenderOptions options;
    options.highest_number = outcome.highest;
    const Xml xml(RenderSvg(loaded.doc, options));
    ASSERT_TRUE(xml.Ok());
    std::string bytes;
    ASSERT_EQ(WriteGradeFileTo(loaded.doc, outcome.highest, &bytes), 1);
    LoadedDoc written(bytes);
    ASSERT_EQ(written.result, 1);
    const QRVGradeFile& file = written.doc;
    ASSERT_EQ(file.lines.size(), loaded.doc.lines.size());
    for (int size = 1; size <= file.size_count; ++size) {
      const std::vector<std::string> paths =
          xml.All("//s:g[@id='size-" + std::to_string(size) + "']/s:path/@d");
      ASSERT_EQ(paths.size(), file.lines.size());
      for (std::size_t l = 0; l < file.lines.size(); ++l) {
        SCOPED_TRACE("size " + std::to_string(size) + " line " +
                     std::to_string(l));
        std::vector<double> expected;
        for (const auto& point : file.lines[l]->points) {
          QRVGrowth growth;
          if (point->IsGraded()) {
            growth = static_cast<const QRVGPoint&>(*point).growth.Get(size);
          }
          expected.push_back(point->x + growth.dx);
          expected.push_back(point->y + growth.dy);
        }
        EXPECT_EQ(Numbers(paths[l]), expected);
      }
    }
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
    // Okabe-Ito up to seven sizes, viridis beyond.
    EXPECT_EQ(colours[0], sizes <= 7 ? "#E69F00" : "#440154");
    // Every size appears in the legend, which grows columns to hold them.
    EXPECT_EQ(xml.All("//s:g[@class='legend']/s:g").size(),
              std::size_t(sizes) + 4);
  }
}

}  // namespace
}  // namespace tolvan::render
