// Text from files and paths in the tool's JSON: nlohmann-json needs UTF-8,
// and paths and header texts are bytes. Such a text goes out as `key` (with
// U+FFFD for every sequence that is not UTF-8, when the document is dumped
// with the replace handler) and, when it is not valid UTF-8, also as
// `key_bytes`: its exact bytes in base64, so that nothing is lost.
#ifndef TOLVAN_TOOLS_JSON_TEXT_H_
#define TOLVAN_TOOLS_JSON_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvan::cli {

using JsonValue = nlohmann::ordered_json;

// Empties the arrays and objects of `value` from the innermost out, so that
// none of them is destroyed while it holds elements: nlohmann-json destroys
// a container with elements by moving them onto a vector it allocates, which
// throws from the destructor (and so ends the process) when memory runs
// out. Emptying allocates nothing.
void ReleaseJson(JsonValue& value) noexcept;

// The tool's JSON documents: a JsonValue that releases its elements before
// it is destroyed, so that a document can be dropped (or unwound past when
// memory runs out while it is built) at any time. Members and elements are
// JsonValues, released with the document that holds them.
//
// Objects are made as Json::object() before their members are set: a null
// Json that operator[] turns into an object takes the object's type before
// its map is allocated, so running out of memory there leaves a value that
// cannot even be destroyed.
class Json : public JsonValue {
 public:
  using JsonValue::JsonValue;
  Json() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a JsonValue is a Json.
  Json(const JsonValue& other) : JsonValue(other) {}
  // NOLINTNEXTLINE(google-explicit-constructor)
  Json(JsonValue&& other) noexcept : JsonValue(std::move(other)) {}
  Json(const Json& other) = default;
  Json(Json&& other) noexcept = default;
  Json& operator=(const Json& other) = default;
  Json& operator=(Json&& other) noexcept = default;
  ~Json() { ReleaseJson(*this); }

  // An empty object with room for `members` members. An object's members
  // are held in insertion order in a vector whose keys are const, so that
  // growing it copies every member, and a copy that runs out of memory
  // halfway drops what it had copied of a nested member the way that
  // throws from a destructor: an object that will hold nested members is
  // made with room for all of them. One of numbers and texts only may grow.
  static constexpr std::size_t kObjectMembers = 32;
  static Json object(std::size_t members = kObjectMembers);
};

}  // namespace tolvan::cli

// A Json put into a JsonValue (a member, an element) is the JsonValue it
// is: without this, nlohmann-json would take it for a value to convert
// (it converts to a string).
template <>
struct nlohmann::adl_serializer<tolvan::cli::Json> {
  static void to_json(tolvan::cli::JsonValue& target,
                      const tolvan::cli::Json& value) {
    target = static_cast<const tolvan::cli::JsonValue&>(value);
  }
  static void to_json(tolvan::cli::JsonValue& target,
                      tolvan::cli::Json&& value) {
    target = static_cast<tolvan::cli::JsonValue&&>(value);
  }
};

namespace tolvan::cli {

inline Json Json::object(std::size_t members) {
  Json made = JsonValue::object();
  made.get_ref<object_t&>().reserve(members);
  return made;
}

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

// Sets object[key] to `text`, and object[key + "_bytes"] to its base64 when
// it is not valid UTF-8.
void PutText(JsonValue& object, const std::string& key, std::string_view text);

// Sets object[key] to the array of `texts`, and object[key + "_bytes"] to
// the array of every text's base64 when one of them is not valid UTF-8.
void PutTexts(JsonValue& object, const std::string& key,
              const std::vector<std::string>& texts);

// `document` as JSON text: `indent` as nlohmann's dump takes it, texts
// that are not UTF-8 with U+FFFD.
std::string Dump(const JsonValue& document, int indent);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_JSON_TEXT_H_
