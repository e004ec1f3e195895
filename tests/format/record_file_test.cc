// The line layer: what one read makes of every shape of line, line ends,
// the INTER mark, the section terminator, field copies, writing and closing.
#include "format/record_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/layout.h"
#include "record_file_fixture.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

constexpr auto kColumns = static_cast<std::size_t>(kDataColumns);
constexpr auto kLineClassOffset =
    static_cast<std::size_t>(point_record::kLineClass.offset);

// What the line buffer must hold after reading a line whose first characters
// are `text`: its first 79 characters, padded with blanks.
std::string Buffer(std::string text) {
  text.resize(kColumns, ' ');
  return text;
}

std::string BufferOf(const QRVRecordFile& file) {
  return std::string(file.line, kColumns);
}

// `count` characters cycling through the printable ASCII set from `first`.
std::string Chars(std::size_t count, char first = 'A') {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += static_cast<char>(' ' + (first - ' ' + static_cast<int>(i)) % 95);
  }
  return text;
}

// A line of `width` characters with the word in columns 41 to 45 and `after`
// in column 46.
std::string WithClassWord(const std::string& word, char after,
                          std::size_t width = 56) {
  std::string line = Chars(kLineClassOffset) + word + after;
  line.resize(width, 'x');
  return line;
}

using RecordFileTest = RecordFileFixture;

// ---------------------------------------------------------------------------
// Line shapes.

struct Read {
  std::string text;  // First characters of the line buffer; blanks follow.
  int result;
};

struct LineShapeCase {
  const char* name;
  std::string bytes;
  std::vector<Read> reads;  // Successive reads of the file.
  bool inter = false;       // Whether the INTER flag ends up raised.
};

void PrintTo(const LineShapeCase& c, std::ostream* os) { *os << c.name; }

class LineShapeTest : public RecordFileTest,
                      public testing::WithParamInterface<LineShapeCase> {};

TEST_P(LineShapeTest, ReadsEachLineAsTheLineLayerDefines) {
  const LineShapeCase& c = GetParam();
  QRVRecordFile file;
  OpenBytes(&file, c.bytes);
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i + 1));
    EXPECT_EQ(ReadRecordLine(&file), c.reads[i].result);
    EXPECT_EQ(BufferOf(file), Buffer(c.reads[i].text));
    EXPECT_EQ(file.line[kColumns], '\0');
  }
  EXPECT_EQ(inter_, c.inter ? 1 : 0);
}

