// The pictures of the report page: a piece's size nest as converted and as
// loaded, in the render's geometry (the positions `tolvan render` draws),
// encoded compactly for the page's script to draw. The format, all numbers
// unsigned LEB128 varints, signed ones zigzagged first:
//
//   nests (2: as converted, then as loaded)
//   per nest: sizes S, lines L; per line: style (0 outline, 1 internal,
//     2 type G) + 4 when it is closed back to its first point, and its point
//     count; then S + 1 sets of positions (each drawn size, then the base
//     positions), each set the points of every line in order: a point that
//     could not be placed is 0, a placed one 1 + 2 * zigzag(dx) and then
//     zigzag(dy), dx and dy from the last placed point of the nest.
//
// The bytes are gzip-compressed (the browser's DecompressionStream inflates
// them) and given in base64.
#ifndef TOLVAN_TOOLS_REPORT_PIECE_PICTURE_H_
#define TOLVAN_TOOLS_REPORT_PIECE_PICTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/json_text.h"
#include "model/grade_file.h"
#include "output/plan.h"

namespace tolvan::cli {

// What the page needs of one piece: texts for the picture's title and size
// names (shown as text), colours, and the positions.
struct PiecePicture {
  std::vector<std::string> header;   // The header's three texts.
  std::vector<std::string> sizes;    // Names of the converted nest's sizes.
  std::vector<std::string> colours;  // Their colours, as render draws them.
  std::vector<std::string> loaded_sizes;  // Names of the loaded nest's sizes.
  std::vector<std::string> loaded_colours;
  std::string positions;  // The encoded positions (raw bytes).
};

// The picture of `converted` (after the passes, with `highest` from them)
// over `loaded` (the same file as loaded).
PiecePicture DrawPiece(const QRVGradeFile& converted, int highest,
                       const QRVGradeFile& loaded);

// `bytes` in the gzip format; empty when zlib fails (out of memory).
std::string Gzip(std::string_view bytes);
// The reverse, for tests; empty when `bytes` is not gzip.
std::string Gunzip(std::string_view bytes);

// The picture as the page's JSON: {"header": [...], "sizes": [...],
// "colours": [...], "loaded_sizes": [...], "loaded_colours": [...], "data":
// BASE64(gzip(positions))}.
Json PictureJson(const PiecePicture& picture);

// Reads the varints of `bytes` back, for tests: every number in order,
// zigzagged ones left as they are.
std::vector<std::uint64_t> Varints(std::string_view bytes);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_REPORT_PIECE_PICTURE_H_
