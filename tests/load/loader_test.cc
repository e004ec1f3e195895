// Loading grade files into the document: section by section, how records
// become lines, points and growth entries, and how a bad file ends the load.
#include "load/loader.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/grade_file.h"
#include "model/messages.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/result.h"
#include "model/run_state.h"
#include "support/doc_builder.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

using testing_support::AtPath;
using testing_support::GrowthLine;
using testing_support::HeaderLine;
using testing_support::kTerminator;
using testing_support::Lines;
using testing_support::LoadedDoc;
using testing_support::Padded;
using testing_support::PointLine;
using testing_support::Shape;
using testing_support::SizeNamesLine;
using testing_support::SizeTableLine;
using testing_support::TempDir;
using testing_support::WithNul;

// Held in 64 bits so that the tests can go one beyond either limit without overflow.
constexpr std::int64_t kInt32Max = 2147483647;
constexpr std::int64_t kInt32Min = -2147483647 - 1;

// An ungraded point record.
std::string Ungraded(const std::string& closure, char type = 'A') {
  // The point is ungraded because Rule() is not called and the rule field stays blank. Of the
  // closure texts used below, NO lets the line go on, OPEN makes this record the last point of its
  // line, and CLOSED ends the line without adding a point for its own record.
  return PointLine().Type(type).Closure(closure).Build();
}

// A graded point record.
std::string Graded(int rule, const std::string& closure, char type = 'A') {
  // Calling Rule() is what makes the point graded, whatever the number; 0 counts as well.
  return PointLine().Rule(rule).Type(type).Closure(closure).Build();
}

// A point record carrying the INTER mark ("INTER" and a blank line type).
std::string InterMarked() { return PointLine().Class("INTER").Build(); }

// A whole file: the header record, then `lines`, each with a line feed.
std::string File(const std::vector<std::string>& lines) {
  // Since each line gets its line feed here, a case that needs a last line without one appends
  // that line to the result of File().
  std::vector<std::string> all{HeaderLine()};
  all.insert(all.end(), lines.begin(), lines.end());
  return Lines(all);
}

// Loads a file written from text, as a run loads it; the shapes of the
// loaded lines are written in brief (Shape()).
class LoaderTest : public testing::Test {
 protected:
  // Each load replaces `loaded_`, so doc(), report() and inter_flag() speak of the latest one, and
  // references taken from an earlier load are dead. None of them may be called before a load, as
  // `loaded_` is null until then.
  int Load(const std::string& bytes) {
    loaded_ = std::make_unique<LoadedDoc>(bytes);
    return loaded_->result;
  }
  // AtPath picks the constructor that opens an existing path; a plain string would be taken for
  // the bytes of a file.
  int LoadFile(const std::string& path) {
    loaded_ = std::make_unique<LoadedDoc>(AtPath{path});
    return loaded_->result;
  }
  // Not const, because a test grows a table of the loaded document in place.
  QRVGradeFile& doc() { return loaded_->doc; }
  const std::string& report() const { return loaded_->report; }
  int inter_flag() const { return loaded_->run.inter_flag; }

  TempDir dir_;
  std::unique_ptr<LoadedDoc> loaded_;
};

TEST_F(LoaderTest, MissingInputGivesThreeAndNamesThePath) {
  // The name is never created in the temporary folder, so opening it must fail.
  const std::string path = dir_.Path("no-such-file.grd");
  EXPECT_EQ(LoadFile(path), kInputNotOpened);
  EXPECT_EQ(report(), "UNABLE TO OPEN FILE [" + path + "].\n");
}

// Some systems refuse to open a folder, others open it and fail the first
// read; both are an input that cannot be opened.
TEST_F(LoaderTest, FolderAsInputGivesThreeAndNamesThePath) {
  const std::string path = dir_.Path("folder.grd");
  // The folder must exist, or this would merely repeat the test for a missing file.
  std::filesystem::create_directory(path);
  EXPECT_EQ(LoadFile(path), kInputNotOpened);
  EXPECT_EQ(report(), "UNABLE TO OPEN FILE [" + path + "].\n");
}

TEST_F(LoaderTest, HeaderAndSizeTableFieldsReachTheDocument) {
  // The terminator follows the header at once: a file without a single point still loads, and its
  // size table is still read.
  ASSERT_EQ(
      Load(Lines(
          {HeaderLine("PIECE 7", "SECOND", "THIRD", "MIRRORED", 12, 345, 67),
           kTerminator, SizeTableLine(2, 25, false, "TABLET 9", "LBL"),
           SizeNamesLine({"M", "L"})})),
      kConverted);
  // Header texts and the digitizer name keep the blanks that fill their 20 columns. The size label
  // and the size names are right-aligned in six, so "M" is held with five blanks before it.
  EXPECT_STREQ(doc().header_text1, "PIECE 7             ");
  EXPECT_STREQ(doc().header_text2, "SECOND              ");
  EXPECT_STREQ(doc().header_text3, "THIRD               ");
  EXPECT_EQ(doc().mirrored, 1);
  EXPECT_EQ(doc().header_number1, 12);
  EXPECT_EQ(doc().header_number2, 345);
  EXPECT_EQ(doc().header_number3, 67);
  EXPECT_EQ(doc().alphanumeric, 1);
  EXPECT_STREQ(doc().digitizer, "TABLET 9            ");
  EXPECT_STREQ(doc().size_label, "   LBL");
  EXPECT_EQ(doc().size_step, 25);
  EXPECT_EQ(doc().size_count, 2);
  EXPECT_STREQ(doc().size_names[0], "     M");
  EXPECT_STREQ(doc().size_names[1], "     L");
  EXPECT_EQ(report(), "");
}

