// The export's choices and checks: the piece's texts in printable ASCII, the
// sample size the user names, the boundary, the layers, the rule numbers,
// the place and height of the texts, and what the export warns about.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "interchange/text.h"
#include "pieces/piece_export_mapper.h"

namespace tolvan::interchange {
namespace {

// Text lines in the column of texts: the block texts, a gap and the style
// texts, with room to spare.
constexpr int kTextLines = 16;

// Text height where the piece has room: 2.5 mm, 0.1 inch.
Decimal DefaultTextHeight(LengthSystem system) {
  // Dereferenced without a test: the text parsed is one of two fixed literals, never input.
  return *Decimal::Parse(system == LengthSystem::kMetric ? "2.5" : "0.1");
}

// The length of (dx, dy): of file units, far from where std::hypot's care
// for overflow matters, and much faster than it.
double Length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Each vertex without a rule, with the vertices whose displacements a
// receiver interpolates between and its share of the second.
struct Interpolated {
  // Indexes into the piece's lines and into that line's vertices, both from 0; messages add 1.
  std::size_t line;
  std::size_t vertex;
  // Empty on an open line when no vertex with a rule comes before this one, as `to` is when none
  // comes after. Both are empty on a line that has no rule at all.
  std::optional<std::size_t> from;
  std::optional<std::size_t> to;
  // Stays 0 unless both neighbours exist. 0.25 means a quarter of the way from `from` to `to`, so
  // a quarter of the second's displacement and three quarters of the first's.
  double share = 0.0;
};

// Each vertex of `piece` without a rule (`rules`: per line and vertex, -1
// for none), with the vertices whose displacements a receiver interpolates
// between and its share of the second, by arc length in size `sample`.
std::vector<Interpolated> Interpolations(
    const GradedPiece& piece, const std::vector<std::vector<int>>& rules,
    std::size_t sample) {
  std::vector<Interpolated> ungraded;
  for (std::size_t l = 0; l < piece.lines.size(); ++l) {
    const GradedLine& line = piece.lines[l];
    const std::size_t n = line.vertices.size();
    // Arc length in the sample size from vertex 0 to each vertex, and
    // around the whole line when it is closed.
    std::vector<double> along(n + 1, 0.0);
    // Runs one past the last vertex so that a closed line gets its last edge, from vertex n - 1
    // back to vertex 0 (n % n), and along[n] becomes its whole length.
    for (std::size_t v = 1; v <= n; ++v) {
      if (v == n && !line.closed) break;
      const OutputPosition& a = piece.Position(l, v - 1, sample);
      const OutputPosition& b = piece.Position(l, v % n, sample);
      // Converted before the subtraction, so that two integer coordinates far apart cannot
      // overflow.
      along[v] = along[v - 1] + Length(static_cast<double>(b.x) - a.x,
                                       static_cast<double>(b.y) - a.y);
    }
    const double around = line.closed ? along[n] : 0.0;
    std::vector<std::size_t> graded;
    // Filled in ascending order, which the binary search below relies on.
    for (std::size_t v = 0; v < n; ++v) {
      if (rules[l][v] >= 0) graded.push_back(v);
    }
    for (std::size_t v = 0; v < n; ++v) {
      if (rules[l][v] >= 0) continue;
      Interpolated item{l, v, std::nullopt, std::nullopt, 0.0};
      // v carries no rule and so is not in `graded`: the search lands on the first ruled vertex
      // after v, and the entry before that is the last one ahead of it. With graded {2, 5, 9} and
      // v = 6, `to` is 9 and `from` is 5.
      const auto next = std::upper_bound(graded.begin(), graded.end(), v);
      if (next != graded.begin()) {
        item.from = *(next - 1);
      } else if (line.closed && !graded.empty()) {
        // On a closed line the neighbour is found around the end: with graded {2, 5} and v = 0,
        // `from` is 5 and `to` is 2.
        item.from = graded.back();
      }
      if (next != graded.end()) {
        item.to = *next;
      } else if (line.closed && !graded.empty()) {
        item.to = graded.front();
      }
      if (item.from && item.to) {
        // Distances forward along the line, around its end when closed.
        const auto forward = [&](std::size_t a, std::size_t b) {
          const double d = along[b] - along[a];
          // The whole || is the condition. On a closed square of side 10, from vertex 3 (at 30) to
          // vertex 0 (at 0) is -30 + 40 = 10. With a single ruled vertex `from` equals `to`, and
          // the second test makes the span the full 40, not 0.
          return d < 0 || (d == 0 && b <= a) ? d + around : d;
        };
        const double span = forward(*item.from, *item.to);
        // The span is 0 when the stretch between the neighbours has no length; the share is then 0
        // and the division is skipped.
        item.share = span > 0 ? forward(*item.from, v) / span : 0.0;
      }
      ungraded.push_back(item);
    }
  }
  return ungraded;
}

}  // namespace

// The order matters. Size names must be mapped before the sample size is looked up among them; the
// boundary must be known before texts are placed on it; rules must be numbered, and rul_ set,
// before the warnings, the deviations and the layers that depend on them.
bool PieceMapper::Plan(ExportError* error) {
  error_ = error;
  // Refusing zero sizes here lets the later steps index by size.
  if (sizes_ == 0 || sizes_ > kMaxRulSizes) {
    return Fail(false, "the piece has " + std::to_string(sizes_) +
                           " sizes; an export holds 1 to " +
                           std::to_string(kMaxRulSizes));
  }
  MapTexts();
  SizeNames names = ExportSizeNames(piece_.size_names);
  size_names_ = std::move(names.names);
  for (std::string& warning : names.warnings) Warn(std::move(warning));
  if (!ChooseSampleSize() || !ClassifyLines()) {
    return false;
  }
  NumberRules();
  if (!PlaceTexts()) return false;
  // Each flag is ruled out by one grading only, so a grading that is neither kNest nor kRul sets
  // both.
  rul_ = options_.grading != Grading::kNest;
  nest_ = options_.grading != Grading::kRul;
  piece_block_ = PieceBlockName(piece_name_);
  if (rul_) {
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      WarnSharedPositions(l, sample_);
    }
    EstimateDeviations();
  }
  ListLayers();
  sample_size_ = size_names_[sample_];
  return true;
}

