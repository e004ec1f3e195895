// The mapping of a graded piece onto DXF + RUL, in process: the shared rules
// (piece_mapping.h), the piece a grade file describes (DescribeConversion),
// and MapPiece's choices on small pieces built by hand.
#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/interchange_testing.h"
#include "pieces/piece_export.h"
#include "pieces/piece_mapping.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

using interchange_testing::D;
using interchange_testing::Unit;
using testing_support::GrowthLine;
using testing_support::HeaderLine;
using testing_support::kTerminator;
using testing_support::Lines;
using testing_support::PointLine;
using testing_support::SizeNamesLine;
using testing_support::SizeTableLine;
using testing_support::TempDir;

// The parser takes spaces around the sign and the number, and refuses a sign, a fraction, a
// missing number or other text before the sign. The ten digits of "1234567890" would still fit a
// 32-bit int, so their refusal shows a limit below the range of int.
TEST(PieceMappingTest, GradePointTexts) {
  EXPECT_EQ(GradePointText(12), "# 12");
  struct Case {
    std::string text;
    // Unset means that the text is no grade point text at all. That differs from "# 0", which
    // reads as rule number 0.
    std::optional<int> rule;
  };
  for (const Case& c : std::vector<Case>{{"# 12", 12},
                                         {"#12", 12},
                                         {"  #  7 ", 7},
                                         {"# 0", 0},
                                         {"# -1", std::nullopt},
                                         {"# 1.5", std::nullopt},
                                         {"#", std::nullopt},
                                         {"12", std::nullopt},
                                         {"# 1234567890", std::nullopt},
                                         {"Piece Name: #1", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseGradePointText(c.text), c.rule);
  }
}

TEST(PieceMappingTest, KeyedTextsReadWithoutCase) {
  EXPECT_EQ(PieceTextLine(PieceText::kPieceName, "FRONT"), "Piece Name: FRONT");
  // An empty value leaves no space after the colon. The nest test below looks for exactly this
  // text.
  EXPECT_EQ(PieceTextLine(PieceText::kGradeRuleTable, ""), "Grade Rule Table:");
  // Case and the spaces around the key and the value don't count, but the space inside "FRONT 2"
  // belongs to the value and stays.
  const auto split = SplitPieceText("  piece NAME :  FRONT 2 ");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->key, PieceText::kPieceName);
  EXPECT_EQ(split->value, "FRONT 2");
  EXPECT_EQ(SplitPieceText("Number of Sizes: 6")->key,
            PieceText::kNumberOfSizes);
  // Two ways to be no keyed text: a key that isn't in the table, and a known key without its
  // colon.
  EXPECT_FALSE(SplitPieceText("Colour: red"));
  EXPECT_FALSE(SplitPieceText("Piece Name"));
  // Every key reads back as itself.
  for (int k = 0; k <= static_cast<int>(PieceText::kCreationTime); ++k) {
    const auto key = static_cast<PieceText>(k);
    EXPECT_EQ(SplitPieceText(PieceTextLine(key, "x"))->key, key);
  }
}

TEST(PieceMappingTest, LayersAndFlavourPlacement) {
  // Only certain line layers have a quality copy, and only in ASTM: 1, 8, 11 and 14 go to 84 to
  // 87, while layer 7 has none. In AAMA even the boundary's layer 1 gives no copy, which the tests
  // below use to keep their lists of polylines short.
  EXPECT_EQ(QualityCopyLayer(RulFlavour::kAstm, 1), 84);
  EXPECT_EQ(QualityCopyLayer(RulFlavour::kAstm, 8), 85);
  EXPECT_EQ(QualityCopyLayer(RulFlavour::kAstm, 11), 86);
  EXPECT_EQ(QualityCopyLayer(RulFlavour::kAstm, 14), 87);
  EXPECT_EQ(QualityCopyLayer(RulFlavour::kAstm, 7), std::nullopt);
  EXPECT_EQ(QualityCopyLayer(RulFlavour::kAama, 1), std::nullopt);
  // The argument says whether the vertex is a corner: corners go to layer 2, curve points to layer
  // 3.
  EXPECT_EQ(GradePointLayer(true), 2);
  EXPECT_EQ(GradePointLayer(false), 3);
  // The arguments after the flavour are the point's layer and the line's layer. ASTM puts the text
  // with the line (8), AAMA with the point (3).
  EXPECT_EQ(GradeTextLayer(RulFlavour::kAstm, 3, 8), 8);
  EXPECT_EQ(GradeTextLayer(RulFlavour::kAama, 3, 8), 3);
  EXPECT_TRUE(GradeTextPlacementOf(RulFlavour::kAstm).before_point);
  EXPECT_FALSE(GradeTextPlacementOf(RulFlavour::kAama).before_point);
  // A layer name counts only if the whole text, apart from the spaces around it, is a number in
  // range. A trailing letter or a fourth digit makes it no layer, not a shorter number.
  EXPECT_EQ(ParseLayerName(" 85 "), 85);
  EXPECT_EQ(ParseLayerName("8a"), std::nullopt);
  EXPECT_EQ(ParseLayerName("1000"), std::nullopt);
  EXPECT_TRUE(IsLineLayer(7));
  // The boundary (1), the grade points (2) and the quality copies (84) have layers of their own,
  // so no other line may be put there.
  EXPECT_FALSE(IsLineLayer(1));
  EXPECT_FALSE(IsLineLayer(2));
  EXPECT_FALSE(IsLineLayer(84));
}