const std::string k80 = Chars(80);
const std::string k81 = Chars(81);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Shapes, LineShapeTest, testing::Values(
    LineShapeCase{"EmptyFile", "", {{"", 0}, {"", 0}}},
    LineShapeCase{"EmptyLine", "\n", {{"", 1}, {"", 0}}},
    LineShapeCase{"ShortLine", "ABC\nDEF\n", {{"ABC", 1}, {"DEF", 1}, {"", 0}}},
    LineShapeCase{"Of78", Chars(78) + "\n", {{Chars(78), 1}}},
    LineShapeCase{"Of79", Chars(79) + "\n", {{Chars(79), 1}, {"", 0}}},
    LineShapeCase{"Of80DropsColumn80", k80 + "\nNEXT\n",
                  {{Chars(79), 1}, {"NEXT", 1}}},
    LineShapeCase{"Of81FailsAndLeavesItsLineFeed", k81 + "\nNEXT\n",
                  {{Chars(79), 0}, {"", 1}, {"NEXT", 1}}},
    LineShapeCase{"Of82RestIsTheNextLine", Chars(82) + "\n",
                  {{Chars(79), 0}, {Chars(82).substr(81), 1}, {"", 0}}},
    LineShapeCase{"Of200InPieces", Chars(200) + "\n",
                  {{Chars(79), 0}, {Chars(200).substr(81, 79), 0},
                   {Chars(200).substr(162), 1}, {"", 0}}},
    LineShapeCase{"NoFinalLineFeed", "ABC\nDEF", {{"ABC", 1}, {"DEF", 0}, {"", 0}}},
    LineShapeCase{"Of80WithoutLineFeed", k80, {{Chars(79), 0}, {"", 0}}},
    LineShapeCase{"Of81WithoutLineFeed", k81, {{Chars(79), 0}, {"", 0}}},
    LineShapeCase{"NulAndFFAreCharacters", std::string("A\0B\xff\x01", 5) + "\n",
                  {{std::string("A\0B\xff\x01", 5), 1}}},
    LineShapeCase{"CtrlZIsACharacter", "A\x1a" "B\nC\n", {{"A\x1a" "B", 1}, {"C", 1}}},
    LineShapeCase{"CrLfIsALineEnd", "ABC\r\nDEF\r\n", {{"ABC", 1}, {"DEF", 1}, {"", 0}}},
    LineShapeCase{"CrLfAlone", "\r\n", {{"", 1}}},
    LineShapeCase{"Of79CrLf", Chars(79) + "\r\n", {{Chars(79), 1}, {"", 0}}},
    LineShapeCase{"Of80CrLfReads", k80 + "\r\nNEXT\n", {{Chars(79), 1}, {"NEXT", 1}}},
    LineShapeCase{"Of81CrLfFails", k81 + "\r\nNEXT\n",
                  {{Chars(79), 0}, {"", 1}, {"NEXT", 1}}},
    LineShapeCase{"Of80AndCrWithoutLineFeed", k80 + "\rX\n",
                  {{Chars(79), 0}, {"X", 1}}},
    LineShapeCase{"CrInsideIsACharacter", "A\rB\n", {{"A\rB", 1}}},
    LineShapeCase{"CrAtEndOfFileIsACharacter", "ABC\r", {{"ABC\r", 0}}},
    LineShapeCase{"OnlyTheLastCrBelongsToTheEnd", "A\r\r\n", {{"A\r", 1}}},
    LineShapeCase{"InterMark", WithClassWord("INTER", ' ') + "\nNEXT\n",
                  {{WithClassWord("INTER", ' '), 0}, {"NEXT", 1}}, true},
    LineShapeCase{"InterMarkAtTheLineEnd", Chars(40) + "INTER\n",
                  {{Chars(40) + "INTER", 0}}, true},
    LineShapeCase{"InterMarkBeforeCrLf", Chars(40) + "INTER\r\n",
                  {{Chars(40) + "INTER", 0}}, true},
    LineShapeCase{"InterMarkOnOverlongLine", WithClassWord("INTER", ' ', 90) + "\n",
                  {{WithClassWord("INTER", ' ', 79), 0},
                   {WithClassWord("INTER", ' ', 90).substr(81), 1}}, true},
    LineShapeCase{"InterMarkWithoutLineFeed", WithClassWord("INTER", ' '),
                  {{WithClassWord("INTER", ' '), 0}}, true},
    LineShapeCase{"InterThenLetter", WithClassWord("INTER", 'X') + "\n",
                  {{WithClassWord("INTER", 'X'), 1}}},
    LineShapeCase{"InterThenDigit", WithClassWord("INTER", '7') + "\n",
                  {{WithClassWord("INTER", '7'), 1}}},
    LineShapeCase{"InterThenTab", WithClassWord("INTER", '\t') + "\n",
                  {{WithClassWord("INTER", '\t'), 1}}},
    LineShapeCase{"LowerCaseInter", WithClassWord("inter", ' ') + "\n",
                  {{WithClassWord("inter", ' '), 1}}},
    LineShapeCase{"InterOneColumnEarly", Chars(39) + "INTER \n",
                  {{Chars(39) + "INTER ", 1}}}),
    [](const testing::TestParamInfo<LineShapeCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

// The reading rules of docs/format.md ("Lines", "Reading"), applied one
// character at a time, with a carriage return before a line feed taken as
// part of the line end. Returns the buffer and the result of each read until
// the bytes are used up.
std::vector<std::pair<std::string, int>> ReferenceReads(
    const std::string& bytes) {
  std::vector<std::pair<std::string, int>> reads;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::string text;
    std::size_t stored = 0;
    int result = 0;
    while (pos < bytes.size()) {
      const char c = bytes[pos];
      if (c == '\n' ||
          (c == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n')) {
        pos += c == '\n' ? 1 : 2;
        result = 1;
        break;
      }
      ++pos;
      if (stored == 80) break;
      if (stored < kColumns) text += c;
      ++stored;
    }
    text = Buffer(text);
    if (HasInterMark(text.c_str())) result = 0;
    reads.emplace_back(text, result);
  }
  return reads;
}

// Lines of every length around the limits, with every line end, in files
// large enough that lines and their CR LF pairs straddle the read-ahead
// blocks at many offsets.
TEST_F(RecordFileTest, LongFilesReadLikeTheCharacterByCharacterAlgorithm) {
  std::mt19937 random(20240611);
  const char* const ends[] = {"\n", "\r\n", "\r", "\r\r\n", ""};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string bytes;
    while (bytes.size() < 70000) {
      const auto length = std::uniform_int_distribution<std::size_t>(
          round % 2 == 0 ? 0 : 76, round % 2 == 0 ? 130 : 84)(random);
      std::string line = Chars(length, static_cast<char>('!' + round));
      if (length > 46 && random() % 8 == 0) {
        line.replace(kLineClassOffset, 6, "INTER ");
      }
      if (length > 0 && random() % 16 == 0) line[random() % length] = '\0';
      bytes += line;
      bytes += ends[random() % 4];
    }
    // Lines whose end falls exactly on a read-ahead boundary.
    bytes.insert(sizeof(QRVRecordFile::read_buffer) - 1, "\r\n");
    bytes += ends[round % 5];

    const auto expected = ReferenceReads(bytes);
    QRVRecordFile file;
    OpenBytes(&file, bytes);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const int result = ReadRecordLine(&file);
      ASSERT_EQ(BufferOf(file), expected[i].first) << "read " << i + 1;
      ASSERT_EQ(result, expected[i].second) << "read " << i + 1;
    }
    EXPECT_EQ(ReadRecordLine(&file), 0);
    EXPECT_EQ(BufferOf(file), Buffer(""));
  }
}

