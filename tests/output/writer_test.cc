// The text the writer makes of a normalised document: sections, renumbering,
// closures, promoted points and their growth, and the values it refuses.
#include "output/writer.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/messages.h"
#include "model/result.h"
#include "support/doc_builder.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

using testing_support::FileText;
using testing_support::GrowthLine;
using testing_support::HeaderLine;
using testing_support::kOldOutput;
using testing_support::kTerminator;
using testing_support::LeftUntouched;
using testing_support::PointLine;
using testing_support::SizeNamesLine;
using testing_support::SizeTableLine;
using testing_support::TempDir;
using testing_support::TestDoc;

std::string Write(TestDoc& t, int highest) {
  std::string text;
  EXPECT_EQ(WriteGradeFileTo(t.doc, PlanMode::kConverted, highest, &text),
            kConverted);
  return text;
}

PointLine Record(int number, int rule, char type, const std::string& closure) {
  return PointLine()
      .Number(number)
      .Rule(rule)
      .Class(type == ' ' ? "PERIM" : "INTER")
      .Type(type)
      .Closure(closure);
}

// The line of the worked example: p1 ungraded at (0, 0), p2 graded number 12
// with rule 4 at (100, 0) growing by (10, 5), p3 ungraded number 7 at
// (150, 0), p4 ungraded at (200, 0); highest number 12, one size "M".
struct WorkedCase {
  const char* name;
  char type;
  const char* p1_code;
  std::vector<std::string> expected;
};

void PrintTo(const WorkedCase& c, std::ostream* os) { *os << c.name; }

class WorkedLineTest : public ::testing::TestWithParam<WorkedCase> {};

TEST_P(WorkedLineTest, WritesTheWorkedLine) {
  const WorkedCase& c = GetParam();
  TestDoc t;
  QRVPointList& line = t.AddLine(c.type, kClosureOpen);
  t.AddUngraded(line, -1, c.p1_code, 0, 0);
  t.AddGraded(line, 12, 4, "", 100, 0, {{10, 5}});
  t.AddUngraded(line, 7, "", 150, 0);
  t.AddUngraded(line, -1, "", 200, 0);
  EXPECT_EQ(Write(t, 12), FileText(c.expected));
}

