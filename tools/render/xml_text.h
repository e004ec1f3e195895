// Text from a grade file (header texts, size names) as XML character data.
// The file says nothing of its encoding: a text that is valid UTF-8 is kept
// as it is, any other is read as Latin-1.
#ifndef TOLVAN_TOOLS_RENDER_XML_TEXT_H_
#define TOLVAN_TOOLS_RENDER_XML_TEXT_H_

#include <string>
#include <string_view>

namespace tolvan::render {

// Appends `text` to `out` as XML character data, safe in attribute values
// too: markup characters become entities, control characters other than tab
// become '?', and a text that is not valid UTF-8 is read as Latin-1 (its C1
// controls become '?', its other bytes above 0x7F character references).
void AppendXmlText(std::string_view text, std::string* out);

// `text` as AppendXmlText appends it.
std::string XmlText(std::string_view text);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_XML_TEXT_H_
