// Sizes placed apart (import --align), on drawings built entity by entity:
// the option's words, the centroid's arithmetic against closed forms, the
// shifts an import makes and keeps, their exactness, the summary's words,
// and the refusals and warnings where the option cannot act. The files
// ezdxf writes are imported in import_real_writers_test.cc.
#include "pieces/import_align.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interchange/dxf_document.h"
#include "pieces/import_testing.h"
#include "pieces/piece_import.h"

namespace tolvan::interchange {
namespace {

using import_testing::Astm;
using import_testing::At;
using import_testing::Block;
using import_testing::Drawing;
using import_testing::Dump;
using import_testing::Import;
using import_testing::Label;
using import_testing::Notes;
using import_testing::Options;
using import_testing::Outline;
using import_testing::Reread;
using import_testing::Rul;
using importing::CentroidSum;
using importing::DecimalOfBillionths;
using ::testing::HasSubstr;

Decimal D(const std::string& text) { return *Decimal::Parse(text); }

TEST(AlignOptionTest, ReadsTheReferencesAndNamesTheValueThatIsWrong) {
  struct Case {
    const char* text;
    AlignReference reference;
    const char* x;
    const char* y;
  };
  for (const Case& c : {
           Case{"none", AlignReference::kNone, "0", "0"},
           Case{"first", AlignReference::kFirst, "0", "0"},
           Case{" BBox ", AlignReference::kBox, "0", "0"},
           Case{"centroid", AlignReference::kCentroid, "0", "0"},
           Case{"point:1.5,-2", AlignReference::kPoint, "1.5", "-2"},
           Case{"Point: 3 , 4e1 ", AlignReference::kPoint, "3", "40"},
       }) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<AlignOption> option = ParseAlignOption(c.text, &error);
    ASSERT_TRUE(option) << error;
    EXPECT_EQ(option->reference, c.reference);
    EXPECT_EQ(option->x, D(c.x));
    EXPECT_EQ(option->y, D(c.y));
  }
  struct Bad {
    const char* text;
    const char* message;
  };
  for (const Bad& c : {
           Bad{"",
               "--align '': write none, first, bbox, centroid or point:X,Y"},
           Bad{"box",
               "--align 'box': write none, first, bbox, centroid or "
               "point:X,Y"},
           Bad{"point:", "--align 'point:': write point:X,Y (two numbers"},
           Bad{"point:12", "--align 'point:12': write point:X,Y"},
           Bad{"point:x,1", "--align 'point:x,1': X: "},
           Bad{"point:1,", "--align 'point:1,': Y: "},
           Bad{"point:1,2,3", "--align 'point:1,2,3': Y: "},
           Bad{"point:1,0x10", "--align 'point:1,0x10': Y: "},
       }) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseAlignOption(c.text, &error));
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

TEST(AlignOptionTest, TheCentroidIsTheAreaCentroidOfTheClosedOutline) {
  struct Case {
    const char* name;
    std::vector<std::pair<long double, long double>> points;  // Less the
                                                              // first.
    std::optional<std::pair<long double, long double>> centroid;
  };
  for (const Case& c : std::vector<Case>{
           {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0.5L, 0.5L}}},
           {"square turned the other way",
            {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
            {{0.5L, 0.5L}}},
           {"right triangle", {{0, 0}, {3, 0}, {0, 3}}, {{1, 1}}},
           // An L of a 2x1 bar and a 1x1 square on its left end: areas 2
           // and 1 at (1, 0.5) and (0.5, 1.5).
           {"L shape",
            {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}},
            {{2.5L / 3, 2.5L / 3}}},
           // The centroid of the vertices would be elsewhere: the many
           // vertices on one side do not weigh.
           {"many vertices on one edge",
            {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 4}, {0, 4}},
            {{2, 2}}},
           {"a line there and back", {{0, 0}, {5, 0}, {10, 0}, {5, 0}}, {}},
           {"two vertices", {{0, 0}, {5, 5}}, {}},
           {"one vertex", {{0, 0}}, {}},
       }) {
    SCOPED_TRACE(c.name);
    CentroidSum sum;
    for (const auto& [x, y] : c.points) sum.Add(x, y);
    const std::optional<importing::LocalCentroid> got = sum.Result();
    ASSERT_EQ(got.has_value(), c.centroid.has_value());
    if (!got) continue;
    EXPECT_NEAR(static_cast<double>(got->x),
                static_cast<double>(c.centroid->first), 1e-15);
    EXPECT_NEAR(static_cast<double>(got->y),
                static_cast<double>(c.centroid->second), 1e-15);
  }
}

