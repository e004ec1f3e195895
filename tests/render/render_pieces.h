// Grade file texts of small pieces for the renderer's tests, each showing
// one thing a picture must get right. The square is in render_fixture.h.
#ifndef TOLVAN_TESTS_RENDER_RENDER_PIECES_H_
#define TOLVAN_TESTS_RENDER_RENDER_PIECES_H_

#include <string>
#include <utility>
#include <vector>

// The record builders, as the square uses them.
#include "render/render_fixture.h"

namespace tolvan::render_testing {

// A file that needs no conversion, though the passes would change it: a
// closed line of blank line type (it stays closed) from graded P1 (number
// 1, code "N") at (0, 0) over graded P2 (2) at (1000, 0) and P3 (3) at
// (1000, 1000), an ungraded near-duplicate Q (4) at (1010, 1010), ungraded
// M (5) at (500, 1000), to graded P4 (6) at (0, 1000). Stored rule numbers
// 7, 8, 9, 10. Sizes "10" (the base) and "12", in which P3 grows by
// (20, 20) and P4 by (0, 20).
//
// The passes would remove Q and mark the right angles at P2, P3 and P4,
// none of which makes the file need conversion.
inline std::string AsIsText() {
  return Lines(
      {HeaderLine("AS IS"),
       PointLine().Number(1).Rule(7).Code("N").At(0, 0).Build(),
       PointLine().Number(2).Rule(8).At(1000, 0).Build(),
       PointLine().Number(3).Rule(9).At(1000, 1000).Build(),
       PointLine().Number(4).At(1010, 1010).Build(),
       PointLine().Number(5).At(500, 1000).Build(),
       PointLine().Number(6).Rule(10).At(0, 1000).Build(),
       PointLine().At(0, 0).Closure("CLOSED").Build(), kTerminator,
       SizeTableLine(2), SizeNamesLine({"10", "12"}),
       GrowthLine(1, 7, "10", 0, 0), GrowthLine(2, 8, "10", 1000, 0),
       GrowthLine(3, 9, "10", 1000, 1000), GrowthLine(6, 10, "10", 0, 1000),
       GrowthLine(1, 7, "12", 0, 0), GrowthLine(2, 8, "12", 1000, 0),
       GrowthLine(3, 9, "12", 1020, 1020), GrowthLine(6, 10, "12", 0, 1020)});
}

// A pocket of one numeric size "38" (size step 2): a closed line of type
// "A" from graded P1 (number 41, code "N") at (0, 0) over ungraded (1200,
// 0), graded P2 (43) at (1200, 1400) and ungraded (0, 1400). The one-size
// extension adds size "40" as a copy of "38", explicit closing appends a
// copy of P1, and corner marking promotes the ungraded corners. The writer
// numbers them in record order from 44: the two corners 44 and 45, the
// closing copy 46 with rule number 5.
inline std::string OneSizeClosedText() {
  return Lines(
      {HeaderLine("POCKET"),
       PointLine().Number(41).Rule(1).Code("N").At(0, 0).Type('A').Build(),
       PointLine().At(1200, 0).Type('A').Build(),
       PointLine().Number(43).Rule(2).At(1200, 1400).Type('A').Build(),
       PointLine().At(0, 1400).Type('A').Build(),
       PointLine().At(0, 0).Type('A').Closure("CLOSED").Build(), kTerminator,
       SizeTableLine(1), SizeNamesLine({"38"}), GrowthLine(41, 1, "38", 0, 0),
       GrowthLine(43, 2, "38", 1200, 1400)});
}

// One line of a piece built by LinesText: its type, the word its last
// record ends with ("CLOSED", "OPEN" or "NO") and its points' base
// positions.
struct PieceLine {
  char type = ' ';
  std::string closure = "CLOSED";
  std::vector<std::pair<int, int>> points;
};

// The square of side `side` from (x, y), counter-clockwise.
inline std::vector<std::pair<int, int>> SquarePoints(int x, int y, int side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// A piece of `lines`, every point graded, with rule numbers 1, 2, 3, ... in
// record order, in sizes "S" (the base: every point at its base position)
// and "M" (every point grown by a tenth of its base position, away from the
// origin). A closed line ends with a closing record at its first point;
// lines of blank type are of class PERIM, the others INTER.
inline std::string LinesText(const std::string& title,
                             const std::vector<PieceLine>& lines) {
  std::vector<std::string> records = {HeaderLine(title)};
  std::vector<std::pair<int, int>> graded;  // In rule order.
  for (const PieceLine& line : lines) {
    const std::string word = line.type == ' ' ? "PERIM" : "INTER";
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      const auto [x, y] = line.points[i];
      graded.emplace_back(x, y);
      PointLine record = PointLine()
                             .Rule(static_cast<int>(graded.size()))
                             .At(x, y)
                             .Class(word)
                             .Type(line.type);
      if (i + 1 == line.points.size() && line.closure != "CLOSED") {
        record.Closure(line.closure);
      }
      records.push_back(record.Build());
    }
    if (line.closure == "CLOSED") {
      const auto [x, y] = line.points.front();
      records.push_back(PointLine()
                            .At(x, y)
                            .Class(word)
                            .Type(line.type)
                            .Closure("CLOSED")
                            .Build());
    }
  }
  records.insert(records.end(), {kTerminator, SizeTableLine(2, 2, false),
                                 SizeNamesLine({"S", "M"})});
  for (const int size : {0, 1}) {
    for (std::size_t r = 0; r < graded.size(); ++r) {
      const auto [x, y] = graded[r];
      records.push_back(GrowthLine(-1, static_cast<int>(r + 1),
                                   size == 0 ? "S" : "M", x + size * x / 10,
                                   y + size * y / 10));
    }
  }
  return Lines(records);
}

}  // namespace tolvan::render_testing

#endif  // TOLVAN_TESTS_RENDER_RENDER_PIECES_H_
