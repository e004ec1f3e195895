#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/interchange_testing.h"
#include "interchange/rul_reader.h"
#include "interchange/rul_table.h"
#include "interchange/rul_writer.h"

namespace tolvan::interchange {
namespace {

using interchange_testing::Crlf;
using interchange_testing::D;

RulPair Pair(const std::string& dx, const std::string& dy) {
  return {D(dx), D(dy)};
}

// Three sizes, the middle one the sample, two rules.
RulTable SampleTable() {
  RulTable table;
  table.version_line = std::string(RulVersionLine(RulFlavour::kAstm));
  table.author = "TOLVAN";
  table.product = "bodice";
  table.version = "1";
  table.creation_date = "24-12-2026";
  table.creation_time = "07:41";
  table.units = LengthSystem::kMetric;
  table.grade_rule_table = "S1";
  table.sizes = {"36", "38", "40"};
  table.sample_size = "38";
  table.rules = {
      {1, {Pair("-5", "-2.5"), Pair("0", "0"), Pair("5", "2.5")}, {}},
      {2, {Pair("-10.125", "0"), Pair("-0", "0"), Pair("10.125", "0.001")}, {}},
  };
  return table;
}

const std::string kHeader =
    "ASTM/D13 PROPOSAL 1 VERSION: D6673-10\n"
    "AUTHOR: TOLVAN\n"
    "PRODUCT: bodice\n"
    "VERSION: 1\n"
    "CREATION DATE: 24-12-2026\n"
    "CREATION TIME: 07:41\n"
    "UNITS: METRIC\n"
    "GRADE RULE TABLE: S1\n"
    "NUMBER OF SIZES: 3\n"
    "SIZE LIST: 36 38 40\n"
    "SAMPLE SIZE: 38\n";

std::string Write(const RulTable& table, const RulWriteOptions& options) {
  std::string bytes;
  InterchangeError error;
  EXPECT_TRUE(WriteRul(table, options, &bytes, &error)) << error.ToString();
  return bytes;
}

RulTable Read(const std::string& bytes) {
  return interchange_testing::ReadOrFail(&ReadRul, bytes);
}

TEST(RulWriterTest, WritesEachPairLayout) {
  struct Case {
    RulPairLayout layout;
    std::string rules;
  };
  const std::vector<Case> cases = {
      {RulPairLayout::kOnePerLine,
       "RULE: DELTA 1\n-5.00,-2.50\n0.00,0.00\n5.00,2.50\n"
       "RULE: DELTA 2\n-10.125,0.00\n0.00,0.00\n10.125,0.001\n"},
      {RulPairLayout::kOnRuleLine,
       "RULE: DELTA 1 -5.00,-2.50 0.00,0.00 5.00,2.50\n"
       "RULE: DELTA 2 -10.125,0.00 0.00,0.00 10.125,0.001\n"},
      {RulPairLayout::kNextLine,
       "RULE: DELTA 1\n-5.00,-2.50 0.00,0.00 5.00,2.50\n"
       "RULE: DELTA 2\n-10.125,0.00 0.00,0.00 10.125,0.001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    EXPECT_EQ(Write(SampleTable(), {c.layout, -1}),
              Crlf(kHeader + c.rules + "END\n"));
  }
}

TEST(RulWriterTest, WritesInchesWithFourDecimalsAndOptionalLinesLeftOut) {
  RulTable table;
  table.version_line = std::string(RulVersionLine(RulFlavour::kAama));
  table.units = LengthSystem::kEnglish;
  table.sizes = {"S", "M"};
  table.sample_size = "S";
  table.rules = {{7, {Pair("0", "0"), Pair("-0.125", "0.0625")}, {}}};
  EXPECT_EQ(Write(table, {}), Crlf("AAMA-292 VERSION: 1.0\n"
                                   "AUTHOR:\n"
                                   "PRODUCT:\n"
                                   "VERSION:\n"
                                   "UNITS: ENGLISH\n"
                                   "GRADE RULE TABLE:\n"
                                   "NUMBER OF SIZES: 2\n"
                                   "SIZE LIST: S M\n"
                                   "SAMPLE SIZE: S\n"
                                   "RULE: DELTA 7\n"
                                   "0.0000,0.0000\n"
                                   "-0.1250,0.0625\n"
                                   "END\n"));
  // The minimum number of decimals can be chosen.
  EXPECT_NE(Write(table, {RulPairLayout::kOnePerLine, 1}).find("-0.125,0.0625"),
            std::string::npos);
}

TEST(RulWriterTest, RefusesWhatWouldNotReadBack) {
  struct Case {
    std::string name;
    void (*change)(RulTable*);
    std::string error;  // A part of it.
  };
  const std::vector<Case> cases = {
      {"a text outside ASCII", [](RulTable* t) { t->author = "Jos\xC3\xA9"; },
       "AUTHOR 'Jos\\xC3\\xA9' has a byte outside printable ASCII"},
      {"a text with blanks at an end", [](RulTable* t) { t->product = " x"; },
       "PRODUCT ' x' has blanks at an end"},
      {"a date with a line end",
       [](RulTable* t) { t->creation_date = "1\r\n2"; },
       "CREATION DATE '1\\x0D\\x0A2' has a byte outside printable ASCII"},
      {"a keyed version line",
       [](RulTable* t) { t->version_line = "Author: me"; },
       "would read as a keyed line"},
      {"END as the version line", [](RulTable* t) { t->version_line = "end"; },
       "would read as a keyed line"},
      {"no size",
       [](RulTable* t) {
         t->sizes.clear();
         t->rules.clear();
       },
       "the table has 0 sizes; it holds 1 to 100"},
      {"101 sizes",
       [](RulTable* t) {
         t->sizes.clear();
         for (int k = 0; k < 101; ++k) t->sizes.push_back(std::to_string(k));
         t->sample_size = "0";
         t->rules.clear();
       },
       "the table has 101 sizes"},
      {"a size with a blank", [](RulTable* t) { t->sizes[0] = "3 6"; },
       "size name '3 6' holds a blank or a comma"},
      {"a size with a comma", [](RulTable* t) { t->sizes[2] = "40,5"; },
       "size name '40,5' holds a blank or a comma"},
      {"an empty size", [](RulTable* t) { t->sizes[0] = ""; },
       "size name '' is empty"},
      {"a sample size not in the list",
       [](RulTable* t) { t->sample_size = "42"; },
       "the sample size '42' is not in the size list"},
      {"a negative rule number", [](RulTable* t) { t->rules[0].number = -1; },
       "RULE: DELTA -1: a rule number is not negative"},
      {"a rule number twice", [](RulTable* t) { t->rules[1].number = 1; },
       "RULE: DELTA 1 is in the table twice"},
      {"a pair missing", [](RulTable* t) { t->rules[1].deltas.pop_back(); },
       "RULE: DELTA 2 has 2 pairs for 3 sizes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulTable table = SampleTable();
    c.change(&table);
    std::string bytes = "untouched";
    InterchangeError error;
    EXPECT_FALSE(WriteRul(table, {}, &bytes, &error));
    EXPECT_EQ(bytes, "untouched");
    EXPECT_NE(error.message.find(c.error), std::string::npos) << error.message;
  }
}

TEST(RulReaderTest, ReadsBackEveryLayout) {
  RulTable english = SampleTable();
  english.units = LengthSystem::kEnglish;
  english.creation_date.reset();
  english.creation_time.reset();
  english.version_line.clear();
  for (const RulTable& table : {SampleTable(), english}) {
    for (const RulPairLayout layout :
         {RulPairLayout::kOnePerLine, RulPairLayout::kOnRuleLine,
          RulPairLayout::kNextLine}) {
      SCOPED_TRACE(static_cast<int>(layout));
      const RulTable back = Read(Write(table, {layout, -1}));
      EXPECT_EQ(back, table);
    }
  }
  const RulTable back = Read(Write(SampleTable(), {}));
  EXPECT_EQ(back.rules[1].line.number, 16);
  EXPECT_EQ(back.FindRule(2), &back.rules[1]);
  EXPECT_EQ(back.FindRule(3), nullptr);
  EXPECT_EQ(back.SampleIndex(), 1u);
}

TEST(RulReaderTest, ToleratesWhatWritersDo) {
  // Lower case and spaced keys, blanks and blank lines, other separators,
  // pairs split over the RULE line and the lines after it, lines of keys
  // it does not know, no version line.
  const std::string text =
      "\n"
      "  author :  someone  \t\n"
      "Units: metric\n"
      "number  of   sizes:3\n"
      "COMMENT: made by hand\n"
      "size list: 36, 38,40\n"
      "\n"
      "Sample Size: 38\n"
      "rule: delta 1  -5,-2.5\n"
      "0.00 , 0.00   5.000 2.5\n"
      "Rule: Delta 2\n"
      "\t-10.125,0\n"
      "0,0\n"
      "10.125,1e-3\n"
      "end  \n"
      "\n";
  for (const std::string& bytes : {text, Crlf(text)}) {
    const RulTable table = Read(bytes);
    RulTable want = SampleTable();
    want.version_line.clear();
    want.author = "someone";
    want.product.clear();
    want.version.clear();
    want.creation_date.reset();
    want.creation_time.reset();
    want.grade_rule_table.clear();
    want.other_lines = {{"COMMENT: made by hand", {}}};
    EXPECT_EQ(table, want);
    ASSERT_EQ(table.other_lines.size(), 1u);
    EXPECT_EQ(table.other_lines[0].line.number, 5);
  }
}

TEST(RulReaderTest, TellsTheFlavourFromTheVersionLine) {
  EXPECT_EQ(RulFlavourOf(RulVersionLine(RulFlavour::kAstm)), RulFlavour::kAstm);
  EXPECT_EQ(RulFlavourOf(RulVersionLine(RulFlavour::kAama)), RulFlavour::kAama);
  EXPECT_EQ(RulFlavourOf("  aama version 2"), RulFlavour::kAama);
  EXPECT_EQ(RulFlavourOf(""), std::nullopt);
  EXPECT_EQ(RulFlavourOf("GRADING"), std::nullopt);
  const RulTable table = Read(
      "AAMA-292 VERSION: 1.0\nUNITS: ENGLISH\nNUMBER OF SIZES: 1\n"
      "SIZE LIST: M\nSAMPLE SIZE: M\nEND\n");
  EXPECT_EQ(table.version_line, "AAMA-292 VERSION: 1.0");
  EXPECT_EQ(table.units, LengthSystem::kEnglish);
  EXPECT_TRUE(table.rules.empty());
}

// The header of three sizes (lines 1-5) and `rest`.
std::string WithHeader(const std::string& rest) {
  return "UNITS: METRIC\nNUMBER OF SIZES: 3\nSIZE LIST: 36 38 40\n"
         "SAMPLE SIZE: 38\nGRADE RULE TABLE: S1\n" +
         rest;
}

TEST(RulReaderTest, ReportsEveryErrorWithItsLine) {
  const std::string pairs = "-1,0\n0,0\n1,0\n";
  const std::vector<interchange_testing::ReadErrorCase> cases = {
      {"an empty file", "", 0, "the file is empty"},
      {"only blank lines", "\n  \n", 2,
       "the file ends without an END line: it is truncated"},
      {"a truncated file", WithHeader("RULE: DELTA 1\n-1,0\n"), 7,
       "the file ends without an END line: it is truncated"},
      {"too few pairs", WithHeader("RULE: DELTA 1\n-1,0\n0,0\nEND\n"), 6,
       "RULE: DELTA 1 has 2 pairs; the SIZE LIST has 3 sizes"},
      {"too many pairs",
       WithHeader("RULE: DELTA 4 -1,0 0,0 1,0\n2,0\nRULE: DELTA 5\n" + pairs +
                  "END\n"),
       6, "RULE: DELTA 4 has 4 pairs; the SIZE LIST has 3 sizes"},
      {"a non-numeric delta",
       WithHeader("RULE: DELTA 1\n-1,0\n0,zero\n1,0\nEND\n"), 8,
       "a delta belongs here: 'zero' is not a number: no digits"},
      {"a delta that cannot be held exactly",
       WithHeader("RULE: DELTA 1\n-1,0\n0,1e-40\n1,0\nEND\n"), 8,
       "'1e-40' has more than 30 decimals"},
      {"half a pair", WithHeader("RULE: DELTA 1\n-1,0 0\n0,1,0\nEND\n"), 7,
       "'-1,0 0' holds an odd count of numbers (3)"},
      {"a value missing before a comma", WithHeader("RULE: DELTA 1\n,1\nEND\n"),
       7, "a value is missing before the ',' at character 1 of ',1'"},
      {"two commas", WithHeader("RULE: DELTA 1\n1,,1\nEND\n"), 7,
       "a value is missing before the ',' at character 3"},
      {"a line ending in a comma", WithHeader("RULE: DELTA 1\n1,2,\nEND\n"), 7,
       "'1,2,' ends with ','"},
      {"a keyed line of no rule key among the rules",
       WithHeader("RULE: DELTA 1\n" + pairs + "NOTE: x\nEND\n"), 10,
       "'NOTE:' is not a number"},
      {"a SIZE LIST of the wrong length",
       "UNITS: METRIC\nNUMBER OF SIZES: 4\nSIZE LIST: 36 38 40\n"
       "SAMPLE SIZE: 38\nEND\n",
       3, "SIZE LIST has 3 sizes; NUMBER OF SIZES (line 2) says 4"},
      {"a SAMPLE SIZE not in the SIZE LIST",
       "UNITS: METRIC\nNUMBER OF SIZES: 3\nSIZE LIST: 36 38 40\n"
       "SAMPLE SIZE: 42\nRULE: DELTA 1\n" +
           pairs + "END\n",
       4, "SAMPLE SIZE '42' is not in the SIZE LIST (line 3)"},
      {"no UNITS",
       "NUMBER OF SIZES: 3\nSIZE LIST: 36 38 40\nSAMPLE SIZE: 38\n"
       "RULE: DELTA 1\n" +
           pairs + "END\n",
       4, "no UNITS line before the first RULE"},
      {"no NUMBER OF SIZES",
       "UNITS: METRIC\nSIZE LIST: 36\nSAMPLE SIZE: 36\n"
       "END\n",
       4, "no NUMBER OF SIZES line before END"},
      {"no SIZE LIST",
       "UNITS: METRIC\nNUMBER OF SIZES: 1\nSAMPLE SIZE: 36\n"
       "END\n",
       4, "no SIZE LIST line before END"},
      {"no SAMPLE SIZE",
       "UNITS: METRIC\nNUMBER OF SIZES: 1\nSIZE LIST: 36\n"
       "END\n",
       4, "no SAMPLE SIZE line before END"},
      {"UNITS of another kind", "UNITS: MILLIMETRES\n", 1,
       "UNITS 'MILLIMETRES': the units are METRIC or ENGLISH"},
      {"NUMBER OF SIZES no number", "NUMBER OF SIZES: three\n", 1,
       "NUMBER OF SIZES: 'three' is not a whole number"},
      {"NUMBER OF SIZES zero", "NUMBER OF SIZES: 0\n", 1,
       "NUMBER OF SIZES 0: a table has at least one size"},
      {"a key twice", "UNITS: METRIC\nAUTHOR: a\nauthor: b\n", 3,
       "AUTHOR again (first at line 2)"},
      {"a header key after the first RULE",
       WithHeader("RULE: DELTA 1\n" + pairs + "AUTHOR: late\nEND\n"), 10,
       "AUTHOR after the first RULE (line 6); the header comes first"},
      {"a rule of another kind", WithHeader("RULE: XY 1\nEND\n"), 6,
       "RULE 'XY 1': only DELTA rules are read"},
      {"a rule without a number", WithHeader("RULE: DELTA\nEND\n"), 6,
       "RULE: DELTA needs a rule number: no whole number"},
      {"a rule number with a point", WithHeader("RULE: DELTA 1.5\nEND\n"), 6,
       "RULE: DELTA needs a rule number: '1.5' is not a whole number"},
      {"a negative rule number", WithHeader("RULE: DELTA -2\nEND\n"), 6,
       "RULE: DELTA -2: a rule number is from 0 to 2147483647"},
      {"a rule number beyond int", WithHeader("RULE: DELTA 2147483648\nEND\n"),
       6, "RULE: DELTA 2147483648: a rule number is from 0 to"},
      {"a rule number twice",
       WithHeader("RULE: DELTA 3\n" + pairs + "RULE: DELTA 3\n" + pairs +
                  "END\n"),
       10, "RULE: DELTA 3 again (first at line 6)"},
      {"text after END", WithHeader("END\n\nRULE: DELTA 1\n"), 8,
       "text after END (line 6)"},
      {"CR LF lines count as lines",
       Crlf(WithHeader("RULE: DELTA 1\n-1,0\n0,x\n1,0\nEND\n")), 8,
       "'x' is not a number"},
  };
  interchange_testing::ExpectReadErrors(&ReadRul, cases);
}

TEST(CreationStampTest, GivesTheUtcDateAndTime) {
  struct Case {
    std::int64_t seconds;
    std::string date;
    std::string time;
  };
  const std::vector<Case> cases = {
      {0, "01-01-1970", "00:00"},          {951782400, "29-02-2000", "00:00"},
      {1798098060, "24-12-2026", "07:41"}, {4133980799, "31-12-2100", "23:59"},
      {-1, "31-12-1969", "23:59"},         {-2208988800, "01-01-1900", "00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const CreationStamp stamp = CreationStampUtc(c.seconds);
    EXPECT_EQ(stamp.date, c.date);
    EXPECT_EQ(stamp.time, c.time);
  }
}

}  // namespace
}  // namespace tolvan::interchange