TEST(AlignOptionTest, ACentroidsShiftIsRoundedOnceToABillionth) {
  struct Case {
    long double value;
    std::optional<std::string> text;
  };
  for (const Case& c : std::vector<Case>{
           {1.0000000004L, "1"},
           {1.0000000006L, "1.000000001"},
           {-2.0000000007L, "-2.000000001"},
           {12.3L, "12.3"},
           {-0.0000000004L, "0"},
           {1e9L, "1000000000"},
           {1e10L, {}},  // Beyond 64 bits of billionths.
           {std::numeric_limits<long double>::quiet_NaN(), {}},
       }) {
    SCOPED_TRACE(static_cast<double>(c.value));
    const std::optional<Decimal> got = DecimalOfBillionths(c.value);
    ASSERT_EQ(got.has_value(), c.text.has_value());
    if (got) {
      EXPECT_EQ(got->ToString(), *c.text);
    }
  }
}

// --- Imports ----------------------------------------------------------------

// A size block of the piece FRONT: a boundary (a right triangle with a
// corner cut) of width `w`, moved by (dx, dy), and an internal line.
DxfBlock Size(const std::string& size, const std::string& w,
              const std::string& dx, const std::string& dy,
              bool boundary = true) {
  const Decimal x0 = D(dx);
  const Decimal y0 = D(dy);
  const auto at = [&](const std::string& x, const std::string& y) {
    return At(x0.Plus(D(x))->ToString(), y0.Plus(D(y))->ToString());
  };
  std::vector<DxfEntity> entities = {
      Outline(boundary ? "1" : "14",
              {at("0", "0"), at(w, "0"), at(w, "10"), at("0", "20")}, true),
      Outline("8", {at("2", "2"), at("4", "5")}, false),
      Label("1", at("1", "1"), "Piece Name: FRONT"),
      Label("1", at("1", "2"), "Size: " + size)};
  return Block("FRONT_" + size, {entities});
}

DxfDocument Nest(const std::vector<DxfBlock>& blocks,
                 const std::string& units = "METRIC") {
  return Reread(Drawing(blocks, {"Units: " + units, "Sample Size: M"}));
}

ImportOptions Aligned(const std::string& align,
                      const std::string& unit = "0.1mm") {
  ImportOptions options = Options(unit);
  std::string error;
  options.align = ParseAlignOption(align, &error);
  EXPECT_TRUE(options.align) << error;
  return options;
}

std::string Shifts(const SizeAlignment& aligned) {
  std::string text;
  for (const SizeAlignment::Shift& shift : aligned.shifts) {
    text += shift.size + " " + shift.dx.ToString() + "," + shift.dy.ToString() +
            "\n";
  }
  return text;
}