TEST(PieceMappingTest, NamesFitDxfAndRul) {
  EXPECT_EQ(DxfSafeName("BODICE FRONT"), "BODICE_FRONT");
  // Each character that DXF names can't carry becomes one underscore, the tab included. The last
  // byte is a Latin-1 e with an acute accent, which isn't valid UTF-8 on its own, and it still
  // comes out as its base letter.
  EXPECT_EQ(DxfSafeName("$A*B/C:D,E\tF\xe9"), "_A_B_C_D_E_Fe");
  // The same in UTF-8: the two bytes of the accented a give one "a", and the three bytes of the
  // Japanese character give one underscore, not three.
  EXPECT_EQ(DxfSafeName("K\xC3\xA4 \xE6\x97\xA5"), "Ka__");
  EXPECT_EQ(PieceBlockName(""), "PIECE");
  EXPECT_EQ(SizeBlockName("FRONT", "38"), "FRONT_38");
  // The names must differ even without regard to case, after the replacement of characters. So "s"
  // clashes with "S", and "M_L" with the exported form of "M L". The later name of a clash gets
  // its place in the list, counted from 1: "s_4" and "M_L_5".
  const SizeNames names = ExportSizeNames({"S", "", "M L", "s", "M_L", "XL"});
  EXPECT_EQ(names.names, (std::vector<std::string>{"S", "SIZE2", "M_L", "s_4",
                                                   "M_L_5", "XL"}));
  // One warning for each name that changed, in the order of the sizes (2, 3, 4 and 5), so index 2
  // is the clash of size 4.
  ASSERT_EQ(names.warnings.size(), 4u);
  EXPECT_EQ(names.warnings[0],
            "size 2's name '' is exported as 'SIZE2' (it "
            "is blank)");
  EXPECT_NE(names.warnings[2].find("an earlier size has the same name"),
            std::string::npos);
}

// A piece file, described as `tolvan convert` would write it.
DescribedRun Describe(const TempDir& dir,
                      const std::vector<std::string>& lines) {
  const std::string path = dir.Write("piece.grd", Lines(lines));
  return DescribeConversion(path.c_str());
}

