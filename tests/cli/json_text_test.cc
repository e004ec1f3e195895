// Texts in the tool's JSON: base64, and the lossless companion of a text
// that is not UTF-8.
#include "cli/json_text.h"

#include <string>

#include <gtest/gtest.h>

namespace tolvan::cli {
namespace {

TEST(Base64Test, EncodesWithPadding) {
  struct Case {
    std::string bytes;
    const char* encoded;
  };
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="},
                        Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
                        Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                        Case{std::string("\0\xFF\xFE", 3), "AP/+"},
                        Case{"R\xC9"
                             "AD.grd",
                             "UslBRC5ncmQ="}}) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(Base64(c.bytes), c.encoded);
  }
}

TEST(PutTextTest, AddsTheBytesOnlyForTextThatIsNotUtf8) {
  Json object;
  PutText(object, "source", "caf\xC3\xA9.grd");
  PutText(object, "text1",
          "R\xC9"
          "AD");
  EXPECT_EQ(object["source"], "caf\xC3\xA9.grd");
  EXPECT_FALSE(object.contains("source_bytes"));
  EXPECT_EQ(object["text1_bytes"], "UslBRA==");
  // The dump replaces the bad byte and stays valid JSON.
  const Json back = Json::parse(Dump(object, -1));
  EXPECT_EQ(back["text1"],
            "R\xEF\xBF\xBD"
            "AD");
  EXPECT_EQ(back["text1_bytes"], "UslBRA==");
}

}  // namespace
}  // namespace tolvan::cli
