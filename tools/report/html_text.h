// Text from files and paths made safe for the report page: as HTML text or
// attribute value, and as JSON inside a <script type="application/json">
// element, so that no header text, path or message can end an element,
// open a tag or start a script.
#ifndef TOLVAN_TOOLS_REPORT_HTML_TEXT_H_
#define TOLVAN_TOOLS_REPORT_HTML_TEXT_H_

#include <string>
#include <string_view>

#include "cli/json_text.h"

namespace tolvan::cli {

// `text` as HTML text or as a quoted attribute's value: &, <, >, " and '
// as character references; control characters (a line feed in a path
// included) shown as the visible "\xNN" that the tool's messages use, and
// bytes that are not UTF-8 the same way, so that every name reads as one
// line of text.
std::string HtmlText(std::string_view text);

// `document` as JSON fit for the inside of a script element: ASCII only,
// with <, >, & and U+2028/U+2029 as \u escapes, so that no "</script>" or
// "<!--" can appear in it.
std::string ScriptJson(const JsonValue& document);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_REPORT_HTML_TEXT_H_
