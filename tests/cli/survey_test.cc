// What the tool tells from a grade file's bytes: where each record stands,
// why one cannot be read, where an INTER mark stands and which lines are
// never read; and, on real runs, that these agree with what the loader did.
#include "files/survey.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/piece_facts.h"
#include "output/sink.h"
#include "plugin/run.h"
#include "support/test_support.h"

namespace tolvan::cli {
namespace {

using testing_support::GrowthLine;
using testing_support::HeaderLine;
using testing_support::kTerminator;
using testing_support::Lines;
using testing_support::PointLine;
using testing_support::SizeNamesLine;
using testing_support::SizeTableLine;
using testing_support::TempDir;
using testing_support::WithNul;

// A piece of two sizes with one graded and one ungraded point: lines 1 to
// 8 of the file, the growth records on lines 7 and 8.
std::vector<std::string> Piece() {
  return {HeaderLine("PIECE"),
          PointLine().Number(1).Rule(1).Type('A').Build(),
          PointLine().Number(2).At(100, 0).Type('A').Closure("OPEN").Build(),
          kTerminator,
          SizeTableLine(2),
          SizeNamesLine({"10", "12"}),
          GrowthLine(1, 1, "10", 0, 0),
          GrowthLine(1, 1, "12", 5, 5)};
}

// Runs the file at `path` into nothing, `facts` watching.
RunOutcome RunWithFacts(const std::string& path, PieceFacts* facts) {
  CountingSink sink;
  RunRequest request;
  request.input_path = path.c_str();
  request.sink = &sink;
  request.observer = facts;
  return RunConversion(request);
}

RunFailure Unreadable(int section, std::int64_t line) {
  RunFailure failure;
  failure.kind = FailureKind::kRecordUnreadable;
  failure.section = section;
  failure.line = line;
  return failure;
}

TEST(FileSurveyTest, SplitsTheFileAsTheLineLayerDoes) {
  // An overlong line is split after its 81st character: the rest is the
  // next read, on the same line of the file.
  const FileSurvey survey("AB\r\n" + std::string(85, 'x') + "\nlast");
  ASSERT_EQ(survey.lines().size(), 4u);
  EXPECT_EQ(survey.lines()[0].file_line, 1);
  EXPECT_EQ(survey.lines()[0].file_line_length, 2u);  // CR LF is the end.
  EXPECT_TRUE(survey.lines()[0].ended);
  EXPECT_EQ(survey.lines()[1].file_line, 2);
  EXPECT_EQ(survey.lines()[1].file_line_length, 85u);
  EXPECT_FALSE(survey.lines()[1].ended);
  EXPECT_EQ(survey.lines()[2].file_line, 2);
  EXPECT_EQ(survey.lines()[2].offset, 4u + 81u);
  EXPECT_TRUE(survey.lines()[2].ended);
  EXPECT_EQ(survey.lines()[3].file_line, 3);
  EXPECT_FALSE(survey.lines()[3].ended);  // No line feed at the end.
  EXPECT_TRUE(FileSurvey("").lines().empty());
}

TEST(FileSurveyTest, PlacesEverySectionsRecordsInTheFile) {
  const FileSurvey survey(Lines(Piece()));
  EXPECT_EQ(survey.section2_end(), 4u);
  EXPECT_EQ(survey.RecordLineOf(1, 1), 1u);
  EXPECT_EQ(survey.RecordLineOf(2, 2), 3u);
  EXPECT_EQ(survey.RecordLineOf(3, 1), 5u);
  EXPECT_EQ(survey.RecordLineOf(3, 2), 6u);
  EXPECT_EQ(survey.RecordLineOf(4, 1), 7u);
  EXPECT_EQ(survey.RecordLineOf(4, 3), 9u);  // Past the end: the file ends.
  EXPECT_EQ(survey.RecordLineOf(2, 0), 0u);
  // Without a terminator sections 3 and 4 cannot be placed.
  const FileSurvey cut(Lines({HeaderLine(), PointLine().Build()}));
  EXPECT_EQ(cut.RecordLineOf(3, 1), 0u);
  EXPECT_EQ(cut.RecordLineOf(4, 1), 0u);
}

TEST(FileSurveyTest, SaysWhyARecordCannotBeRead) {
  struct Case {
    const char* name;
    std::string bytes;
    RunFailure failure;
    const char* why;
  };
  std::vector<std::string> long_point = Piece();
  long_point[2] += std::string(40, ' ') + "x";  // 97 characters.
  std::vector<std::string> nul = Piece();
  nul[1] = WithNul(nul[1], 12);
  std::vector<std::string> x_out = Piece();
  x_out[1] = PointLine().Number(1).Rule(1).X(9999999999).Build();
  std::vector<std::string> many_sizes = Piece();
  many_sizes[4] = SizeTableLine(120);
  std::vector<std::string> inter_growth = Piece();
  inter_growth[6] = PointLine().Class("INTER").Build();
  std::vector<std::string> y_growth = Piece();
  y_growth[7] = GrowthLine(1, 1, "12", 5, 9999999999);
  std::vector<std::string> far_growth = Piece();
  far_growth[1] = PointLine().Number(1).Rule(1).X(-999999999).Build();
  far_growth[7] = GrowthLine(1, 1, "12", 2147483647, 0);
  std::string no_feed = Lines(Piece());
  no_feed.pop_back();
  // clang-format off
  const std::vector<Case> cases = {
      {"Empty", "", Unreadable(1, 1), "the file is empty"},
      {"Utf16", "\xFF\xFE" "P\0I\0", Unreadable(1, 1),
       "the file starts with a UTF-16 byte-order mark: it is UTF-16 text, and a grade file has one byte per character"},
      {"Binary", std::string("\x7F" "ELF\0\0\0", 7) + std::string(100, 'x'), Unreadable(1, 1),
       "the file holds NUL bytes: it looks like a binary file, not a grade file"},
      {"CarriageReturnsOnly", HeaderLine() + "\r" + PointLine().Build() + "\r", Unreadable(1, 1),
       "its lines end in a carriage return alone (old Mac line ends); a grade file's lines end in LF or CR LF"},
      {"ByteOrderMark", "\xEF\xBB\xBF" + Lines(Piece()), Unreadable(1, 1),
       "the file starts with a UTF-8 byte-order mark (bytes EF BB BF), which moves the header's columns; save it without one"},
      {"HeaderTooLong", std::string(90, 'H') + "\n", Unreadable(1, 1),
       "it is 90 characters long; a line holds at most 80"},
      {"HeaderOnlyWithoutLineFeed", "HEADER", Unreadable(1, 1),
       "it is the last line and has no line feed at its end"},
      {"PointTooLong", Lines(long_point), Unreadable(2, 2), "it is 97 characters long; a line holds at most 80"},
      {"PointWithNul", Lines(nul), Unreadable(2, 1), "it holds a NUL byte in column 12"},
      {"PointXOutOfRange", Lines(x_out), Unreadable(2, 1),
       "its x (columns 21 to 30) is 9999999999, outside the 32-bit range of a position"},
      {"FileEndsInSection2", Lines({HeaderLine()}), Unreadable(2, 1), "the file ends after line 1"},
      {"TooManySizes", Lines(many_sizes), Unreadable(3, 1), "its size count is 120; a piece has at most 100 sizes"},
      {"InterMarkInGrowth", Lines(inter_growth), Unreadable(4, 1),
       "it carries the INTER mark (INTER in columns 41 to 45 and a blank in column 46)"},
      {"GrowthYOutOfRange", Lines(y_growth), Unreadable(4, 2),
       "its y (columns 31 to 40) is 9999999999, outside the 32-bit range of a position"},
      {"GrowthOffsetTooFar", Lines(far_growth), Unreadable(4, 2),
       "its position lies further from its point's base position than 32 bits reach"},
      {"GrowthMissing", Lines(Piece()), Unreadable(4, 3), "the file ends after line 8"},
      {"LastGrowthWithoutLineFeed", no_feed, Unreadable(4, 2),
       "it is the last line and has no line feed at its end"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileSurvey(c.bytes).WhyUnreadable(c.failure), c.why);
  }
}

TEST(FileSurveyTest, FindsTheFirstInterMarkAndItsSection) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::int64_t file_line;  // 0: none.
    int section;
  };
  std::vector<std::string> in_section2 = Piece();
  in_section2[2] = PointLine().Class("INTER").Closure("CLOSED").Build();
  std::vector<std::string> in_header = Piece();
  in_header[0] = HeaderLine("PIECE", "", "INTER");
  std::vector<std::string> in_table = Piece();
  in_table[5] = PointLine().Class("INTER").Build();
  std::vector<std::string> in_growth = Piece();
  in_growth[7] = PointLine().Class("INTER").Build();
  for (const Case& c :
       {Case{"None", Piece(), 0, 0}, Case{"EndsSection2", in_section2, 3, 2},
        Case{"Header", in_header, 1, 1}, Case{"SizeTable", in_table, 6, 3},
        Case{"Growth", in_growth, 8, 4}}) {
    SCOPED_TRACE(c.name);
    const std::optional<InterMarkPlace> place =
        FileSurvey(Lines(c.lines)).FirstInterMark();
    ASSERT_EQ(place.has_value(), c.file_line != 0);
    if (!place) continue;
    EXPECT_EQ(place->file_line, c.file_line);
    EXPECT_EQ(place->section, c.section);
  }
}

