// The lines of the run report, byte for byte (src/model/messages.h).
#include "model/messages.h"

#include <string>

#include <gtest/gtest.h>

namespace tolvan {
namespace {

TEST(MessagesTest, EveryLineHasItsExactText) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {kMsgConversionNotNeeded, "CONVERSION NOT NEEDED.\n"},
      {kMsgGrowthOutOfSequence,
       "GROWTH DELTA'S ARE NOT IN THE EXPECTED SEQUENCE.\n"},
      {MsgCannotOpen("C:\\PIECES\\FRONT.GRD"),
       "UNABLE TO OPEN FILE [C:\\PIECES\\FRONT.GRD].\n"},
      {MsgCannotWrite("out.grd"), "UNABLE TO WRITE FILE [out.grd].\n"},
      {MsgCannotReadSection(2, 1), "UNABLE TO READ SECTION 2 - LINE 1.\n"},
      // Line numbers count past 32 bits in a file large enough.
      {MsgCannotReadSection(4, 4294967296LL),
       "UNABLE TO READ SECTION 4 - LINE 4294967296.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(MessagesTest, PathsAreQuotedWholeWhateverTheyHold) {
  // Brackets, blanks and a path longer than any fixed buffer.
  const std::string path = "a [b] c/" + std::string(5000, 'p') + ".grd";
  EXPECT_EQ(MsgCannotOpen(path), "UNABLE TO OPEN FILE [" + path + "].\n");
  EXPECT_EQ(MsgCannotWrite(path), "UNABLE TO WRITE FILE [" + path + "].\n");
  EXPECT_EQ(MsgCannotOpen(""), "UNABLE TO OPEN FILE [].\n");
}

}  // namespace
}  // namespace tolvan
