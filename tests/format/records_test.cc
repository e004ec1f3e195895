// The record layouts: every reader's columns, conversions and failures, every
// writer's exact bytes over the whole range of each field, and the values
// that a writer refuses because they do not fit their columns.
#include "format/records.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/layout.h"
#include "format/record_file.h"
#include "record_file_fixture.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

using testing_support::GrowthLine;
using testing_support::HeaderLine;
using testing_support::kTerminator;
using testing_support::Lines;
using testing_support::Padded;
using testing_support::PointLine;
using testing_support::SizeNamesLine;
using testing_support::SizeTableLine;
using testing_support::TempDir;
using testing_support::WithNul;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
const std::string kBlanks10(10, ' ');

// A record file writing into a string.
struct SinkFile {
  SinkFile() {
    (void)AttachRecordFile(&file, nullptr);
    file.sink = &text;
  }
  std::string text;
  QRVRecordFile file;
};

using RecordsTest = RecordFileFixture;

// Values of the whole range of a field: half of them uniform, half with a
// random number of digits, so that every width of the decimal text occurs.
std::int64_t RandomIn(std::mt19937_64& random, std::int64_t low,
                      std::int64_t high) {
  for (;;) {
    std::int64_t value;
    if (random() % 2 == 0) {
      value = std::uniform_int_distribution<std::int64_t>(low, high)(random);
    } else {
      std::int64_t limit = 1;
      for (auto digits = 1 + random() % 10; digits > 0; --digits) limit *= 10;
      value = std::uniform_int_distribution<std::int64_t>(0, limit - 1)(random);
      if (random() % 2 == 0) value = -value;
    }
    if (value >= low && value <= high) return value;
  }
}

int RandomInt(std::mt19937_64& random, std::int64_t low, std::int64_t high) {
  return static_cast<int>(RandomIn(random, low, high));
}

// A text of 0 to `width` characters of any byte but NUL and line feed.
std::string RandomText(std::mt19937_64& random, std::size_t width) {
  std::string text(static_cast<std::size_t>(random() % (width + 1)), ' ');
  for (char& c : text) {
    do {
      c = static_cast<char>(random() % 256);
    } while (c == '\0' || c == '\n');
  }
  return text;
}

// Overwrites `width` columns of a printed field with blanks when its value
// is -1, as the writers do with the last two columns.
void BlankMinusOne(std::string* line, std::size_t first_column,
                   std::size_t width, std::int64_t value) {
  if (value == -1) line->replace(first_column - 1 + width - 2, 2, "  ");
}

// ---------------------------------------------------------------------------
// Decimal conversion.

TEST(ParseDecimalTest, ConvertsLikeTheStandardConversion) {
  struct Case {
    const char* text;
    std::int64_t want;
  };
  const Case cases[] = {
      {"", 0},
      {"     ", 0},
      {"12", 12},
      {"   -12", -12},
      {"+7", 7},
      {"\t\v\f\r\n 5", 5},
      {"12ab", 12},
      {"1 2", 1},
      {"-", 0},
      {"+-3", 0},
      {"- 3", 0},
      {"00012", 12},
      {"-0", 0},
      {"9223372036854775807", kInt64Max},
      {"9223372036854775808", kInt64Max},
      {"99999999999999999999999999", kInt64Max},
      {"-9223372036854775808", kInt64Min},
      {"-9223372036854775809", kInt64Min},
      {"-99999999999999999999999999", kInt64Min},
      {"2147483648", 2147483648},
      {"\xa0"
       "5",
       0},  // Only the C locale's white space is skipped.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDecimal(c.text), c.want);
  }
}

TEST(ParseDecimalTest, AgreesWithStrtollOnRandomTexts) {
  std::mt19937_64 random(7);
  const char alphabet[] = " \t+-0123456789999x";
  for (int i = 0; i < 50000; ++i) {
    std::string text(static_cast<std::size_t>(random() % 24), ' ');
    for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
    SCOPED_TRACE("[" + text + "]");
    errno = 0;
    const long long want = std::strtoll(text.c_str(), nullptr, 10);
    ASSERT_EQ(ParseDecimal(text.c_str()), want);
  }
}

// ---------------------------------------------------------------------------
// Point record: reading.

struct PointValues {
  int number, rule;
  std::string attribute;
  int x, y, inter;
  char type;
  int aux, closure;
};

bool operator==(const PointValues& a, const PointValues& b) {
  return a.number == b.number && a.rule == b.rule &&
         a.attribute == b.attribute && a.x == b.x && a.y == b.y &&
         a.inter == b.inter && a.type == b.type && a.aux == b.aux &&
         a.closure == b.closure;
}

std::ostream& operator<<(std::ostream& os, const PointValues& v) {
  return os << "{" << v.number << ", " << v.rule << ", [" << v.attribute
            << "], " << v.x << ", " << v.y << ", " << v.inter << ", '" << v.type
            << "', " << v.aux << ", " << v.closure << "}";
}

// What a failed read must leave in the outputs: the values they held.
const PointValues kUntouchedPoint{11, 22,  "UNCHANGED!", 33, 44,
                                  55, '#', 66,           77};

struct PointReadCase {
  const char* name;
  std::string bytes;  // The whole file.
  int want;
  PointValues values;  // kUntouchedPoint for a failed read.
  bool inter = false;
};

void PrintTo(const PointReadCase& c, std::ostream* os) { *os << c.name; }

class ReadPointRecordTest : public RecordsTest,
                            public testing::WithParamInterface<PointReadCase> {
};

TEST_P(ReadPointRecordTest, ReadsItsColumns) {
  const PointReadCase& c = GetParam();
  QRVRecordFile file;
  OpenBytes(&file, c.bytes);
  PointValues got = kUntouchedPoint;
  char attribute[11];
  std::strcpy(attribute, got.attribute.c_str());
  EXPECT_EQ(
      ReadPointRecord(&file, &got.number, &got.rule, attribute, &got.x, &got.y,
                      &got.inter, &got.type, &got.aux, &got.closure),
      c.want);
  got.attribute = attribute;
  EXPECT_EQ(got, c.values);
  EXPECT_EQ(inter_, c.inter ? 1 : 0);
}