// A quick bound over the stored counts, with no number formatted. False means only that some
// number might be too long: the callers then run CheckEveryNumber, which decides.
bool PieceMapper::NumbersSurelyFit() const {
  const std::int64_t safe = lengths_.SafeMagnitude(kMaxExactDigits);
  std::int64_t largest = 0;
  for (const GradedLine& line : piece_.lines) {
    for (const OutputPosition& p : line.positions) {
      // Widened to 64 bits before std::abs, as the lowest 32-bit value has no positive counterpart
      // in 32 bits.
      largest = std::max(
          {largest, std::abs(std::int64_t{p.x}), std::abs(std::int64_t{p.y})});
    }
  }
  const std::int64_t text_low = text_top_ - kTextLines * text_step_;
  // The row of the last size is the column's far end. Without the test, sizes_ - 1 would wrap
  // around to a huge index for no sizes.
  const std::int64_t column_low = ColumnY(sizes_ == 0 ? 0 : sizes_ - 1);
  const std::int64_t texts = std::max(
      {std::abs(text_x_), std::abs(text_top_), std::abs(text_low),
       std::abs(column_x_), std::abs(column_top_), std::abs(column_low)});
  // A delta is a difference of two positions.
  return 2 * largest <= safe && texts <= safe;
}

// Returns false so that a check can end with `return Fail(...)`. It writes through error_, so Plan
// must have set that first. `option` tells whether the message concerns what the user chose rather
// than the piece.
bool PieceMapper::Fail(bool option, std::string message) {
  *error_ = {option, std::move(message)};
  return false;
}

std::string PieceMapper::Ascii(std::string_view text, std::string_view field) {
  MappedText mapped = TranscribeToAscii(text);
  if (mapped.changed) {
    Warn(std::string(field) + " " + QuoteForMessage(text) +
         " has characters outside printable ASCII; written as '" + mapped.text +
         "'");
  }
  // A member of a local is not moved implicitly on return, so without std::move the string would
  // be copied. The warning above has to read it first.
  return std::move(mapped.text);
}