TEST_F(RecordFileTest, InterMarkWithoutFlagStillFailsTheRead) {
  QRVRecordFile file;
  OpenBytes(&file, WithClassWord("INTER", ' ') + "\n");
  file.inter_flag = nullptr;
  EXPECT_EQ(ReadRecordLine(&file), 0);
}

TEST_F(RecordFileTest, LineEndedTellsWhetherTheLineFeedWasMet) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ended;
  };
  const Case cases[] = {
      {"line feed", "A\n", true},
      {"CR LF", "A\r\n", true},
      {"INTER mark with its line feed", WithClassWord("INTER", ' ') + "\n",
       true},
      {"overlong", k81 + "\n", false},
      {"end of file", "A", false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRVRecordFile file;
    OpenBytes(&file, c.bytes);
    (void)ReadRecordLine(&file);
    EXPECT_EQ(file.line_ended, c.ended);
  }
}

TEST_F(RecordFileTest, LineCountStartsAtZeroAndCountsFailedReads) {
  QRVRecordFile file;
  OpenBytes(&file, "A\n" + k81 + "\n");
  EXPECT_EQ(file.line_count, 0);
  EXPECT_STREQ(file.line, "");
  EXPECT_EQ(ReadRecordLine(&file), 1);
  EXPECT_EQ(ReadRecordLine(&file), 0);
  EXPECT_EQ(ReadRecordLine(&file), 1);
  EXPECT_EQ(ReadRecordLine(&file), 0);  // End of file.
  EXPECT_EQ(file.line_count, 4);
}

// ---------------------------------------------------------------------------
// Opening and closing.

TEST_F(RecordFileTest, OpenOfMissingFileFailsAndCloseThenSucceeds) {
  QRVRecordFile file;
  EXPECT_EQ(OpenRecordFile(&file, dir_.Path("missing.grd").c_str(), "rt"), 0);
  EXPECT_EQ(file.stream, nullptr);
  EXPECT_EQ(CloseRecordFile(&file), 1);
  EXPECT_EQ(CloseRecordFile(&file), 1);
}

TEST_F(RecordFileTest, FolderCannotBeOpenedForReading) {
  const std::string folder = dir_.Path("folder.grd");
  std::filesystem::create_directory(folder);
  QRVRecordFile file;
  EXPECT_EQ(OpenRecordFile(&file, folder.c_str(), "rt"), 0);
  EXPECT_EQ(file.stream, nullptr);
  EXPECT_EQ(OpenRecordFile(&file, folder.c_str(), "wt"), 0);
  EXPECT_EQ(file.stream, nullptr);
  EXPECT_EQ(CloseRecordFile(&file), 1);
}

TEST_F(RecordFileTest, CloseOfNeverOpenedFileSucceeds) {
  QRVRecordFile file;
  EXPECT_EQ(CloseRecordFile(&file), 1);
}