std::string Line(const PointLine& line) { return line.Build() + "\n"; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, ReadPointRecordTest, testing::Values(
    PointReadCase{"Graded",
        Line(PointLine().Number(12).Rule(3).Code("N").At(100, -200).Type('A').Aux(7).Closure("OPEN")),
        1, {12, 3, "N         ", 100, -200, 0, 'A', 7, 1}},
    PointReadCase{"AllBlank", Line(PointLine()),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"CrLfLineEnd", PointLine().Number(5).Type('B').Build() + "\r\n",
        1, {5, -1, kBlanks10, 0, 0, 0, 'B', -1, 0}},
    PointReadCase{"NumberDigitsLeftAreBlank", Line(PointLine().Raw(1, "12")),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"NumberDigitsRight", Line(PointLine().Raw(4, "12")),
        1, {12, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"NumberMinusOneIsBlank", Line(PointLine().Raw(4, "-1")),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"NumbersMinusFive", Line(PointLine().Number(-5).Rule(-5).Aux(-5)),
        1, {-5, -5, kBlanks10, 0, 0, 0, ' ', -5, 0}},
    PointReadCase{"NumberStopsAtGarbage", Line(PointLine().Raw(1, "1x 23")),
        1, {1, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"NumberAfterTab", Line(PointLine().Raw(1, "\t  12")),
        1, {12, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"RuleDigitsLeftAreBlank", Line(PointLine().Raw(6, "7")),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"RuleAtLastColumn", Line(PointLine().Raw(10, "7")),
        1, {-1, 7, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"AuxDigitsLeftAreBlank", Line(PointLine().Raw(47, "7")),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"AttributeAsItStands", Line(PointLine().Code(" A\tN 1")),
        1, {-1, -1, " A\tN 1    ", 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"ClosureBlankIsClosed", Line(PointLine().Closure("")),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 2}},
    PointReadCase{"ClosureNIsNo", Line(PointLine().Closure("NX")),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"ClosureOIsOpen", Line(PointLine().Closure("OPENXY")),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 1}},
    PointReadCase{"ClosureLowerCaseIsClosed", Line(PointLine().Closure("no")),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 2}},
    PointReadCase{"ClosureOtherLetterIsClosed", Line(PointLine().Closure("X")),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 2}},
    PointReadCase{"InterWithLineType", Line(PointLine().Class("INTER").Type('X')),
        1, {-1, -1, kBlanks10, 0, 0, 1, 'X', -1, 0}},
    PointReadCase{"POnlyIsPerim", Line(PointLine().Class("P").Type('X')),
        1, {-1, -1, kBlanks10, 0, 0, 0, 'X', -1, 0}},
    PointReadCase{"BlankClassIsInter", Line(PointLine().Class("").Type('A')),
        1, {-1, -1, kBlanks10, 0, 0, 1, 'A', -1, 0}},
    PointReadCase{"InterMarkFails", Line(PointLine().Number(4).Class("INTER")),
        0, kUntouchedPoint, true},
    PointReadCase{"XYAtTheirLimits", Line(PointLine().At(kInt32Max, -999999999)),
        1, {-1, -1, kBlanks10, static_cast<int>(kInt32Max), -999999999, 0, ' ', -1, 0}},
    PointReadCase{"XYStopAtGarbage", Line(PointLine().Raw(point_record::kX.column(), "  12abc 99").Raw(point_record::kY.column(), "+5")),
        1, {-1, -1, kBlanks10, 12, 5, 0, ' ', -1, 0}},
    PointReadCase{"XYBlankAreZero", Line(PointLine().Raw(point_record::kX.column(), kBlanks10 + kBlanks10)),
        1, {-1, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"XAbove32BitsFails", Line(PointLine().Raw(point_record::kX.column(), "2147483648")),
        0, kUntouchedPoint},
    PointReadCase{"YOfTenNinesFails", Line(PointLine().Raw(point_record::kY.column(), "9999999999")),
        0, kUntouchedPoint},
    PointReadCase{"ClosingRecordAbove32BitsFails",
        Line(PointLine().Raw(point_record::kX.column(), "4294967296").Closure("CLOSED")), 0, kUntouchedPoint},
    PointReadCase{"Terminator", Lines({kTerminator}), 0, kUntouchedPoint},
    PointReadCase{"TerminatorThenText", Lines({kTerminator + " INTER  12"}), 0, kUntouchedPoint},
    PointReadCase{"FortyOneZerosIsARecord", Lines({std::string(41, '0')}),
        1, {0, 0, "0000000000", 0, 0, 1, ' ', -1, 2}},
    PointReadCase{"EmptyLineIsAClosingRecord", "\n",
        1, {-1, -1, kBlanks10, 0, 0, 1, ' ', -1, 2}},
    PointReadCase{"NulInAttributeFails", WithNul(PointLine().Build(), 15) + "\n", 0, kUntouchedPoint},
    PointReadCase{"NulAsLineTypeFails", WithNul(PointLine().Build(), point_record::kLineType.column()) + "\n", 0, kUntouchedPoint},
    PointReadCase{"NulInLastClosureColumnFails", WithNul(PointLine().Build(), point_record::kClosure.end()) + "\n", 0, kUntouchedPoint},
    PointReadCase{"NulAfterTheFieldsIsIgnored", WithNul(PointLine().Number(3).Build(), point_record::kWidth + 1) + "\n",
        1, {3, -1, kBlanks10, 0, 0, 0, ' ', -1, 0}},
    PointReadCase{"OverlongLineFails", Padded(PointLine().Build(), kDataColumns + 2) + "\n", 0, kUntouchedPoint},
    PointReadCase{"LastLineWithoutLineFeedFails", PointLine().Build(), 0, kUntouchedPoint},
    PointReadCase{"EndOfFileFails", "", 0, kUntouchedPoint}),
    [](const testing::TestParamInfo<PointReadCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

// ---------------------------------------------------------------------------
// Point record: writing.

std::string ClosureWord(int closure) {
  return closure == 0 ? "NO" : closure == 1 ? "OPEN" : "CLOSED";
}

// The line the printf format makes of the values, -1 fields blanked.
std::string PrintedPoint(int number, int rule, const std::string& attribute,
                         std::int64_t x, std::int64_t y, int inter, char type,
                         int aux, int closure) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%5d%5d%-10s%10lld%10lld%-5s%c%4d%-6s",
                number, rule, attribute.c_str(), static_cast<long long>(x),
                static_cast<long long>(y), inter != 0 ? "INTER" : "PERIM", type,
                aux, ClosureWord(closure).c_str());
  std::string line = buffer;
  BlankMinusOne(&line, 1, 5, number);
  BlankMinusOne(&line, 6, 5, rule);
  BlankMinusOne(&line, 47, 4, aux);
  return line + kLineEnd;
}

TEST(WritePointRecordTest, WritesTheClosingRecordOfTheExample) {
  SinkFile out;
  ASSERT_TRUE(
      WritePointRecord(&out.file, -1, -1, "", 1000, 2000, 1, 'A', -1, 2));
  //                   1234567890123456789012345678901234567890123456789012345
  EXPECT_EQ(out.text,
            "                          1000      2000INTERA    CLOSED" +
                std::string(kLineEnd));
}

TEST(WritePointRecordTest, WritesMinusOneAsBlanksAndOtherNegativesAsPrinted) {
  SinkFile out;
  ASSERT_TRUE(WritePointRecord(&out.file, -5, -1, "N", -7, 0, 0, 'B', -5, 0));
  //                   1234567890123456789012345678901234567890123456789012345
  EXPECT_EQ(out.text,
            "   -5     N                 -7         0PERIMB  -5NO    " +
                std::string(kLineEnd));
}

TEST(WritePointRecordTest, WritesEachClosureWordAndReadsItBack) {
  struct Case {
    int closure;
    const char* columns;  // Columns 51 to 56 as written.
    int read_back;
  };
  const Case cases[] = {{0, "NO    ", 0},  {1, "OPEN  ", 1}, {2, "CLOSED", 2},
                        {-1, "CLOSED", 2}, {3, "CLOSED", 2}, {99, "CLOSED", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closure);
    SinkFile out;
    ASSERT_TRUE(
        WritePointRecord(&out.file, 1, 1, "", 0, 0, 0, ' ', 0, c.closure));
    EXPECT_EQ(out.text.substr(50), c.columns + std::string(kLineEnd));
    EXPECT_EQ(ClosureOfColumn(c.columns[0]), c.read_back);
  }
}

TEST(WritePointRecordTest, MatchesThePrintfFormatOverTheWholeRange) {
  struct Case {
    int number, rule;
    const char* attribute;
    std::int64_t x, y;
    int inter;
    char type;
    int aux, closure;
  };
  // clang-format off
  const Case boundaries[] = {
      {-9999, -9999, "", -999999999, -999999999, 0, ' ', -999, 0},
      {99999, 99999, "ABCDEFGHIJ", kInt32Max, kInt32Max, 1, 'Z', 9999, 1},
      {-1, -1, "N", -1, -1, 2, '\r', -1, 2},
      {0, 0, " ", 0, 0, -1, '\xff', 0, -7},
      {-10, 10, "A", -10, 10, 0, '\t', -10, 99},
      {9999, -999, "12345", 999999999, -99999999, 1, 'A', 999, 3},
  };
  // clang-format on
  for (const Case& c : boundaries) {
    SinkFile out;
    ASSERT_TRUE(WritePointRecord(&out.file, c.number, c.rule, c.attribute, c.x,
                                 c.y, c.inter, c.type, c.aux, c.closure));
    EXPECT_EQ(out.text, PrintedPoint(c.number, c.rule, c.attribute, c.x, c.y,
                                     c.inter, c.type, c.aux, c.closure));
  }

  std::mt19937_64 random(1);
  for (int i = 0; i < 20000; ++i) {
    const int number = RandomInt(random, -9999, 99999);
    const int rule = RandomInt(random, -9999, 99999);
    const std::string attribute = RandomText(random, 10);
    const std::int64_t x = RandomIn(random, -999999999, kInt32Max);
    const std::int64_t y = RandomIn(random, -999999999, kInt32Max);
    const int inter = static_cast<int>(random() % 3);
    char type;
    do {
      type = static_cast<char>(random() % 256);
    } while (type == '\0' || type == '\n');
    const int aux = RandomInt(random, -999, 9999);
    const int closure = static_cast<int>(random() % 4);
    SinkFile out;
    ASSERT_TRUE(WritePointRecord(&out.file, number, rule, attribute.c_str(), x,
                                 y, inter, type, aux, closure));
    ASSERT_EQ(out.text, PrintedPoint(number, rule, attribute, x, y, inter, type,
                                     aux, closure));
  }
}

TEST_F(RecordsTest, PointRecordsReadBackAsWritten) {
  // clang-format off
  const PointValues values[] = {
      {1, 1, "N         ", 0, 0, 1, 'A', -1, 0},
      {-1, -1, kBlanks10, 1000, 2000, 1, 'A', -1, 2},
      {-5, -1, "A12345    ", -999999999, static_cast<int>(kInt32Max), 0, ' ', -5, 1},
      {99999, 99999, "ABCDEFGHIJ", 7, -7, 0, ' ', 9999, 0},
      {-9999, -9999, "          ", 12, 34, 1, 'G', -999, 2},
      {0, 0, "S\t\r       ", 0, 0, 1, '\xfe', 0, 1},
  };
  // clang-format on
  const std::string path = dir_.Path("points.grd");
  {
    QRVRecordFile out;
    ASSERT_EQ(OpenRecordFile(&out, path.c_str(), "wt"), 1);
    for (const PointValues& v : values) {
      ASSERT_TRUE(WritePointRecord(&out, v.number, v.rule, v.attribute.c_str(),
                                   v.x, v.y, v.inter, v.type, v.aux,
                                   v.closure));
    }
    ASSERT_EQ(CloseRecordFile(&out), 1);
  }
  QRVRecordFile in;
  ASSERT_EQ(OpenRecordFile(&in, path.c_str(), "rt"), 1);
  for (const PointValues& v : values) {
    PointValues got = kUntouchedPoint;
    char attribute[11];
    ASSERT_EQ(
        ReadPointRecord(&in, &got.number, &got.rule, attribute, &got.x, &got.y,
                        &got.inter, &got.type, &got.aux, &got.closure),
        1);
    got.attribute = attribute;
    EXPECT_EQ(got, v);
  }
}

// ---------------------------------------------------------------------------
// Values that do not fit their columns.

// The misfit a writer describes is the field the record check refused: the
// first in column order, its value (a text's length) and its columns.
TEST(RecordMisfitTest, NamesTheFirstFieldTheCheckRefused) {
  const std::string text11(11, 'T');
  const std::string text21(21, 'T');
  struct Case {
    FieldMisfit misfit;
    bool fits;  // What the record's *Fits says.
    const char* field;
    std::int64_t value;
    int width;
  };
  // clang-format off
  const Case cases[] = {
      {PointRecordMisfit(1, 1, "", 0, 0, 'A', 0), PointRecordFits(1, 1, "", 0, 0, 'A', 0), nullptr, 0, 0},
      {PointRecordMisfit(100000, 100000, "", 0, 0, 'A', 0), PointRecordFits(100000, 100000, "", 0, 0, 'A', 0), "point number", 100000, 5},
      {PointRecordMisfit(1, -10000, "", 0, 0, 'A', 0), PointRecordFits(1, -10000, "", 0, 0, 'A', 0), "rule number", -10000, 5},
      {PointRecordMisfit(1, 1, text11.c_str(), 0, 0, 'A', 0), PointRecordFits(1, 1, text11.c_str(), 0, 0, 'A', 0), "attribute code", 11, 10},
      {PointRecordMisfit(1, 1, "", -1000000000, kInt32Max + 1, 'A', 0), PointRecordFits(1, 1, "", -1000000000, kInt32Max + 1, 'A', 0), "x", -1000000000, 10},
      {PointRecordMisfit(1, 1, "", 0, kInt32Max + 1, 'A', 0), PointRecordFits(1, 1, "", 0, kInt32Max + 1, 'A', 0), "y", kInt32Max + 1, 10},
      {PointRecordMisfit(1, 1, "", 0, 0, '\n', 10000), PointRecordFits(1, 1, "", 0, 0, '\n', 10000), "line type", 1, 1},
      {PointRecordMisfit(1, 1, "", 0, 0, 'A', 10000), PointRecordFits(1, 1, "", 0, 0, 'A', 10000), "auxiliary number", 10000, 4},
      {HeaderRecordMisfit("", text21.c_str(), "", 10000, 0, 0), HeaderRecordFits("", text21.c_str(), "", 10000, 0, 0), "header text 2", 21, 20},
      {HeaderRecordMisfit("", "", "", 0, 0, 100), HeaderRecordFits("", "", "", 0, 0, 100), "header number 3", 100, 2},
      {SizeTableHeaderMisfit("", "SEVENXX", 1000000, 0), SizeTableHeaderFits("", "SEVENXX", 1000000, 0), "size-table label", 7, 6},
      {SizeTableHeaderMisfit("", "", 1000000, 0), SizeTableHeaderFits("", "", 1000000, 0), "size step", 1000000, 6},
      {GrowthNumbersMisfit(1, 100000), GrowthNumbersFit(1, 100000), "rule number", 100000, 5},
      {PositionMisfit(0, -1000000000), CoordinateFits(-1000000000), "y", -1000000000, 10},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field != nullptr ? c.field : "none");
    EXPECT_EQ(c.fits, c.field == nullptr);
    EXPECT_EQ(static_cast<bool>(c.misfit), c.field != nullptr);
    if (c.field == nullptr) continue;
    EXPECT_STREQ(c.misfit.field, c.field);
    EXPECT_EQ(c.misfit.value, c.value);
    EXPECT_EQ(c.misfit.width, c.width);
  }
  const SizeNameSlot names[3] = {"S", "SEVENX", "M"};
  int index = -1;
  EXPECT_FALSE(SizeNamesMisfit(3, names, &index));
  SizeNameSlot long_names[2] = {"S", "M"};
  std::memcpy(long_names[1], "SEVENXX", 7);  // Seven characters, no NUL.
  const FieldMisfit name = SizeNamesMisfit(2, long_names, &index);
  ASSERT_TRUE(name);
  EXPECT_STREQ(name.field, "size name");
  EXPECT_EQ(name.value, 7);
  EXPECT_EQ(index, 1);
}

struct RefusalCase {
  const char* name;
  std::function<bool(QRVRecordFile*)> write;
};

TEST(RecordWritersTest, RefuseValuesThatDoNotFitAndWriteNothing) {
  const char names[2][7] = {"ABCDEF", "S"};
  char long_name[2][7];
  std::memcpy(long_name, names, sizeof names);
  std::memset(long_name[1], 'L', 7);  // Seven characters and no NUL.
  const auto point = [](int number, int rule, const char* attribute,
                        std::int64_t x, std::int64_t y, char type, int aux) {
    return [=](QRVRecordFile* f) {
      return WritePointRecord(f, number, rule, attribute, x, y, 1, type, aux,
                              0);
    };
  };
  const auto growth = [](int number, int rule, const char* name, std::int64_t x,
                         std::int64_t y) {
    return [=](QRVRecordFile* f) {
      return WriteGrowthRecord(f, number, rule, name, x, y);
    };
  };
  const auto header = [](const char* text, int n1, int n2, int n3) {
    return [=](QRVRecordFile* f) {
      return WriteHeaderRecord(f, text, "", "", 0, n1, n2, n3);
    };
  };
  const auto table = [](const char* digitizer, const char* label, int step,
                        int count) {
    return [=](QRVRecordFile* f) {
      return WriteSizeTableHeader(f, 0, digitizer, label, step, count);
    };
  };
  const std::string text21(21, 'T');
  const std::string text11(11, 'T');
  // clang-format off
  const RefusalCase cases[] = {
      {"point number 100000", point(100000, 1, "", 0, 0, 'A', 0)},
      {"point number -10000", point(-10000, 1, "", 0, 0, 'A', 0)},
      {"rule number 100000", point(1, 100000, "", 0, 0, 'A', 0)},
      {"rule number -10000", point(1, -10000, "", 0, 0, 'A', 0)},
      {"attribute of 11", point(1, 1, text11.c_str(), 0, 0, 'A', 0)},
      {"attribute with line feed", point(1, 1, "A\nB", 0, 0, 'A', 0)},
      {"x above 32 bits", point(1, 1, "", kInt32Max + 1, 0, 'A', 0)},
      {"x of eleven columns", point(1, 1, "", -1000000000, 0, 'A', 0)},
      {"x of 32-bit minimum", point(1, 1, "", kInt32Min, 0, 'A', 0)},
      {"y above 32 bits", point(1, 1, "", 0, kInt32Max + 1, 'A', 0)},
      {"y of eleven columns", point(1, 1, "", 0, -1000000000, 'A', 0)},
      {"line type NUL", point(1, 1, "", 0, 0, '\0', 0)},
      {"line type line feed", point(1, 1, "", 0, 0, '\n', 0)},
      {"aux 10000", point(1, 1, "", 0, 0, 'A', 10000)},
      {"aux -1000", point(1, 1, "", 0, 0, 'A', -1000)},
      {"growth number 100000", growth(100000, 1, "S", 0, 0)},
      {"growth number -10000", growth(-10000, 1, "S", 0, 0)},
      {"growth rule 100000", growth(1, 100000, "S", 0, 0)},
      {"growth rule -10000", growth(1, -10000, "S", 0, 0)},
      {"growth name of 7", growth(1, 1, "SEVENXX", 0, 0)},
      {"growth x above 32 bits", growth(1, 1, "S", kInt32Max + 1, 0)},
      {"growth x of eleven columns", growth(1, 1, "S", -1000000000, 0)},
      {"growth y above 32 bits", growth(1, 1, "S", 0, std::int64_t{1} << 40)},
      {"growth y of eleven columns", growth(1, 1, "S", 0, kInt64Min)},
      {"header text of 21", header(text21.c_str(), 0, 0, 0)},
      {"header number 1 of 10000", header("", 10000, 0, 0)},
      {"header number 1 of -1000", header("", -1000, 0, 0)},
      {"header number 2 of 1000", header("", 0, 1000, 0)},
      {"header number 2 of -100", header("", 0, -100, 0)},
      {"header number 3 of 100", header("", 0, 0, 100)},
      {"header number 3 of -10", header("", 0, 0, -10)},
      {"header text 3 of 21", [&](QRVRecordFile* f) {
         return WriteHeaderRecord(f, "", "", text21.c_str(), 0, 0, 0, 0); }},
      {"digitizer of 21", table(text21.c_str(), "", 2, 1)},
      {"label of 7", table("", "LABEL77", 2, 1)},
      {"size step 1000000", table("", "", 1000000, 1)},
      {"size step -100000", table("", "", -100000, 1)},
      {"size count 1000000", table("", "", 2, 1000000)},
      {"size count -100000", table("", "", 2, -100000)},
      {"size name of 7", [&](QRVRecordFile* f) { return WriteSizeNames(f, 2, long_name); }},
      {"size name count 0", [&](QRVRecordFile* f) { return WriteSizeNames(f, 0, names); }},
      {"size name count 11", [&](QRVRecordFile* f) { return WriteSizeNames(f, 11, names); }},
  };
  // clang-format on
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    SinkFile out;
    std::strcpy(out.file.line, "BEFORE");
    EXPECT_FALSE(c.write(&out.file));
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(out.file.line_count, 0);
    EXPECT_STREQ(out.file.line, "BEFORE");
  }
}