void PieceMapper::MapTexts() {
  if (!piece_.piece_name.empty()) {
    piece_name_ = Ascii(piece_.piece_name, "header text 1 (Piece Name)");
  } else {
    piece_name_ = Ascii(TrimBlanks(options_.fallback_name),
                        "the input's file name (Piece Name)");
  }
  // Tested after the mapping, so that it also catches a file name that is blank or maps to
  // nothing.
  if (piece_name_.empty()) piece_name_ = "PIECE";
  // A style name given as an option wins even when it is blank: the style name is then empty, and
  // the piece's own is not used.
  style_name_ = options_.style_name
                    ? Ascii(TrimBlanks(*options_.style_name),
                            "the style's name (Style Name)")
                    : Ascii(piece_.style_name, "header text 2 (Style Name)");
  table_name_ = Ascii(TrimBlanks(options_.grade_rule_table),
                      "the RUL file's name (Grade Rule Table)");
}

// Lists the names as the export writes them, each with the number that --sample-size #K takes, as
// in `S (#1), M (#2)`. It reads size_names_, so those must be mapped already.
std::string PieceMapper::SizeList() const {
  std::string list;
  for (std::size_t s = 0; s < sizes_; ++s) {
    if (!list.empty()) list += ", ";
    list += size_names_[s] + " (#" + std::to_string(s + 1) + ")";
  }
  return list;
}

bool PieceMapper::ChooseSampleSize() {
  const std::string_view wanted = TrimBlanks(options_.sample_size);
  // A blank option counts as none given, and the piece's base size is taken.
  if (wanted.empty()) {
    if (!piece_.base_size) {
      return Fail(true,
                  "no size has every graded point at its base position, so "
                  "the piece has no base size to be the sample size; name "
                  "one with --sample-size NAME or --sample-size #K (sizes: " +
                      SizeList() + ")");
    }
    sample_ = *piece_.base_size;
    return true;
  }
  if (wanted.front() == '#') {
    const std::optional<std::int64_t> k = ParseInteger(wanted.substr(1));
    // Numbers run from 1: with three sizes `#3` picks index 2, while `#0` and `#4` are refused.
    // The last test refuses blanks between the `#` and the digits, whatever ParseInteger makes of
    // them.
    if (!k || *k < 1 || static_cast<std::uint64_t>(*k) > sizes_ ||
        TrimBlanks(wanted.substr(1)) != wanted.substr(1)) {
      return Fail(true, "--sample-size " + QuoteForMessage(wanted) +
                            ": the piece has sizes #1 to #" +
                            std::to_string(sizes_));
    }
    sample_ = static_cast<std::size_t>(*k - 1);
    return true;
  }
  // A name as the file has it, else as the export writes it.
  const std::vector<std::string>* const name_lists[] = {&piece_.size_names,
                                                        &size_names_};
  // The second list is tried only when the first has no match at all. A name found twice in the
  // first list is refused at once, not settled by the second.
  for (const std::vector<std::string>* names : name_lists) {
    std::vector<std::size_t> found;
    for (std::size_t s = 0; s < sizes_; ++s) {
      if ((*names)[s] == wanted) found.push_back(s);
    }
    if (found.size() == 1) {
      sample_ = found.front();
      return true;
    }
    if (found.size() > 1) {
      std::string which;
      for (const std::size_t s : found) {
        if (!which.empty()) which += ", ";
        // Appended, not concatenated (the warning above).
        which += '#';
        which += std::to_string(s + 1);
      }
      return Fail(true, "--sample-size " + QuoteForMessage(wanted) +
                            " names several sizes (" + which +
                            "); choose one with --sample-size #K");
    }
  }
  return Fail(true, "--sample-size " + QuoteForMessage(wanted) +
                        " names no size of the piece (sizes: " + SizeList() +
                        ")");
}

