#include "render/xml_text.h"

#include <cstddef>

namespace tolvan::render {
namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 when there
// is none (overlong forms and surrogates are not valid).
std::size_t Utf8Length(std::string_view text) {
  const auto c0 = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned min = 0;
  unsigned code = 0;
  if (c0 < 0x80) return 1;
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    length = 2, min = 0x80, code = c0 & 0x1Fu;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    length = 3, min = 0x800, code = c0 & 0x0Fu;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    length = 4, min = 0x10000, code = c0 & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (c & 0x3Fu);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

void AppendXmlText(std::string_view text, std::string* out) {
  const bool utf8 = IsUtf8(text);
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