TEST(ImportAlignTest, EachReferenceGivesItsShiftsExactlyAndKeepsThem) {
  // S is M 2 mm narrower at (-100.05, 40); L is M 3 mm wider at (200, -0.35).
  const DxfDocument nest =
      Nest({Size("S", "8", "-100.05", "40"), Size("M", "10", "0", "0"),
            Size("L", "13", "200", "-0.35")});
  struct Case {
    const char* align;
    const char* shifts;  // The three sizes', in mm.
    const char* corner;  // Vertex 2 (the bottom right) in every size.
  };
  for (const Case& c : {
           Case{"first", "S 100.05,-40\nM 0,0\nL -200,0.35\n",
                "  2 '' 100 0 : 80,0 100,0 130,0\n"},
           Case{"bbox", "S 100.05,-40\nM 0,0\nL -200,0.35\n",
                "  2 '' 100 0 : 80,0 100,0 130,0\n"},
           // The vertex nearest (9, 1) is the bottom right: S's moves onto
           // M's, so S's bottom left lies 2 mm to the right.
           Case{"point:9,1", "S 102.05,-40\nM 0,0\nL -203,0.35\n",
                "  2 '' 100 0 : 100,0 100,0 100,0\n"},
       }) {
    SCOPED_TRACE(c.align);
    const ImportReport report = Import({nest}, std::nullopt, Aligned(c.align));
    ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
    const ImportedPiece& piece = report.pieces.front();
    EXPECT_EQ(Shifts(piece.aligned), c.shifts);
    EXPECT_EQ(piece.aligned.unit, "mm");
    EXPECT_EQ(piece.aligned.sample, "M");
    EXPECT_THAT(Dump(piece.bytes), HasSubstr(c.corner));
    // Shifts of whole units keep the positions on the grid.
    EXPECT_EQ(report.largest_error_at, "");
    EXPECT_EQ(Notes(report.warnings), "");
  }
  // The centroid of the quadrilateral of width w (0,0 w,0 w,10 0,20):
  // x = (w/3)(... ) worked out by the shoelace formula, in exact fractions:
  // area 15w, centroid (4w/9, 70/9) from the first vertex.
  const ImportReport report =
      Import({nest}, std::nullopt, Aligned("centroid", "0.1mm"));
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  // S: 100.05 + 4(10-8)/9 = 100.05 + 0.888888889; L: -200 - 4*3/9.
  EXPECT_EQ(Shifts(report.pieces.front().aligned),
            "S 100.938888889,-40\nM 0,0\nL -201.333333333,0.35\n");
}

TEST(ImportAlignTest, SizesThatAreOneShapeMovedComeBackExactly) {
  // Every size the sample size moved: whatever the reference, every size
  // comes back onto the sample, exactly (--exact accepts it), the centroid
  // too, worked out from each size's own vertices.
  // The files' positions of S are off the grid, its positions moved onto
  // M's are on it.
  const DxfDocument nest =
      Nest({Size("S", "10.5", "-1000.15", "3000.05"),
            Size("M", "10.5", "0.1", "0"), Size("L", "10.5", "777.7", "-1")});
  for (const char* align : {"first", "bbox", "centroid", "point:0,20"}) {
    SCOPED_TRACE(align);
    ImportOptions options = Aligned(align);
    options.exact = true;
    const ImportReport report = Import({nest}, std::nullopt, options);
    ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
    EXPECT_EQ(Shifts(report.pieces.front().aligned),
              "S 1000.25,-3000.05\nM 0,0\nL -777.6,1\n");
    EXPECT_THAT(Dump(report.pieces.front().bytes),
                HasSubstr("  3 '' 106 100 : 106,100 106,100 106,100\n"));
  }
}

