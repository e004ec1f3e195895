// The sheets a PDF print goes on (`render --paper`), and the lengths of its
// margin and overlap (`--margin`, `--overlap`), in PDF points (1/72 in).
#ifndef TOLVAN_TOOLS_RENDER_PAPER_H_
#define TOLVAN_TOOLS_RENDER_PAPER_H_

#include <optional>
#include <string>
#include <string_view>

namespace tolvan::render {

inline constexpr double kPointsPerInch = 72;
inline constexpr double kPointsPerMm = 72 / 25.4;

struct Paper {
  std::string name;  // "A4", "420 x 297 mm", "roll 914 mm".
  double width = 0;  // Points.
  // Points; 0 for a roll, whose page is as long as the drawing needs.
  double height = 0;
  bool roll() const { return height == 0; }
};

// A4, the default.
Paper DefaultPaper();

// Reads a paper: a name (a0 to a5, b4, b5, letter, legal, tabloid, ledger,
// without case; "-landscape" turns it), WxH ("420x297", millimetres unless
// a unit follows: "24x36in", "42x59.4cm"), or "roll:W" for one page of a
// roll W wide ("roll:914", "roll:36in"). Returns nullopt with the reason in
// `error`.
std::optional<Paper> ParsePaper(std::string_view text, std::string* error);

// Reads a length of print: a number of millimetres, or a number with mm, cm
// or in ("10", "10mm", "1cm", "0.5in"), at least 0 and at most 1000 mm.
// Returns it in points, or nullopt with the reason in `error`.
std::optional<double> ParsePrintLength(std::string_view text,
                                       std::string* error);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_PAPER_H_