// ---------------------------------------------------------------------------
// Header record.

struct HeaderValues {
  std::string text1, text2, text3;
  int mirrored, number1, number2, number3;
};

bool operator==(const HeaderValues& a, const HeaderValues& b) {
  return a.text1 == b.text1 && a.text2 == b.text2 && a.text3 == b.text3 &&
         a.mirrored == b.mirrored && a.number1 == b.number1 &&
         a.number2 == b.number2 && a.number3 == b.number3;
}

std::ostream& operator<<(std::ostream& os, const HeaderValues& v) {
  return os << "{[" << v.text1 << "], [" << v.text2 << "], [" << v.text3
            << "], " << v.mirrored << ", " << v.number1 << ", " << v.number2
            << ", " << v.number3 << "}";
}

const std::string kText20(20, ' ');

// The outputs' contents before the read.
const HeaderValues kUntouchedHeader{"OLD1", "OLD2", "OLD3", 8, 9, 10, 11};

HeaderValues ReadHeader(QRVRecordFile* file, int* result) {
  char text[3][21];
  std::strcpy(text[0], kUntouchedHeader.text1.c_str());
  std::strcpy(text[1], kUntouchedHeader.text2.c_str());
  std::strcpy(text[2], kUntouchedHeader.text3.c_str());
  HeaderValues got = kUntouchedHeader;
  *result = ReadHeaderRecord(file, text[0], text[1], text[2], &got.mirrored,
                             &got.number1, &got.number2, &got.number3);
  got.text1 = text[0];
  got.text2 = text[1];
  got.text3 = text[2];
  return got;
}