TEST_F(RecordFileTest, WriteModeCreatesOrTruncatesAndWritesLineFeeds) {
  const std::string path = dir_.Write("out.grd", "old content\nmore\n");
  QRVRecordFile file;
  ASSERT_EQ(OpenRecordFile(&file, path.c_str(), "wt"), 1);
  EXPECT_EQ(file.line_count, 0);
  std::strcpy(file.line, "FIRST");
  EXPECT_EQ(WriteRecordLine(&file), 1);
  file.line[0] = '\0';
  EXPECT_EQ(WriteRecordLine(&file), 1);  // An empty buffer is an empty line.
  std::strcpy(file.line, "A\rB");
  EXPECT_EQ(WriteRecordLine(&file), 1);
  EXPECT_EQ(file.line_count, 3);
  EXPECT_EQ(CloseRecordFile(&file), 1);
  EXPECT_EQ(file.stream, nullptr);
  EXPECT_EQ(ReadFileBytes(path),
            std::string("FIRST") + kLineEnd + kLineEnd + "A\rB" + kLineEnd);

  const std::string fresh = dir_.Path("new.grd");
  ASSERT_EQ(OpenRecordFile(&file, fresh.c_str(), "wt"), 1);
  EXPECT_EQ(CloseRecordFile(&file), 1);
  EXPECT_EQ(ReadFileBytes(fresh), "");
}

TEST_F(RecordFileTest, WrittenLinesReadBack) {
  const std::string path = dir_.Path("round.grd");
  const std::string lines[] = {"", "X", Chars(79), std::string(40, '0')};
  {
    QRVRecordFile out;
    ASSERT_EQ(OpenRecordFile(&out, path.c_str(), "wt"), 1);
    for (const std::string& line : lines) {
      std::strcpy(out.line, line.c_str());
      ASSERT_EQ(WriteRecordLine(&out), 1);
    }
    ASSERT_EQ(CloseRecordFile(&out), 1);
  }
  QRVRecordFile in;
  ASSERT_EQ(OpenRecordFile(&in, path.c_str(), "rt"), 1);
  for (const std::string& line : lines) {
    EXPECT_EQ(ReadRecordLine(&in), 1);
    EXPECT_EQ(BufferOf(in), Buffer(line));
  }
  EXPECT_EQ(ReadRecordLine(&in), 0);
}

TEST_F(RecordFileTest, DestructorClosesAnOwnedStream) {
  const std::string path = dir_.Path("out.grd");
  {
    QRVRecordFile file;
    ASSERT_EQ(OpenRecordFile(&file, path.c_str(), "wt"), 1);
    std::strcpy(file.line, "KEPT");
    ASSERT_EQ(WriteRecordLine(&file), 1);
  }  // The close flushes the buffered line.
  EXPECT_EQ(ReadFileBytes(path), std::string("KEPT") + kLineEnd);
}

TEST_F(RecordFileTest, AttachedStreamIsLeftOpen) {
  const std::string path = dir_.Path("attached.grd");
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  {
    QRVRecordFile file;
    ASSERT_EQ(AttachRecordFile(&file, stream), 1);
    std::strcpy(file.line, "ONE");
    EXPECT_EQ(WriteRecordLine(&file), 1);
    EXPECT_EQ(CloseRecordFile(&file), 1);
    EXPECT_EQ(file.stream, nullptr);
  }
  EXPECT_NE(std::fputs("TWO", stream), EOF);  // Still open.
  ASSERT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(ReadFileBytes(path), std::string("ONE") + kLineEnd + "TWO");
}

TEST_F(RecordFileTest, SinkReceivesEachLineWithItsLineEnd) {
  std::string sink;
  QRVRecordFile file;
  ASSERT_EQ(AttachRecordFile(&file, nullptr), 1);
  file.sink = &sink;
  std::strcpy(file.line, "ABC");
  EXPECT_EQ(WriteRecordLine(&file), 1);
  file.line[0] = '\0';
  EXPECT_EQ(WriteRecordLine(&file), 1);
  EXPECT_EQ(sink, std::string("ABC") + kLineEnd + kLineEnd);
  EXPECT_FALSE(file.write_failed);
  EXPECT_EQ(file.line_count, 2);
}