TEST(FileSurveyTest, CountsTheLinesAfterTheLastRecord) {
  const FileSurvey whole(Lines(Piece()));
  EXPECT_EQ(whole.Ignored(2, 1).count, 0);
  EXPECT_EQ(whole.Ignored(2, 1).first_line, 0);

  std::vector<std::string> extra = Piece();
  extra.push_back("NOTES");
  extra.push_back("");
  const IgnoredLines two = FileSurvey(Lines(extra)).Ignored(2, 1);
  EXPECT_EQ(two.count, 2);
  EXPECT_EQ(two.first_line, 9);

  // A last line without a line feed, and an overlong one, count once each.
  const IgnoredLines cut =
      FileSurvey(Lines(Piece()) + std::string(100, 'y') + "\nz").Ignored(2, 1);
  EXPECT_EQ(cut.count, 2);
  EXPECT_EQ(cut.first_line, 9);

  // No sizes: the loader reads nothing after the size-table header.
  std::vector<std::string> no_sizes = {HeaderLine(), kTerminator,
                                       SizeTableLine(0), "left over"};
  const IgnoredLines after_table = FileSurvey(Lines(no_sizes)).Ignored(0, 0);
  EXPECT_EQ(after_table.count, 1);
  EXPECT_EQ(after_table.first_line, 4);
}

