/*
 * Checks how text is cut into lines, told apart from other bytes, turned into ASCII and quoted for
 * messages. Split() runs a LineSplitter over bytes in memory and is pinned against literal lists
 * first. The stream test then feeds bytes through ChunkedSource and takes Split()'s answer as the
 * expected one, so a chunk border may not change a line. The later tests call the text functions
 * directly and compare with literal results.
 */
#include "interchange/text.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tolvan::interchange {
namespace {

// line_number() is checked after each line, so it must already be the number of the line just
// given, counted from 1. CountLines() must agree with the splitter on the same bytes.
std::vector<std::string> Split(std::string_view bytes) {
  LineSplitter lines(bytes);
  std::vector<std::string> out;
  std::string_view line;
  while (lines.Next(&line)) {
    out.emplace_back(line);
    EXPECT_EQ(lines.line_number(), static_cast<int>(out.size()));
  }
  EXPECT_EQ(CountLines(bytes), static_cast<int>(out.size()));
  return out;
}

TEST(LineSplitterTest, DropsLineEndsAndTrailingBlanks) {
  using Lines = std::vector<std::string>;
  // Empty input has no lines, yet a lone LF is one empty line. A last LF ends its line and starts
  // no other.
  EXPECT_EQ(Split(""), Lines{});
  EXPECT_EQ(Split("\n"), Lines{""});
  EXPECT_EQ(Split("a\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(Split("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(Split("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(Split("a \t\r\n\tb  \r"), (Lines{"a", "\tb"}));
  EXPECT_EQ(Split("\r\n\r\n"), (Lines{"", ""}));
  // A CR inside a line belongs to it.
  EXPECT_EQ(Split("a\rb\n"), (Lines{"a\rb"}));
  // The length 4 is given because a plain C string would stop at the NUL, which has to stay in the
  // line.
  EXPECT_EQ(Split(std::string("a\0b\n", 4)), (Lines{std::string("a\0b", 3)}));
}

// Gives `bytes` at most `chunk` bytes a read, then fails with "gone" when
// `fail` is set, else ends.
class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(std::string bytes, std::size_t chunk, bool fail = false)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_(fail) {}
  long Read(char* buffer, std::size_t size, std::string* why) override {
    // The failure comes after all bytes were handed out, so the splitter has them before it hears
    // of it.
    if (pos_ == bytes_.size() && fail_) {
      *why = "gone";
      return -1;
    }
    // At the end the last term is 0, and a read of 0 bytes is how this source tells the end.
    const std::size_t n = std::min({size, chunk_, bytes_.size() - pos_});
    bytes_.copy(buffer, n, pos_);
    pos_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  bool fail_;
  std::size_t pos_ = 0;
};

std::vector<std::string> SplitStream(LineSplitter* lines) {
  std::vector<std::string> out;
  std::string_view line;
  while (lines->Next(&line)) out.emplace_back(line);
  return out;
}

TEST(LineSplitterTest, AStreamGivesTheLinesOfTheBytesInAnyChunks) {
  const std::string long_line(100000, 'x');
  // Lines about as long as those looked through byte by byte, and longer.
  std::string around;
  for (std::size_t length = 12; length <= 40; ++length) {
    around += std::string(length, 'a' + static_cast<char>(length % 26)) +
              (length % 2 == 0 ? "\r\n" : "\n");
  }
  for (const std::string& bytes :
       {std::string(""), std::string("a\nb"), std::string("a \r\n\tb  \r"),
        std::string("\r\n\r\n"), "0\r\n" + long_line + "\r\nEOF\n",
        long_line + "\n" + long_line, around}) {
    // A chunk of 1 parts each CR from its LF, 65536 falls inside the line of 100000 bytes, and 1
    // << 20 is more than any whole input here.
    for (const std::size_t chunk : {1u, 2u, 7u, 65536u, 1u << 20}) {
      ChunkedSource source(bytes, chunk);
      LineSplitter lines(&source);
      EXPECT_EQ(SplitStream(&lines), Split(bytes)) << "chunk " << chunk;
      EXPECT_FALSE(lines.failed()) << lines.error().ToString();
      EXPECT_EQ(lines.line_number(), CountLines(bytes));
    }
  }
}

TEST(LineSplitterTest, RefusesALineBeyondTheLimitAndSaysWhyASourceFailed) {
  // A line of kMaxLineBytes, with or without its CR, is read; one byte
  // more is refused at its line, in memory and as a stream, without the
  // stream holding more than about the limit.
  const std::string longest(kMaxLineBytes, 'x');
  // The third case has no LF after the long line: the limit must be noticed without a line end.
  const std::pair<std::string, bool> cases[] = {
      {"a\n" + longest + "\r\nb\n", true},
      {"a\n" + longest + "x\nb\n", false},
      {"a\n" + longest + "xx", false}};
  for (const auto& [bytes, fits] : cases) {
    ChunkedSource source(bytes, 4096);
    LineSplitter streamed(&source);
    LineSplitter held(bytes);
    for (LineSplitter* lines : {&streamed, &held}) {
      std::string_view line;
      int count = 0;
      while (lines->Next(&line)) ++count;
      EXPECT_EQ(lines->failed(), !fits);
      EXPECT_FALSE(lines->source_failed());
      if (!fits) {
        // Just "a" was given: the refused line is not handed out cut short, and reading does not
        // go on behind it.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(lines->error().ToString(),
                  "line 2: the line is longer than 1048576 bytes, the "
                  "longest line read");
      }
    }
  }
  ChunkedSource broken("a\nb", 1, true);
  LineSplitter lines(&broken);
  std::string_view line;
  int count = 0;
  while (lines.Next(&line)) ++count;
  EXPECT_EQ(count, 1);  // "b" may have more to come: it is not given.
  EXPECT_TRUE(lines.source_failed());
  EXPECT_EQ(lines.error().ToString(), "line 2: gone");
}

TEST(TextTest, TellsWrittenTextFromOtherBytes) {
  EXPECT_TRUE(IsPrintableAsciiWithCrLf(""));
  EXPECT_TRUE(IsPrintableAsciiWithCrLf("  0\r\nEOF\r\n"));
  EXPECT_TRUE(IsPrintableAsciiWithCrLf(" ~"));
  EXPECT_FALSE(IsPrintableAsciiWithCrLf("a\nb"));
  EXPECT_FALSE(IsPrintableAsciiWithCrLf("a\r"));
  EXPECT_FALSE(IsPrintableAsciiWithCrLf("a\r\r\n"));
  EXPECT_FALSE(IsPrintableAsciiWithCrLf("\t"));
  EXPECT_FALSE(IsPrintableAsciiWithCrLf("\x7F"));
  EXPECT_FALSE(IsPrintableAsciiWithCrLf("\xC3\xA9"));
}

// A grade file's text in printable ASCII: UTF-8 when it is valid, else
// Latin-1; a Latin letter with a diacritic its base letter, any other
// character one '_'.
TEST(TextTest, TranscribesGradeFileTextsToAscii) {
  struct Case {
    std::string name;
    std::string text;
    std::string ascii;
  };
  // In "\xC3\xA4\xE4" the first two bytes would be UTF-8, but the lone E4 makes the whole text
  // Latin-1: C3 gives A, A4 is a sign and gives '_', E4 gives a. Some literals are written in
  // parts because a following C or d would be taken into the hex escape.
  for (const Case& c : std::vector<Case>{
           {"ASCII as it is", "FRONT 2", "FRONT 2"},
           {"UTF-8", "K\xC3\xA4 \xC3\xA9t\xC3\xA9", "Ka ete"},
           {"Latin-1", "K\xE4 \xE9t\xE9", "Ka ete"},
           {"not UTF-8 as a whole: Latin-1", "\xC3\xA4\xE4", "A_a"},
           {"one replacement a character", "\xE6\x97\xA5\xE6\x9C\xAC", "__"},
           {"four bytes", "\xF0\x9F\x98\x80!", "_!"},
           {"Latin Extended-A",
            "\xC5\x81\xC3\xB3"
            "d\xC5\xBA",
            "Lodz"},
           {"ligatures and signs", "\xC5\x92\xC3\x86\xC3\x9F\xC2\xA7", "____"},
           {"controls",
            "A\tB\x7F"
            "C\x80",
            "A_B_C_"},
           {"an overlong form is not UTF-8", "\xC0\xAF", "A_"},
       }) {
    SCOPED_TRACE(c.name);
    const MappedText mapped = TranscribeToAscii(c.text);
    EXPECT_EQ(mapped.text, c.ascii);
    EXPECT_EQ(mapped.changed, c.text != c.ascii);
  }
}

TEST(TextTest, QuotesShortlyForMessages) {
  EXPECT_EQ(QuoteForMessage("abc"), "'abc'");
  EXPECT_EQ(QuoteForMessage("a\tb\xFF"), "'a\\x09b\\xFF'");
  // Up to 40 bytes are quoted; from the 41st on, dots stand for the rest.
  EXPECT_EQ(QuoteForMessage(std::string(41, 'x')),
            "'" + std::string(40, 'x') + "...'");
  EXPECT_EQ((InterchangeError{12, "bad"}.ToString()), "line 12: bad");
  EXPECT_EQ((InterchangeError{0, "bad"}.ToString()), "bad");
}

}  // namespace
}  // namespace tolvan::interchange