TEST_F(RecordFileTest, RefusedWriteFailsAndIsRecorded) {
  const std::string path = dir_.Write("read-only.grd", "");
  std::FILE* stream = std::fopen(path.c_str(), "rb");  // Refuses writes.
  ASSERT_NE(stream, nullptr);
  {
    QRVRecordFile file;
    ASSERT_EQ(AttachRecordFile(&file, stream), 1);
    std::strcpy(file.line, "LOST");
    EXPECT_EQ(WriteRecordLine(&file), 0);
    EXPECT_TRUE(file.write_failed);
    EXPECT_EQ(file.line_count, 1);
  }
  std::fclose(stream);

  QRVRecordFile nowhere;  // Neither a stream nor a sink.
  ASSERT_EQ(AttachRecordFile(&nowhere, nullptr), 1);
  EXPECT_EQ(WriteRecordLine(&nowhere), 0);
  EXPECT_TRUE(nowhere.write_failed);
}

#if !defined(_WIN32)
// A full device takes the buffered line and refuses it at the close. The
// stream is gone afterwards all the same: closing it again (here, in the
// destructor) would close a freed stream.
TEST_F(RecordFileTest, FailedCloseReportsZeroAndReleasesTheStream) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  QRVRecordFile file;
  ASSERT_EQ(OpenRecordFile(&file, "/dev/full", "wt"), 1);
  std::strcpy(file.line, "DATA");
  EXPECT_EQ(WriteRecordLine(&file), 1);  // Still in the stream's buffer.
  EXPECT_EQ(CloseRecordFile(&file), 0);
  EXPECT_EQ(file.stream, nullptr);
  EXPECT_EQ(CloseRecordFile(&file), 1);
}
#endif

TEST_F(RecordFileTest, ReopenClosesThePreviousStreamAndStartsAfresh) {
  QRVRecordFile file;
  OpenBytes(&file, "FIRST\nSECOND\n");
  ASSERT_EQ(ReadRecordLine(&file), 1);
  OpenBytes(&file, "OTHER\n");
  EXPECT_EQ(file.line_count, 0);
  EXPECT_EQ(ReadRecordLine(&file), 1);
  EXPECT_EQ(BufferOf(file), Buffer("OTHER"));  // Nothing left from before.
  EXPECT_EQ(ReadRecordLine(&file), 0);
}

// ---------------------------------------------------------------------------
// Section terminator and field copies.

TEST(IsSectionTerminatorTest, CountsExactlyFortyLeadingZeros) {
  struct Case {
    const char* name;
    std::string line;
    int want;
  };
  const std::string zeros(40, '0');
  const Case cases[] = {
      {"forty", zeros, 1},
      {"forty then blanks", zeros + "     ", 1},
      {"forty then a digit", zeros + "1", 1},
      {"forty then a letter", zeros + "A0000", 1},
      {"thirty-nine", std::string(39, '0'), 0},
      {"forty-one", std::string(41, '0'), 0},
      {"seventy-nine", std::string(79, '0'), 0},
      {"blank first", " " + zeros, 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRVRecordFile file;
    std::strcpy(file.line, c.line.c_str());
    EXPECT_EQ(IsSectionTerminator(&file), c.want);
  }
}

TEST(CopyFieldTest, CopiesUpToCountOrNul) {
  struct Case {
    const char* name;
    std::string source;  // Without its NUL.
    unsigned count;
    std::string copied;
    int want;
  };
  const Case cases[] = {
      {"whole field", "ABCDEFG", 4, "ABCD", 1},
      {"field to the end", "ABCD", 4, "ABCD", 1},
      {"nul inside", std::string("AB\0D", 4), 4, "AB", 0},
      {"nul first", std::string("\0BCD", 4), 4, "", 0},
      {"count zero", "ABCD", 0, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char source[16] = {};
    std::memcpy(source, c.source.data(), c.source.size());
    char destination[16];
    std::memset(destination, '#', sizeof destination);
    EXPECT_EQ(CopyField(source, destination, c.count), c.want);
    EXPECT_STREQ(destination, c.copied.c_str());
    // Nothing beyond count + 1 characters is touched.
    for (std::size_t i = c.count + 1; i < sizeof destination; ++i) {
      EXPECT_EQ(destination[i], '#') << "position " << i;
    }
  }
}

}  // namespace
}  // namespace tolvan