TEST_F(RecordsTest, ReadHeaderRecordReadsItsColumns) {
  struct Case {
    const char* name;
    std::string bytes;
    int want;
    HeaderValues values;
    bool inter = false;
  };
  const std::string full =
      HeaderLine("FRONT", "SIZE 38", "WOOL", "CLOSED", 7, 12, 3);
  // clang-format off
  const Case cases[] = {
      {"full", full + "\n", 1,
       {Padded("FRONT", 20), Padded("SIZE 38", 20), Padded("WOOL", 20), 0, 7, 12, 3}},
      {"crlf", full + "\r\n", 1,
       {Padded("FRONT", 20), Padded("SIZE 38", 20), Padded("WOOL", 20), 0, 7, 12, 3}},
      {"short line reads blanks", "PIECE\n", 1,
       {Padded("PIECE", 20), kText20, kText20, 1, 0, 0, 0}},
      {"flag C alone", HeaderLine("", "", "", "C") + "\n", 1,
       {kText20, kText20, kText20, 0, 0, 0, 0}},
      {"flag MIRRORED", HeaderLine("", "", "", "MIRRORED") + "\n", 1,
       {kText20, kText20, kText20, 1, 0, 0, 0}},
      {"flag lower case", HeaderLine("", "", "", "closed") + "\n", 1,
       {kText20, kText20, kText20, 1, 0, 0, 0}},
      {"flag blank", HeaderLine("", "", "", "") + "\n", 1,
       {kText20, kText20, kText20, 1, 0, 0, 0}},
      {"numbers as written",
       Padded("", header_record::kNumber1.offset) + "0007" "7  " "7 " "\n", 1,
       {kText20, kText20, kText20, 1, 7, 7, 7}},
      {"negative numbers", Padded("", header_record::kNumber1.offset) + "-005" "-5 " "-5" "\n", 1,
       {kText20, kText20, kText20, 1, -5, -5, -5}},
      {"of 80 columns", Padded(full, kDataColumns) + "Z\n", 1,
       {Padded("FRONT", 20), Padded("SIZE 38", 20), Padded("WOOL", 20), 0, 7, 12, 3}},
      {"inter mark in text 3", HeaderLine("A", "B", "INTER 3") + "\n", 0,
       kUntouchedHeader, true},
      {"nul in text 2 keeps text 1 and the start of text 2",
       WithNul(full, 24) + "\n", 0,
       {Padded("FRONT", 20), "SIZ", "OLD3", 8, 9, 10, 11}},
      {"nul in number 2 keeps the texts",
       WithNul(full, 76) + "\n", 0,
       {Padded("FRONT", 20), Padded("SIZE 38", 20), Padded("WOOL", 20), 8, 9, 10, 11}},
      {"nul in flag column 65", WithNul(full, 65) + "\n", 0,
       {Padded("FRONT", 20), Padded("SIZE 38", 20), Padded("WOOL", 20), 8, 9, 10, 11}},
      {"overlong", Padded(full, kDataColumns + 2) + "\n", 0, kUntouchedHeader},
      {"no line feed", full, 0, kUntouchedHeader},
      {"empty file", "", 0, kUntouchedHeader},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inter_ = 0;
    QRVRecordFile file;
    OpenBytes(&file, c.bytes);
    int result = -1;
    EXPECT_EQ(ReadHeader(&file, &result), c.values);
    EXPECT_EQ(result, c.want);
    EXPECT_EQ(inter_, c.inter ? 1 : 0);
  }
}

