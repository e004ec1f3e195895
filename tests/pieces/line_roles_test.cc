// The classification of a piece's lines that the export maps them by and
// the render draws them by: the boundary, the notches and drill holes, the
// layers, the refusals; and the shapes it reads, the same whether worked
// out from a document and its plan (the render) or from the piece the
// export describes.
#include "pieces/line_roles.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/grade_file.h"
#include "output/plan.h"
#include "pieces/piece_description.h"
#include "pieces/piece_mapping.h"
#include "support/doc_builder.h"

namespace tolvan::interchange {
namespace {

using testing_support::Code;
using testing_support::TestDoc;

// A closed line of `vertices` of the given area (twice over).
LineShape Closed(char type, Int128 double_area, std::size_t vertices = 4) {
  return {type, true, vertices, double_area};
}
LineShape Open(char type, std::size_t vertices) {
  return {type, false, vertices, 0};
}

TEST(ClassifyLinesTest, ChoosesTheBoundaryAndPutsEveryOtherLineOnItsLayer) {
  constexpr auto B = LineRole::kBoundary;
  constexpr auto P = LineRole::kPolyline;
  constexpr auto D = LineRole::kPoint;
  struct Case {
    const char* name;
    std::vector<LineShape> lines;
    std::optional<char> boundary_type;
    std::vector<std::pair<char, int>> line_layers;
    std::optional<std::size_t> boundary;
    std::vector<LineRole> roles;
    std::vector<int> layers;
  };
  const std::vector<Case> cases = {
      {"the largest closed line of blank type, before a larger of type A",
       {Closed('A', 900), Closed(' ', 100), Closed(' ', 400)},
       std::nullopt,
       {},
       2,
       {P, P, B},
       {8, 8, 1}},
      {"the first of two blank lines as large",
       {Closed(' ', 400), Closed(' ', 400)},
       std::nullopt,
       {},
       0,
       {B, P},
       {1, 8}},
      {"an open line, and one of two vertices, are no boundary",
       {Open(' ', 40), Closed(' ', 0, 2), Closed('A', 50)},
       std::nullopt,
       {},
       2,
       {P, P, B},
       {8, 8, 1}},
      {"without a blank one, the largest of any type",
       {Closed('G', 100), Closed('A', 300), Closed('X', 200)},
       std::nullopt,
       {},
       1,
       {P, B, P},
       {8, 1, 8}},
      {"--boundary A: the largest of type A, before larger blank ones",
       {Closed(' ', 900), Closed('A', 100), Closed('A', 200)},
       'A',
       {},
       2,
       {P, P, B},
       {8, 8, 1}},
      {"one-point lines of types N and D are notches and drill holes",
       {Closed(' ', 900), Open('N', 1), Open('D', 1), Open('N', 2),
        Open('X', 1)},
       std::nullopt,
       {},
       0,
       {B, D, D, P, P},
       {1, 4, 13, 8, 8}},
      {"--layer moves the other lines, the last for a type counting, never "
       "the boundary",
       {Closed('A', 900), Open('A', 3), Open('G', 2), Open('N', 1),
        Open('X', 1)},
       std::nullopt,
       {{'A', 7}, {'G', 5}, {'G', 14}, {'N', 8}, {'X', 4}},
       0,
       {B, P, P, P, D},
       {1, 7, 14, 8, 4}},
      {"no closed line: every line on its layer, none the boundary",
       {Open(' ', 5), Open('N', 1)},
       std::nullopt,
       {},
       std::nullopt,
       {P, D},
       {8, 4}},
      {"no lines", {}, std::nullopt, {}, std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineRoles roles;
    LineRoleError error;
    const bool classified = ClassifyLines(
        c.lines, {c.boundary_type, c.line_layers}, &roles, &error);
    EXPECT_EQ(classified, c.boundary.has_value()) << error.message;
    EXPECT_EQ(roles.boundary, c.boundary);
    EXPECT_EQ(roles.roles, c.roles);
    EXPECT_EQ(roles.layers, c.layers);
  }
}

TEST(ClassifyLinesTest, RefusalsNameTheCauseAndWhetherAnOptionIsAtFault) {
  struct Case {
    const char* name;
    std::vector<LineShape> lines;
    std::optional<char> boundary_type;
    std::vector<std::pair<char, int>> line_layers;
    bool option;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no closed line of three vertices",
       {Open(' ', 9), Closed('A', 0, 2)},
       std::nullopt,
       {},
       false,
       "the piece has no closed line of at least three points, so it has no "
       "boundary to export (a line is closed when its records end in CLOSED, "
       "or when its last point repeats its first in every size); --boundary "
       "T chooses the boundary among the closed lines by line type, and "
       "--layer T=N puts the other lines on other layers"},
      {"no closed line of the --boundary type, the others named once each",
       {Closed(' ', 9), Closed('A', 9), Closed(' ', 4), Open('G', 5)},
       'G',
       {},
       true,
       "--boundary 'G': the piece has no closed line of type 'G' with at "
       "least three points (closed lines of types ' ', 'A')"},
      {"no closed line at all, with --boundary",
       {Open('A', 9)},
       'A',
       {},
       true,
       "--boundary 'A': the piece has no closed line of type 'A' with at "
       "least three points (it has no such line of any type)"},
      {"a --layer that is no line layer",
       {Closed(' ', 9)},
       std::nullopt,
       {{'G', 7}, {'A', 1}},
       true,
       "--layer A=1: lines other than the boundary go on layers 4, 5, 6, 7, "
       "8, 11, 13, 14, 15"},
      {"the boundary's refusal before the --layer's",
       {Open(' ', 9)},
       'B',
       {{'A', 99}},
       true,
       "--boundary 'B': the piece has no closed line of type 'B'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineRoles roles;
    LineRoleError error;
    EXPECT_FALSE(ClassifyLines(c.lines, {c.boundary_type, c.line_layers},
                               &roles, &error));
    EXPECT_EQ(error.option, c.option);
    EXPECT_EQ(error.message.substr(0, c.message.size()), c.message);
    // Every line still has its role.
    EXPECT_EQ(roles.roles.size(), c.lines.size());
    EXPECT_EQ(roles.layers.size(), c.lines.size());
  }
}

TEST(ParseBoundaryTypeTest, TakesOneCharacter) {
  for (const auto& [text, type] :
       std::vector<std::pair<std::string, std::optional<char>>>{
           {"A", 'A'}, {" ", ' '}, {"", std::nullopt}, {"AB", std::nullopt}}) {
    SCOPED_TRACE("'" + text + "'");
    std::string error;
    EXPECT_EQ(ParseBoundaryType(text, &error), type);
    EXPECT_EQ(error.empty(), type.has_value());
    if (!type) {
      EXPECT_EQ(error,
                "--boundary '" + text + "': a line type is one character");
    }
  }
}

// The shapes worked out from a document and its plan, which the render
// classifies, are those of the lines of the piece that DescribePiece makes
// of it, which the export classifies: the same closing copies found, the
// same vertices counted, the same areas.
TEST(LineShapeTest, ADocumentsLinesHaveTheShapesOfItsDescribedPiece) {
  TestDoc test({"S", "M"});
  const auto graded = [&](QRVPointList& line, int rule, int x, int y,
                          QRVGrowth m) {
    test.AddGraded(line, rule, rule, Code(""), x, y, {{0, 0}, m});
  };
  // Closed by its record.
  QRVPointList& record = test.AddLine('A', kClosureClosed);
  graded(record, 1, 0, 0, {-5, -5});
  graded(record, 2, 1000, 0, {5, -5});
  graded(record, 3, 1000, 800, {5, 5});
  test.AddUngraded(record, 4, Code(""), 0, 800);
  // Closed by a last point that repeats the first in every size.
  QRVPointList& copy = test.AddLine(' ', kClosureOpen);
  graded(copy, 5, 100, 100, {-1, -1});
  graded(copy, 6, 600, 100, {1, -1});
  graded(copy, 7, 300, 500, {0, 1});
  graded(copy, 8, 100, 100, {-1, -1});
  // A last point at the first's base position that grows otherwise: a
  // vertex of an open line.
  QRVPointList& apart = test.AddLine(' ', kClosureOpen);
  graded(apart, 9, 100, 100, {-1, -1});
  graded(apart, 10, 600, 100, {1, -1});
  graded(apart, 11, 300, 500, {0, 1});
  graded(apart, 12, 100, 100, {-2, -1});
  // An ungraded last point at the first's base position: where the display
  // rule puts it decides.
  QRVPointList& ungraded = test.AddLine('X', kClosureOpen);
  graded(ungraded, 13, 0, 0, {3, 3});
  graded(ungraded, 14, 400, 0, {3, 3});
  graded(ungraded, 15, 400, 400, {3, 3});
  test.AddUngraded(ungraded, 16, Code(""), 0, 0);
  test.AddLine('G', kClosureClosed);  // No points: no line of the piece.
  QRVPointList& notch = test.AddLine('N', kClosureOpen);
  graded(notch, 17, 50, 50, {1, 0});
  QRVPointList& twice = test.AddLine('D', kClosureOpen);
  graded(twice, 18, 70, 70, {1, 1});
  graded(twice, 19, 70, 70, {1, 1});

  for (const PlanMode mode : {PlanMode::kAsLoaded, PlanMode::kConverted}) {
    SCOPED_TRACE(mode == PlanMode::kAsLoaded ? "as loaded" : "converted");
    const OutputPlan plan(test.doc, mode, 19);
    GradedPiece piece;
    std::string error;
    ASSERT_TRUE(DescribePiece(test.doc, plan, &piece, &error)) << error;
    const std::vector<LineShape> of_doc = ShapesOf(test.doc, plan);
    ASSERT_EQ(of_doc.size(), test.doc.lines.size());
    std::vector<LineShape> with_points;
    for (std::size_t l = 0; l < of_doc.size(); ++l) {
      if (test.doc.lines[l]->points.empty()) {
        EXPECT_EQ(of_doc[l].vertices, 0u);
      } else {
        with_points.push_back(of_doc[l]);
      }
    }
    EXPECT_EQ(with_points, ShapesOf(piece));
    // What the fixture is there for.
    ASSERT_EQ(with_points.size(), 6u);
    EXPECT_EQ(with_points[0], (LineShape{'A', true, 4, 1600000}));
    EXPECT_EQ(with_points[1], (LineShape{' ', true, 3, 200000}));
    EXPECT_EQ(with_points[2], (LineShape{' ', false, 4, 0}));
    EXPECT_EQ(with_points[4], (LineShape{'N', false, 1, 0}));
    EXPECT_EQ(with_points[5], (LineShape{'D', true, 1, 0}));
  }
}

}  // namespace
}  // namespace tolvan::interchange
