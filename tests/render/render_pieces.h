// Grade file texts of small pieces for the renderer's tests, each showing
// one thing a picture must get right. The square is in render_fixture.h.
#ifndef TOLVAN_TESTS_RENDER_RENDER_PIECES_H_
#define TOLVAN_TESTS_RENDER_RENDER_PIECES_H_

#include <string>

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

}  // namespace tolvan::render_testing

#endif  // TOLVAN_TESTS_RENDER_RENDER_PIECES_H_