bool PieceMapper::ClassifyLines() {
  LineRoleError error;
  const std::vector<LineShape> shapes = ShapesOf(piece_);
  // Qualified because the member function of the same name hides the free one inside the class.
  if (!interchange::ClassifyLines(
          shapes, {options_.boundary_type, options_.line_layers}, &roles_,
          &error)) {
    return Fail(error.option, std::move(error.message));
  }
  return true;
}

// Numbers the rules within the whole file. With an offset of 10 and a rule_count of 4, a vertex
// with rule 2 gets 12, and under grade_all the vertices without a rule get 15, 16 and so on, in
// line and vertex order.
void PieceMapper::NumberRules() {
  int next = rule_offset_ + piece_.rule_count;
  // Starts at the offset, so a piece without any rule hands the same offset on to the next piece
  // of a style.
  last_rule_ = rule_offset_;
  rules_.resize(piece_.lines.size());
  for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
    for (const GradedVertex& vertex : piece_.lines[l].vertices) {
      // -1 stays -1 and is not shifted by the offset; otherwise a vertex without a rule would look
      // graded in a later piece.
      int rule = vertex.rule < 0 ? -1 : rule_offset_ + vertex.rule;
      if (rule < 0 && options_.grade_all) rule = ++next;
      rules_[l].push_back(rule);
      last_rule_ = std::max(last_rule_, rule);
    }
  }
}

// Predicts where each vertex without a rule lands in each size, as its sample position plus the
// displacement blended from its neighbours, and measures how far that is from the real position.
// It needs sample_ and the final rules_.
void PieceMapper::EstimateDeviations() {
  const std::vector<Interpolated> ungraded =
      Interpolations(piece_, rules_, sample_);
  // Leaves deviations_ empty. Past this point it has one entry per size, at least one, so
  // `largest` below is set.
  if (ungraded.empty()) return;
  // Vertex by vertex, its sizes in a row (how the positions lie in memory).
  for (std::size_t k = 0; k < sizes_; ++k) {
    // Entry k belongs to size k, as the loop below indexes by it. The first such vertex stands in
    // at distance 0 until a larger deviation is found.
    deviations_.push_back(
        {k, 0.0, ungraded.front().line, ungraded.front().vertex});
  }
  for (const Interpolated& item : ungraded) {
    const auto at = [&](std::size_t v, std::size_t k) {
      return piece_.Position(item.line, v, k);
    };
    const OutputPosition& sample = at(item.vertex, sample_);
    for (std::size_t k = 0; k < sizes_; ++k) {
      const auto displacement = [&](std::optional<std::size_t> v) {
        // With no ruled vertex on the line nothing displaces the point, so it is taken to stay at
        // its sample position in all sizes.
        if (!v) return std::pair<double, double>(0.0, 0.0);
        const OutputPosition& p = at(*v, k);
        const OutputPosition& q = at(*v, sample_);
        return std::pair<double, double>(static_cast<double>(p.x) - q.x,
                                         static_cast<double>(p.y) - q.y);
      };
      // Beyond the last ruled vertex of an open line only one neighbour exists, and its
      // displacement is taken whole. With both, displacements of 4 and 8 and a share of 0.25 give
      // 4 + 0.25 * 4 = 5.
      auto [dx, dy] = displacement(item.from ? item.from : item.to);
      if (item.from && item.to) {
        const auto [tx, ty] = displacement(item.to);
        dx += item.share * (tx - dx);
        dy += item.share * (ty - dy);
      }
      const OutputPosition& ours = at(item.vertex, k);
      const double distance =
          Length(static_cast<double>(ours.x) - (sample.x + dx),
                 static_cast<double>(ours.y) - (sample.y + dy));
      // Strictly greater, so that of equal deviations the first vertex in line order is reported.
      if (distance > deviations_[k].distance) {
        deviations_[k] = {k, distance, item.line, item.vertex};
      }
    }
  }
  const InterpolationDeviation* largest = nullptr;
  for (const InterpolationDeviation& d : deviations_) {
    if (largest == nullptr || d.distance > largest->distance) largest = &d;
  }
  // Below a millionth of a unit is the arithmetic's own rounding.
  if (largest->distance < 1e-6) return;
  const double length = largest->distance * unit_.length().ToDouble();
  char figure[64];
  // The `*` takes the number of decimals from the argument: 2 for millimetres, 4 for inches.
  std::snprintf(figure, sizeof figure, "%.*f",
                unit_.system() == LengthSystem::kMetric ? 2 : 4, length);
  Warn(std::to_string(ungraded.size()) +
       " point(s) carry no rule: a receiver that interpolates them linearly "
       "along their line between the points that do puts them up to " +
       figure + " " + UnitWord() +
       " from where the converted file has them "
       "(line " +
       std::to_string(largest->line + 1) + ", point " +
       std::to_string(largest->vertex + 1) + ", size " +
       size_names_[largest->size] +
       "); without --rules file every point carries a rule and every size "
       "is exact");
}