// On real runs the survey and the loader agree: the file line a failure
// names is the one made unreadable, and the ignored lines are the ones added.
TEST(FileSurveyTest, AgreesWithTheLoader) {
  const TempDir dir;
  std::vector<std::string> extra = Piece();
  extra.push_back("NOTES");
  const std::string path = dir.Write("extra.grd", Lines(extra));
  PieceFacts facts;
  const RunOutcome run = RunWithFacts(path, &facts);
  ASSERT_TRUE(run.loaded);
  const std::optional<FileSurvey> survey = FileSurvey::OfFile(path);
  ASSERT_TRUE(survey.has_value());
  EXPECT_EQ(DescribeIgnoredLines(
                facts, survey->Ignored(facts.size_count(), facts.graded())),
            "line 9 comes after the last growth record and is never read");

  std::vector<std::string> bad = Piece();
  bad[7] = GrowthLine(1, 1, "12", 5, 9999999999);
  const std::string bad_path = dir.Write("bad.grd", Lines(bad));
  const RunOutcome failed = RunWithFacts(bad_path, &facts);
  ASSERT_EQ(failed.failure.kind, FailureKind::kRecordUnreadable);
  const std::optional<FileSurvey> bad_survey = FileSurvey::OfFile(bad_path);
  ASSERT_TRUE(bad_survey.has_value());
  const std::size_t record =
      bad_survey->RecordLineOf(failed.failure.section, failed.failure.line);
  ASSERT_NE(record, 0u);
  EXPECT_EQ(bad_survey->lines()[record - 1].file_line, 8);
}