TEST_F(LoaderTest, PointsTakeTheirRecordsFields) {
  ASSERT_EQ(
      Load(File({
          PointLine()
              .Number(11)
              .Rule(3)
              .Code("N  A")
              .At(-100, 250)
              .Aux(42)
              .Type('A')
              .Build(),
          PointLine().Number(12).Code("S").At(300, -7).Type('A').Build(),
          // A rule number written out as -1 is blank: an ungraded point.
          PointLine().Raw(6, "   -1").At(5, 6).Type('A').Build(),
          // Rule number 0 is a rule number.
          PointLine().Rule(0).At(7, 8).Type('A').Build(),
          // The closing record's own fields are not kept.
          PointLine()
              .Number(99)
              .Rule(99)
              .Code("CLOSING")
              .At(1, 2)
              .Aux(9)
              .Type('A')
              .Closure("CLOSED")
              .Build(),
          PointLine().Number(13).Rule(1).Type('B').Closure("OPEN").Build(),
          kTerminator,
          SizeTableLine(0),
      })),
      kConverted);
  ASSERT_EQ(Shape(doc()), "A2:GIIG B1:G");

  const QRVPointList& first = *doc().lines[0];
  // Checked with ASSERT, because the cast below is valid for a graded point alone.
  ASSERT_EQ(first.points[0]->GetPointType(), kGradedPoint);
  const auto& graded = static_cast<const QRVGPoint&>(*first.points[0]);
  EXPECT_EQ(graded.number, 11);
  EXPECT_EQ(graded.rule, 3);
  EXPECT_STREQ(graded.attribute, "N  A      ");
  EXPECT_EQ(graded.x, -100);
  EXPECT_EQ(graded.y, 250);
  EXPECT_EQ(graded.aux, 42);
  // The size table declares no sizes, so the growth table stays empty and has no entry 0 either.
  EXPECT_EQ(graded.growth.Count(), 0);

  const QRVPoint& ungraded = *first.points[1];
  EXPECT_EQ(ungraded.GetPointType(), kUngradedPoint);
  EXPECT_EQ(ungraded.number, 12);
  EXPECT_STREQ(ungraded.attribute, "S         ");
  EXPECT_EQ(ungraded.x, 300);
  EXPECT_EQ(ungraded.y, -7);
  // This record has no Aux() call: a number field left blank is kept as -1. The same holds for
  // `number` of the third point below.
  EXPECT_EQ(ungraded.aux, -1);

  EXPECT_EQ(first.points[2]->number, -1);
  EXPECT_EQ(first.points[3]->x, 7);

  // The index holds the graded points in load order, across lines.
  ASSERT_EQ(doc().graded.size(), 3u);
  // The pointers are compared, not the fields: the index refers to the very points that the lines
  // hold, so a change through one is seen through the other.
  EXPECT_EQ(doc().graded[0], first.points[0].get());
  EXPECT_EQ(doc().graded[1], first.points[3].get());
  EXPECT_EQ(doc().graded[2], doc().lines[1]->points[0].get());
  EXPECT_EQ(doc().graded[2]->number, 13);
}

// A whole file and what loading it gives.
struct FileCase {
  // Becomes part of the test's name, so it must be letters and digits and differ from the others
  // in its suite.
  const char* name;
  std::string bytes;
  int result;
  // A record that cannot be read is reported by section and by its number in that section, counted
  // from 1. An unreadable header record is the exception: it ends the load with an empty report.
  std::string report;
  // Becomes 1 once a line with the INTER mark is met, even if that line is then refused:
  // HeaderWithInterMark expects both the flag and kRecordUnreadable.
  int inter_flag;
  // Empty when no line was made.
  std::string shape;  // See Shape().
};
// GoogleTest finds this by argument lookup and prints the name; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class LoadFileTest : public LoaderTest,
                     public testing::WithParamInterface<FileCase> {};

// Lines are compared after failed loads too. What was read before the bad record stays in the
// document: OverlongRecord is refused at its second record and still expects "A0:I", the line
// begun by the first.
TEST_P(LoadFileTest, GivesItsResultReportAndLines) {
  const FileCase& c = GetParam();
  EXPECT_EQ(Load(c.bytes), c.result);
  EXPECT_EQ(report(), c.report);
  EXPECT_EQ(inter_flag(), c.inter_flag);
  EXPECT_EQ(Shape(doc()), c.shape);
}

std::string CaseName(const testing::TestParamInfo<FileCase>& param_info) {
  return param_info.param.name;
}

// A size table of zero sizes needs no names and no growth records after it, so this one line
// completes a file that loads.
const std::string kNoSizes = SizeTableLine(0);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Header, LoadFileTest, testing::Values(
    FileCase{"EmptyFile", "", kRecordUnreadable, "", 0, ""},
    FileCase{"HeaderWithoutLineFeed", HeaderLine(), kRecordUnreadable, "", 0,
             ""},
    FileCase{"HeaderWithInterMark",
             Lines({HeaderLine("PIECE", "", "INTER"), kTerminator, kNoSizes}),
             kRecordUnreadable, "", 1, ""},
    FileCase{"HeaderWithNul",
             Lines({WithNul(HeaderLine(), 5), kTerminator, kNoSizes}),
             kRecordUnreadable, "", 0, ""},
    FileCase{"HeaderOnlyHasNoTerminator", Lines({HeaderLine()}),
             kRecordUnreadable, MsgCannotReadSection(2, 1), 0, ""}),
    CaseName);