TEST(DescribePieceTest, AClosingCopyEqualInEverySizeClosesTheLine) {
  TempDir dir;
  // An open line of type "G" whose last point repeats its first in its base
  // position; sizes 1 and 2. In `apart`, the copy moves in size 2 only.
  const auto piece = [&](int copy_growth) {
    // Each GrowthLine gives a point's position in one size, not its movement: point 2 is at (100,
    // 0) in A and at (105, 5) in B.
    return Describe(
        dir, {HeaderLine("P"),
              PointLine()
                  .Number(1)
                  .Rule(1)
                  .Code("N")
                  .At(0, 0)
                  .Type('G')
                  .Class("INTER")
                  .Build(),
              PointLine()
                  .Number(2)
                  .Rule(2)
                  .At(100, 0)
                  .Type('G')
                  .Class("INTER")
                  .Build(),
              PointLine()
                  .Number(3)
                  .Rule(3)
                  .At(100, 100)
                  .Type('G')
                  .Class("INTER")
                  .Build(),
              PointLine()
                  .Number(4)
                  .Rule(4)
                  .At(0, 0)
                  .Type('G')
                  .Class("INTER")
                  .Closure("OPEN")
                  .Build(),
              kTerminator, SizeTableLine(2, 2, false),
              SizeNamesLine({"A", "B"}), GrowthLine(1, 1, "A", 0, 0),
              GrowthLine(2, 2, "A", 100, 0), GrowthLine(3, 3, "A", 100, 100),
              GrowthLine(4, 4, "A", 0, 0), GrowthLine(1, 1, "B", 5, 5),
              GrowthLine(2, 2, "B", 105, 5), GrowthLine(3, 3, "B", 105, 105),
              GrowthLine(4, 4, "B", copy_growth, copy_growth)});
  };
  // Point 1 is at (5, 5) in size B, so with 5 the copy lies on it in both sizes. The copy can then
  // be dropped, and the line is closed with three vertices.
  const DescribedRun closed = piece(5);
  ASSERT_TRUE(closed.described) << closed.error;
  EXPECT_FALSE(closed.as_converted);
  ASSERT_EQ(closed.piece.lines.size(), 1u);
  EXPECT_TRUE(closed.piece.lines[0].closed);
  EXPECT_EQ(closed.piece.lines[0].vertices.size(), 3u);
  EXPECT_EQ(closed.piece.rule_count, 4);  // The copy's rule 4 is not a vertex.
  // The indices are line, vertex and size, each from 0: the third vertex in size B, as its growth
  // line gives it.
  EXPECT_EQ(closed.piece.Position(0, 2, 1), (OutputPosition{105, 105}));

  // With 6 the copy is at (6, 6) in size B and point 1 at (5, 5). To close the line would lose
  // that position, so it stays open and keeps all four vertices.
  const DescribedRun apart = piece(6);
  ASSERT_TRUE(apart.described) << apart.error;
  EXPECT_FALSE(apart.piece.lines[0].closed);
  EXPECT_EQ(apart.piece.lines[0].vertices.size(), 4u);
}

TEST(DescribePieceTest, UngradedPointsSitWhereTheDisplayRulePutsThem) {
  TempDir dir;
  // Graded ends of a "G" line grow by (10, 0) and (30, 0) in size B; the
  // ungraded middle point a quarter of the way along goes where the
  // similarity transform of the segment takes it: 10 + 100 * 420 / 400,
  // a hair under 115 (the length bias), truncated to 114.
  const DescribedRun run = Describe(
      dir,
      {HeaderLine("P"),
       PointLine().Number(1).Rule(1).Code("N").At(0, 0).Build(),
       PointLine().Number(2).Rule(2).Code("N").At(400, 0).Build(),
       PointLine().Number(3).Rule(3).Code("N").At(400, 400).Build(),
       PointLine().Closure("CLOSED").Build(),
       PointLine()
           .Number(5)
           .Rule(4)
           .At(0, 1000)
           .Type('G')
           .Class("INTER")
           .Build(),
       PointLine().Number(6).At(100, 1000).Type('G').Class("INTER").Build(),
       PointLine()
           .Number(7)
           .Rule(5)
           .At(400, 1000)
           .Type('G')
           .Class("INTER")
           .Closure("OPEN")
           .Build(),
       kTerminator,
       SizeTableLine(2, 2, false),
       SizeNamesLine({"A", "B"}),
       GrowthLine(1, 1, "A", 0, 0),
       GrowthLine(2, 2, "A", 400, 0),
       GrowthLine(3, 3, "A", 400, 400),
       GrowthLine(5, 4, "A", 0, 1000),
       GrowthLine(7, 5, "A", 400, 1000),
       GrowthLine(1, 1, "B", 0, 0),
       GrowthLine(2, 2, "B", 400, 0),
       GrowthLine(3, 3, "B", 400, 400),
       GrowthLine(5, 4, "B", 10, 1000),
       GrowthLine(7, 5, "B", 430, 1000)});
  ASSERT_TRUE(run.described) << run.error;
  const GradedPiece& piece = run.piece;
  // The first line is the closed triangle, which is the same in both sizes. The second is the open
  // line that the test is about.
  ASSERT_EQ(piece.lines.size(), 2u);
  // A rule of -1 marks a vertex without a rule. Square and the tests that take rules away use the
  // same value.
  EXPECT_EQ(piece.lines[1].vertices[1].rule, -1);
  EXPECT_EQ(piece.Position(1, 1, 0), (OutputPosition{100, 1000}));
  EXPECT_EQ(piece.Position(1, 1, 1), (OutputPosition{114, 1000}));
  EXPECT_EQ(piece.base_size, 0u);
}