std::string PieceMapper::UnitWord() const {
  return unit_.system() == LengthSystem::kMetric ? "mm" : "in";
}

// Needs the boundary from ClassifyLines, the sample size and the mapped names. Works in whole file
// counts, and only the finished height becomes a length.
bool PieceMapper::PlaceTexts() {
  const std::size_t boundary_line = *roles_.boundary;
  const GradedLine& boundary = piece_.lines[boundary_line];
  // The limits start the wrong way round, so the first vertex replaces all four.
  std::int64_t min_x = std::numeric_limits<std::int64_t>::max();
  std::int64_t min_y = min_x;
  std::int64_t max_x = std::numeric_limits<std::int64_t>::min();
  std::int64_t max_y = max_x;
  for (std::size_t v = 0; v < boundary.vertices.size(); ++v) {
    const OutputPosition& p = piece_.Position(boundary_line, v, sample_);
    min_x = std::min<std::int64_t>(min_x, p.x);
    min_y = std::min<std::int64_t>(min_y, p.y);
    max_x = std::max<std::int64_t>(max_x, p.x);
    max_y = std::max<std::int64_t>(max_y, p.y);
  }
  const std::int64_t width = max_x - min_x;
  const std::int64_t height = max_y - min_y;
  std::size_t longest =
      PieceTextLine(PieceText::kPieceName, piece_name_).size();
  longest = std::max(longest,
                     PieceTextLine(PieceText::kStyleName, style_name_).size());
  longest = std::max(
      longest, PieceTextLine(PieceText::kGradeRuleTable, table_name_).size());
  // All size names are measured, not just the sample's, so the text height does not depend on
  // which size is chosen.
  for (const std::string& name : size_names_) {
    longest =
        std::max(longest, PieceTextLine(PieceText::kSampleSize, name).size());
  }
  // Short texts are treated as 24 characters long, which keeps the height moderate on a narrow
  // piece.
  longest = std::max<std::size_t>(longest, 24);
  std::int64_t text = 1;
  if (const std::optional<RoundedCount> fitting =
          unit_.ToCount(DefaultTextHeight(unit_.system()), unit_.system())) {
    text = std::max<std::int64_t>(fitting->value, 1);
  }
  // The column takes at most 80 % of the box. Each of the 16 lines is two text heights, so a box
  // 6400 high allows 6400 * 8 / 10 / 32 = 160.
  text = std::min(text, height * 8 / 10 / (2 * kTextLines));
  // The width is reckoned at one text height per character: 3000 wide with 24 characters allows
  // 2400 / 24 = 100.
  text = std::min(text, width * 8 / 10 / static_cast<std::int64_t>(longest));
  // The integer divisions give 0 on a very small piece, and a text needs some height.
  text = std::max<std::int64_t>(text, 1);
  // The column is centred on the box, where most pieces have room.
  text_step_ = 2 * text;
  // Half the reckoned width left of the middle, but not left of the box: from 0, 3000 wide, with
  // height 100 and 24 characters, it is 1500 - 1200 = 300.
  text_x_ = std::max(
      min_x, min_x + width / 2 - text * static_cast<std::int64_t>(longest) / 2);
  // Half the column lies above the middle, and the first text sits one height below that top. With
  // a box from 0 to 6400 and height 100 it is 3200 + 1600 - 100 = 4700.
  text_top_ = min_y + height / 2 + text_step_ * kTextLines / 2 - text;
  if (!CheckLength(text, [] { return std::string("the text height"); })) {
    return false;
  }
  text_height_ = unit_.ToLength(text);
  // The nest's column of size texts: two text heights right of the nest's
  // rightmost point, its first row's top at the nest's top.
  std::int64_t nest_right = max_x;
  std::int64_t nest_top = max_y;
  for (const GradedLine& line : piece_.lines) {
    for (const OutputPosition& p : line.positions) {
      nest_right = std::max<std::int64_t>(nest_right, p.x);
      nest_top = std::max<std::int64_t>(nest_top, p.y);
    }
  }
  column_x_ = nest_right + 2 * text;
  column_top_ = nest_top - text;
  return true;
}