std::string PrintedHeader(const std::string& t1, const std::string& t2,
                          const std::string& t3, int mirrored, int n1, int n2,
                          int n3) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%-20s%-20s%-20s%-10s%04d%-3d%-2d",
                t1.c_str(), t2.c_str(), t3.c_str(),
                mirrored != 0 ? "MIRRORED" : "CLOSED", n1, n2, n3);
  return buffer + std::string(kLineEnd);
}

TEST(WriteHeaderRecordTest, WritesNumbersZeroPaddedAndLeftAligned) {
  SinkFile out;
  ASSERT_TRUE(WriteHeaderRecord(&out.file, "FRONT", "", "WOOL", 5, 7, 7, 7));
  EXPECT_EQ(out.text, Padded("FRONT", 40) + Padded("WOOL", 20) +
                          "MIRRORED  0007"
                          "7  "
                          "7 " +
                          kLineEnd);
}

TEST(WriteHeaderRecordTest, MatchesThePrintfFormatOverTheWholeRange) {
  std::mt19937_64 random(2);
  const int boundaries[][3] = {{-999, -99, -9}, {9999, 999, 99}, {-1, -1, -1},
                               {0, 0, 0},       {-10, -10, 10},  {10, 10, -1}};
  for (const auto& n : boundaries) {
    SinkFile out;
    ASSERT_TRUE(WriteHeaderRecord(&out.file, "", "T", Padded("", 20).c_str(), 0,
                                  n[0], n[1], n[2]));
    EXPECT_EQ(out.text,
              PrintedHeader("", "T", Padded("", 20), 0, n[0], n[1], n[2]));
  }
  for (int i = 0; i < 20000; ++i) {
    const std::string t1 = RandomText(random, 20);
    const std::string t2 = RandomText(random, 20);
    const std::string t3 = RandomText(random, 20);
    const int mirrored = static_cast<int>(random() % 3) - 1;
    const int n1 = RandomInt(random, -999, 9999);
    const int n2 = RandomInt(random, -99, 999);
    const int n3 = RandomInt(random, -9, 99);
    SinkFile out;
    ASSERT_TRUE(WriteHeaderRecord(&out.file, t1.c_str(), t2.c_str(), t3.c_str(),
                                  mirrored, n1, n2, n3));
    ASSERT_EQ(out.text, PrintedHeader(t1, t2, t3, mirrored, n1, n2, n3));
  }
}

