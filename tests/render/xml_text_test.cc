// Text from a grade file as XML character data: every byte string gives
// text that an XML reader accepts, in element content and attribute values.
#include "render/xml_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/render_fixture.h"

namespace tolvan::render {
namespace {

using render_testing::Xml;

TEST(AppendXmlTextTest, MakesAnyBytesSafeCharacterData) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"markup", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"utf8 kept", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"four-byte utf8 kept", "\xF0\x9F\x91\x97", "\xF0\x9F\x91\x97"},
      {"latin1 read as such", "caf\xE9", "caf&#233;"},
      {"c1 control", "a\x85z", "a?z"},
      {"overlong utf8 is latin1", "\xC0\xAF", "&#192;&#175;"},
      {"surrogate is latin1", "\xED\xA0\x80", "&#237;&#160;?"},
      {"cut utf8 sequence is latin1", "\xC3", "&#195;"},
      {"control characters", std::string("a\x01\rb\tc", 6), "a??b\tc"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "kept:";
    AppendXmlText(c.in, &out);
    EXPECT_EQ(out, "kept:" + c.out);
    EXPECT_EQ(XmlText(c.in), c.out);
    const Xml xml("<t a=\"" + c.out + "\">" + c.out + "</t>");
    EXPECT_TRUE(xml.Ok());
  }
}

TEST(AppendXmlTextTest, EverySingleByteGivesWellFormedText) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string text = "<" + std::string(1, static_cast<char>(byte));
    const std::string out = XmlText(text);
    const Xml xml("<t a=\"" + out + "\">" + out + "</t>");
    EXPECT_TRUE(xml.Ok()) << out;
  }
}

}  // namespace
}  // namespace tolvan::render