void PieceMapper::ListLayers() {
  // Listed whatever the lines use, as the blocks and their inserts are put on this layer.
  std::vector<int> used = {kBoundaryLayer};
  if (piece_.mirrored) used.push_back(kAnnotationLayer);
  for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
    used.push_back(roles_.layers[l]);
    if (const std::optional<int> copy =
            QualityCopyLayer(options_.flavour, roles_.layers[l])) {
      used.push_back(*copy);
    }
    // With rul_ false the loop does not run: no grade point layer is listed and grade_points_
    // stays 0.
    for (std::size_t v = 0; v < rules_[l].size() && rul_; ++v) {
      if (rules_[l][v] < 0) continue;
      used.push_back(GradePointLayer(piece_.lines[l].vertices[v].corner));
      // Counts vertices that carry a rule, not distinct rule numbers; this is the figure the
      // exporters' rules() returns.
      ++grade_points_;
    }
  }
  // std::unique drops only neighbouring duplicates, hence the sort, which also puts the layers in
  // number order.
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  for (const int layer : used) layers_.push_back(LayerName(layer));
}

// Finds vertices of one line that coincide in `size` and counts those pairs where a rule is
// involved. Looking positions up in a hash map avoids comparing each vertex with all others.
void PieceMapper::WarnSharedPositions(std::size_t l, std::size_t size) {
  const GradedLine& line = piece_.lines[l];
  std::unordered_map<std::int64_t, std::size_t> first_at;
  const auto key = [](const OutputPosition& p) {
    // Packs x into the upper and y into the lower 32 bits. Going through uint32_t keeps a negative
    // y from spreading its sign into x's half: (1, -1) becomes 0x00000001FFFFFFFF.
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32) |
        static_cast<std::uint32_t>(p.y));
  };
  std::vector<std::size_t> shared;  // Vertices whose position repeats.
  for (std::size_t v = 0; v < line.vertices.size(); ++v) {
    // emplace leaves an existing entry alone, so the map keeps the first vertex at each position.
    const auto [at, fresh] =
        first_at.emplace(key(piece_.Position(l, v, size)), v);
    if (!fresh) shared.push_back(v);
  }
  std::size_t count = 0;
  std::string first;
  for (const std::size_t v : shared) {
    const std::size_t other = first_at[key(piece_.Position(l, v, size))];
    // The repeated vertex is tried first, then the first one at that position, and the break
    // counts the pair once. If vertices 0 and 4 coincide and only 0 has a rule, 7, the text is `#
    // 7 at vertex 1 shares vertex 5's position`.
    for (const std::size_t u : {v, other}) {
      if (rules_[l][u] < 0) continue;
      if (count++ == 0) {
        first = "# " + std::to_string(rules_[l][u]) + " at vertex " +
                std::to_string(u + 1) + " shares vertex " +
                std::to_string((u == v ? other : v) + 1) + "'s position";
      }
      break;
    }
  }
  if (count == 0) return;
  Warn("line " + std::to_string(l + 1) + ": " + std::to_string(count) +
       " grade point(s) lie on another vertex of the line in the sample "
       "size (" +
       first +
       "); a receiver that finds grade points by position may attach "
       "them to that vertex (the base size as sample size avoids most of "
       "these)");
}

}  // namespace tolvan::interchange
