// Text and numbers in a PDF content stream: the standard Helvetica fonts in
// WinAnsiEncoding, their widths for laying text out, strings escaped, and
// numbers short.
#ifndef TOLVAN_TOOLS_RENDER_PDF_TEXT_H_
#define TOLVAN_TOOLS_RENDER_PDF_TEXT_H_

#include <string>
#include <string_view>

namespace tolvan::render {

// `text`, UTF-8 or else read as Latin-1 (as the SVG reads it), in
// WinAnsiEncoding: characters it lacks and control characters become '?'.
std::string WinAnsi(std::string_view text);

// `win_ansi` as a PDF literal string, parentheses included: "(", ")" and
// "\" escaped, bytes outside printable ASCII as octal escapes.
std::string PdfString(std::string_view win_ansi);

// The width in points of `win_ansi` set in Helvetica (or Helvetica-Bold,
// about 5 % wider) at `size` points.
double HelveticaWidth(std::string_view win_ansi, double size,
                      bool bold = false);

// `value` with at most three decimals, without trailing zeros: "12.5",
// "-3", "0.001".
void AppendPdfNumber(double value, std::string* out);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_PDF_TEXT_H_