const std::string kWorkedHeader = HeaderLine("PIECE");
const std::string kWorkedSizes = SizeTableLine(1, 2, false);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WorkedLineTest, ::testing::Values(
    WorkedCase{"Interpolated", 'X', "", {
        kWorkedHeader,
        Record(13, 1, 'X', "NO").At(0, 0).Build(),
        Record(12, 2, 'X', "NO").At(100, 0).Build(),
        Record(7, -1, 'X', "NO").At(150, 0).Build(),
        Record(14, 3, 'X', "OPEN").At(200, 0).Build(),
        kTerminator, kWorkedSizes, SizeNamesLine({"M"}),
        GrowthLine(13, 1, "M", 110, 5),  // p2 is p1's previous and next.
        GrowthLine(12, 2, "M", 110, 5),
        GrowthLine(14, 3, "M", 210, 5)}},  // p4 takes p2's growth.
    WorkedCase{"AveragedFirstPoint", 'X', "A", {
        kWorkedHeader,
        Record(13, 1, 'X', "NO").Code("A").At(0, 0).Build(),
        Record(12, 2, 'X', "NO").At(100, 0).Build(),
        Record(7, -1, 'X', "NO").At(150, 0).Build(),
        Record(14, 3, 'X', "OPEN").At(200, 0).Build(),
        kTerminator, kWorkedSizes, SizeNamesLine({"M"}),
        GrowthLine(13, 1, "M", 10, 5),
        GrowthLine(12, 2, "M", 110, 5),
        GrowthLine(14, 3, "M", 210, 5)}},
    WorkedCase{"LineTypeG", 'G', "", {
        kWorkedHeader,
        Record(-1, -1, 'G', "NO").At(0, 0).Build(),
        Record(12, 1, 'G', "NO").At(100, 0).Build(),
        Record(7, -1, 'G', "NO").At(150, 0).Build(),
        Record(-1, -1, 'G', "OPEN").At(200, 0).Build(),
        kTerminator, kWorkedSizes, SizeNamesLine({"M"}),
        GrowthLine(12, 1, "M", 110, 5)}}),
    [](const ::testing::TestParamInfo<WorkedCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

// The document as it stands (the import's file): no point promoted, none
// renumbered, the rules counted over the graded points alone.
TEST(WriterTest, AsLoadedWritesNoPromotedPointAndKeepsEveryNumber) {
  TestDoc t;
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  QRVPoint& first = t.AddUngraded(line, -1, "N", 0, 0);  // Would be promoted.
  t.AddGraded(line, 12, 4, "", 100, 0, {{10, 5}});
  QRVPoint& zero = t.AddGraded(line, 0, 9, "", 150, 0, {{1, 1}});
  t.AddUngraded(line, -1, "", 200, 0);  // The end of an open line.
  std::string text;
  ASSERT_EQ(WriteGradeFileTo(t.doc, PlanMode::kAsLoaded, 12, &text),
            kConverted);
  EXPECT_EQ(text,
            FileText({HeaderLine("PIECE"),
                      Record(-1, -1, 'X', "NO").Code("N").At(0, 0).Build(),
                      Record(12, 1, 'X', "NO").At(100, 0).Build(),
                      Record(0, 2, 'X', "NO").At(150, 0).Build(),
                      Record(-1, -1, 'X', "OPEN").At(200, 0).Build(),
                      kTerminator, SizeTableLine(1, 2, false),
                      SizeNamesLine({"M"}), GrowthLine(12, 1, "M", 110, 5),
                      GrowthLine(0, 2, "M", 151, 1)}));
  EXPECT_EQ(first.number, -1);
  EXPECT_EQ(zero.number, 0);
}

// The check comes before the numbering: a document refused keeps the point
// numbers it had, those the check got past included.
TEST(WriterTest, ARefusedDocumentKeepsItsNumbers) {
  TestDoc t;
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  QRVPoint& first = t.AddUngraded(line, -1, "", 0, 0);  // Promoted: 13.
  t.AddGraded(line, 12, 1, "", -1000000000, 0, {{0, 0}});
  std::string text;
  EXPECT_EQ(WriteGradeFileTo(t.doc, PlanMode::kConverted, 12, &text),
            kOutputNotWritten);
  EXPECT_EQ(first.number, -1);
}

// A graded point whose table lacks a size of the size table is the
// library's fault, said as such: no exception, nothing written.
TEST(WriterTest, AGrowthTableWithoutEverySizeIsAnInternalError) {
  const TempDir dir;
  const std::string out = dir.Write("out.grd", kOldOutput);
  TestDoc t{{"S", "M"}, out};
  t.AddGraded(t.AddLine('X', kClosureOpen), 1, 1, "", 0, 0, {{1, 1}});
  EXPECT_EQ(WriteGradeFile(t.doc, PlanMode::kConverted, 1, out),
            kRunFailedInLibrary);
  EXPECT_EQ(t.run.failure().kind, FailureKind::kInternalError);
  EXPECT_TRUE(LeftUntouched(dir.path(), {"out.grd"}, out));
}

TEST(WriterTest, ClosedLineEndsWithAClosingRecordOfItsFirstPoint) {
  TestDoc t;
  QRVPointList& line = t.AddLine(' ', kClosureClosed);
  t.AddGraded(line, 5, 9, "N", 1000, 2000, {{1, 2}}, 33);
  t.AddUngraded(line, 6, "S", 3000, 2000, 44);
  EXPECT_EQ(
      Write(t, 6),
      FileText(
          {HeaderLine("PIECE"),
           Record(5, 1, ' ', "NO").Code("N").At(1000, 2000).Aux(33).Build(),
           Record(6, -1, ' ', "NO").Code("S").At(3000, 2000).Aux(44).Build(),
           Record(-1, -1, ' ', "CLOSED").At(1000, 2000).Build(), kTerminator,
           SizeTableLine(1, 2, false), SizeNamesLine({"M"}),
           GrowthLine(5, 1, "M", 1001, 2002)}));
}

TEST(WriterTest, LinesOfEveryClosureEndAsTheirClosureSays) {
  TestDoc t;
  QRVPointList& unended = t.AddLine('X', kClosureNo);
  t.AddGraded(unended, 1, 1, "", 0, 0, {{0, 0}});
  t.AddGraded(unended, 2, 1, "", 10, 0, {{0, 0}});
  t.AddGraded(t.AddLine('X', kClosureOpen), 3, 1, "", 20, 0, {{0, 0}});
  t.AddGraded(t.AddLine('A', kClosureClosed), 4, 1, "", 30, 0, {{0, 0}});
  EXPECT_EQ(
      Write(t, 4),
      FileText({HeaderLine("PIECE"), Record(1, 1, 'X', "NO").At(0, 0).Build(),
                Record(2, 2, 'X', "NO").At(10, 0).Build(),
                Record(3, 3, 'X', "OPEN").At(20, 0).Build(),
                Record(4, 4, 'A', "NO").At(30, 0).Build(),
                Record(-1, -1, 'A', "CLOSED").At(30, 0).Build(), kTerminator,
                SizeTableLine(1, 2, false), SizeNamesLine({"M"}),
                GrowthLine(1, 1, "M", 0, 0), GrowthLine(2, 2, "M", 10, 0),
                GrowthLine(3, 3, "M", 20, 0), GrowthLine(4, 4, "M", 30, 0)}));
}

TEST(WriterTest, NoSizesEndsTheFileWithTheSizeTableHeader) {
  TestDoc t{{}};
  t.AddGraded(t.AddLine('X', kClosureOpen), 1, 1, "", 0, 0, {});
  EXPECT_EQ(Write(t, 1),
            FileText({HeaderLine("PIECE"), Record(1, 1, 'X', "OPEN").Build(),
                      kTerminator, SizeTableLine(0, 2, false)}));
}

TEST(WriterTest, TwentyThreeSizesTakeThreeNameRecordsAndTwentyThreeGroups) {
  std::vector<std::string> names;
  std::vector<QRVGrowth> growth;
  for (int i = 1; i <= 23; ++i) {
    names.push_back("S" + std::to_string(i));
    growth.push_back({i, -i});
  }
  TestDoc t{names};
  t.AddGraded(t.AddLine('X', kClosureOpen), 1, 1, "", 100, 100, growth);
  std::vector<std::string> expected = {
      HeaderLine("PIECE"),
      Record(1, 1, 'X', "OPEN").At(100, 100).Build(),
      kTerminator,
      SizeTableLine(23, 2, false),
      SizeNamesLine({names.begin(), names.begin() + 10}),
      SizeNamesLine({names.begin() + 10, names.begin() + 20}),
      SizeNamesLine({names.begin() + 20, names.end()})};
  for (int i = 1; i <= 23; ++i) {
    expected.push_back(GrowthLine(1, 1, names[static_cast<std::size_t>(i - 1)],
                                  100 + i, 100 - i));
  }
  EXPECT_EQ(Write(t, 1), FileText(expected));
}

TEST(WriterTest, BlankNumbersAreGivenOutInRecordOrderAcrossLines) {
  TestDoc t;
  QRVPointList& first = t.AddLine('X', kClosureNo);
  t.AddGraded(first, -1, 1, "", 0, 0, {{0, 0}});
  t.AddUngraded(first, -1, "N", 10, 0);  // Promoted.
  t.AddUngraded(first, -1, "", 20, 0);   // Stays ungraded and blank.
  t.AddUngraded(t.AddLine('X', kClosureOpen), -1, "", 30, 0);  // Promoted.
  const std::string text = Write(t, 0);
  EXPECT_EQ(t.Point(0, 0).number, 1);
  EXPECT_EQ(t.Point(0, 1).number, 2);
  EXPECT_EQ(t.Point(0, 2).number, -1);
  EXPECT_EQ(t.Point(1, 0).number, 3);
  EXPECT_NE(text.find(GrowthLine(3, 3, "M", 30, 0)), std::string::npos) << text;
}

TEST(WriterTest, OnlyGradedPointsNumberedZeroGetANewNumber) {
  TestDoc t;
  QRVPointList& line = t.AddLine('G', kClosureOpen);
  t.AddGraded(line, 0, 1, "", 0, 0, {{0, 0}});
  t.AddUngraded(line, 0, "N", 10, 0);  // Promoted.
  t.AddUngraded(line, 0, "", 20, 0);
  t.AddGraded(line, -5, 1, "", 30, 0, {{0, 0}});
  Write(t, 40);
  EXPECT_EQ(t.Point(0, 0).number, 41);
  EXPECT_EQ(t.Point(0, 1).number, 0);
  EXPECT_EQ(t.Point(0, 2).number, 0);
  EXPECT_EQ(t.Point(0, 3).number, -5);
}

TEST(WriterTest, RuleNumbersAreRenumberedInEverySize) {
  TestDoc t{{"S", "M"}};
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddGraded(line, 1, 7, "", 0, 0, {{1, 1}, {2, 2}});
  t.AddGraded(line, 2, 3, "", 50, 0, {{3, 3}, {4, 4}});
  EXPECT_EQ(
      Write(t, 2),
      FileText({HeaderLine("PIECE"), Record(1, 1, 'X', "NO").Build(),
                Record(2, 2, 'X', "OPEN").At(50, 0).Build(), kTerminator,
                SizeTableLine(2, 2, false), SizeNamesLine({"S", "M"}),
                GrowthLine(1, 1, "S", 1, 1), GrowthLine(2, 2, "S", 53, 3),
                GrowthLine(1, 1, "M", 2, 2), GrowthLine(2, 2, "M", 54, 4)}));
  // The document keeps the rule numbers it was given.
  EXPECT_EQ(static_cast<const QRVGPoint&>(t.Point(0, 0)).rule, 7);
}

TEST(WriterTest, PromotedPointsOfALineWithoutGradedPointsKeepTheirBase) {
  TestDoc t{{"S", "M"}};
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddUngraded(line, 1, "", 10, 20);
  t.AddUngraded(line, 2, "A", 30, 40);
  const std::string text = Write(t, 2);
  for (const char* size : {"S", "M"}) {
    EXPECT_NE(text.find(GrowthLine(1, 1, size, 10, 20)), std::string::npos);
    EXPECT_NE(text.find(GrowthLine(2, 2, size, 30, 40)), std::string::npos);
  }
}

TEST(WriterTest, LineWithoutPointsWritesNothing) {
  TestDoc t;
  t.AddLine('X', kClosureClosed);
  t.AddGraded(t.AddLine('X', kClosureOpen), 1, 1, "", 0, 0, {{0, 0}});
  EXPECT_EQ(Write(t, 1),
            FileText({HeaderLine("PIECE"), Record(1, 1, 'X', "OPEN").Build(),
                      kTerminator, SizeTableLine(1, 2, false),
                      SizeNamesLine({"M"}), GrowthLine(1, 1, "M", 0, 0)}));
}

// Values that do not fit their columns: the writer refuses the document.
struct RefusalCase {
  const char* name;
  void (*build)(TestDoc& t, int* highest);
  // What the failure names: field (null: nothing), value, width, line of
  // the output, point number, size.
  ValueNotFitting misfit;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

void BuildLongSizeName(TestDoc& t, int*) {
  t.AddGraded(t.AddLine('X', kClosureOpen), 1, 1, "", 0, 0, {{0, 0}});
  t.doc.size_name_overflow = true;
}
void BuildNumbersRunOut(TestDoc& t, int* highest) {
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddGraded(line, 99999, 1, "", 0, 0, {{0, 0}});
  t.AddUngraded(line, -1, "", 10, 0);  // Promoted: would be 100000.
  *highest = 99999;
}
void BuildRulesRunOut(TestDoc& t, int*) {
  QRVPointList& line = t.AddLine('G', kClosureOpen);
  for (int i = 0; i < 100000; ++i) t.AddUngraded(line, 0, "N", i, 0);
}
void BuildXPastTenColumns(TestDoc& t, int*) {
  t.AddGraded(t.AddLine('X', kClosureOpen), 1, 1, "", -999999999, 0, {{-1, 0}});
}
void BuildYPast32Bits(TestDoc& t, int*) {
  t.AddGraded(t.AddLine('X', kClosureOpen), 1, 1, "", 0, INT_MAX, {{0, 1}});
}
void BuildAveragedPast32Bits(TestDoc& t, int*) {
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddGraded(line, 1, 1, "", 0, 0, {{2, 0}});
  t.AddUngraded(line, 2, "A", INT_MAX, 0);
}
void BuildInterpolatedPast32Bits(TestDoc& t, int*) {
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddGraded(line, 1, 1, "", 0, 0, {{0, 0}});
  t.AddUngraded(line, 2, "N", 2000000000, 0);
  t.AddGraded(line, 3, 1, "", 1, 0, {{1, 0}});
}
void BuildInterpolatedOffsetPast32Bits(TestDoc& t, int*) {
  // The position lands near +2000000000, which fits, but it lies three
  // thousand million units from the point's base.
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddGraded(line, 1, 1, "", 0, 0, {{0, 0}});
  t.AddUngraded(line, 2, "N", -1000000000, 0);
  t.AddGraded(line, 3, 1, "", 1, 0, {{-3, 0}});
}
void BuildTooManySizes(TestDoc& t, int*) {
  t.AddGraded(t.AddLine('X', kClosureOpen), 1, 1, "", 0, 0, {{0, 0}});
  t.doc.size_count = kMaxSizes + 1;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, GivesFourAndNoText) {
  TestDoc t;
  int highest = 10;
  GetParam().build(t, &highest);
  std::string text = "left over";
  EXPECT_EQ(WriteGradeFileTo(t.doc, PlanMode::kConverted, highest, &text),
            kOutputNotWritten);
  EXPECT_EQ(text, "");
  EXPECT_EQ(t.report, "");
}

TEST_P(RefusalTest, LeavesTheOutputFileUntouchedWithTheWriteMessage) {
  const TempDir dir;
  const std::string out = dir.Write("out.grd", kOldOutput);
  TestDoc t{{"M"}, out};
  int highest = 10;
  GetParam().build(t, &highest);
  EXPECT_EQ(WriteGradeFile(t.doc, PlanMode::kConverted, highest, out),
            kOutputNotWritten);
  EXPECT_EQ(t.report, MsgCannotWrite(out));
  EXPECT_TRUE(LeftUntouched(dir.path(), {"out.grd"}, out));
}

// The failure says what did not fit and where, for the tool's messages;
// the report line stays the library's.
TEST_P(RefusalTest, NamesWhatDoesNotFitAndWhere) {
  TestDoc t;
  int highest = 10;
  GetParam().build(t, &highest);
  std::string text;
  ASSERT_EQ(WriteGradeFileTo(t.doc, PlanMode::kConverted, highest, &text),
            kOutputNotWritten);
  const RunFailure& failure = t.run.failure();
  EXPECT_EQ(failure.kind, FailureKind::kValueDoesNotFit);
  const ValueNotFitting& want = GetParam().misfit;
  const ValueNotFitting& got = failure.value;
  if (want.field == nullptr) {
    EXPECT_EQ(got.field, nullptr);
    return;
  }
  ASSERT_NE(got.field, nullptr);
  EXPECT_STREQ(got.field, want.field);
  EXPECT_EQ(got.value, want.value);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.line, want.line);
  EXPECT_EQ(got.point, want.point);
  EXPECT_EQ(got.size, want.size);
}

// clang-format off
const RefusalCase kRefusals[] = {
    // The piece: the header (line 1), its point records, the terminator, the
    // size table and one name record ("M"), then the growth records.
    {"SizeNameLongerThanSix", BuildLongSizeName, {"size name", 0, 6, 0, -1, 2}},
    {"PointNumbersPast99999", BuildNumbersRunOut, {"point number", 100000, 5, 3, -1, 0}},
    {"RuleNumbersPast99999", BuildRulesRunOut, {"rule number", 100000, 5, 0, -1, 0}},
    {"PositionPastTenColumns", BuildXPastTenColumns, {"x", -1000000000, 10, 6, -1, 1}},
    {"PositionPast32Bits", BuildYPast32Bits, {"y", 2147483648, 10, 6, -1, 1}},
    {"AveragedPositionPast32Bits", BuildAveragedPast32Bits, {"interpolated position", 0, 0, 8, 2, 0}},
    {"InterpolatedPositionPast32Bits", BuildInterpolatedPast32Bits, {"interpolated position", 0, 0, 9, 2, 0}},
    // Its point's base x already needs eleven columns.
    {"InterpolatedOffsetPast32Bits", BuildInterpolatedOffsetPast32Bits, {"x", -1000000000, 10, 3, 2, 0}},
    {"MoreSizesThanNames", BuildTooManySizes, {}},
};
INSTANTIATE_TEST_SUITE_P(Values, RefusalTest, ::testing::ValuesIn(kRefusals),
    [](const ::testing::TestParamInfo<RefusalCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

}  // namespace
}  // namespace tolvan