// The dry run finds the lines the loader never read from where the loader
// stopped, reading only the rest of the file: the same lines the survey of
// the whole file counts.
TEST(FileSurveyTest, TheDryRunFindsTheIgnoredLinesWhereTheLoaderStopped) {
  const TempDir dir;
  const std::string piece = Lines(Piece());
  std::string crlf;
  for (const std::string& line : Piece()) crlf += line + "\r\n";
  const std::string no_sizes =
      Lines({HeaderLine(), kTerminator, SizeTableLine(0)});
  struct Case {
    const char* name;
    std::string text;
    std::int64_t count;
    std::int64_t first_line;
  };
  for (const Case& c : {
           Case{"None", piece, 0, 0},
           Case{"TwoLines", piece + "NOTES\n\n", 2, 9},
           Case{"OverlongAndCutOff", piece + std::string(100, 'y') + "\nz", 2,
                9},
           Case{"CarriageReturns", crlf + "NOTES\r\n", 1, 9},
           Case{"AfterTheSizeTable", no_sizes + "left over\n", 1, 4},
           Case{"ABlankLine", piece + "\n", 1, 9},
       }) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(std::string(c.name) + ".grd", c.text);
    PieceFacts facts;
    const DryRun dry = RunDry(path, &facts);
    ASSERT_TRUE(dry.outcome.loaded);
    EXPECT_FALSE(dry.survey.has_value());  // Nothing needs the whole file.
    ASSERT_TRUE(dry.ignored.has_value());
    EXPECT_EQ(dry.ignored->count, c.count);
    EXPECT_EQ(dry.ignored->first_line, c.first_line);
    const IgnoredLines surveyed =
        FileSurvey(c.text).Ignored(facts.size_count(), facts.graded());
    EXPECT_EQ(surveyed.count, c.count);
    EXPECT_EQ(surveyed.first_line, c.first_line);
  }
}

// A failure that the words place in the file gets the whole survey; a run
// that stopped at an INTER mark looks for no ignored lines.
TEST(FileSurveyTest, TheDryRunSurveysOnlyForTheWordsOfAFailure) {
  const TempDir dir;
  std::vector<std::string> bad = Piece();
  bad[7] = GrowthLine(1, 1, "12", 5, 9999999999);
  std::vector<std::string> inter = Piece();
  inter[7] = PointLine().Class("INTER").Build();
  PieceFacts facts;
  const DryRun unreadable = RunDry(dir.Write("bad.grd", Lines(bad)), &facts);
  EXPECT_TRUE(unreadable.survey.has_value());
  EXPECT_FALSE(unreadable.ignored.has_value());
  const DryRun marked = RunDry(dir.Write("inter.grd", Lines(inter)), &facts);
  EXPECT_TRUE(marked.outcome.inter);
  EXPECT_TRUE(marked.survey.has_value());
  EXPECT_FALSE(marked.ignored.has_value());
  EXPECT_FALSE(LinesFrom(dir.path().string(), 0, 1).has_value());
  EXPECT_FALSE(LinesFrom(dir.Path("missing.grd"), 0, 1).has_value());
}

TEST(FileSurveyTest, ReadsOnlyRegularFiles) {
  const TempDir dir;
  EXPECT_FALSE(FileSurvey::OfFile(dir.path().string()).has_value());
  EXPECT_FALSE(FileSurvey::OfFile(dir.Path("missing.grd")).has_value());
  EXPECT_TRUE(FileSurvey::OfFile(dir.Write("a.grd", "x\n")).has_value());
}

TEST(PieceFactsTest, SaysWhatAPieceLacks) {
  const TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* missing;
  };
  for (const Case& c :
       {Case{"Whole", Piece(), ""},
        Case{
            "NoLines",
            {HeaderLine(), kTerminator, SizeTableLine(1), SizeNamesLine({"8"})},
            "the piece has no lines"},
        Case{"NoSizes",
             {HeaderLine(), PointLine().Closure("OPEN").Build(), kTerminator,
              SizeTableLine(0)},
             "the size table has no sizes"},
        Case{"Neither",
             {HeaderLine(), kTerminator, SizeTableLine(0)},
             "the piece has no lines, and its size table no sizes"}}) {
    SCOPED_TRACE(c.name);
    const std::string path =
        dir.Write(std::string(c.name) + ".grd", Lines(c.lines));
    PieceFacts facts;
    (void)RunWithFacts(path, &facts);
    ASSERT_TRUE(facts.loaded());
    EXPECT_EQ(facts.WhatIsMissing(), c.missing);
  }
}

}  // namespace
}  // namespace tolvan::cli
