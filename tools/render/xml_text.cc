#include "render/xml_text.h"

#include <cstddef>

#include "interchange/text.h"

namespace tolvan::render {

void AppendXmlText(std::string_view text, std::string* out) {
  const bool utf8 = interchange::IsValidUtf8(text);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        *out += "&amp;";
        continue;
      case '<':
        *out += "&lt;";
        continue;
      case '>':
        *out += "&gt;";
        continue;
      case '"':
        *out += "&quot;";
        continue;
      case '\'':
        *out += "&apos;";
        continue;
      default:
        break;
    }
    if (byte < 0x20 && c != '\t') {
      *out += '?';  // Not allowed in XML 1.0, escaped or not.
    } else if (byte < 0x80 || utf8) {
      *out += c;
    } else if (byte < 0xA0) {
      *out += '?';  // Latin-1's C1 controls.
    } else {
      *out += "&#" + std::to_string(byte) + ';';
    }
  }
}

std::string XmlText(std::string_view text) {
  std::string out;
  AppendXmlText(text, &out);
  return out;
}

}  // namespace tolvan::render
