// Text from files and paths in the tool's JSON: nlohmann-json needs UTF-8,
// and paths and header texts are bytes. Such a text goes out as `key` (with
// U+FFFD for every sequence that is not UTF-8, when the document is dumped
// with the replace handler) and, when it is not valid UTF-8, also as
// `key_bytes`: its exact bytes in base64, so that nothing is lost.
#ifndef TOLVAN_TOOLS_JSON_TEXT_H_
#define TOLVAN_TOOLS_JSON_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvan::cli {

using Json = nlohmann::ordered_json;
// Objects are made as Json::object() before their members are set: a null
// Json that operator[] turns into an object takes the object's type before
// its map is allocated, so running out of memory there leaves a value that
// cannot even be destroyed.

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

// Sets object[key] to `text`, and object[key + "_bytes"] to its base64 when
// it is not valid UTF-8.
void PutText(Json& object, const std::string& key, std::string_view text);

// Sets object[key] to the array of `texts`, and object[key + "_bytes"] to
// the array of every text's base64 when one of them is not valid UTF-8.
void PutTexts(Json& object, const std::string& key,
              const std::vector<std::string>& texts);

// `document` as JSON text: `indent` as nlohmann's dump takes it, texts
// that are not UTF-8 with U+FFFD.
std::string Dump(const Json& document, int indent);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_JSON_TEXT_H_
