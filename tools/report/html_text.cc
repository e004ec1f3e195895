#include "report/html_text.h"

#include "cli/messages.h"

namespace tolvan::cli {

std::string HtmlText(std::string_view text) {
  const std::string visible = Escaped(text);
  std::string out;
  out.reserve(visible.size());
  for (const char c : visible) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ScriptJson(const JsonValue& document) {
  // ensure_ascii: every character past U+007F, U+2028 and U+2029 included,
  // as a \u escape; texts that are not UTF-8 with U+FFFD.
  const std::string json =
      document.dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size());
  for (const char c : json) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace tolvan::cli