// ---------------------------------------------------------------------------
// Size-table header record and section terminator.

struct TableValues {
  int alphanumeric;
  std::string digitizer, label;
  int step, count;
};

bool operator==(const TableValues& a, const TableValues& b) {
  return a.alphanumeric == b.alphanumeric && a.digitizer == b.digitizer &&
         a.label == b.label && a.step == b.step && a.count == b.count;
}

std::ostream& operator<<(std::ostream& os, const TableValues& v) {
  return os << "{" << v.alphanumeric << ", [" << v.digitizer << "], ["
            << v.label << "], " << v.step << ", " << v.count << "}";
}

const TableValues kUntouchedTable{8, "OLD DIGITIZER", "OLD", 9, 10};

TEST_F(RecordsTest, ReadSizeTableHeaderReadsItsColumns) {
  struct Case {
    const char* name;
    std::string bytes;
    int want;
    TableValues values;
  };
  const std::string line = SizeTableLine(12, 2, true, "TABLET", "EU");
  const std::string digitizer = Padded("TABLET", 20);
  // clang-format off
  const Case cases[] = {
      {"numeric", line + "\n", 1, {0, digitizer, "    EU", 2, 12}},
      {"alphanumeric", SizeTableLine(3, -4, false, "", "") + "\n", 1,
       {1, kText20, "      ", -4, 3}},
      {"numeric with anything after", "NUMERICXYZ\n", 1,
       {0, kText20, "      ", 0, 0}},
      {"lower case", "numeric\n", 1, {1, kText20, "      ", 0, 0}},
      {"first six letters", "NUMERI\n", 1, {1, kText20, "      ", 0, 0}},
      {"blank", "\n", 1, {1, kText20, "      ", 0, 0}},
      {"nul in the unread columns", WithNul(line, 38) + "\n", 1,
       {0, digitizer, "    EU", 2, 12}},
      {"nul in the label keeps the digitizer", WithNul(line, 35) + "\n", 0,
       {8, digitizer, "    ", 9, 10}},
      {"nul in the count", WithNul(line, 53) + "\n", 0,
       {8, digitizer, "    EU", 9, 10}},
      {"no line feed", line, 0, kUntouchedTable},
      {"end of file", "", 0, kUntouchedTable},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRVRecordFile file;
    OpenBytes(&file, c.bytes);
    TableValues got = kUntouchedTable;
    char digitizer_out[21];
    char label[7];
    std::strcpy(digitizer_out, got.digitizer.c_str());
    std::strcpy(label, got.label.c_str());
    EXPECT_EQ(ReadSizeTableHeader(&file, &got.alphanumeric, digitizer_out,
                                  label, &got.step, &got.count),
              c.want);
    got.digitizer = digitizer_out;
    got.label = label;
    EXPECT_EQ(got, c.values);
  }
}

std::string PrintedTable(int alphanumeric, const std::string& digitizer,
                         const std::string& label, int step, int count) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%-10s%-20s%6s    %6d    %6d",
                alphanumeric == 0 ? "NUMERIC" : "ALPHANUM",
                digitizer.empty() ? "DIGITIZER" : digitizer.c_str(),
                label.c_str(), step, count);
  return kTerminator + kLineEnd + buffer + kLineEnd;
}

TEST(WriteSizeTableHeaderTest, WritesTheTerminatorThenTheRecord) {
  SinkFile out;
  ASSERT_TRUE(WriteSizeTableHeader(&out.file, 0, "", "EU", 2, 1));
  //                              1234567890123456789012345678901234567890123456789012345
  EXPECT_EQ(out.text,
            kTerminator + kLineEnd +
                "NUMERIC   DIGITIZER               EU         2         1" +
                kLineEnd);
  EXPECT_EQ(out.file.line_count, 2);
}

TEST(WriteSizeTableHeaderTest, MatchesThePrintfFormatOverTheWholeRange) {
  std::mt19937_64 random(3);
  const int boundaries[][2] = {
      {-99999, -99999}, {999999, 999999}, {-1, -1}, {0, 0}, {100, 101}};
  for (const auto& n : boundaries) {
    SinkFile out;
    ASSERT_TRUE(WriteSizeTableHeader(&out.file, 1, "D", "", n[0], n[1]));
    EXPECT_EQ(out.text, PrintedTable(1, "D", "", n[0], n[1]));
  }
  for (int i = 0; i < 20000; ++i) {
    const int alphanumeric = static_cast<int>(random() % 3);
    const std::string digitizer = RandomText(random, 20);
    const std::string label = RandomText(random, 6);
    const int step = RandomInt(random, -99999, 999999);
    const int count = RandomInt(random, -99999, 999999);
    SinkFile out;
    ASSERT_TRUE(WriteSizeTableHeader(&out.file, alphanumeric, digitizer.c_str(),
                                     label.c_str(), step, count));
    ASSERT_EQ(out.text,
              PrintedTable(alphanumeric, digitizer, label, step, count));
  }
}