// A square outline of blank type, closed, with rules 1-4 at its corners.
GradedLine Square(char type, int side, int first_rule, int sizes = 2) {
  GradedLine line;
  line.type = type;
  line.closed = true;
  const OutputPosition corners[] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
  for (int i = 0; i < 4; ++i) {
    line.vertices.push_back({corners[i].x, corners[i].y, true,
                             first_rule < 0 ? -1 : first_rule + i});
    // The positions lie in one flat list, vertex by vertex and size by size within a vertex, so
    // vertex v in size s is at v * sizes + s. Code that changes a single position must use the
    // same order.
    for (int s = 0; s < sizes; ++s) {
      // Size 0 is the square itself. With each further size the first and third corners move by
      // (-10, -10) and the second and fourth by (+10, -10), so neighbours never move alike. With
      // side 100, the corner (100, 0) is at (110, -10) in the second size.
      line.positions.push_back({corners[i].x + 10 * s * (i % 2 == 0 ? -1 : 1),
                                corners[i].y - 10 * s});
    }
  }
  return line;
}

// The lines must hold two positions for each vertex, as Square makes them by default. The rule
// count is the number of rules in the file and may be higher than the rules the lines use; new
// rules are numbered after it.
GradedPiece TwoSizePiece(std::vector<GradedLine> lines, int rules) {
  GradedPiece piece;
  piece.piece_name = "SQUARE";
  piece.style_name = "STYLE";
  piece.size_names = {"S", "M"};
  piece.lines = std::move(lines);
  piece.rule_count = rules;
  piece.base_size = 0;
  return piece;
}

PieceDocuments Map(const GradedPiece& piece, const ExportOptions& options,
                   const std::string& unit = "1mm") {
  PieceDocuments documents;
  ExportError error;
  // An EXPECT, since ASSERT macros only work in functions that return void. After a failure the
  // test goes on with whatever the documents hold, so a caller may report further failures that
  // follow from this one.
  EXPECT_TRUE(MapPiece(piece, Unit(unit), options, &documents, &error))
      << error.message;
  return documents;
}

// The layers of a block's polylines, in order.
std::vector<std::string> PolylineLayers(const DxfBlock& block) {
  std::vector<std::string> layers;
  for (const DxfEntity& entity : block.entities) {
    if (entity.kind() == "POLYLINE") layers.push_back(entity.layer);
  }
  return layers;
}

TEST(MapPieceTest, TheBoundaryIsTheLargestClosedLineOfBlankTypeFirst) {
  // The largest line of blank type, but open: it must not become the boundary, whatever its size.
  GradedLine open = Square(' ', 5000, -1);
  open.closed = false;
  const GradedPiece piece =
      TwoSizePiece({Square('A', 3000, 1), Square(' ', 1000, 5),
                    Square(' ', 2000, 9), open, Square(' ', 2000, 13)},
                   16);
  struct Case {
    std::string name;
    std::optional<char> boundary;
    std::vector<std::string> layers;
  };
  for (const Case& c : std::vector<Case>{
           // The largest of blank type; the first of two as large.
           {"default", std::nullopt, {"8", "8", "1", "8", "8"}},
           {"by type", 'A', {"1", "8", "8", "8", "8"}}}) {
    SCOPED_TRACE(c.name);
    ExportOptions options;
    options.flavour = RulFlavour::kAama;  // No copies.
    // A given type wins over both the preference for blank type and the size: with 'A' the first
    // line is the boundary, and the blank ones all go to layer 8.
    options.boundary_type = c.boundary;
    const PieceDocuments documents = Map(piece, options);
    EXPECT_EQ(PolylineLayers(documents.dxf.blocks.at(0)), c.layers);
  }
  // Without a blank-type line, the largest of any type; --layer moves the
  // others, never the boundary.
  ExportOptions options;
  options.flavour = RulFlavour::kAama;
  options.line_layers = {{'A', 7}, {'G', 14}};
  const PieceDocuments documents =
      Map(TwoSizePiece(
              {Square('G', 1000, 1), Square('A', 3000, 5), Square('A', 500, 9)},
              12),
          options);
  // The middle line is the largest, so it stays on layer 1 although its type is mapped to 7. The
  // smaller line of the same type does go to 7.
  EXPECT_EQ(PolylineLayers(documents.dxf.blocks.at(0)),
            (std::vector<std::string>{"14", "1", "7"}));
}

