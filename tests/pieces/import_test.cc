// The import, from drawings built in the tests: the grade file it makes of
// a piece block and its RUL (worked out by hand), of a nest and of one DXF
// per size; its rounding; what it drops; and the inputs it refuses, with
// the file and line it names.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interchange/dxf_document.h"
#include "interchange/rul_table.h"
#include "pieces/import_testing.h"
#include "pieces/piece_import.h"

namespace tolvan::interchange {
namespace {

using import_testing::Aama;
using import_testing::Astm;
using import_testing::At;
using import_testing::Block;
using import_testing::ConversionResult;
using import_testing::Drawing;
using import_testing::Dump;
using import_testing::Import;
using import_testing::Label;
using import_testing::LineOfText;
using import_testing::Mark;
using import_testing::Notes;
using import_testing::Options;
using import_testing::Outline;
using import_testing::Reread;
using import_testing::Rul;
using ::testing::HasSubstr;
using ::testing::Not;

// Three sizes S M L, sample M: rule 1 one pair a line, rule 2 its pairs on
// the RULE line, rule 3 on the next line.
constexpr char kRul[] =
    "ASTM/D13 PROPOSAL 1 VERSION: D6673-10\n"
    "AUTHOR: tests\n"
    "PRODUCT: tests\n"
    "VERSION: 1\n"
    "UNITS: METRIC\n"
    "GRADE RULE TABLE: T1\n"
    "NUMBER OF SIZES: 3\n"
    "SIZE LIST: S M L\n"
    "SAMPLE SIZE: M\n"
    "RULE: DELTA 1\n"
    "-1.00,-2.00\n"
    "0.00,0.00\n"
    "1.00,2.05\n"
    "RULE: DELTA 2 -1.5,-0.05 0,0 1.5,0.05\n"
    "RULE: DELTA 3\n"
    "0.04,0 0,0 -0.04,0\n"
    "END\n";

// These texts have to agree with kRul: the import compares Sample Size: and Number of Sizes: with
// the RUL and refuses a mismatch, as the refusal cases further down show. Change one of them here
// and kRul must change with it.
const std::vector<std::string> kStyle = {
    "Style Name: STYLE 1", "Sample Size: M",       "Units: METRIC",
    "Number of Sizes: 3",  "Grade Rule Table: T1", "Author: tests"};

// The boundary: a turn point with rule 1, a plain vertex, a curve point
// with rule 2 and a turn point without a rule, ASTM's placement with the
// copy on 84. An internal line with a curve point of rule 3 and a turn
// point sharing rule 1, AAMA's placement.
DxfBlock Front(const std::string& name = "FRONT") {
  // The third corner is off the 0.1 mm grid on purpose: 50.05 mm is 500.5 units, so this one
  // vertex exercises the rounding in the point record and in size M. The other corners are whole
  // units.
  const std::vector<DxfPoint> outline = {At("0", "0"), At("100", "0"),
                                         At("100", "50.05"), At("0", "50")};
  // The same outline goes on layers 1 and 84, so the copy equals its original and the import
  // reports nothing about it; a copy that differs would appear among the dropped items. The rule
  // texts must sit exactly on vertices of these lines, because a text that is on no line is
  // dropped instead of grading a point.
  return Block(name,
               {{Outline("1", outline, true), Outline("84", outline, true)},
                Astm("1", "2", At("0", "0"), 1),
                Astm("1", "3", At("100", "50.05"), 2),
                {Mark("2", At("0", "50"))},
                {Outline("8", {At("20", "10"), At("80", "10")}, false)},
                Aama("3", At("20", "10"), 3),
                Aama("2", At("80", "10"), 1),
                {Label("1", At("30", "30"), "Piece Name: " + name),
                 Label("1", At("30", "25"), "Size: M"),
                 Label("1", At("30", "20"), "Quantity: 1")}});
}

// The blanks are part of the records, since the test compares whole bytes. The closed boundary
// takes five point records for its four vertices, the last repeating (0, 0) with CLOSED and no
// number. Worked example for point 4 at (80, 10) with rule 1: size S is 79 and 8 mm, giving 790
// and 80; size L is 81 and 12.05 mm, giving 810 and 120.5, which rounds to 121.
constexpr char kFrontGradeFile[] =
    "FRONT               STYLE 1                                 CLOSED    "
    "00000  0 \n"
    "    1    1N                  0         0PERIM     NO    \n"
    "                          1000         0PERIM     NO    \n"
    "    2    2                1000       501PERIM     NO    \n"
    "          N                  0       500PERIM     NO    \n"
    "                             0         0PERIM     CLOSED\n"
    "    3    3                 200       100INTERI    NO    \n"
    "    4    4N                800       100INTERI    OPEN  \n"
    "0000000000000000000000000000000000000000\n"
    "ALPHANUM  DIGITIZER                          0         3\n"
    "     S     M     L\n"
    "    1    1     S           -10       -20\n"
    "    2    2     S           985       500\n"
    "    3    3     S           200       100\n"
    "    4    4     S           790        80\n"
    "    1    1     M             0         0\n"
    "    2    2     M          1000       501\n"
    "    3    3     M           200       100\n"
    "    4    4     M           800       100\n"
    "    1    1     L            10        21\n"
    "    2    2     L          1015       501\n"
    "    3    3     L           200       100\n"
    "    4    4     L           810       121\n";

// Compares the complete output byte for byte, then the figures of the report. Most other tests
// compare the shorter text of Dump, so this is the one that pins column widths, padding and the
// order of the records.
TEST(ImportTest, PieceBlockAndRulGiveTheGradeFileWorkedOutByHand) {
  // Worked out: positions in 0.1mm are (sample + delta) * 10, added exactly
  // and then rounded half away from zero: 50.05 + 0.05 = 50.10 gives 501 in
  // size L (rounding 50.05 and 0.05 first would give 502); 2.05 gives 21;
  // 20.04 and 19.96 give 200. Rules are numbered 1, 2, 3, 4 in record
  // order, the shared rule 1 giving two points of their own.
  const ImportReport report =
      Import({Reread(Drawing({Front()}, kStyle))}, Rul(kRul), Options("0.1mm"));
  // An assertion that ends the test, not an expectation: a failed import leaves the pieces empty,
  // and front() on an empty vector is undefined. The streamed error shows why the import failed.
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  ASSERT_EQ(report.pieces.size(), 1u);
  const ImportedPiece& piece = report.pieces.front();
  EXPECT_EQ(piece.bytes, kFrontGradeFile);
  EXPECT_EQ(piece.name, "FRONT");
  EXPECT_EQ(piece.file_name, "FRONT.grd");
  EXPECT_EQ(piece.source, "piece block 'FRONT' and in.rul (ASTM)");
  // The counts are of the drawing's content, not of the file's records: four boundary vertices and
  // two internal ones make 6 points, although the file has seven point records with the closing
  // one.
  EXPECT_EQ(piece.lines, 2);
  EXPECT_EQ(piece.points, 6);
  EXPECT_EQ(piece.graded, 4);
  EXPECT_EQ(piece.sizes, 3);
  // 2.05 mm is 20.5 units, rounded to 21.
  EXPECT_EQ(report.largest_error, 0.5);
  // Other values are just as far off, 50.05 mm (500.5 units) and 12.05 mm (120.5 units), so this
  // also pins which of several equal errors the report names.
  EXPECT_THAT(report.largest_error_at,
              HasSubstr("y 2.05 mm in size L (RULE: DELTA 1) -> 21"));
  // Nothing is dropped although the block holds a copy on layer 84 and a Quantity: text: an equal
  // copy and a quantity of 1 lose nothing. The test of dropped items has the opposite of both.
  EXPECT_EQ(Notes(report.dropped), "");
  EXPECT_EQ(Notes(report.warnings), "");
  // Starts at 0 so that the expected 1 can only have come from Dump, which stores it through the
  // pointer.
  int result = 0;
  Dump(piece.bytes, &result);
  EXPECT_EQ(result, 1);
}

TEST(ImportTest, TextsBeforeOrAfterTheirPointOnEitherLayerReadAlike) {
  // Each grade point in every placement a reader meets: ASTM (text on the
  // line's layer before its POINT), AAMA (on the point's layer after it),
  // the text after its POINT on the line's layer, the POINT elsewhere in the
  // block, no POINT at all (a curve point then).
  const std::vector<DxfPoint> outline = {At("0", "0"), At("100", "0"),
                                         At("100", "50.05"), At("0", "50")};
  // Builds the same piece each time with only the grade point entities exchanged, so a difference
  // between two results can come from nothing but the placement. The marks go after the outline
  // and the name text in the block.
  const auto piece = [&](std::vector<std::vector<DxfEntity>> marks) {
    std::vector<std::vector<DxfEntity>> entities = {
        {Outline("1", outline, true)},
        {Label("1", At("30", "30"), "Piece Name: P")}};
    entities.insert(entities.end(), marks.begin(), marks.end());
    return Import({Reread(Drawing({Block("P", entities)}))}, Rul(kRul),
                  Options());
  };
  // The ASTM placement is the reference. Its own result is checked against worked values first, as
  // otherwise the comparisons below could agree on a wrong reading.
  const ImportReport astm = piece(
      {Astm("1", "2", At("0", "0"), 1), Astm("1", "3", At("100", "50.05"), 2)});
  ASSERT_EQ(astm.failure, ImportFailure::kNone) << astm.error.ToString();
  const std::string expected = Dump(astm.pieces.front().bytes);
  // A point in the dump is its number, its turn mark, its position in the sample size and, after
  // the colon, its position in each size of the RUL's list. Here rule 1 at the origin gives
  // -10,-20 in S, 0,0 in M and 10,21 in L.
  EXPECT_THAT(expected, HasSubstr("  1 'N' 0 0 : -10,-20 0,0 10,21\n"));
  // The empty mark is what tells a curve point from a turn point, which shows 'N'. The RUL's rule
  // 2 moves x by -1.5 mm in size S, so 98.5 mm becomes 985.
  EXPECT_THAT(expected, HasSubstr("  2 '' 1000 501 : 985,500 1000,501 "));
  // The texts vary in form as well: "# 1", "#2" without a blank and "  # 1" with leading blanks
  // all have to read as rule numbers. In the last set rule 2 has no POINT, and its vertex must
  // still come out as a curve point.
  const std::vector<std::vector<std::vector<DxfEntity>>> placements = {
      {Aama("2", At("0", "0"), 1), Aama("3", At("100", "50.05"), 2)},
      {{Mark("2", At("0", "0")), Label("1", At("0", "0"), "# 1")},
       {Mark("3", At("100", "50.05")), Label("1", At("100", "50.05"), "#2")}},
      {{Mark("2", At("0", "0"))},
       {Label("1", At("100", "50.05"), "# 2")},
       {Label("2", At("0", "0"), "  # 1")}},
  };
  for (std::size_t i = 0; i < placements.size(); ++i) {
    // Adds the index of the placement to a failure message, since the assertions in the loop are
    // the same for each set.
    SCOPED_TRACE(i);
    const ImportReport report = piece(placements[i]);
    ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
    EXPECT_EQ(Dump(report.pieces.front().bytes), expected);
    // This piece uses rules 1 and 2 only, so the third rule of kRul is left over and has to be
    // reported with the line of its RULE record. It is the only item: a grade text that was not
    // matched would add another.
    EXPECT_EQ(Notes(report.dropped),
              "in.rul: line 15: RULE: DELTA 3: no grade point carries it\n");
  }
}

TEST(ImportTest, EveryValueIsRoundedOnceHalfAwayFromZero) {
  // One vertex whose x is followed through the import. The RUL has two sizes, M the sample with
  // delta 0 and L with delta dx, so base is the rounded x and size_l the rounded sum of x and dx.
  struct Case {
    std::string name;
    std::string unit;
    std::string dxf_units;  // "Units:" text.
    std::string x;          // The vertex's x in the DXF.
    std::string dx;         // Its delta in size L, in the RUL's units.
    std::string rul_units;
    int base;    // x in file units.
    int size_l;  // x in size L.
    // What the import says of a DXF and a RUL in different systems.
    std::string warning = "";
  };
  // The start that the two mixed-unit warnings share; the cases where both files use one system
  // expect no warning at all.
  const std::string kMixed = "in.rul: the RUL is in ";
  // Worked: 0.05 mm is 0.5 units, giving 1, and with 0.1 it is 1.5, giving 2; the negative case
  // mirrors it. 0.04 + 0.01 is 0.5 units, giving 1, where the parts 0.4 and 0.1 would each round
  // to 0. 1.0625 in is 26.9875 mm, giving 270. 1 in plus 0.6 mm is 26 mm. 25.4 mm plus 0.0005 in
  // is 1000.5 thousandths, giving 1001.
  const std::vector<Case> cases = {
      {"halves up", "0.1mm", "METRIC", "0.05", "0.1", "METRIC", 1, 2},
      {"halves down", "0.1mm", "METRIC", "-0.05", "-0.1", "METRIC", -1, -2},
      {"the sum, not the parts", "0.1mm", "METRIC", "0.04", "0.01", "METRIC", 0,
       1},
      {"inches into millimetres", "0.1mm", "ENGLISH", "1", "0.0625", "ENGLISH",
       254, 270},
      {"a DXF in inches, a RUL in millimetres", "1mm", "ENGLISH", "1", "0.6",
       "METRIC", 25, 26,
       kMixed + "METRIC, the DXF in ENGLISH (in): both converted to "
                "millimetres exactly\n"},
      {"a DXF in millimetres, a RUL in inches", "0.001in", "METRIC", "25.4",
       "0.0005", "ENGLISH", 1000, 1001,
       kMixed + "ENGLISH, the DXF in METRIC (mm): both converted to "
                "millimetres exactly\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The grade text uses the same coordinate string as the first vertex, so the two coincide
    // exactly whatever x the case has. The other two vertices carry no rule and take no part in
    // the check.
    const DxfBlock block = Block(
        "P",
        {{Outline("1", {At(c.x, "0"), At("100", "0"), At("0", "100")}, true)},
         Astm("1", "2", At(c.x, "0"), 7)});
    // The sample size M stands first in the size list, so the first pair must be 0,0 and the
    // second is size L's. Only the x delta varies; y stays 0 in both sizes.
    const std::string rul =
        "ASTM\nUNITS: " + c.rul_units +
        "\nNUMBER OF SIZES: 2\nSIZE LIST: M L\nSAMPLE SIZE: M\n"
        "RULE: DELTA 7\n0,0\n" +
        c.dx + ",0\nEND\n";
    const ImportReport report =
        Import({Reread(Drawing({block}, {"Units: " + c.dxf_units}))}, Rul(rul),
               Options(c.unit));
    ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
    // The base value is expected twice, once as the position in the point record and once as size
    // M's, because the sample size's delta is zero. If the two were rounded differently, this
    // would show it.
    EXPECT_THAT(Dump(report.pieces.front().bytes),
                HasSubstr("  1 'N' " + std::to_string(c.base) +
                          " 0 : " + std::to_string(c.base) + ",0 " +
                          std::to_string(c.size_l) + ",0\n"));
    // Compares the whole text, so a case with equal unit systems also proves that no warning is
    // given.
    EXPECT_EQ(Notes(report.warnings), c.warning);
  }
}

TEST(ImportTest, ExactRefusesAValueOffTheGridAndNamesIt) {
  const DxfDocument drawing = Reread(Drawing({Front()}, kStyle));
  ImportOptions options = Options("0.1mm");
  // The same drawing and RUL import without complaint when exact is off. With it on, 50.05 mm,
  // which is 500.5 units of 0.1 mm, is enough to refuse the import.
  options.exact = true;
  const ImportReport report = Import({drawing}, Rul(kRul), options);
  EXPECT_EQ(report.failure, ImportFailure::kRefused);
  EXPECT_THAT(report.error.message,
              HasSubstr("is not a whole number of units of 0.1mm"));
  // A refusal gives no pieces, not the ones or the part that would have fitted.
  EXPECT_TRUE(report.pieces.empty());
  // On a grid of 0.01 mm every value is exact.
  const ImportReport fine = Import({drawing}, Rul(kRul), [] {
    // The options are built by a lambda called on the spot, so they can be changed from the
    // default within the argument list. On this grid 50.05 mm is 5005 units and 2.05 mm is 205,
    // with nothing to round.
    ImportOptions o = Options("0.01mm");
    o.exact = true;
    return o;
  }());
  ASSERT_EQ(fine.failure, ImportFailure::kNone) << fine.error.ToString();
  // An exact comparison with zero is right here: no value was rounded, so there is no small
  // remainder to allow for. The empty location below goes with it, since no value is off.
  EXPECT_EQ(fine.largest_error, 0.0);
  EXPECT_EQ(fine.largest_error_at, "");
}

// --- Nests and one DXF per size --------------------------------------------

// The piece in size `size`, every coordinate `grow` times the size's index
// larger, and the vertex (10, 10) that does not move.
DxfBlock SizeBlock(const std::string& piece, const std::string& size, int index,
                   bool marks = false) {
  // The side of the square is 100 plus the index: index 2 gives 102. In a nest the difference
  // between two indexes is therefore the growth between the two sizes, which the expected
  // positions rely on.
  const std::string far = std::to_string(100 + index);
  std::vector<std::vector<DxfEntity>> entities = {
      {Outline("1", {At("0", "0"), At(far, "0"), At(far, far), At("0", far)},
               true),
       Outline("8", {At("10", "10"), At("20", far)}, false),
       Label("1", At("5", "5"), "Piece Name: " + piece),
       Label("1", At("5", "4"), "Size: " + size)}};
  // Adds a turn point with the text # 1 at the origin, a vertex with the same position in each
  // size.
  if (marks) entities.push_back(Astm("1", "2", At("0", "0"), 1));
  // The block's name has the size appended, as in BACK_36, while the Piece Name: text holds the
  // bare name. Blocks of one nest have different names and are brought together by that text.
  return Block(piece + "_" + size, entities);
}

// No RUL is given, so the growth comes from comparing the blocks vertex by vertex. Only the block
// of size 38 has a grade text, and in a nest that needs no RUL; a single piece block with such
// texts is refused without one.
TEST(ImportTest, ANestGradesEveryVertexByIndex) {
  const DxfDocument nest = Reread(
      Drawing({SizeBlock("BACK", "36", 0), SizeBlock("BACK", "38", 2, true),
               SizeBlock("BACK", "40", 4)},
              {"Units: METRIC", "Sample Size: 38", "Number of Sizes: 3"}));
  const ImportReport report = Import({nest}, std::nullopt, Options("1mm"));
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  ASSERT_EQ(report.pieces.size(), 1u);
  EXPECT_EQ(report.pieces.front().source, "nest of 3 size blocks (ASTM)");
  // The base positions are those of the sample size 38, side 102, and the sizes follow in list
  // order. Each vertex gets a number, even (10, 10), which does not grow. The 2 after NUMERIC is
  // the step between the size names 36, 38 and 40.
  EXPECT_EQ(Dump(report.pieces.front().bytes),
            "header 'BACK' ''\n"
            "sizes NUMERIC 2 36 38 40\n"
            "line ' ' CLOSED\n"
            "  1 'N' 0 0 : 0,0 0,0 0,0\n"
            "  2 '' 102 0 : 100,0 102,0 104,0\n"
            "  3 '' 102 102 : 100,100 102,102 104,104\n"
            "  4 '' 0 102 : 0,100 0,102 0,104\n"
            "line 'I' OPEN\n"
            "  5 '' 10 10 : 10,10 10,10 10,10\n"
            "  6 '' 20 102 : 20,100 20,102 20,104\n");
  EXPECT_EQ(Notes(report.dropped), "");
  // --sample-size overrides the text.
  ImportOptions options = Options("1mm");
  // Only the base positions move to size 40, so the second vertex goes from 102 to 104; its three
  // positions after the colon stay as they were.
  options.sample_size = "40";
  const ImportReport other = Import({nest}, std::nullopt, options);
  ASSERT_EQ(other.failure, ImportFailure::kNone) << other.error.ToString();
  EXPECT_THAT(Dump(other.pieces.front().bytes),
              HasSubstr("  2 '' 104 0 : 100,0 102,0 104,0\n"));
}

TEST(ImportTest, APieceBlockAndRulBesideTheirNestAreCheckedAgainstIt) {
  // Rule 2 moves the vertex by 2 mm a size, the same growth that the size blocks have: 102 in size
  // 38, 100 in 36 and 104 in 40. Rule 1 keeps the origin still.
  const std::string rul =
      "ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 3\nSIZE LIST: 36 38 40\n"
      "SAMPLE SIZE: 38\nRULE: DELTA 1\n0,0 0,0 0,0\nRULE: DELTA 2\n"
      "-2,0 0,0 2,0\nEND\n";
  // Puts the piece block of size 38 beside the blocks of sizes 36 and 40 in one drawing. The
  // parameter is the size name of the last block, whose coordinates stay those of index 4.
  const auto drawing = [](const std::string& moved) {
    DxfBlock piece = SizeBlock("BACK", "38", 2);
    // Takes the size off the block's name, so that it is the piece block 'BACK' the source text
    // speaks of, and the two others are counted as size blocks.
    piece.name = "BACK";
    // Two vertices carry a rule. The corner at (102, 102) does not, yet it lies at (100, 100) in
    // the block of size 36, and the import is still expected to succeed.
    piece.entities.push_back(Label("1", At("0", "0"), "# 1"));
    piece.entities.push_back(Label("1", At("102", "0"), "# 2"));
    return Reread(Drawing(
        {piece, SizeBlock("BACK", "36", 0), SizeBlock("BACK", moved, 4)}));
  };
  const ImportReport report = Import({drawing("40")}, Rul(rul), Options("1mm"));
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  EXPECT_EQ(report.pieces.front().source,
            "piece block 'BACK' and in.rul (ASTM), checked against 2 size "
            "blocks");
  // The positions are the sample position plus the RUL's deltas; the size blocks agree with them,
  // so they change nothing in the file.
  EXPECT_THAT(Dump(report.pieces.front().bytes),
              HasSubstr("  2 '' 102 0 : 100,0 102,0 104,0\n"));
  // Size 40's block where the RUL puts size 42's vertex.
  const std::string bad_rul =
      "ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 3\nSIZE LIST: 36 38 40\n"
      "SAMPLE SIZE: 38\nRULE: DELTA 1\n0,0 0,0 0,0\nRULE: DELTA 2\n"
      "-2,0 0,0 3,0\nEND\n";
  // Rule 2 now moves size 40 by 3 mm: 102 + 3 is 105, while that size's block has the vertex at
  // 104. The import has to refuse this instead of choosing one of the two.
  const ImportReport bad =
      Import({drawing("40")}, Rul(bad_rul), Options("1mm"));
  EXPECT_EQ(bad.failure, ImportFailure::kBadInput);
  // The message gives both positions in file units and counts line and vertex from 1, so the
  // vertex can be found in the drawing.
  EXPECT_THAT(bad.error.message,
              HasSubstr("the size block 'BACK_40' puts vertex 2 of line 1 at "
                        "(104, 0) mm, (104, 0) in units of 1mm; the piece "
                        "block and the RUL put it at (105, 0)"));
}

TEST(ImportTest, OneDxfPerSizeGradesEveryVertexFromItsFile) {
  // Sizes in files of their own, one in centimetres: vertices correspond by
  // index, each size at its own file's coordinates.
  const auto file = [](const std::vector<std::string>& style,
                       const std::string& far) {
    // The files differ only in the length of the sides and in their style texts. The triangle has
    // no marks and no grade texts, so the vertices can only be matched by their index.
    return Reread(Drawing(
        {Block("SLEEVE",
               {{Outline("1", {At("0", "0"), At(far, "0"), At(far, far)},
                         true)}})},
        style));
  };
  ImportOptions options = Options("0.1mm");
  // One name for each file, in the order the files are passed: the first file is size S, the
  // second M, the third L. A different number of names than files is refused.
  options.sizes = {"S", "M", "L"};
  options.sample_size = "M";
  // Applies to the second file only, which has an empty style list. Without this option that file
  // would be refused for stating no unit.
  options.dxf_unit = ParseDxfUnit("cm");
  // The file of size M has no Units: text: --dxf-units says cm.
  const ImportReport report =
      Import({file({"Units: METRIC"}, "99.95"), file({}, "10.05"),
              file({"Units: METRIC"}, "100.5")},
             std::nullopt, options);
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  // --dxf-units is for the file that states none.
  EXPECT_THAT(Notes(report.warnings),
              HasSubstr("a.dxf: line 97: the file states its unit (Units: "
                        "METRIC, mm), which it keeps; --dxf-units cm is for "
                        "files that state none\n"));
  EXPECT_EQ(report.pieces.front().source, "3 DXFs, one per size");
  // Worked: 99.95 mm is 999.5 units, giving 1000; 10.05 cm is 100.5 mm, giving 1005; 100.5 mm
  // gives 1005 too. Reading the middle file in millimetres would give 101. The names are not
  // numbers, so the table is ALPHANUM with a step of 0.
  EXPECT_EQ(Dump(report.pieces.front().bytes),
            "header 'SLEEVE' ''\n"
            "sizes ALPHANUM 0 S M L\n"
            "line ' ' CLOSED\n"
            "  1 '' 0 0 : 0,0 0,0 0,0\n"
            "  2 '' 1005 0 : 1000,0 1005,0 1005,0\n"
            "  3 '' 1005 1005 : 1000,1000 1005,1005 1005,1005\n");
}

TEST(ImportTest, ASingleDxfWithoutGradingIsOneSize) {
  // Drawing is called without a style list here, and its default states a unit: the refusal cases
  // pass an empty list to get a drawing without one.
  const DxfDocument drawing = Reread(Drawing({Block(
      "POCKET",
      {{Outline("1", {At("0", "0"), At("10", "0"), At("10", "10")}, true),
        Label("1", At("1", "1"), "Size: 38")}})}));
  const ImportReport report = Import({drawing}, std::nullopt, Options("1mm"));
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  // The only size is named by the block's Size: text. The name is a number, so the table is
  // NUMERIC, with step 0 as there is no second size. Each vertex is numbered and has one position.
  EXPECT_EQ(Dump(report.pieces.front().bytes),
            "header 'POCKET' ''\n"
            "sizes NUMERIC 0 38\n"
            "line ' ' CLOSED\n"
            "  1 '' 0 0 : 0,0\n"
            "  2 '' 10 0 : 10,0\n"
            "  3 '' 10 10 : 10,10\n");
}

// --- The lines the grade file holds ----------------------------------------

TEST(ImportTest, LinesBecomeTheGradeFilesLines) {
  // A closed boundary whose last vertex repeats its first (left out), a
  // closed internal line whose first vertex is graded (closed as the
  // conversion closes it: a graded copy of that point ends it), one whose
  // first vertex is not (a closing record), a LINE on a mapped layer, and
  // --layer overriding the internal layer's type.
  const DxfBlock block = Block(
      "P",
      {{Outline("1",
                {At("0", "0"), At("50", "0"), At("50", "50"), At("0", "0")},
                true),
        Outline("8", {At("10", "10"), At("20", "10"), At("20", "20")}, true),
        Outline("8", {At("30", "30"), At("40", "30"), At("40", "40")}, true),
        MakeLine("7", At("5", "1"), At("5", "40"))},
       Astm("8", "2", At("10", "10"), 1),
       Astm("8", "2", At("40", "30"), 1)});
  // A single rule shared by two points, (10, 10) and (40, 30): nothing moves in the sample size A
  // and both move by (1, 1) in B.
  const std::string rul =
      "ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 2\nSIZE LIST: A B\n"
      "SAMPLE SIZE: A\nRULE: DELTA 1\n0,0\n1,1\nEND\n";
  ImportOptions options = Options("1mm");
  options.layer_types = {{7, 'G'}, {8, 'X'}};
  const ImportReport report =
      Import({Reread(Drawing({block}))}, Rul(rul), options);
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  // A dash stands where a point has no number, that is, no rule. The first X line is OPEN because
  // point 2 repeats point 1 with the same growth and so closes it; the second has no graded start
  // and gets CLOSED instead. The boundary has three points, its repeated fourth vertex being left
  // out.
  EXPECT_EQ(Dump(report.pieces.front().bytes),
            "header 'P' ''\n"
            "sizes ALPHANUM 0 A B\n"
            "line ' ' CLOSED\n"
            "  - '' 0 0\n"
            "  - '' 50 0\n"
            "  - '' 50 50\n"
            "line 'X' OPEN\n"
            "  1 'N' 10 10 : 10,10 11,11\n"
            "  - '' 20 10\n"
            "  - '' 20 20\n"
            "  2 'N' 10 10 : 10,10 11,11\n"
            "line 'X' CLOSED\n"
            "  - '' 30 30\n"
            "  3 'N' 40 30 : 40,30 41,31\n"
            "  - '' 40 40\n"
            "line 'G' OPEN\n"
            "  - '' 5 1\n"
            "  - '' 5 40\n");
  // Leaving out the repeated vertex changes the drawing's vertex count, so it has to be announced
  // even though the outline stays the same.
  EXPECT_THAT(Notes(report.warnings),
              HasSubstr("the last vertex of a closed line repeats its first"));
}

TEST(ImportTest, TheFileOfAPieceThatStartsAtAGradedCornerNeedsNoConversion) {
  // Graded corners everywhere, the closed boundary starting at one: what a
  // converted grade file holds, so a conversion of the import changes
  // nothing.
  const std::vector<DxfPoint> corners = {At("0", "0"), At("100", "0"),
                                         At("100", "100"), At("0", "100")};
  // The outline is kept as the first group of entities by itself, so that the second half of the
  // test can cut the list back to it and add other marks.
  std::vector<std::vector<DxfEntity>> entities = {
      {Outline("1", corners, true)}};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // Corner i gets rule i + 1, so the four rules below belong to the corners in outline order.
    entities.push_back(Astm("1", "2", corners[i], static_cast<int>(i) + 1));
  }
  // In size 2 the corners move by (0, 0), (1, 0), (1, 1) and (0, 1), which makes the square 101 mm
  // wide and high with its first corner fixed.
  const std::string rul =
      "ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 2\nSIZE LIST: 1 2\n"
      "SAMPLE SIZE: 1\nRULE: DELTA 1\n0,0 0,0\nRULE: DELTA 2\n0,0 1,0\n"
      "RULE: DELTA 3\n0,0 1,1\nRULE: DELTA 4\n0,0 0,1\nEND\n";
  const ImportReport report = Import({Reread(Drawing({Block("Q", entities)}))},
                                     Rul(rul), Options("1mm"));
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  std::string changes;
  // The result is 2 when the conversion finds nothing to do and 1 when it changes the file, as the
  // second half shows. The text of the changes is printed if the value is not the one expected.
  EXPECT_EQ(ConversionResult(report.pieces.front().bytes, &changes), 2)
      << changes;
  // Without the turn points the conversion marks the corners and, finding
  // no graded corner to start the line at, turns it round.
  entities.resize(1);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // Only the text, without a POINT: the corners keep their rules and their growth, but the
    // import takes them for curve points and writes no turn mark.
    entities.push_back({Label("1", corners[i], "# " + std::to_string(i + 1))});
  }
  const ImportReport plain = Import({Reread(Drawing({Block("Q", entities)}))},
                                    Rul(rul), Options("1mm"));
  ASSERT_EQ(plain.failure, ImportFailure::kNone) << plain.error.ToString();
  EXPECT_EQ(ConversionResult(plain.pieces.front().bytes, &changes), 1);
  EXPECT_EQ(changes, "3 corners marked");
}

TEST(ImportTest, HeaderTextsAndSizeNamesFitTheirColumns) {
  // The block has two texts that are too long: a piece name beyond 20 characters and a size name
  // of seven, one more than the size table takes. The first is cut with a warning, the second
  // refuses the import.
  DxfBlock block = Block(
      "P", {{Outline("1", {At("0", "0"), At("1", "0"), At("1", "1")}, true),
             Label("1", At("0", "0"), "Piece Name: A PIECE NAME OF 26 CHARS"),
             Label("1", At("0", "0"), "Size: XXXXXXL")}});
  // Not through our writer, which writes printable ASCII only.
  const DxfDocument drawing =
      Drawing({block}, {"Units: METRIC", "Style Name: caf\xc3\xa9"});
  const ImportReport refused = Import({drawing}, std::nullopt, Options());
  // A size name is not shortened by the import, which could make two sizes alike; the message asks
  // for a mapping and shows the option to use.
  EXPECT_EQ(refused.failure, ImportFailure::kRefused);
  EXPECT_THAT(refused.error.message,
              HasSubstr("the size name 'XXXXXXL' does not fit the grade "
                        "file's size table (1 to 6 printable characters): "
                        "map it with --size-names XXXXXXL=NAME"));
  ImportOptions options = Options();
  // Maps the name as it stands in the drawing to the one written into the file. With this the same
  // drawing imports, and only warnings are left.
  options.size_names = {{"XXXXXXL", "7XL"}};
  const ImportReport report = Import({drawing}, std::nullopt, options);
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  // The file name is made from the whole piece name with blanks turned into underscores, not from
  // the 20 characters that the header holds.
  EXPECT_EQ(report.pieces.front().file_name, "A_PIECE_NAME_OF_26_CHARS.grd");
  // The accented letter is two bytes in the style name, and each byte becomes an underscore of its
  // own, hence two of them after 'caf'.
  EXPECT_THAT(Dump(report.pieces.front().bytes),
              HasSubstr("header 'A PIECE NAME OF 26 C' 'caf__'\n"
                        "sizes ALPHANUM 0 7XL\n"));
  // There is no line number, as this drawing was built in memory and never read from a file. The
  // warning shows the original bytes as escapes, so the message itself stays printable.
  EXPECT_EQ(Notes(report.warnings),
            "a.dxf: the piece name 'A PIECE NAME OF 26 CHARS' cut to its 20 "
            "columns\n"
            "a.dxf: the style name 'caf\\xC3\\xA9': bytes outside printable "
            "ASCII made '_'\n");
  // Read from a file, each warning names its text's line.
  const DxfDocument read = Reread(Drawing(
      {block}, {"Units: METRIC", "Style Name: A STYLE NAME OVER 20 CHARS"}));
  const ImportReport lined = Import({read}, std::nullopt, options);
  ASSERT_EQ(lined.failure, ImportFailure::kNone) << lined.error.ToString();
  // The expected lines are looked up in the drawing by their text, so the test does not depend on
  // how many lines the writer puts before them. The empty block name looks among the texts outside
  // the blocks.
  EXPECT_EQ(
      Notes(lined.warnings),
      "a.dxf: line " +
          std::to_string(
              LineOfText(read, "P", "Piece Name: A PIECE NAME OF 26 CHARS")) +
          ": the piece name 'A PIECE NAME OF 26 CHARS' cut to its 20 columns\n"
          "a.dxf: line " +
          std::to_string(
              LineOfText(read, "", "Style Name: A STYLE NAME OVER 20 CHARS")) +
          ": the style name 'A STYLE NAME OVER 20 CHARS' cut to its 20 "
          "columns\n");
}

TEST(ImportTest, FileNamesKeepSafeBytesOnly) {
  // A piece name and the file name it must give.
  struct Case {
    std::string piece;
    std::string file;
  };
  // Letters, digits, dot, minus and underscore are kept, other bytes become an underscore one by
  // one. A dot is replaced only at the start: ".." becomes "_.", and adding ".grd" gives "_..grd".
  // So no piece name can lead to another directory or to a hidden file.
  for (const Case& c : std::vector<Case>{
           {"FRONT", "FRONT.grd"},
           {"front-1.b_2", "front-1.b_2.grd"},
           {"a/b\\c d", "a_b_c_d.grd"},
           {".hidden", "_hidden.grd"},
           {"..", "_..grd"},
           {"caf\xc3\xa9", "caf__.grd"},
       }) {
    EXPECT_EQ(FileNameForPiece(c.piece), c.file) << c.piece;
  }
}

// --- What is dropped -------------------------------------------------------

TEST(ImportTest, WhatTheGradeFileCannotHoldIsListedAsDropped) {
  DxfBlock block = Front();
  DxfPolyline arc;
  // The second member is the vertex's bulge, here 1, taken from the x of a point so that it is
  // made from text like the coordinates. It makes the first segment an arc, which the import
  // reports as dropped.
  arc.vertices = {DxfVertex{At("0", "0"), At("1", "0").x, 0, {}},
                  DxfVertex{At("5", "5"), {}, 0, {}}};
  DxfEntity bulged = Outline("8", {}, false);
  bulged.data = arc;
  // Each entry is left out for a different reason. The layer 85 polyline ends at (80, 11) where
  // the internal line ends at (80, 10), so it is a copy of nothing. "# 3 of 4" looks like a grade
  // text but is on the annotation layer. The last "# 1" is a real grade text at a place where no
  // line passes.
  const std::vector<DxfEntity> extra = {
      MakeLine("4", At("0", "0"), At("0", "5")),
      MakeLine("7", At("50", "5"), At("50", "45")),
      Mark("13", At("50", "25")),
      bulged,
      Outline("85", {At("20", "10"), At("80", "11")}, false),
      Label("15", At("1", "1"), "Cut 2 on fold"),
      Label("15", At("0", "0"), "# 3 of 4"),
      Label("1", At("1", "2"), "Quantity: 2"),
      Label("1", At("7", "7"), "# 1"),
  };
  block.entities.insert(block.entities.end(), extra.begin(), extra.end());
  DxfDocument drawing = Drawing({block}, kStyle);
  // These two stand outside the blocks. The INSERT places the piece at (10, 0), and a grade file
  // has no use for a placement; the LINE is on the boundary layer but belongs to no piece.
  drawing.entities.push_back(MakeInsert("1", "FRONT", At("10", "0")));
  drawing.entities.push_back(MakeLine("1", At("0", "0"), At("1", "1")));
  drawing = Reread(drawing);
  // Our writer writes no CIRCLE: what the reader keeps of one.
  DxfEntity circle;
  circle.layer = "13";
  circle.data = DxfOther{"CIRCLE"};
  // Added after the drawing was reread, as it would not survive the writer. Moving this before the
  // Reread would lose the entity and one of the expected items.
  drawing.blocks.front().entities.push_back(circle);
  const std::string rul = std::string(kRul).replace(
      std::string(kRul).find("END"), 3, "RULE: DELTA 9\n0,0 0,0 0,0\nEND");
  const ImportReport report = Import({drawing}, Rul(rul), Options());
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  const std::string dropped = Notes(report.dropped);
  // The entries that end in a line break pin the end of the note as well, so that nothing may
  // follow the text; the others leave open what comes after.
  for (const char* item : {
           "LINE on layer 1 (boundary) outside every piece",
           "the placement of the INSERT of 'FRONT' (at (10, 0),",
           "LINE on layer 4 (notches)\n",
           "LINE on layer 7 (grain line)\n",
           "CIRCLE on layer 13 (drill holes)\n",
           "POINT on layer 13 (drill holes)\n",
           "POLYLINE on layer 8 (internal lines): its arcs (bulges)",
           "POLYLINE on layer 85: a copy of layer 8 (internal lines) that "
           "equals no polyline there\n",
           "the text 'Cut 2 on fold' on layer 15 (annotation)\n",
           // A text of the annotation layer is no grade point's.
           "the text '# 3 of 4' on layer 15 (annotation)\n",
           "the quantity '2' (a grade file is one piece)\n",
           "the grade point # 1 at (7, 7): on no line of layer 1 (boundary)\n",
           "in.rul: line 17: RULE: DELTA 9: no grade point carries it\n",
       }) {
    EXPECT_THAT(dropped, HasSubstr(item));
  }
  // The list above has 13 entries, and each note is one line. The count catches a note that is
  // given twice or that nobody expected, which the substring checks would let through.
  EXPECT_EQ(std::count(dropped.begin(), dropped.end(), '\n'), 13) << dropped;
  // Lines of layer 7 are read when --layer maps them.
  ImportOptions options = Options();
  options.layer_types = {{7, 'G'}};
  const ImportReport mapped = Import({drawing}, Rul(rul), options);
  EXPECT_THAT(Notes(mapped.dropped), Not(HasSubstr("layer 7")));
  // The line from (50, 5) to (50, 45) mm comes out in units of 0.1 mm and without point numbers,
  // since no grade text is on it.
  EXPECT_THAT(Dump(mapped.pieces.front().bytes),
              HasSubstr("line 'G' OPEN\n  - '' 500 50\n  - '' 500 450\n"));
}

// --- What is refused -------------------------------------------------------

struct RefusalCase {
  // One import that must fail, with what its error has to say. The cases are filled in by
  // position, so a new member belongs at the end with a default, as the last two have.
  std::string name;
  std::vector<DxfDocument> dxfs;
  std::optional<std::string> rul;
  ImportOptions options;
  ImportFailure failure;
  // Empty where the fault lies in no single file, such as an unknown piece name or a wrong number
  // of sizes.
  std::string file;
  // A positive number is the expected line itself, and 0 leaves the line unchecked. Looking up the
  // text keeps a case valid when the drawing before it gets longer or shorter.
  int line;  // -1: the line of the text `text` in block `block`.
  std::string message;
  // Empty for a text that stands outside the blocks, such as the style texts.
  std::string block = "";
  std::string text = "";
};

DxfDocument WithStyle(const std::vector<DxfBlock>& blocks,
                      std::vector<std::string> style) {
  // The style list is always passed on, even when empty. An empty list gives a drawing that states
  // no unit, which the unit cases need.
  return Reread(Drawing(blocks, style));
}

std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  // Replaces the first occurrence only. The text has to be there: if find returned npos, replace
  // would throw std::out_of_range and end the test, so a case cannot run on an unchanged RUL by
  // mistake.
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(ImportTest, InputsThatDoNotFitAreRefusedWithTheirFileAndLine) {
  const DxfDocument front = WithStyle({Front()}, kStyle);
  // Takes the options by value, lets the caller change some fields and returns the copy, so a case
  // can set options inside the table.
  const auto with = [](ImportOptions options, auto change) {
    change(options);
    return options;
  };
  DxfBlock unruled = Front();
  // (100, 0) is the boundary vertex that has no rule so far, so the added text is on a line and
  // only its number, which kRul does not define, is wrong.
  unruled.entities.push_back(Label("1", At("100", "0"), "# 8"));
  DxfBlock bad_number = Front();
  bad_number.entities.push_back(Label("1", At("100", "0"), "# 8a"));
  DxfBlock twice = Front("BACK");
  // Only the block's name changes; the Piece Name: text inside remains BACK. Together with
  // Front("BACK") this makes two blocks that claim to be one piece.
  twice.name = "BACK2";
  // A boundary of two vertices without any texts. With no Piece Name: text the piece goes by the
  // name of its block, which the cases about piece names use.
  const auto plain = [](const std::string& name) {
    return Block(name, {{Outline("1", {At("0", "0"), At("1", "0")}, true)}});
  };
  // One line, where the blocks made by SizeBlock have two, so the sizes of this nest cannot be
  // matched line by line.
  DxfBlock short_size = plain("B_2");
  short_size.entities.push_back(Label("1", At("0", "0"), "Piece Name: B"));
  short_size.entities.push_back(Label("1", At("0", "0"), "Size: 2"));
  DxfDocument insunits = WithStyle({Front()}, {});
  insunits.header = {{"$INSUNITS", {{70, "6"}}, {}}};
  // Read again after the header variable was set, so that it too passes through the writer and the
  // reader. This drawing has no Units: text, which leaves $INSUNITS as the only statement of a
  // unit.
  insunits = Reread(insunits);
  DxfDocument inches = WithStyle({Front()}, {"Units: METRIC"});
  inches.header = {{"$INSUNITS", {{70, "1"}}, {}}};
  inches = Reread(inches);

  // The kind of failure follows a pattern: kUsage where an option or an argument is missing or
  // wrong, kBadInput where the files are malformed or contradict one another, and kRefused where
  // the input is consistent but a grade file cannot hold it or the import does not support it.
  const std::vector<RefusalCase> cases = {
      {"a # n without a RULE",
       {WithStyle({unruled}, kStyle)},
       kRul,
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       -1,
       "the grade point # 8 has no RULE: DELTA 8 in in.rul",
       "FRONT",
       "# 8"},
      {"a # n that is no number",
       {WithStyle({bad_number}, kStyle)},
       kRul,
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       -1,
       "the grade point text '# 8a' on layer 1 (boundary) holds no rule "
       "number",
       "FRONT",
       "# 8a"},
      {"the block's size is not the sample size",
       {WithStyle({Front()}, kStyle)},
       Replaced(kRul, "SAMPLE SIZE: M", "SAMPLE SIZE: L"),
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       -1,
       "the piece block is size 'M', the RUL's sample size is 'L'",
       "FRONT",
       "Size: M"},
      {"Sample Size: is not the RUL's",
       {WithStyle({Front()}, {"Units: METRIC",
                              "Sample Size: "
                              "S"})},
       kRul,
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       -1,
       "Sample Size: 'S', the RUL's sample size is 'M'",
       "",
       "Sample Size: S"},
      {"Number of Sizes: is not the RUL's",
       {WithStyle({Front()}, {"Units: METRIC", "Number of Sizes: 4"})},
       kRul,
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       -1,
       "Number of Sizes: '4', the RUL lists 3 sizes",
       "",
       "Number of Sizes: 4"},
      {"the sample size's delta is not zero",
       {front},
       Replaced(kRul, "RULE: DELTA 1\n-1.00,-2.00\n0.00,0.00",
                "RULE: DELTA 1\n-1.00,-2.00\n0.50,0.00"),
       Options(),
       ImportFailure::kBadInput,
       "in.rul",
       10,
       "RULE: DELTA 1 moves the sample size M by (0.5, 0): deltas are "
       "counted from the sample size"},
      {"grade points without their RUL",
       {front},
       std::nullopt,
       Options(),
       ImportFailure::kUsage,
       "a.dxf",
       0,
       "has grade points (# n texts) but no RUL was given"},
      {"no unit",
       {WithStyle({Front()}, {})},
       kRul,
       Options(),
       ImportFailure::kUsage,
       "a.dxf",
       0,
       "the file states no unit (no Units: text, no $INSUNITS): give "
       "--dxf-units mm, cm or in"},
      {"$INSUNITS contradicts Units:",
       {inches},
       kRul,
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       0,
       "$INSUNITS 1 (in) contradicts Units: METRIC"},
      {"$INSUNITS in metres",
       {insunits},
       kRul,
       Options(),
       ImportFailure::kRefused,
       "a.dxf",
       0,
       "$INSUNITS 6 is not a unit patterns are drawn in"},
      {"Units: neither METRIC nor ENGLISH",
       {WithStyle({Front()}, {"Units: FURLONGS"})},
       kRul,
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       -1,
       "Units: 'FURLONGS' is neither METRIC (millimetres) nor ENGLISH",
       "",
       "Units: FURLONGS"},
      {"two units texts that disagree",
       {WithStyle({Front()}, {"Units: METRIC", "Units: ENGLISH"})},
       kRul,
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       -1,
       "Units: 'ENGLISH' contradicts Units: 'METRIC' of line",
       "",
       "Units: ENGLISH"},
      {"a nest whose blocks do not correspond",
       {WithStyle({SizeBlock("B", "1", 0), short_size},
                  {"Units: METRIC", "Sample Size: 1"})},
       std::nullopt,
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       0,
       "block 'B_2' has 1 lines, block 'B_1' 2: sizes correspond line by line "
       "and vertex by vertex"},
      {"a nest without a sample size",
       {WithStyle({SizeBlock("B", "1", 0), SizeBlock("B", "2", 1)},
                  {"Units: METRIC"})},
       std::nullopt,
       Options(),
       ImportFailure::kUsage,
       "a.dxf",
       0,
       "the nest of 'B' names no sample size (no Sample Size: text): give "
       "--sample-size"},
      {"two blocks of one piece",
       {WithStyle({Front("BACK"), twice}, kStyle)},
       kRul,
       Options(),
       ImportFailure::kBadInput,
       "a.dxf",
       0,
       "blocks 'BACK' and 'BACK2' are both the piece 'BACK'"},
      {"no such piece",
       {front},
       kRul,
       with(Options(), [](ImportOptions& o) { o.piece = "SLEEVE"; }),
       ImportFailure::kUsage,
       "",
       0,
       "no piece 'SLEEVE'; the pieces are 'FRONT'"},
      {"two pieces, one file name",
       {WithStyle({plain("a+b"), plain("a_b")}, {"Units: METRIC"})},
       std::nullopt,
       with(Options(), [](ImportOptions& o) { o.sizes = {"1"}; }),
       ImportFailure::kRefused,
       "",
       0,
       "the pieces 'a+b' and 'a_b' would both be written to a_b.grd"},
      {"a coordinate beyond the columns",
       {WithStyle(
           {Block("P", {{Outline("1", {At("0", "0"), At("300000000", "0")},
                                 true)}})},
           {"Units: METRIC"})},
       std::nullopt,
       with(Options(), [](ImportOptions& o) { o.sizes = {"1"}; }),
       ImportFailure::kRefused,
       "a.dxf",
       0,
       "the point record of the vertex at (3000000000, 0): a value does not "
       "fit its columns"},
      {"a piece without a line",
       {WithStyle({Block("P", {{Label("1", At("0", "0"), "Size: 1"),
                                MakeLine("4", At("0", "0"), At("1", "1"))}})},
                  {"Units: METRIC"})},
       std::nullopt,
       Options(),
       ImportFailure::kRefused,
       "a.dxf",
       0,
       "the piece 'P' holds no line that a grade file can hold"},
      {"per-size files without --sample-size",
       {front, front},
       std::nullopt,
       with(Options(),
            [](ImportOptions& o) {
              // As many names as files, so that the missing sample size is the only thing wrong
              // with this case.
              o.sizes = {"1", "2"};
            }),
       ImportFailure::kUsage,
       "",
       0,
       "one DXF per size needs --sample-size"},
      {"per-size files and a count of sizes",
       {front, front},
       std::nullopt,
       with(Options(), [](ImportOptions& o) { o.sizes = {"1"}; }),
       ImportFailure::kUsage,
       "",
       0,
       "2 DXFs, one per size, need --sizes with as many names (it has 1)"},
      {"a piece missing from a size's file",
       {WithStyle({plain("FRONT")}, {"Units: METRIC"}),
        WithStyle({plain("OTHER")}, {"Units: METRIC"})},
       std::nullopt,
       with(Options(),
            [](ImportOptions& o) {
              o.sizes = {"1", "2"};
              // Makes a.dxf the sample size's file, the one that decides which pieces exist. The
              // error therefore names b.dxf, where a piece appears that the first file does not
              // have.
              o.sample_size = "1";
            }),
       ImportFailure::kBadInput,
       "b.dxf",
       0,
       "the piece 'OTHER' is not in the sample size's file a.dxf"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The optional is spelled out because the two branches of the conditional need a common type,
    // which a RulTable and std::nullopt do not have.
    const std::optional<RulTable> rul =
        c.rul ? std::optional<RulTable>(Rul(*c.rul)) : std::nullopt;
    const ImportReport report = Import(c.dxfs, rul, c.options);
    // The checks in this loop are expectations, so one wrong case does not hide the result of the
    // cases after it.
    EXPECT_EQ(report.failure, c.failure) << report.error.ToString();
    EXPECT_TRUE(report.pieces.empty());
    EXPECT_EQ(report.error.file, c.file);
    if (c.line != 0) {
      // The text is looked up in the first DXF of the case, so a case that uses -1 must have its
      // faulty text there.
      const int line =
          c.line > 0 ? c.line : LineOfText(c.dxfs.front(), c.block, c.text);
      // LineOfText gives 0 for a text it does not find. Without this check a mistyped text in the
      // table could agree with an error that carries no line.
      EXPECT_NE(line, 0) << "the test's text is not in the drawing";
      EXPECT_EQ(report.error.line, line);
    }
    EXPECT_THAT(report.error.message, HasSubstr(c.message));
  }
}

TEST(ImportTest, MoreSizesThanAGradeFileHoldsAreRefused) {
  std::string rul = "ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 101\nSIZE LIST:";
  // The names run from 0 to 100, which is 101 sizes, one more than the limit. They are short and
  // the first is the sample size, so nothing but their number is at fault.
  for (int k = 0; k < 101; ++k) rul += " " + std::to_string(k);
  rul += "\nSAMPLE SIZE: 0\nEND\n";
  const DxfBlock block = Block(
      "P", {{Outline("1", {At("0", "0"), At("1", "0"), At("1", "1")}, true)}});
  const ImportReport report =
      Import({Reread(Drawing({block}))}, Rul(rul), Options());
  EXPECT_EQ(report.failure, ImportFailure::kRefused);
  // The whole message is compared here, not a part of it, so both the count and the limit are
  // pinned.
  EXPECT_EQ(report.error.message,
            "the piece 'P' has 101 sizes; a grade file holds at most 100");
}

// Values that reach the writer and do not fit its columns: the refusal
// names the record that would hold them.
TEST(ImportTest, ValuesTheWriterRefusesNameTheirRecord) {
  // The given x is used for the first vertex; all else stays the same, so only this value or the
  // size names can fail to fit.
  const auto piece = [](const std::string& x) {
    return WithStyle(
        {Block("P", {{Outline("1", {At(x, "0"), At("1", "0")}, true)}})},
        {"Units: METRIC"});
  };
  const auto per_size = [](std::vector<std::string> sizes) {
    ImportOptions options = Options();
    // The sample size has to be copied before the list is moved on the next line; afterwards
    // front() would read a moved-from vector.
    options.sample_size = sizes.front();
    options.sizes = std::move(sizes);
    return options;
  };
  ImportOptions one_size = Options();
  one_size.sizes = {"1"};
  // Worked: -150000000 mm is -1500000000 units, ten digits and a sign, eleven characters for ten
  // columns. In the second case the sample size has x = 0, so the point record fits and the value
  // first fails in the growth record of size 2. In the third each name fits into six characters,
  // but their difference, 1099998, has seven digits.
  const struct {
    const char* name;
    std::vector<DxfDocument> dxfs;
    ImportOptions options;
    std::string message;
  } cases[] = {
      {"a point record's x past ten columns",
       {piece("-150000000")},
       one_size,
       "the point record of the vertex at (-1500000000, 0): a value does not "
       "fit its columns"},
      {"a growth record's x past ten columns",
       {piece("0"), piece("-150000000")},
       per_size({"1", "2"}),
       "the growth record of point 1 in size 2: a value does not fit its "
       "columns"},
      {"a size step past six columns",
       {piece("0"), piece("1")},
       per_size({"-99999", "999999"}),
       "the size-table header record: a value does not fit its columns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportReport report = Import(c.dxfs, std::nullopt, c.options);
    EXPECT_EQ(report.failure, ImportFailure::kRefused);
    EXPECT_TRUE(report.pieces.empty());
    // The file named is that of the sample size, even in the growth case, where the value that
    // does not fit comes from the second DXF.
    EXPECT_EQ(report.error.file, "a.dxf");
    EXPECT_THAT(report.error.message, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace tolvan::interchange