// ---------------------------------------------------------------------------
// Size-name record.

TEST_F(RecordsTest, ReadSizeNamesReadsSixColumnsEach) {
  struct Case {
    const char* name;
    std::string bytes;
    int count;
    int want;
    std::vector<std::string> names;  // All ten slots afterwards.
  };
  const std::vector<std::string> ten = {"    34", "    36", "    38", "    40",
                                        "    42", "    44", "    46", "    48",
                                        "    50", "XXLONG"};
  const std::string line = SizeNamesLine(ten);
  const std::vector<std::string> old(10, "OLD");
  std::vector<std::string> after_nul = {"    34", "    36", "  ",  "OLD",
                                        "OLD",    "OLD",    "OLD", "OLD",
                                        "OLD",    "OLD"};
  // clang-format off
  const Case cases[] = {
      {"ten", line + "\n", 10, 1, ten},
      {"three of ten", line + "\n", 3, 1,
       {"    34", "    36", "    38", "OLD", "OLD", "OLD", "OLD", "OLD", "OLD", "OLD"}},
      {"short line reads blank names", "    34\n", 3, 1,
       {"    34", "      ", "      ", "OLD", "OLD", "OLD", "OLD", "OLD", "OLD", "OLD"}},
      {"nul in name 3 keeps the names before it", WithNul(line, 15) + "\n", 10, 0,
       after_nul},
      {"no line feed", line, 10, 0, old},
      {"count 0 reads nothing", line + "\n", 0, 0, old},
      {"count 11 reads nothing", line + "\n", 11, 0, old},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRVRecordFile file;
    OpenBytes(&file, c.bytes);
    char names[10][7];
    for (auto& name : names) std::strcpy(name, "OLD");
    EXPECT_EQ(ReadSizeNames(&file, c.count, names), c.want);
    for (std::size_t k = 0; k < 10; ++k) {
      EXPECT_EQ(names[k], c.names[k]) << "name " << k + 1;
    }
  }
}

TEST_F(RecordsTest, ReadSizeNamesWithBadCountLeavesTheLineUnread) {
  QRVRecordFile file;
  OpenBytes(&file, "    34\n");
  char names[10][7];
  EXPECT_EQ(ReadSizeNames(&file, 0, names), 0);
  EXPECT_EQ(file.line_count, 0);
  EXPECT_EQ(ReadSizeNames(&file, 1, names), 1);
  EXPECT_STREQ(names[0], "    34");
}

TEST(WriteSizeNamesTest, MatchesThePrintfFormat) {
  std::mt19937_64 random(4);
  for (int i = 0; i < 5000; ++i) {
    const int count = 1 + static_cast<int>(random() % 10);
    char names[10][7] = {};
    std::string want;
    for (int k = 0; k < count; ++k) {
      const std::string name = RandomText(random, 6);
      std::strcpy(names[k], name.c_str());
      char field[8];
      std::snprintf(field, sizeof field, "%6s", name.c_str());
      want += field;
    }
    SinkFile out;
    ASSERT_TRUE(WriteSizeNames(&out.file, count, names));
    ASSERT_EQ(out.text, want + kLineEnd);
  }
}

TEST(WriteSizeNamesTest, WritesSixCharacterNamesUnchanged) {
  const char names[3][7] = {"    34", "XXLONG", "S"};
  SinkFile out;
  ASSERT_TRUE(WriteSizeNames(&out.file, 3, names));
  EXPECT_EQ(out.text, "    34XXLONG     S" + std::string(kLineEnd));
}

// ---------------------------------------------------------------------------
// Growth record.

struct GrowthValues {
  int number, rule;
  std::string size_name;
  int x, y;
};

bool operator==(const GrowthValues& a, const GrowthValues& b) {
  return a.number == b.number && a.rule == b.rule &&
         a.size_name == b.size_name && a.x == b.x && a.y == b.y;
}

std::ostream& operator<<(std::ostream& os, const GrowthValues& v) {
  return os << "{" << v.number << ", " << v.rule << ", [" << v.size_name
            << "], " << v.x << ", " << v.y << "}";
}

const GrowthValues kUntouchedGrowth{11, 22, "OLD", 33, 44};

GrowthValues ReadGrowth(QRVRecordFile* file, int* result) {
  GrowthValues got = kUntouchedGrowth;
  char name[7];
  std::strcpy(name, got.size_name.c_str());
  *result =
      ReadGrowthRecord(file, &got.number, &got.rule, name, &got.x, &got.y);
  got.size_name = name;
  return got;
}

TEST_F(RecordsTest, ReadGrowthRecordReadsItsColumns) {
  struct Case {
    const char* name;
    std::string bytes;
    int want;
    GrowthValues values;
  };
  const std::string line = GrowthLine(12, 3, "38", 1500, -2500);
  // clang-format off
  const Case cases[] = {
      {"plain", line + "\n", 1, {12, 3, "    38", 1500, -2500}},
      {"blank numbers are zero", GrowthLine(-1, 3, "38", 0, 0).replace(5, 5, "     ") + "\n",
       1, {0, 0, "    38", 0, 0}},
      {"no blank test on the number", "   1 \n", 1, {1, 0, "      ", 0, 0}},
      {"at the 32-bit limits", GrowthLine(1, 1, "S", kInt32Max, -999999999) + "\n",
       1, {1, 1, "     S", static_cast<int>(kInt32Max), -999999999}},
      {"nul in the unread columns", WithNul(line, 18) + "\n", 1,
       {12, 3, "    38", 1500, -2500}},
      {"nul in the size name", WithNul(line, 12) + "\n", 0, kUntouchedGrowth},
      {"nul in y", WithNul(line, 40) + "\n", 0, kUntouchedGrowth},
      {"x above 32 bits", Padded(line.substr(0, growth_record::kX.offset), growth_record::kX.offset) + "2147483648" + "         0\n", 0,
       kUntouchedGrowth},
      {"y of ten nines", Padded(line.substr(0, growth_record::kY.offset), growth_record::kY.offset) + "9999999999\n", 0,
       kUntouchedGrowth},
      {"inter mark", Padded(line, point_record::kLineClass.offset) + "INTER \n", 0, kUntouchedGrowth},
      {"overlong", Padded(line, kDataColumns + 2) + "\n", 0, kUntouchedGrowth},
      {"no line feed", line, 0, kUntouchedGrowth},
      {"end of file", "", 0, kUntouchedGrowth},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRVRecordFile file;
    OpenBytes(&file, c.bytes);
    int result = -1;
    EXPECT_EQ(ReadGrowth(&file, &result), c.values);
    EXPECT_EQ(result, c.want);

    // Without the point number and the size name (the loader's call) the
    // record reads, or fails, the same.
    QRVRecordFile again;
    OpenBytes(&again, c.bytes);
    GrowthValues bare = kUntouchedGrowth;
    EXPECT_EQ(ReadGrowthRecord(&again, nullptr, &bare.rule, nullptr, &bare.x,
                               &bare.y),
              c.want);
    EXPECT_EQ(bare.rule, c.values.rule);
    EXPECT_EQ(bare.x, c.values.x);
    EXPECT_EQ(bare.y, c.values.y);
  }
}