TEST(MapPieceTest, RefusalsNameTheCauseAndTheOption) {
  GradedLine open = Square(' ', 5000, 1);
  open.closed = false;
  struct Case {
    std::string name;
    GradedPiece piece;
    ExportOptions options;
    // Tells a refusal that an option causes or would settle from one that lies in the piece
    // itself, such as a missing closed line.
    bool option;
    std::string message;
  };
  ExportOptions layer_one;
  layer_one.line_layers = {{'G', 1}};
  ExportOptions type_b;
  type_b.boundary_type = 'B';
  ExportOptions sample;
  sample.sample_size = "XL";
  GradedPiece no_base = TwoSizePiece({Square(' ', 100, 1)}, 4);
  // The base size is the default sample size. Without it the export has nothing to fall back on
  // and must ask for the option.
  no_base.base_size = std::nullopt;
  for (const Case& c : std::vector<Case>{
           {"no closed line",
            TwoSizePiece({open}, 4),
            {},
            false,
            "no closed line of at least three points"},
           {"a layer for the boundary", TwoSizePiece({Square(' ', 9, 1)}, 4),
            layer_one, true, "--layer G=1"},
           {"no line of the type", TwoSizePiece({Square(' ', 9, 1)}, 4), type_b,
            true, "(closed lines of types ' ')"},
           {"an unknown size", TwoSizePiece({Square(' ', 9, 1)}, 4), sample,
            true, "names no size of the piece (sizes: S (#1), M (#2))"},
           {"no base size", no_base, {}, true, "--sample-size NAME"}}) {
    SCOPED_TRACE(c.name);
    PieceDocuments documents;
    ExportError error;
    // MapPiece is called directly here, since Map expects success.
    EXPECT_FALSE(MapPiece(c.piece, Unit("1mm"), c.options, &documents, &error));
    EXPECT_EQ(error.option, c.option);
    EXPECT_NE(error.message.find(c.message), std::string::npos)
        << error.message;
  }
}

// The kinds and layers of a block's entities from its first POINT on, as
// "KIND layer".
std::vector<std::string> AroundFirstPoint(const DxfBlock& block) {
  std::vector<std::string> kinds;
  for (const DxfEntity& entity : block.entities) {
    kinds.push_back(std::string(entity.kind()) + " " + entity.layer);
  }
  // A fixed window, the third to the sixth entity, so the block needs at least six. In ASTM the
  // two skipped are the outline and its copy; in AAMA they are the outline and the first point, so
  // the window starts with that point's text.
  return {kinds.begin() + 2, kinds.begin() + 6};
}

TEST(MapPieceTest, FlavoursPlaceTheGradePointTexts) {
  GradedLine curve = Square(' ', 100, 1);
  // One curve point before the corners puts the first point on layer 3 and the next on layer 2, so
  // the lists below show which layer each text follows.
  curve.vertices[0].corner = false;
  const GradedPiece piece = TwoSizePiece({curve}, 4);
  ExportOptions astm;
  const PieceDocuments a = Map(piece, astm);
  // ASTM: the outline, its copy on 84, then each text on the line's layer
  // before its point.
  EXPECT_EQ(
      AroundFirstPoint(a.dxf.blocks.at(0)),
      (std::vector<std::string>{"TEXT 1", "POINT 3", "TEXT 1", "POINT 2"}));
  ExportOptions aama;
  aama.flavour = RulFlavour::kAama;
  const PieceDocuments b = Map(piece, aama);
  EXPECT_EQ(
      AroundFirstPoint(b.dxf.blocks.at(0)),
      (std::vector<std::string>{"TEXT 3", "POINT 2", "TEXT 2", "POINT 2"}));
  // In AAMA the text comes after its point, so the outline is entity 0, the first point entity 1
  // and its text entity 2.
  EXPECT_EQ(std::get<DxfText>(b.dxf.blocks[0].entities[2].data).text, "# 1");
  EXPECT_EQ(b.rul->version_line, RulVersionLine(RulFlavour::kAama));
}

