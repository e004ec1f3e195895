#include "interchange/text.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tolvan::interchange {
namespace {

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
  EXPECT_EQ(Split(""), Lines{});
  EXPECT_EQ(Split("\n"), Lines{""});
  EXPECT_EQ(Split("a\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(Split("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(Split("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(Split("a \t\r\n\tb  \r"), (Lines{"a", "\tb"}));
  EXPECT_EQ(Split("\r\n\r\n"), (Lines{"", ""}));
  // A CR inside a line belongs to it.
  EXPECT_EQ(Split("a\rb\n"), (Lines{"a\rb"}));
  EXPECT_EQ(Split(std::string("a\0b\n", 4)), (Lines{std::string("a\0b", 3)}));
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

TEST(TextTest, QuotesShortlyForMessages) {
  EXPECT_EQ(QuoteForMessage("abc"), "'abc'");
  EXPECT_EQ(QuoteForMessage("a\tb\xFF"), "'a\\x09b\\xFF'");
  EXPECT_EQ(QuoteForMessage(std::string(41, 'x')),
            "'" + std::string(40, 'x') + "...'");
  EXPECT_EQ((InterchangeError{12, "bad"}.ToString()), "line 12: bad");
  EXPECT_EQ((InterchangeError{0, "bad"}.ToString()), "bad");
}

}  // namespace
}  // namespace tolvan::interchange