std::string PrintedGrowth(int number, int rule, const std::string& name,
                          std::int64_t x, std::int64_t y) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%5d%5d%6s    %10lld%10lld", number,
                rule, name.c_str(), static_cast<long long>(x),
                static_cast<long long>(y));
  std::string line = buffer;
  BlankMinusOne(&line, 1, 5, number);
  return line + kLineEnd;
}

TEST(WriteGrowthRecordTest, WritesPointNumberMinusOneAsBlanksButNotTheRule) {
  SinkFile out;
  ASSERT_TRUE(WriteGrowthRecord(&out.file, -1, -1, "38", 1, -1));
  //                   1234567890123456789012345678901234567890
  EXPECT_EQ(out.text,
            "        -1    38             1        -1" + std::string(kLineEnd));
}

TEST(WriteGrowthRecordTest, MatchesThePrintfFormatOverTheWholeRange) {
  struct Case {
    int number, rule;
    const char* name;
    std::int64_t x, y;
  };
  const Case boundaries[] = {
      {-9999, -9999, "", -999999999, -999999999},
      {99999, 99999, "SIXSIX", kInt32Max, kInt32Max},
      {-1, -1, "1", -1, -1},
      {0, 0, " ", 0, 0},
  };
  for (const Case& c : boundaries) {
    SinkFile out;
    ASSERT_TRUE(
        WriteGrowthRecord(&out.file, c.number, c.rule, c.name, c.x, c.y));
    EXPECT_EQ(out.text, PrintedGrowth(c.number, c.rule, c.name, c.x, c.y));
  }
  std::mt19937_64 random(5);
  for (int i = 0; i < 20000; ++i) {
    const int number = RandomInt(random, -9999, 99999);
    const int rule = RandomInt(random, -9999, 99999);
    const std::string name = RandomText(random, 6);
    const std::int64_t x = RandomIn(random, -999999999, kInt32Max);
    const std::int64_t y = RandomIn(random, -999999999, kInt32Max);
    SinkFile out;
    ASSERT_TRUE(WriteGrowthRecord(&out.file, number, rule, name.c_str(), x, y));
    ASSERT_EQ(out.text, PrintedGrowth(number, rule, name, x, y));
  }
}

// ---------------------------------------------------------------------------
// A whole file written and read back through the record layer.

TEST_F(RecordsTest, EveryRecordKindReadsBackAsWritten) {
  const std::string path = dir_.Path("whole.grd");
  const char names[2][7] = {"    34", "    36"};
  {
    QRVRecordFile out;
    ASSERT_EQ(OpenRecordFile(&out, path.c_str(), "wt"), 1);
    ASSERT_TRUE(WriteHeaderRecord(&out, "FRONT", "", "WOOL", 1, 12, -3, 4));
    ASSERT_TRUE(WritePointRecord(&out, 7, 1, "N", 0, 0, 1, 'A', -1, 0));
    ASSERT_TRUE(WritePointRecord(&out, -1, -1, "", 0, 0, 1, 'A', -1, 2));
    ASSERT_TRUE(WriteSizeTableHeader(&out, 0, "TABLET", "EU", 2, 2));
    ASSERT_TRUE(WriteSizeNames(&out, 2, names));
    ASSERT_TRUE(WriteGrowthRecord(&out, 7, 1, "    34", -10, 20));
    ASSERT_TRUE(
        WriteGrowthRecord(&out, -1, 2, "    36", kInt32Max, -999999999));
    ASSERT_FALSE(out.write_failed);
    ASSERT_EQ(CloseRecordFile(&out), 1);
  }

  QRVRecordFile in;
  ASSERT_EQ(OpenRecordFile(&in, path.c_str(), "rt"), 1);
  int result = 0;
  EXPECT_EQ(ReadHeader(&in, &result),
            (HeaderValues{Padded("FRONT", 20), kText20, Padded("WOOL", 20), 1,
                          12, -3, 4}));
  EXPECT_EQ(result, 1);

  PointValues p = kUntouchedPoint;
  char attribute[11];
  ASSERT_EQ(ReadPointRecord(&in, &p.number, &p.rule, attribute, &p.x, &p.y,
                            &p.inter, &p.type, &p.aux, &p.closure),
            1);
  p.attribute = attribute;
  EXPECT_EQ(p, (PointValues{7, 1, "N         ", 0, 0, 1, 'A', -1, 0}));
  ASSERT_EQ(ReadPointRecord(&in, &p.number, &p.rule, attribute, &p.x, &p.y,
                            &p.inter, &p.type, &p.aux, &p.closure),
            1);
  EXPECT_EQ(p.closure, 2);
  // The section terminator ends section 2.
  EXPECT_EQ(ReadPointRecord(&in, &p.number, &p.rule, attribute, &p.x, &p.y,
                            &p.inter, &p.type, &p.aux, &p.closure),
            0);
  EXPECT_EQ(IsSectionTerminator(&in), 1);

  TableValues t{};
  char digitizer[21];
  char label[7];
  ASSERT_EQ(ReadSizeTableHeader(&in, &t.alphanumeric, digitizer, label, &t.step,
                                &t.count),
            1);
  t.digitizer = digitizer;
  t.label = label;
  EXPECT_EQ(t, (TableValues{0, Padded("TABLET", 20), "    EU", 2, 2}));

  char read_names[2][7];
  ASSERT_EQ(ReadSizeNames(&in, 2, read_names), 1);
  EXPECT_STREQ(read_names[0], "    34");
  EXPECT_STREQ(read_names[1], "    36");

  EXPECT_EQ(ReadGrowth(&in, &result), (GrowthValues{7, 1, "    34", -10, 20}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(
      ReadGrowth(&in, &result),
      (GrowthValues{0, 2, "    36", static_cast<int>(kInt32Max), -999999999}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadGrowth(&in, &result), kUntouchedGrowth);
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace tolvan