TEST(MapPieceTest, GradeAllNumbersTheUngradedVerticesAfterTheFile) {
  GradedLine line = Square(' ', 100, 1);
  line.vertices[1].rule = -1;
  line.vertices[3].rule = -1;
  ExportOptions options;
  options.grade_all = true;
  const PieceDocuments documents = Map(TwoSizePiece({line}, 6), options);
  std::vector<int> rules;
  for (const RulRule& rule : documents.rul->rules) rules.push_back(rule.number);
  // The vertices that lost rules 2 and 4 don't get them back. The piece says that its file has 6
  // rules, so the new ones are 7 and 8, which can't clash with a rule of the file.
  EXPECT_EQ(rules, (std::vector<int>{1, 3, 7, 8}));
  // The count is of the rules written, not the highest number, which is 8 here.
  EXPECT_EQ(documents.rules, 4u);
}

// Without a rule on every vertex, the ones without a rule are where a
// receiver's linear interpolation along the line puts them, and the export
// says how far that is from the file's position. From S to M a Square's
// vertices 1 and 3 move by (-10,-10), 2 and 4 by (+10,-10).
TEST(MapPieceTest, FileRulesEstimateAReceiversInterpolation) {
  struct Case {
    std::string name;
    std::vector<GradedLine> lines;  // The last loses the rules of `ungraded`.
    std::vector<std::size_t> ungraded;
    double distance;  // In M, in units of 1 mm; 0: no warning.
    std::string warning;
  };
  GradedLine open = Square(' ', 50, 5);
  open.closed = false;
  // The distance is between the interpolated and the real movement. In the first case vertex 2
  // would move by (-10, -10) with its neighbours but really moves by (+10, -10), which is 20
  // apart. In the open line, vertex 1 happens to move as the first graded vertex does, so it is
  // counted in the 2 points but the worst is point 2. Without any rule the estimate is no
  // movement, which leaves the whole (10, 10), or 14.14.
  const std::vector<Case> cases = {
      // Between vertices 1 and 3, which both move by (-10,-10).
      {"between", {Square(' ', 100, 1)}, {1}, 20.0, "up to 20.00 mm"},
      // Around a closed line's end: between vertex 4 and vertex 2.
      {"around the end",
       {Square(' ', 100, 1)},
       {0},
       20.0,
       "1 point(s) carry no rule: a receiver that interpolates them "
       "linearly along their line between the points that do puts them up "
       "to 20.00 mm from where the converted file has them (line 1, point "
       "1, size M)"},
      // An open line's first points move as its first graded one does.
      {"open start",
       {Square(' ', 100, 1), open},
       {0, 1},
       20.0,
       "2 point(s) carry no rule: a receiver that interpolates them "
       "linearly along their line between the points that do puts them up "
       "to 20.00 mm from where the converted file has them (line 2, point "
       "2, size M)"},
      // A line without any rule stays where it is.
      {"no rule",
       {Square(' ', 100, -1)},
       {},
       std::hypot(10.0, 10.0),
       "up to 14.14 mm"},
      {"every point a rule", {Square(' ', 100, 1)}, {}, 0.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GradedLine> lines = c.lines;
    for (const std::size_t v : c.ungraded) lines.back().vertices[v].rule = -1;
    const PieceDocuments documents =
        Map(TwoSizePiece(lines, 8), ExportOptions());
    std::string warnings;
    for (const std::string& w : documents.warnings) warnings += w + "\n";
    if (c.distance == 0) {
      EXPECT_TRUE(documents.deviations.empty());
      EXPECT_EQ(warnings, "");
      continue;
    }
    ASSERT_EQ(documents.deviations.size(), 2u);
    // One entry for each size. The sample size, here the base size S, is drawn as it is, so
    // nothing in it is interpolated.
    EXPECT_EQ(documents.deviations[0].distance, 0.0);
    EXPECT_NEAR(documents.deviations[1].distance, c.distance, 1e-9);
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    // With a rule on every vertex, a receiver has nothing to interpolate.
    ExportOptions every;
    every.grade_all = true;
    const PieceDocuments exact = Map(TwoSizePiece(lines, 8), every);
    EXPECT_TRUE(exact.deviations.empty());
    EXPECT_TRUE(exact.warnings.empty());
  }
}

TEST(MapPieceTest, DeltasAreExactAndNeverNegativeZero) {
  // One unit of 0.001in is 0.0010 inches with the four decimals receivers
  // expect; the sample size M is the second.
  ExportOptions options;
  // The sample size isn't the base size here, so the deltas must be taken from M and not from the
  // size that the file starts with.
  options.sample_size = "M";
  const PieceDocuments documents =
      Map(TwoSizePiece({Square(' ', 1001, 1)}, 4), options, "0.001in");
  ASSERT_TRUE(documents.rul);
  EXPECT_EQ(documents.sample_size, "M");
  const RulRule& second = documents.rul->rules.at(1);
  // The second corner is at x = 1001 in S and 1011 in M. From the sample size M to S that is -10
  // units of 0.001 inch, so -0.01; M itself has a delta of zero.
  EXPECT_EQ(second.deltas.at(0).dx, D("-0.01"));
  EXPECT_EQ(second.deltas.at(1).dx, D("0"));
  ExportFiles files;
  std::string error;
  ASSERT_TRUE(WritePieceDocuments(documents, LengthSystem::kEnglish,
                                  RulPairLayout::kOnePerLine, &files, &error))
      << error;
  EXPECT_NE(files.rul->find("RULE: DELTA 2\r\n-0.0100,0.0100\r\n0.0000,0.0000"),
            std::string::npos)
      << *files.rul;
  EXPECT_EQ(files.rul->find("-0.0000"), std::string::npos);
  // The DXF draws the sample size: 1011 units are 1.0110 inches. Group code 10 is the x
  // coordinate.
  EXPECT_NE(files.dxf.find(" 10\r\n1.0110\r\n"), std::string::npos);
}

TEST(PieceMappingTest, SizeColoursTellSizesApart) {
  // The sample size in 7; the others in the table's order, round again.
  EXPECT_EQ(SizeColour(2, 2), kSampleSizeColour);
  EXPECT_EQ(SizeColour(0, 2), kSizeColours[0]);
  // The sample size takes no entry of the table, so the sizes after it move up by one: with size 2
  // as the sample, size 3 gets the third colour.
  EXPECT_EQ(SizeColour(3, 2), kSizeColours[2]);
  // Size 13 is the thirteenth after the sample size 0, one more than the table holds, so it starts
  // again with the first colour.
  EXPECT_EQ(SizeColour(13, 0), kSizeColours[0]);
  std::vector<int> colours;
  for (std::size_t s = 0; s < 13; ++s) colours.push_back(SizeColour(s, 5));
  // std::unique only finds equal values that are next to each other, so the colours must be sorted
  // first. If it returns the end, all 13 differ.
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(std::unique(colours.begin(), colours.end()), colours.end());
  EXPECT_EQ(std::count(colours.begin(), colours.end(), 7), 1);
}

// In a nest each size block is in its size's colour, and its Size: text in
// a column right of every size's lines, a row a size; the piece block keeps
// its layers' colours and its texts inside the piece.
TEST(MapPieceTest, ANestsSizesHaveColoursAndARowOfTheColumnEach) {
  ExportOptions options;
  options.grading = Grading::kBoth;
  options.sample_size = "M";
  const PieceDocuments both =
      Map(TwoSizePiece({Square(' ', 1000, 1)}, 4), options);
  ASSERT_EQ(both.dxf.blocks.size(), 3u);
  const auto size_text = [](const DxfBlock& block) {
    for (const DxfEntity& entity : block.entities) {
      const auto* text = std::get_if<DxfText>(&entity.data);
      // The rfind from position 0 tests whether the text starts with "Size:". A block without such
      // a text gives a default text, whose position then fails the checks below.
      if (text != nullptr && text->text.rfind("Size:", 0) == 0) return *text;
    }
    return DxfText();
  };
  for (const DxfEntity& entity : both.dxf.blocks[0].entities) {
    EXPECT_EQ(entity.colour, kColourByLayer);
  }
  EXPECT_LT(size_text(both.dxf.blocks[0]).position.x, D("1000"));
  const int wanted[] = {kSizeColours[0], kSampleSizeColour};
  for (std::size_t s = 0; s < 2; ++s) {
    const DxfBlock& block = both.dxf.blocks[s + 1];
    for (const DxfEntity& entity : block.entities) {
      EXPECT_EQ(entity.colour, wanted[s]) << block.name;
    }
    // M reaches x = 1010; the text height is 3 units (2.5 mm rounded), the
    // column two heights further, its rows two heights apart.
    const DxfText text = size_text(block);
    EXPECT_EQ(text.position.x, D("1016")) << block.name;
  }
  // The rows run downwards in the order of the sizes: S is above M by two text heights of 3 units.
  EXPECT_EQ(size_text(both.dxf.blocks[1]).position.y.ToDouble() -
                size_text(both.dxf.blocks[2]).position.y.ToDouble(),
            6.0);
  for (const DxfEntity& entity : both.dxf.entities) {
    EXPECT_EQ(entity.colour, kColourByLayer);
  }
}

TEST(MapPieceTest, ANestHasABlockPerSizeWithoutGradePoints) {
  ExportOptions options;
  options.grading = Grading::kNest;
  const PieceDocuments nest =
      Map(TwoSizePiece({Square(' ', 100, 1)}, 4), options);
  EXPECT_FALSE(nest.rul);
  ASSERT_EQ(nest.dxf.blocks.size(), 2u);
  EXPECT_EQ(nest.dxf.blocks[0].name, "SQUARE_S");
  EXPECT_EQ(nest.dxf.blocks[1].name, "SQUARE_M");
  for (const DxfBlock& block : nest.dxf.blocks) {
    // A nest shows every size by its own outline and has no rules, so a grade point would refer to
    // nothing.
    for (const DxfEntity& entity : block.entities) {
      EXPECT_NE(entity.kind(), "POINT");
    }
  }
  std::vector<std::string> inserted;
  std::vector<std::string> texts;
  for (const DxfEntity& entity : nest.dxf.entities) {
    if (const auto* insert = std::get_if<DxfInsert>(&entity.data)) {
      inserted.push_back(insert->block);
    } else if (const auto* text = std::get_if<DxfText>(&entity.data)) {
      texts.push_back(text->text);
    }
  }
  EXPECT_EQ(inserted, (std::vector<std::string>{"SQUARE_S", "SQUARE_M"}));
  // The key is written even though there is no RUL file to name, with an empty value.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Grade Rule Table:"),
            texts.end());

  options.grading = Grading::kBoth;
  options.dxf_header = true;
  const PieceDocuments both =
      Map(TwoSizePiece({Square(' ', 100, 1)}, 4), options);
  ASSERT_EQ(both.dxf.blocks.size(), 3u);
  // With both kinds of grading, the graded piece block comes first under the plain piece name, and
  // the size blocks follow it.
  EXPECT_EQ(both.dxf.blocks[0].name, "SQUARE");
  EXPECT_TRUE(both.rul);
  // The layers in use: the boundary, its grade points and its quality copy. All four vertices are
  // corners, so layer 3 for curve points doesn't appear.
  EXPECT_EQ(both.dxf.layers, (std::vector<std::string>{"1", "2", "84"}));
  EXPECT_EQ(both.dxf.header.at(0).name, "$ACADVER");
}

TEST(MapPieceTest, WarnsOfAGradePointOnAnotherVertex) {
  GradedLine line = Square(' ', 100, 1);
  // Vertex 4 moves onto vertex 1 in size M.
  line.positions[3 * 2 + 1] = line.positions[0 * 2 + 1];
  ExportOptions options;
  // A sample size can also be given by its number, counted from 1, so this is M. With the default
  // S no points would coincide.
  options.sample_size = "#2";
  const PieceDocuments documents = Map(TwoSizePiece({line}, 4), options);
  // Every vertex has a rule, so no warning about interpolated points joins this one.
  ASSERT_EQ(documents.warnings.size(), 1u);
  EXPECT_NE(documents.warnings[0].find("line 1: 1 grade point(s) lie on "
                                       "another vertex of the line in the "
                                       "sample size (# 4 at vertex 4 shares "
                                       "vertex 1's position)"),
            std::string::npos)
      << documents.warnings[0];
}

}  // namespace
}  // namespace tolvan::interchange
