// The tool's message style: escaping of text from files, the system's
// reason, the prefix and labels, colour, and what -q and -v let through.
#include "cli/messages.h"

#include <cerrno>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tolvan::cli {
namespace {

TEST(EscapedTest, EscapesControlsAndBytesThatAreNotUtf8) {
  struct Case {
    std::string text;
    const char* escaped;
  };
  // clang-format off
  for (const Case& c : {
           Case{"plain/path.grd", "plain/path.grd"},
           Case{"", ""},
           Case{"a\nb", "a\\x0ab"},
           Case{"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
           Case{"tab\there", "tab\\x09here"},
           Case{"cr\r", "cr\\x0d"},
           Case{std::string("nul\0", 4), "nul\\x00"},
           Case{"del\x7f", "del\\x7f"},
           Case{"back\\slash", "back\\slash"},
           Case{"caf\xC3\xA9", "caf\xC3\xA9"},                  // é stays.
           Case{"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},            // € stays.
           Case{"\xF0\x9F\x93\x90", "\xF0\x9F\x93\x90"},        // U+1F4D0 stays.
           Case{"R\xC9" "AD", "R\\xc9AD"},                      // Latin-1 É.
           Case{"csi\xC2\x9B" "2J", "csi\\xc2\\x9b2J"},         // U+009B, C1.
           Case{"\xC2\xA0", "\xC2\xA0"},                        // U+00A0 stays.
           Case{"\xC0\xAF", "\\xc0\\xaf"},                      // Overlong.
           Case{"\xED\xA0\x80", "\\xed\\xa0\\x80"},             // Surrogate.
           Case{"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},    // Above U+10FFFF.
           Case{"cut\xE2\x82", "cut\\xe2\\x82"},                // Cut short.
       }) {
    // clang-format on
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(Escaped(c.text), c.escaped);
  }
}

TEST(EscapedTest, ValidUtf8IsWhatEscapingKeeps) {
  EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9"));
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_FALSE(
      IsValidUtf8("R\xC9"
                  "AD"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
}

TEST(SystemReasonTest, IsTheSystemsOwnWords) {
  EXPECT_EQ(SystemReason(ENOENT), "No such file or directory");
  EXPECT_EQ(SystemReason(ENAMETOOLONG), "File name too long");
  EXPECT_EQ(SystemReason(EACCES), "Permission denied");
  EXPECT_EQ(SystemReason(ENOSPC), "No space left on device");
  EXPECT_EQ(SystemReason(0), "the system gave no reason");
  EXPECT_FALSE(SystemReason(123456).empty());
}

TEST(QuotedTest, QuotesAndEscapes) {
  EXPECT_EQ(Quoted("--bogus"), "'--bogus'");
  EXPECT_EQ(Quoted("a\nb"), "'a\\x0ab'");
}

TEST(MessagesTest, OneStyleForEveryKindOfMessage) {
  std::ostringstream out;
  const Messages messages("convert", Verbosity::kVerbose, out, false);
  messages.Error("in.grd: cannot open the input: No such file or directory");
  messages.Warning("in.grd: the piece has no lines");
  messages.Info("in.grd: converted, written to standard output");
  messages.Detail("in.grd: changed: 1 line closed");
  messages.Report("UNABLE TO OPEN FILE [in.grd].\n", true);
  EXPECT_EQ(out.str(),
            "tolvan convert: error: in.grd: cannot open the input: No such "
            "file or directory\n"
            "tolvan convert: warning: in.grd: the piece has no lines\n"
            "tolvan convert: in.grd: converted, written to standard output\n"
            "tolvan convert: in.grd: changed: 1 line closed\n"
            "UNABLE TO OPEN FILE [in.grd].\n");
  std::ostringstream tool;
  Messages("", Verbosity::kNormal, tool, false).Error("unknown option '-V'");
  EXPECT_EQ(tool.str(), "tolvan: error: unknown option '-V'\n");
}

TEST(MessagesTest, QuietKeepsOnlyErrorsAndNormalDropsDetail) {
  struct Case {
    Verbosity verbosity;
    const char* shown;
  };
  for (const Case& c :
       {Case{Verbosity::kQuiet, "tolvan check: error: E\nFAILED REPORT.\n"},
        Case{Verbosity::kNormal,
             "tolvan check: error: E\ntolvan check: warning: W\n"
             "tolvan check: I\nREPORT.\nFAILED REPORT.\n"},
        Case{Verbosity::kVerbose,
             "tolvan check: error: E\ntolvan check: warning: W\n"
             "tolvan check: I\ntolvan check: D\nREPORT.\nFAILED REPORT.\n"}}) {
    SCOPED_TRACE(c.shown);
    std::ostringstream out;
    const Messages messages("check", c.verbosity, out, false);
    messages.Error("E");
    messages.Warning("W");
    messages.Info("I");
    messages.Detail("D");
    messages.Report("REPORT.\n", false);
    messages.Report("FAILED REPORT.\n", true);
    EXPECT_EQ(out.str(), c.shown);
  }
}

TEST(MessagesTest, ColoursOnlyTheLabel) {
  std::ostringstream out;
  const Messages messages("batch", Verbosity::kNormal, out, true);
  messages.Error("E");
  messages.Warning("W");
  messages.Info("I");
  EXPECT_EQ(out.str(),
            "tolvan batch: \x1b[1;31merror\x1b[0m: E\n"
            "tolvan batch: \x1b[1;33mwarning\x1b[0m: W\n"
            "tolvan batch: I\n");
}

}  // namespace
}  // namespace tolvan::cli
