/*
 * Turns byte strings into JSON members and documents into text. The Put functions store the text
 * as it is and add base64 where it is not UTF-8; this has to happen before Dump, whose output no
 * longer shows which bytes a U+FFFD replaced.
 */
#include "cli/json_text.h"

#include <cstdint>
#include <utility>

#include "cli/messages.h"

namespace tolvan::cli {

void ReleaseJson(JsonValue& value) noexcept {
  if (value.is_array()) {
    auto& elements = value.get_ref<JsonValue::array_t&>();
    // Children go first, so no element still holds elements of its own when clear() destroys it.
    for (JsonValue& element : elements) ReleaseJson(element);
    elements.clear();
  } else if (value.is_object()) {
    auto& members = value.get_ref<JsonValue::object_t&>();
    for (auto& member : members) ReleaseJson(member.second);
    members.clear();
  }
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes gives four digits: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const auto byte = [&](std::size_t k) -> std::uint32_t {
      return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u;
    };
    // Bytes past the end count as zero: "M" (0x4D) gives 0x4D0000, digits 19 and 16, so "TQ==".
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

void PutText(JsonValue& object, const std::string& key, std::string_view text) {
  object[key] = std::string(text);
  if (!IsValidUtf8(text)) object[key + "_bytes"] = Base64(text);
}

void PutTexts(JsonValue& object, const std::string& key,
              const std::vector<std::string>& texts) {
  Json list = Json::array();
  Json bytes = Json::array();
  bool all_utf8 = true;
  for (const std::string& text : texts) {
    list.push_back(text);
    // Encoded for valid texts too, so that both arrays share their indexes.
    bytes.push_back(Base64(text));
    all_utf8 = all_utf8 && IsValidUtf8(text);
  }
  object[key] = std::move(list);
  if (!all_utf8) object[key + "_bytes"] = std::move(bytes);
}

std::string Dump(const JsonValue& document, int indent) {
  return document.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tolvan::cli
