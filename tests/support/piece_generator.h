// A reproducible generator of valid grade files for round-trip tests and
// benchmarks. GeneratePiece builds the whole file text, record by record, with
// the record formats of the file layout (docs/format.md), so every file it
// makes loads with result 1.
//
// What a generated piece looks like:
// - Section 1: one header record naming the seed.
// - Section 2: `lines` lines. The points of each line sit on a circle, in
//   order, about `point_spacing` units apart; the circle's centre is drawn at
//   random so that every base position lies within +-`coordinate_range`. The
//   last record of a line says "OPEN" (closure 1); a closed line (closure 2)
//   ends with its closing record; a line of closure 0 ("NO" on every record)
//   can only be the last line of the section, since the loader joins records
//   until "OPEN" or "CLOSED".
// - Graded points carry rule numbers first_rule, first_rule + 1, ... in record
//   order; ungraded points carry a blank rule number.
// - Section 3: the size-table header record and (sizes + 9) / 10 size-name
//   records. A numeric table names size i by the number
//   `first_size + (i - 1) * size_step`; an alphanumeric one by "SZ" and i.
// - Section 4: for each size in turn one growth record per graded point, in
//   section 2 order, with the point's absolute position in that size. A graded
//   point grows by its own step vector (each component within
//   +-`growth_step`) per size away from the middle size, plus a jitter of at
//   most 2 units.
//
// Values stay well inside their columns: coordinates, growth offsets and the
// positions the writer interpolates for promoted points fit 32 bits with room
// to spare, and point numbers run 1, 2, 3, ... over the numbered points in
// record order, so the numbers the writer gives out (the highest number + 1
// onwards, one per point without a number and one per closing copy) stay
// below 99999 for the largest piece allowed (`kMaxGeneratedPoints`).
//
// Reproducible: the same options give the same text on every run and with
// every compiler. The random numbers come from a fixed 64-bit generator of
// this file, not from <random>; the circle positions use sin and cos, rounded
// to whole units, so two C libraries could in theory disagree by one unit on
// a position that lies within one rounding step of a half unit.
#ifndef TOLVAN_TESTS_SUPPORT_PIECE_GENERATOR_H_
#define TOLVAN_TESTS_SUPPORT_PIECE_GENERATOR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tolvan::testing_support {

// The most points (records that make points) a generated piece holds; larger
// requests are cut down to it so that point numbers never run out.
inline constexpr int kMaxGeneratedPoints = 90000;

struct PieceOptions {
  // Seed of the random numbers; every other choice below is drawn from it.
  std::uint64_t seed = 1;

  // Number of lines (at least 1, at most the number of points).
  int lines = 4;
  // Points per line. Ignored when total_points is more than 0.
  int points_per_line = 25;
  // When more than 0: the number of points of the whole piece, spread evenly
  // over the lines (the first lines take one more when it does not divide).
  int total_points = 0;

  // Share (0 to 1) of the points that are graded.
  double graded_share = 0.3;
  // Share of the ungraded points (line ends excepted) whose attribute code
  // gets one of "A", "N", "1" to "5", so that the writer promotes them.
  double promoted_share = 0.2;
  // When true, the first and last point of every line are graded. When
  // false they are drawn like the others, and an ungraded end point of a line
  // of line type other than "G" is promoted by the writer.
  bool graded_ends = false;
  // Share of the points whose attribute code gets an "S".
  double s_mark_share = 0.05;
  // Share of the graded points whose attribute code gets an "N" (where a
  // closed line is rotated to start).
  double graded_n_share = 0.2;
  // Share of the points that carry a point number; the others are blank.
  double numbered_share = 0.5;
  // Share of the points that carry an auxiliary number (1 to 999).
  double aux_share = 0.1;
  // Rule number of the first graded point.
  int first_rule = 1;

  // Line types, one character each, drawn per line ("G" is the one the
  // passes and the writer treat apart, blank gives "PERIM" records).
  std::string line_types = " GA";
  // Closures (0 "NO", 1 "OPEN", 2 "CLOSED"), drawn per line. 0 is honoured
  // only for the last line; an earlier line that draws it is made OPEN.
  std::vector<int> closures = {0, 1, 2};
  // When true, line l takes line_types[l % size] and closures[l % size]
  // instead of drawing them, so that a piece has a known mix of lines.
  bool cycle_line_kinds = false;

  // Size count, 1 to 100 (values outside are clamped). One size with a
  // numeric table makes the one-size extension run.
  int sizes = 5;
  // Alphanumeric ("ALPHANUM") size table instead of a numeric one.
  bool alphanumeric = false;
  int first_size = 8;  // Numeric name of size 1.
  int size_step = 2;   // Size step of the size-table header record.

  // Base positions lie within +-coordinate_range on both axes (clamped to
  // 1000 .. 100000000).
  std::int32_t coordinate_range = 1000000;
  // Distance between neighbouring points on a line's circle. When a line's
  // circle would not fit the coordinate range, its points come closer.
  int point_spacing = 100;
  // Largest growth per size step of a component (0 to 1000).
  int growth_step = 10;

  // When true, a share of the points (never the first of a line) is placed
  // within 30 units of the point before it on both axes, and made ungraded:
  // near-duplicate removal has work to do. When false, neighbours lie at
  // least 40 units apart on one axis, as long as the point spacing is 60 or
  // more and the circle fits the coordinate range.
  bool near_duplicates = false;
  double near_duplicate_share = 0.05;
  // When true, a share of the points (never the first of a line) is pushed
  // outward from its circle to make a sharp corner (under 120 degrees) that
  // corner marking marks. When false, lines of 7 points or more have no
  // corner; a closed line of fewer points cannot avoid them.
  bool corners = false;
  double corner_share = 0.05;
};

// Counts of what GeneratePiece produced.
struct PieceStats {
  int lines = 0;
  int points = 0;           // Point records that make points.
  int graded = 0;           // Of which graded.
  int promoting_codes = 0;  // Ungraded points with one of "AN12345".
  int point_records = 0;    // Points and closing records.
  int growth_records = 0;   // graded * sizes.
  int sizes = 0;
  std::int64_t bytes = 0;  // Length of the text.
};

// The grade file text, each record followed by "\n". `stats`, when not null,
// receives the counts.
std::string GeneratePiece(const PieceOptions& options,
                          PieceStats* stats = nullptr);

}  // namespace tolvan::testing_support

#endif  // TOLVAN_TESTS_SUPPORT_PIECE_GENERATOR_H_