// How the records of section 2 make lines.
INSTANTIATE_TEST_SUITE_P(SectionTwoLines, LoadFileTest, testing::Values(
    FileCase{"TerminatorRightAfterHeader", File({kTerminator, kNoSizes}),
             kConverted, "", 0, ""},
    FileCase{"OpenEndsTheLine",
             File({Graded(1, "NO"), Ungraded("NO"), Ungraded("OPEN"),
                   Ungraded("OPEN", 'B'), kTerminator, kNoSizes}),
             kConverted, "", 0, "A1:GII B1:I"},
    FileCase{"ClosingRecordEndsAClosedLine",
             File({Ungraded("NO"), Graded(1, "NO"), Ungraded("NO"),
                   Ungraded("CLOSED"), kTerminator, kNoSizes}),
             kConverted, "", 0, "A2:IGI"},
    FileCase{"FirstRecordOpen", File({Ungraded("OPEN"), kTerminator, kNoSizes}),
             kConverted, "", 0, "A1:I"},
    FileCase{"TerminatorAfterNoKeepsTheLine",
             File({Ungraded("OPEN"), Ungraded("NO", 'B'), Graded(4, "NO", 'B'),
                   kTerminator, kNoSizes}),
             kConverted, "", 0, "A1:I B0:IG"},
    FileCase{"ClosingRecordStartingALineMakesNoLine",
             File({Ungraded("CLOSED"), Ungraded("NO"), Ungraded("OPEN"),
                   Ungraded("CLOSED", 'B'), Ungraded("CLOSED", 'C'),
                   Ungraded("OPEN", 'D'), kTerminator, kNoSizes}),
             kConverted, "", 0, "A1:II D1:I"},
    FileCase{"LineKeepsTheTypeOfItsFirstRecord",
             File({Ungraded("NO", 'A'), Ungraded("NO", 'B'), Ungraded("NO", ' '),
                   Ungraded("CLOSED", 'C'), Ungraded("OPEN", ' '),
                   kTerminator, kNoSizes}),
             kConverted, "", 0, "A2:III _1:I"}),
    CaseName);

// Where section 2 ends, and which records end the load instead.
INSTANTIATE_TEST_SUITE_P(SectionTwoEnd, LoadFileTest, testing::Values(
    FileCase{"TerminatorWithCrLf",
             HeaderLine() + "\n" + Ungraded("NO") + "\n" + kTerminator +
                 "\r\n" + kNoSizes + "\n",
             kConverted, "", 0, "A0:I"},
    FileCase{"TerminatorWithTextAfterColumnForty",
             File({Ungraded("NO"), kTerminator + " 123 ABC", kNoSizes}),
             kConverted, "", 0, "A0:I"},
    FileCase{"EightyColumnRecordReads",
             File({Padded(Ungraded("NO"), 80), kTerminator, kNoSizes}),
             kConverted, "", 0, "A0:I"},
    // A value below the 32-bit range does not fit ten columns.
    FileCase{"XAndYAtTheInt32Limit",
             File({PointLine().At(kInt32Max, kInt32Max).Type('A').Build(),
                   kTerminator, kNoSizes}),
             kConverted, "", 0, "A0:I"},
    // The line after an INTER-marked line is the size-table header.
    FileCase{"InterMarkEndsTheSection",
             File({Ungraded("NO"), InterMarked(), kNoSizes}),
             kConverted, "", 1, "A0:I"},
    FileCase{"OverlongInterMarkedLineEndsTheSection",
             File({Ungraded("NO"), Padded(InterMarked(), 100)}),
             kConverted, "", 1, "A0:I"},
    FileCase{"InterMarkedLineWithNulEndsTheSection",
             File({Ungraded("NO"), WithNul(InterMarked(), 12), kNoSizes}),
             kConverted, "", 1, "A0:I"},
    FileCase{"InterMarkedLastLineWithoutLineFeedEndsTheSection",
             File({Ungraded("NO")}) + InterMarked(),
             kRecordUnreadable, MsgCannotReadSection(3, 1), 1, "A0:I"},
    FileCase{"FirstRecordOverlong",
             File({Padded(Ungraded("NO"), 81), kTerminator, kNoSizes}),
             kRecordUnreadable, MsgCannotReadSection(2, 1), 0, ""},
    FileCase{"OverlongRecord",
             File({Ungraded("NO"), Padded(Ungraded("OPEN"), 81), kTerminator,
                   kNoSizes}),
             kRecordUnreadable, MsgCannotReadSection(2, 2), 0, "A0:I"},
    FileCase{"NulInAttributeCode",
             File({Ungraded("OPEN"), Ungraded("NO"),
                   WithNul(Ungraded("NO"), 15), kTerminator, kNoSizes}),
             kRecordUnreadable, MsgCannotReadSection(2, 3), 0, "A1:I A0:I"},
    FileCase{"XAboveInt32",
             File({PointLine().X(kInt32Max + 1).Build(), kTerminator,
                   kNoSizes}),
             kRecordUnreadable, MsgCannotReadSection(2, 1), 0, ""},
    FileCase{"YOfTenDigitsAboveInt32",
             File({PointLine().Y(9999999999).Build(), kTerminator,
                   kNoSizes}),
             kRecordUnreadable, MsgCannotReadSection(2, 1), 0, ""},
    FileCase{"ClosingRecordWithXAboveInt32",
             File({Ungraded("NO"),
                   PointLine().X(kInt32Max + 1).Closure("CLOSED").Build(),
                   kTerminator, kNoSizes}),
             kRecordUnreadable, MsgCannotReadSection(2, 2), 0, "A0:I"},
    FileCase{"ClosingRecordWithNul",
             File({Ungraded("NO"), WithNul(Ungraded("CLOSED"), 3),
                   kTerminator, kNoSizes}),
             kRecordUnreadable, MsgCannotReadSection(2, 2), 0, "A0:I"},
    FileCase{"EndOfFileWithoutTerminator",
             File({Ungraded("NO"), Ungraded("OPEN")}),
             kRecordUnreadable, MsgCannotReadSection(2, 3), 0, "A1:II"},
    FileCase{"LastRecordWithoutLineFeed",
             File({Ungraded("NO")}) + Ungraded("OPEN"),
             kRecordUnreadable, MsgCannotReadSection(2, 2), 0, "A0:I"},
    FileCase{"TerminatorWithoutLineFeed",
             File({Ungraded("NO")}) + kTerminator,
             kRecordUnreadable, MsgCannotReadSection(2, 2), 0, "A0:I"},
    FileCase{"OverlongTerminator",
             File({Ungraded("NO"), Padded(kTerminator, 81), kNoSizes}),
             kRecordUnreadable, MsgCannotReadSection(2, 2), 0, "A0:I"}),
    CaseName);