TEST(ImportAlignTest, OneDxfPerSizeAndInchesAreAlignedAlike) {
  // One DXF per size, as a nest is; in inches, the shifts are in inches.
  const DxfDocument s = Nest({Size("S", "8", "-10", "4")});
  const DxfDocument m = Nest({Size("M", "10", "0", "0")});
  const DxfDocument l = Nest({Size("L", "13", "200", "0")});
  ImportOptions options = Aligned("bbox");
  options.sizes = {"S", "M", "L"};
  options.sample_size = "M";
  ImportReport report = Import({s, m, l}, std::nullopt, options);
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  EXPECT_EQ(Shifts(report.pieces.front().aligned),
            "S 10,-4\nM 0,0\nL -200,0\n");
  EXPECT_THAT(report.pieces.front().source, HasSubstr("one per size"));

  const DxfDocument inches =
      Nest({Size("S", "8", "-100.05", "40"), Size("M", "10", "0", "0"),
            Size("L", "13", "200", "-0.35")},
           "ENGLISH");
  report = Import({inches}, std::nullopt, Aligned("first", "0.001in"));
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  EXPECT_EQ(report.pieces.front().aligned.unit, "in");
  EXPECT_EQ(Shifts(report.pieces.front().aligned),
            "S 100.05,-40\nM 0,0\nL -200,0.35\n");

  // S in inches beside M and L in millimetres: every shift in millimetres,
  // S's centroid scaled with it. S is 0.5 in (12.7 mm) wide, 10 and 20 in
  // high: its centroid lies (4 * 12.7 / 9, 70 * 25.4 / 9) mm from its first
  // vertex, M's (40 / 9, 70 / 9) mm; S's first vertex is at (-254, 101.6)
  // mm.
  const DxfDocument s_inches = Nest({Size("S", "0.5", "-10", "4")}, "ENGLISH");
  options.align = ParseAlignOption("centroid", nullptr);
  report = Import({s_inches, m, l}, std::nullopt, options);
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  EXPECT_EQ(report.pieces.front().aligned.unit, "mm");
  // L: -200 + 4 * (10 - 13) / 9.
  EXPECT_EQ(Shifts(report.pieces.front().aligned),
            "S 252.8,-291.377777778\nM 0,0\nL -201.333333333,0\n");
}

TEST(ImportAlignTest, WhereItCannotActItRefusesOrSaysSo) {
  // No boundary to align by: refused, as a usage error.
  ImportReport report = Import({Nest({Size("S", "8", "-100", "40", false),
                                      Size("M", "10", "0", "0", false)})},
                               std::nullopt, Aligned("bbox"));
  EXPECT_EQ(report.failure, ImportFailure::kUsage);
  EXPECT_THAT(report.error.message,
              HasSubstr("--align bbox: the piece "
                        "'FRONT' has no boundary (no line on layer 1 "
                        "(boundary)) to align its sizes by"));

  // A boundary of no area has no centroid: refused, naming the size.
  const DxfBlock flat =
      Block("FRONT_S",
            {{Outline("1", {At("0", "0"), At("5", "0"), At("10", "0")}, true),
              Label("1", At("1", "1"), "Piece Name: FRONT"),
              Label("1", At("1", "2"), "Size: S")}});
  const DxfBlock flat_m =
      Block("FRONT_M",
            {{Outline("1", {At("0", "0"), At("6", "0"), At("12", "0")}, true),
              Label("1", At("1", "1"), "Piece Name: FRONT"),
              Label("1", At("1", "2"), "Size: M")}});
  report = Import({Nest({flat, flat_m})}, std::nullopt, Aligned("centroid"));
  EXPECT_EQ(report.failure, ImportFailure::kUsage);
  EXPECT_THAT(report.error.message,
              HasSubstr("the boundary of the piece 'FRONT' in size 'S' "
                        "encloses no area, so it has no centroid"));
  // The same by its bounding box is fine.
  report = Import({Nest({flat, flat_m})}, std::nullopt, Aligned("bbox"));
  EXPECT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();

  // A piece block with its RUL has one geometry: a warning, and the grade
  // file it would be without --align.
  const DxfDocument block = Reread(Drawing({Block(
      "FRONT",
      {{Outline("1", {At("0", "0"), At("10", "0"), At("10", "10")}, true),
        Label("1", At("1", "1"), "Piece Name: FRONT")},
       Astm("1", "2", At("10", "0"), 1)})}));
  const RulTable rul =
      Rul("ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 2\nSIZE LIST: 1 2\n"
          "SAMPLE SIZE: 1\nRULE: DELTA 1\n0,0\n0.5,0\nEND\n");
  report = Import({block}, rul, Aligned("centroid"));
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  EXPECT_THAT(Notes(report.warnings),
              HasSubstr("--align does not apply to the piece 'FRONT': its "
                        "one geometry is graded by the RUL's rules; nothing "
                        "moved"));
  EXPECT_TRUE(report.pieces.front().aligned.shifts.empty());
  EXPECT_EQ(report.pieces.front().bytes,
            Import({block}, rul, Options()).pieces.front().bytes);
  // Nor does a DXF of one size.
  report = Import({Nest({Size("M", "10", "0", "0")})}, std::nullopt,
                  Aligned("first"));
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  EXPECT_THAT(Notes(report.warnings),
              HasSubstr("--align does not apply to the piece 'FRONT': it has "
                        "one size, nothing to align"));
  // --align none is silent everywhere.
  report = Import({block}, rul, Aligned("none"));
  EXPECT_EQ(Notes(report.warnings), "");
}