// Section 3 records that cannot be read; the size table declares 25 sizes.
std::string WithSizeTable(const std::vector<std::string>& section3) {
  // One open line and the terminator come first, which is why the cases using this expect the
  // shape "A1:I". The size table itself must be the first element of `section3`; it is record 1 of
  // the section.
  std::vector<std::string> lines{Ungraded("OPEN"), kTerminator};
  lines.insert(lines.end(), section3.begin(), section3.end());
  return File(lines);
}
// A names record holds up to ten names, so 25 sizes need three of them: ten, ten and five. They
// are records 2, 3 and 4 of section 3.
const std::string kTenNames = SizeNamesLine(
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
// The names 21 to 25 occur nowhere else in these files, so they would show if they landed in slots
// meant for 11 to 20.
const std::string kFiveNames = SizeNamesLine({"21", "22", "23", "24", "25"});
const std::string k25Sizes = SizeTableLine(25);

// In each case one record is spoiled, and the number in the message has to point at it. The count
// 101 is one more than the largest that loads, which SizeCountTest covers with 100; it is refused
// at the size table itself, before any names are read.
INSTANTIATE_TEST_SUITE_P(SectionThree, LoadFileTest, testing::Values(
    FileCase{"EndOfFileBeforeSizeTable", File({Ungraded("OPEN"), kTerminator}),
             kRecordUnreadable, MsgCannotReadSection(3, 1), 0, "A1:I"},
    FileCase{"SizeTableWithoutLineFeed",
             File({Ungraded("OPEN"), kTerminator}) + kNoSizes,
             kRecordUnreadable, MsgCannotReadSection(3, 1), 0, "A1:I"},
    FileCase{"SizeTableWithNul", WithSizeTable({WithNul(kNoSizes, 15)}),
             kRecordUnreadable, MsgCannotReadSection(3, 1), 0, "A1:I"},
    FileCase{"SizeTableWithInterMark",
             WithSizeTable({Padded(kNoSizes, 40) + "INTER "}),
             kRecordUnreadable, MsgCannotReadSection(3, 1), 1, "A1:I"},
    FileCase{"MoreThanHundredSizes", WithSizeTable({SizeTableLine(101)}),
             kRecordUnreadable, MsgCannotReadSection(3, 1), 0, "A1:I"},
    FileCase{"FirstNamesRecordWithNul",
             WithSizeTable({k25Sizes, WithNul(kTenNames, 8), kTenNames,
                            kFiveNames}),
             kRecordUnreadable, MsgCannotReadSection(3, 2), 0, "A1:I"},
    FileCase{"SecondNamesRecordOverlong",
             WithSizeTable({k25Sizes, kTenNames, Padded(kTenNames, 81),
                            kFiveNames}),
             kRecordUnreadable, MsgCannotReadSection(3, 3), 0, "A1:I"},
    FileCase{"SecondNamesRecordWithInterMark",
             WithSizeTable({k25Sizes, kTenNames,
                            Padded(kTenNames, 40) + "INTER ", kFiveNames}),
             kRecordUnreadable, MsgCannotReadSection(3, 3), 1, "A1:I"},
    FileCase{"ThirdNamesRecordMissing",
             WithSizeTable({k25Sizes, kTenNames, kTenNames}),
             kRecordUnreadable, MsgCannotReadSection(3, 4), 0, "A1:I"},
    FileCase{"LastNamesRecordWithoutLineFeed",
             WithSizeTable({k25Sizes, kTenNames, kTenNames}) + kFiveNames,
             kRecordUnreadable, MsgCannotReadSection(3, 4), 0, "A1:I"}),
    CaseName);
// clang-format on

TEST_F(LoaderTest, NamesAfterAnUnreadableNamesRecordAreNotShifted) {
  // The second names record is 81 columns long and ends the load at record 3, so the third one
  // behind it is not used.
  ASSERT_EQ(Load(WithSizeTable(
                {k25Sizes, kTenNames, Padded(kTenNames, 81), kFiveNames})),
            kRecordUnreadable);
  EXPECT_STREQ(doc().size_names[0], "     1");
  EXPECT_STREQ(doc().size_names[9], "    10");
  // Slots 10 to 19 belong to the refused record and those from 20 on to the unread one. "21" in
  // slot 10 would mean that reading went on and closed the gap.
  for (int slot = 10; slot < kMaxSizes; ++slot) {
    EXPECT_STREQ(doc().size_names[slot], "") << "slot " << slot;
  }
}

// Size counts: a piece with one graded point (rule 5, base (100, 200)) and
// one ungraded point; names "S1", "S2", ... and in size i the graded point at
// (100 + i, 200 - i). An INTER-marked line follows the last growth record:
// it is never read, so the INTER flag stays 0.
struct SizeCountCase {
  const char* name;
  // May be negative: such a count loads like zero, with no names and no growth, but stays in the
  // document as it was written.
  int count;
};
void PrintTo(const SizeCountCase& c, std::ostream* os) { *os << c.name; }

class SizeCountTest : public LoaderTest,
                      public testing::WithParamInterface<SizeCountCase> {
 protected:
  static std::string Build(int count) {
    std::vector<std::string> lines{
        PointLine().Rule(5).At(100, 200).Type('A').Build(),
        Ungraded("OPEN"),
        kTerminator,
        SizeTableLine(count),
    };
    std::vector<std::string> names;
    // For a count of zero or less neither loop runs, and the INTER-marked line stands right behind
    // the size table.
    for (int size = 1; size <= count; ++size) {
      names.push_back("S" + std::to_string(size));
      // A names record is written when it is full or when the sizes are used up. A count of 25
      // gives records of 10, 10 and 5, and 11 gives 10 and 1. At 10 both conditions hold at once,
      // so no empty record follows.
      if (names.size() == 10 || size == count) {
        lines.push_back(SizeNamesLine(names));
        names.clear();
      }
    }
    // There is one graded point, so each size has one growth record, and its rule must be 5 like
    // the point's.
    for (int size = 1; size <= count; ++size) {
      lines.push_back(
          GrowthLine(1, 5, "S" + std::to_string(size), 100 + size, 200 - size));
    }
    lines.push_back(InterMarked());
    return File(lines);
  }
};

TEST_P(SizeCountTest, ReadsNamesAndGrowthOfEverySize) {
  const int count = GetParam().count;
  ASSERT_EQ(Load(Build(count)), kConverted);
  EXPECT_EQ(report(), "");
  // A 1 here would mean that the load read one record more than the sizes call for.
  EXPECT_EQ(inter_flag(), 0);
  EXPECT_EQ(doc().size_count, count);
  for (int slot = 0; slot < kMaxSizes; ++slot) {
    std::string want;
    // Names are right-aligned in six columns: "S1" gets four blanks before it and "S100" two.
    // Slots beyond the count must be empty, not blank-filled.
    if (slot < count) {
      want = "S" + std::to_string(slot + 1);
      want.insert(0, 6 - want.size(), ' ');
    }
    EXPECT_EQ(doc().size_names[slot], want) << "slot " << slot;
  }
  ASSERT_EQ(doc().graded.size(), 1u);
  const GrowthTable& growth = doc().graded[0]->growth;
  // Entry 0 stands for the base position and comes with the first size: 25 sizes give 26 entries,
  // while no sizes give none at all, not one.
  ASSERT_EQ(growth.Count(), count > 0 ? count + 1 : 0);
  for (int size = 0; size < growth.Count(); ++size) {
    // In size 3 the point lies at (103, 197), which is (3, -3) from its base (100, 200). For entry
    // 0 the same formula gives (0, 0).
    EXPECT_EQ(growth.Get(size), (QRVGrowth{size, -size})) << "size " << size;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, SizeCountTest,
    testing::Values(SizeCountCase{"Negative", -3}, SizeCountCase{"Zero", 0},
                    SizeCountCase{"One", 1}, SizeCountCase{"Ten", 10},
                    SizeCountCase{"Eleven", 11},
                    SizeCountCase{"TwentyFive", 25},
                    SizeCountCase{"Hundred", 100}),
    [](const testing::TestParamInfo<SizeCountCase>& param_info) {
      return std::string(param_info.param.name);
    });

// Growth: two graded points, rule 1 at (100, 200) and rule 2 at (x2, y2),
// with an ungraded point between them, and three sizes. Their growth records
// come in the rule order 1, 2, 1, 2, 1, 2.
std::string GrowthFile(const std::vector<std::string>& growth,
                       std::int64_t x2 = -50, std::int64_t y2 = 0) {
  // With an empty `growth` the file stops right behind the names record. Tests then append section
  // 4 as raw text, which lets it lack its last line feed or be missing altogether.
  std::vector<std::string> lines{
      PointLine().Number(1).Rule(1).At(100, 200).Type('A').Build(),
      Ungraded("NO"),
      PointLine()
          .Number(2)
          .Rule(2)
          .At(x2, y2)
          .Type('A')
          .Closure("OPEN")
          .Build(),
      kTerminator,
      SizeTableLine(3),
      SizeNamesLine({"S", "M", "L"}),
  };
  lines.insert(lines.end(), growth.begin(), growth.end());
  return File(lines);
}

TEST_F(LoaderTest, GrowthEntriesAreOffsetsFromTheBasePosition) {
  // Offsets are the record's position less the point's base. Rule 1 has its base at (100, 200), so
  // (90, 230) gives (-10, 30). Rule 2 has it at (-50, 0), so (-40, -5) gives (10, -5). The rule
  // number alone ties a record to its point.
  ASSERT_EQ(Load(GrowthFile({
                GrowthLine(1, 1, "S", 100, 200),  // The base position.
                GrowthLine(2, 2, "S", -60, 5),
                // Point numbers and size names are not compared.
                GrowthLine(77, 1, "XL", 90, 230),
                GrowthLine(-1, 2, "", -40, -5),
                GrowthLine(1, 1, "L", 80, 260),
                GrowthLine(2, 2, "L", -30, -10),
            })),
            kConverted);
  EXPECT_EQ(report(), "");
  ASSERT_EQ(doc().graded.size(), 2u);
  // The first pair is entry 0, the base. The second is also zero, but it was read: size S of this
  // point lies on the base.
  EXPECT_EQ(doc().graded[0]->growth.entries(),
            (std::vector<QRVGrowth>{{0, 0}, {0, 0}, {-10, 30}, {-20, 60}}));
  EXPECT_EQ(doc().graded[1]->growth.entries(),
            (std::vector<QRVGrowth>{{0, 0}, {-10, 5}, {10, -5}, {20, -10}}));
}

// The tables lie in one block of the document, size by size: entry s of
// graded point p at row s, column p, as the file lists them.
TEST_F(LoaderTest, GrowthTablesAreColumnsOfOneBlockSizeBySize) {
  // The positions are chosen so that both points have the offset (size, size) in each size, for
  // instance (-47, 3) less (-50, 0) is (3, 3).
  ASSERT_EQ(Load(GrowthFile({
                GrowthLine(1, 1, "S", 101, 201),
                GrowthLine(2, 2, "S", -49, 1),
                GrowthLine(1, 1, "M", 102, 202),
                GrowthLine(2, 2, "M", -48, 2),
                GrowthLine(1, 1, "L", 103, 203),
                GrowthLine(2, 2, "L", -47, 3),
            })),
            kConverted);
  const GrowthStorage* arena = doc().growth_arena.get();
  ASSERT_NE(arena, nullptr);
  // Three sizes: entry 0 and three rows.
  EXPECT_EQ(arena->rows(), 4);
  // One column for each graded point; the ungraded point between the two takes no room.
  EXPECT_EQ(arena->stride(), 2);
  for (int p = 0; p < 2; ++p) {
    const GrowthTable& table =
        doc().graded[static_cast<std::size_t>(p)]->growth;
    EXPECT_EQ(table.storage(), arena);
    EXPECT_EQ(table.column(), p);
    for (int size = 1; size <= 3; ++size) {
      // The addresses are compared to fix the layout itself. With a stride of 2, size 3 of point 1
      // is at 3 * 2 + 1 = 7, the last of the block's eight entries.
      EXPECT_EQ(&table[size], arena->Column(0) + size * 2 + p);
      EXPECT_EQ(table[size], (QRVGrowth{size, size}));
    }
  }
}

// A numeric table of one size gets a second size from the normalisation:
// the block has a row for it, so the tables grow in place.
TEST_F(LoaderTest, OneNumericSizeLeavesARowForTheSecondSize) {
  // The name "8" makes the table numeric. The three sizes of the test above are named by letters
  // and leave no spare row: there the block has exactly 3 + 1 rows.
  ASSERT_EQ(Load(File({PointLine()
                           .Number(1)
                           .Rule(1)
                           .At(100, 200)
                           .Type('A')
                           .Closure("OPEN")
                           .Build(),
                       kTerminator, SizeTableLine(1), SizeNamesLine({"8"}),
                       GrowthLine(1, 1, "8", 105, 210)})),
            kConverted);
  // Entry 0, the size that was read and the spare row.
  ASSERT_EQ(doc().growth_arena->rows(), 3);
  GrowthTable& table = doc().graded[0]->growth;
  // The spare row is room, not an entry: the table counts two until something is set in it.
  ASSERT_EQ(table.Count(), 2);
  table.Set(2, table.Get(1));  // What the one-size extension does.
  // The table still lies in the document's block after growing, so it was not moved to storage of
  // its own.
  EXPECT_EQ(table.storage(), doc().growth_arena.get());
  EXPECT_EQ(table.entries(),
            (std::vector<QRVGrowth>{{0, 0}, {5, 10}, {5, 10}}));
}

// A growth section and what loading it gives; the growth entries each point
// holds afterwards show that no entry is set from a refused record.
struct GrowthCase {
  const char* name;
  // Taken as it is, with no line feed added, so that a case can end in the middle of a line.
  std::string growth;  // Section 4 as it stands in the file.
  // The checks on a growth record have an order: it must be readable, then carry the rule of the
  // point whose turn it is, then give an offset that fits 32 bits. UnreadableBeforeOutOfSequence
  // and OutOfSequenceBeforeOffsetTooLarge each break two of these and expect the earlier one's
  // result. An offset that does not fit is reported like an unreadable record.
  int result;
  std::string report;
  int inter_flag;
  // Entry 0 appears together with the first size, so the number is 0 or at least 2. A 3 means the
  // base and two sizes.
  int entries1;  // Growth entries of the point with rule 1 afterwards.
  int entries2;  // Of the point with rule 2.
};
void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

// The second point's base lies far out, so that ten-column positions can
// give offsets beyond 32 bits either way.
constexpr std::int64_t kBase2X = -999999999;
// The largest x offset that fits puts the record at 2147483647 - 999999999 = 1147483648, and one
// more is refused. The smallest y offset puts it at -2147483648 + 2000000000 = -147483648, and one
// less is refused. Both positions fit in ten columns, so the record itself reads well and the
// offset alone is at fault.
constexpr std::int64_t kBase2Y = 2000000000;

class GrowthTest : public LoaderTest,
                   public testing::WithParamInterface<GrowthCase> {};

TEST_P(GrowthTest, GivesItsResultAndSetsOnlyReadEntries) {
  const GrowthCase& c = GetParam();
  // The part before `growth` ends with a line feed, so the text of the case starts at record 1 of
  // section 4.
  EXPECT_EQ(Load(GrowthFile({}, kBase2X, kBase2Y) + c.growth), c.result);
  EXPECT_EQ(report(), c.report);
  EXPECT_EQ(inter_flag(), c.inter_flag);
  // Both points exist whatever happens in section 4; a failed load leaves them with the entries
  // set so far.
  ASSERT_EQ(doc().graded.size(), 2u);
  EXPECT_EQ(doc().graded[0]->growth.Count(), c.entries1);
  EXPECT_EQ(doc().graded[1]->growth.Count(), c.entries2);
}

// One complete size, records 1 and 2 of section 4. It also fits the far base of the second point:
// -49 less -999999999 is 999999950, still within 32 bits.
const std::string kSize1 =
    Lines({GrowthLine(1, 1, "S", 101, 201), GrowthLine(2, 2, "S", -49, 1)});
// Records 3 and 4 when it follows kSize1, so a fault right behind both is reported at record 5.
const std::string kSize2 =
    Lines({GrowthLine(1, 1, "M", 102, 202), GrowthLine(2, 2, "M", -48, 2)});

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sections, GrowthTest, testing::Values(
    GrowthCase{"OffsetsAtTheInt32Limits",
               kSize1 + kSize2 +
                   Lines({GrowthLine(1, 1, "L", kInt32Max, -999999999),
                          GrowthLine(2, 2, "L", kInt32Max + kBase2X,
                                     kInt32Min + kBase2Y)}),
               kConverted, "", 0, 4, 4},
    GrowthCase{"RecordOfTheNextPointFirst",
               Lines({GrowthLine(2, 2, "S", 0, 0)}),
               kSequenceOrInter, kMsgGrowthOutOfSequence, 0, 0, 0},
    GrowthCase{"RecordOfThePreviousPointInTheSecondSize",
               kSize1 + Lines({GrowthLine(2, 2, "M", 0, 0)}),
               kSequenceOrInter, kMsgGrowthOutOfSequence, 0, 2, 2},
    GrowthCase{"UnknownRuleNumber",
               Lines({GrowthLine(1, 1, "S", 0, 0), GrowthLine(2, 7, "S", 0, 0)}),
               kSequenceOrInter, kMsgGrowthOutOfSequence, 0, 2, 0},
    GrowthCase{"EndOfFileBeforeTheLastSize", kSize1 + kSize2,
               kRecordUnreadable, MsgCannotReadSection(4, 5), 0, 3, 3},
    GrowthCase{"EndOfFileAtOnce", "",
               kRecordUnreadable, MsgCannotReadSection(4, 1), 0, 0, 0},
    GrowthCase{"LastRecordWithoutLineFeed",
               kSize1 + kSize2 + Lines({GrowthLine(1, 1, "L", 0, 0)}) +
                   GrowthLine(2, 2, "L", 0, 0),
               kRecordUnreadable, MsgCannotReadSection(4, 6), 0, 4, 3},
    GrowthCase{"OverlongRecord",
               Lines({GrowthLine(1, 1, "S", 0, 0),
                      Padded(GrowthLine(2, 2, "S", 0, 0), 81)}) + kSize2,
               kRecordUnreadable, MsgCannotReadSection(4, 2), 0, 2, 0},
    GrowthCase{"InterMarkedRecord",
               kSize1 + Lines({GrowthLine(1, 1, "M", 0, 0) + "INTER "}),
               kRecordUnreadable, MsgCannotReadSection(4, 3), 1, 2, 2},
    GrowthCase{"NulInSizeName",
               Lines({WithNul(GrowthLine(1, 1, "S", 0, 0), 14)}) + kSize2,
               kRecordUnreadable, MsgCannotReadSection(4, 1), 0, 0, 0},
    GrowthCase{"XAboveInt32",
               Lines({GrowthLine(1, 1, "S", kInt32Max + 1, 0)}),
               kRecordUnreadable, MsgCannotReadSection(4, 1), 0, 0, 0},
    GrowthCase{"YOfTenDigitsAboveInt32",
               kSize1 + Lines({GrowthLine(1, 1, "M", 0, 9999999999)}),
               kRecordUnreadable, MsgCannotReadSection(4, 3), 0, 2, 2},
    GrowthCase{"UnreadableBeforeOutOfSequence",
               Lines({GrowthLine(2, 2, "S", kInt32Max + 1, 0)}),
               kRecordUnreadable, MsgCannotReadSection(4, 1), 0, 0, 0},
    GrowthCase{"OutOfSequenceBeforeOffsetTooLarge",
               Lines({GrowthLine(1, 1, "S", 0, 0),
                      GrowthLine(1, 1, "S", kInt32Max + kBase2X + 1, 0)}),
               kSequenceOrInter, kMsgGrowthOutOfSequence, 0, 2, 0},
    GrowthCase{"OffsetAboveInt32",
               Lines({GrowthLine(1, 1, "S", 0, 0),
                      GrowthLine(2, 2, "S", kInt32Max + kBase2X + 1, 0)}),
               kRecordUnreadable, MsgCannotReadSection(4, 2), 0, 2, 0},
    GrowthCase{"OffsetBelowInt32",
               kSize1 + kSize2 +
                   Lines({GrowthLine(1, 1, "L", 0, 0),
                          GrowthLine(2, 2, "L", 0, kInt32Min + kBase2Y - 1)}),
               kRecordUnreadable, MsgCannotReadSection(4, 6), 0, 4, 3}),
    [](const testing::TestParamInfo<GrowthCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST_F(LoaderTest, ManyPointsAndAHundredSizes) {
  // 20 lines of 60 records are 1200 records, of which 20 close their line. That leaves 1180 graded
  // points and, with 100 sizes, 118000 growth records.
  constexpr int kLines = 20;
  constexpr int kPointsPerLine = 60;
  constexpr int kSizes = 100;
  std::string text = HeaderLine() + "\n";
  int rule = 0;
  for (int line = 0; line < kLines; ++line) {
    for (int point = 0; point < kPointsPerLine; ++point) {
      // The closing records take a number too, so the rules of the points have gaps at 60, 120 and
      // so on.
      ++rule;
      text += PointLine()
                  .Number(rule)
                  .Rule(rule)
                  .At(rule * 10, -rule)
                  .Type('A')
                  .Closure(point + 1 == kPointsPerLine ? "CLOSED" : "NO")
                  .Build() +
              "\n";
    }
  }
  text += kTerminator + "\n" + SizeTableLine(kSizes) + "\n";
  // The names repeat in every record, which does no harm: growth records are matched by rule and
  // order, not by name.
  for (int record = 0; record < kSizes / 10; ++record) {
    text += SizeNamesLine({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) +
            "\n";
  }
  // The closing record of every line makes no point: its rule number is not
  // in the index.
  std::vector<int> rules;
  for (int r = 1; r <= rule; ++r) {
    if (r % kPointsPerLine != 0) rules.push_back(r);
  }
  // Sizes must be the outer loop. The file lists all points of one size before the next size, and
  // the other nesting would be refused as out of sequence.
  for (int size = 1; size <= kSizes; ++size) {
    for (int r : rules) {
      // The product binds first, so y is the base -r less (r % 7) * size. For rule 10 and size 3
      // the base (100, -10) becomes (103, -19), an offset of (3, -9). The factor differs between
      // neighbouring points, so entries put in the wrong column would show.
      text += GrowthLine(r, r, "A", r * 10 + size, -r - r % 7 * size) + "\n";
    }
  }

  ASSERT_EQ(Load(text), kConverted);
  EXPECT_EQ(report(), "");
  ASSERT_EQ(doc().lines.size(), static_cast<std::size_t>(kLines));
  // Equal lengths are needed before the loop, which indexes both lists together.
  ASSERT_EQ(doc().graded.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const QRVGPoint& point = *doc().graded[i];
    ASSERT_EQ(point.rule, rules[i]);
    ASSERT_EQ(point.growth.Count(), kSizes + 1);
    for (int size = 1; size <= kSizes; ++size) {
      // ASSERT stops at the first wrong entry; otherwise one slip could print a failure for each
      // of the 118000.
      ASSERT_EQ(point.growth.Get(size),
                (QRVGrowth{size, -(point.rule % 7) * size}))
          << "rule " << point.rule << " size " << size;
    }
  }
}

#if defined(__linux__)
// The input is closed on every way out of the load: the number of open
// descriptors is the same before and after.
class InputClosedTest : public LoaderTest,
                        public testing::WithParamInterface<FileCase> {
 protected:
  static int OpenDescriptors() {
    // Listing the folder opens a descriptor of its own, which is counted as well. It is there in
    // both counts, so it does not affect their comparison.
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
      (void)entry;
      ++count;
    }
    return count;
  }
};

TEST_P(InputClosedTest, AfterTheLoad) {
  const FileCase& c = GetParam();
  const int before = OpenDescriptors();
  // `loaded` is still alive at the second count, so the load itself must have closed the input; a
  // close left to the destructor would fail here.
  const LoadedDoc loaded(c.bytes);
  // Shows that the load left by the way the case is meant for. The report, the flag and the shape
  // are not compared here, so the cases below leave them empty.
  EXPECT_EQ(loaded.result, c.result);
  EXPECT_EQ(OpenDescriptors(), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, InputClosedTest, testing::Values(
    FileCase{"Loaded", GrowthFile({}) + kSize1 + kSize2 + kSize2, kConverted,
             "", 0, ""},
    FileCase{"HeaderUnreadable", "", kRecordUnreadable, "", 0, ""},
    FileCase{"PointRecordUnreadable", File({Ungraded("NO")}),
             kRecordUnreadable, "", 0, ""},
    FileCase{"SizeTableUnreadable", File({kTerminator}), kRecordUnreadable, "",
             0, ""},
    FileCase{"NamesUnreadable", WithSizeTable({k25Sizes}), kRecordUnreadable,
             "", 0, ""},
    FileCase{"GrowthUnreadable", GrowthFile({}) + kSize1, kRecordUnreadable,
             "", 0, ""},
    FileCase{"GrowthRuleWrong", GrowthFile({GrowthLine(1, 2, "S", 0, 0)}),
             kSequenceOrInter, "", 0, ""}),
    CaseName);
// clang-format on
#endif

}  // namespace
}  // namespace tolvan