TEST(ImportAlignTest, WithoutItSizesThatLookPlacedApartAreWarnedOf) {
  struct Case {
    const char* name;
    std::vector<DxfBlock> blocks;
    const char* warning;  // Empty: none.
  };
  for (const Case& c : std::vector<Case>{
           {"graded about one point",
            {Size("S", "8", "1", "1"), Size("M", "10", "0", "0"),
             Size("L", "13", "-1", "-1")},
            ""},
           // Touching is overlapping.
           {"side by side, touching",
            {Size("S", "8", "-8", "0"), Size("M", "10", "0", "0")},
            ""},
           {"one size apart",
            {Size("S", "8", "-8.1", "0"), Size("M", "10", "0", "0"),
             Size("L", "13", "0", "0.5")},
            "the piece 'FRONT': size 'S' lies apart from the sample size "
            "'M' (the boundaries do not overlap at all)"},
           {"every corner on one point",
            {Size("S", "8", "5", "5"), Size("M", "10", "5", "5"),
             Size("L", "13", "5.04", "4.96")},  // Within half a unit.
            "the piece 'FRONT': every size's boundary has the lower-left "
            "corner of its bounding box at one point"},
       }) {
    SCOPED_TRACE(c.name);
    const ImportReport report =
        Import({Nest(c.blocks)}, std::nullopt, Options("0.1mm"));
    ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
    const std::string warnings = Notes(report.warnings);
    if (std::string(c.warning).empty()) {
      EXPECT_EQ(warnings, "");
    } else {
      EXPECT_THAT(warnings, HasSubstr(c.warning));
      EXPECT_THAT(warnings, HasSubstr("; --align none keeps the files' "
                                      "coordinates"));
    }
  }
}

TEST(ImportAlignTest, TheSummaryNamesEveryShiftCompactly) {
  SizeAlignment aligned;
  EXPECT_TRUE(AlignmentSummary(aligned).empty());
  aligned.option = *ParseAlignOption("bbox", nullptr);
  aligned.unit = "mm";
  aligned.sample = "38";
  aligned.shifts = {{"36", D("20"), D("-1.5")},
                    {"38", D("0"), D("0")},
                    {"40", D("20"), D("-1.5")},
                    {"42", D("0"), D("0")}};
  EXPECT_EQ(
      AlignmentSummary(aligned, "P: "),
      std::vector<std::string>{
          "P: aligned on size 38 by the boundary's bounding box, moves in "
          "mm: 36, 40 (20, -1.5), not moved: 42"});
  // Forty sizes: lines of about 100 characters, the next ones indented.
  aligned.shifts.clear();
  for (int k = 0; k < 40; ++k) {
    aligned.shifts.push_back({std::to_string(k),
                              Decimal::FromInteger(k * 1000 + 1),
                              Decimal::FromInteger(-k)});
  }
  aligned.sample = "0";
  const std::vector<std::string> lines =
      AlignmentSummary(aligned, "BODICE FRONT: ");
  ASSERT_GT(lines.size(), 4u);
  std::string all;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_LE(lines[i].size(), 100u);
    if (i > 0) {
      EXPECT_EQ(lines[i].substr(0, 2), "  ");
    }
    all += lines[i];
  }
  EXPECT_THAT(all, HasSubstr(" 1 (1001, -1),"));
  EXPECT_THAT(all, HasSubstr(" 39 (39001, -39)"));
}

}  // namespace
}  // namespace tolvan::interchange
