// Sizes placed apart: the shifts --align asks for, worked out on each size's
// boundary once the sizes are read and paired, and applied to every vertex
// of the size before it is rounded to file units; without --align, the
// warnings of sizes that look placed apart.
#include "pieces/import_align.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interchange/text.h"
#include "interchange/units.h"
#include "pieces/importer.h"

namespace tolvan::interchange {
namespace {

constexpr char kPointPrefix[] = "point:";

// A number of point:X,Y.
std::optional<Decimal> AlignNumber(std::string_view text, const char* axis,
                                   std::string_view option,
                                   std::string* error) {
  std::string reason;
  std::optional<Decimal> value = Decimal::Parse(text, &reason);
  if (!value) {
    *error = "--align " + QuoteForMessage(option) + ": " + axis + ": " +
             reason +
             "; write point:X,Y in the drawing's units, e.g. point:0,0";
  }
  return value;
}

// The references named by a word, and the summary's words for them.
struct NamedReference {
  AlignReference reference;
  std::string_view word;
  std::string_view text;
};
constexpr NamedReference kNamedReferences[] = {
    {AlignReference::kNone, "none", "nothing"},
    {AlignReference::kFirst, "first", "the boundary's first vertex"},
    {AlignReference::kBox, "bbox", "the boundary's bounding box"},
    {AlignReference::kCentroid, "centroid", "the boundary's centroid"},
};

const NamedReference* NamedReferenceOf(AlignReference reference) {
  for (const NamedReference& named : kNamedReferences) {
    if (named.reference == reference) return &named;
  }
  return nullptr;
}

}  // namespace

std::string AlignWord(const AlignOption& option) {
  if (const NamedReference* named = NamedReferenceOf(option.reference)) {
    return std::string(named->word);
  }
  return kPointPrefix + option.x.ToString() + "," + option.y.ToString();
}

std::optional<AlignOption> ParseAlignOption(std::string_view text,
                                            std::string* error) {
  const std::string_view word = TrimBlanks(text);
  for (const NamedReference& named : kNamedReferences) {
    if (EqualsIgnoringCase(word, named.word)) {
      return AlignOption{named.reference, {}, {}};
    }
  }
  const std::string_view prefix(kPointPrefix);
  if (word.size() >= prefix.size() &&
      EqualsIgnoringCase(word.substr(0, prefix.size()), prefix)) {
    const std::string_view rest = word.substr(prefix.size());
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
      *error = "--align " + QuoteForMessage(text) +
               ": write point:X,Y (two numbers, a comma between them, in the "
               "drawing's units)";
      return std::nullopt;
    }
    const std::optional<Decimal> x =
        AlignNumber(rest.substr(0, comma), "X", text, error);
    if (!x) return std::nullopt;
    const std::optional<Decimal> y =
        AlignNumber(rest.substr(comma + 1), "Y", text, error);
    if (!y) return std::nullopt;
    return AlignOption{AlignReference::kPoint, *x, *y};
  }
  *error = "--align " + QuoteForMessage(text) +
           ": write none, first, bbox, centroid or point:X,Y";
  return std::nullopt;
}

std::string AlignReferenceText(const AlignOption& option) {
  if (const NamedReference* named = NamedReferenceOf(option.reference)) {
    return std::string(named->text);
  }
  return "the boundary vertex nearest " +
         importing::PointText(option.x, option.y);
}

std::vector<std::string> AlignmentSummary(const SizeAlignment& alignment,
                                          std::string_view lead) {
  if (alignment.option.reference == AlignReference::kNone) return {};
  // Sizes of one shift together, in the order of their first size; the
  // sizes not moved last.
  std::vector<std::pair<std::string, std::string>> groups;  // Sizes, shift.
  std::string still;
  for (const SizeAlignment::Shift& shift : alignment.shifts) {
    if (shift.size == alignment.sample) continue;
    if (shift.dx.is_zero() && shift.dy.is_zero()) {
      still += (still.empty() ? "" : ", ") + shift.size;
      continue;
    }
    const std::string moved = importing::PointText(shift.dx, shift.dy);
    const auto group =
        std::find_if(groups.begin(), groups.end(),
                     [&moved](const auto& g) { return g.second == moved; });
    if (group == groups.end()) {
      groups.emplace_back(shift.size, moved);
    } else {
      group->first += ", " + shift.size;
    }
  }
  std::vector<std::string> items;
  for (const auto& [sizes, moved] : groups)
    items.push_back(sizes + " " + moved);
  if (!still.empty()) items.push_back("not moved: " + still);
  // One line of at most about 100 characters, the rest on lines of their
  // own, indented.
  constexpr std::size_t kWidth = 100;
  std::vector<std::string> lines = {std::string(lead) + "aligned on size " +
                                    alignment.sample + " by " +
                                    AlignReferenceText(alignment.option) +
                                    ", moves in " + alignment.unit + ":"};
  if (items.empty()) lines.back() += " none moved";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
    if (lines.back().size() + 1 + item.size() > kWidth &&
        lines.back().size() > 2) {
      lines.push_back(" ");
    }
    lines.back() += " " + item;
  }
  return lines;
}

namespace importing {

void CentroidSum::Add(long double x, long double y) {
  if (count_ > 0) {
    const long double cross = last_x_ * y - x * last_y_;
    twice_area_ += cross;
    x_ += (last_x_ + x) * cross;
    y_ += (last_y_ + y) * cross;
  }
  extent_ = std::max({extent_, std::fabs(x), std::fabs(y)});
  last_x_ = x;
  last_y_ = y;
  ++count_;
}

std::optional<LocalCentroid> CentroidSum::Result() const {
  // The closing edge back to the first vertex, (0, 0), adds nothing. An
  // area that is rounding noise against the outline's extent is none.
  constexpr long double kNoArea = 1e-12L;
  if (count_ < 3 || !(std::fabs(twice_area_) > kNoArea * extent_ * extent_)) {
    return std::nullopt;
  }
  return LocalCentroid{x_ / (3 * twice_area_), y_ / (3 * twice_area_)};
}

std::optional<Decimal> DecimalOfBillionths(long double value) {
  constexpr long double kScale = 1e9L;
  constexpr long double kMost = 9e18L;
  const long double scaled = std::round(value * kScale);
  if (!std::isfinite(scaled) || std::fabs(scaled) > kMost) return std::nullopt;
  return Decimal::FromInteger(static_cast<std::int64_t>(scaled))
      .Times(Ratio{1, 1000000000});
}

namespace {

// A position less another, both Decimals of the import (never near the
// bounds); nullopt only beyond them.
std::optional<PlanePoint> Difference(const PlanePoint& a, const PlanePoint& b) {
  const std::optional<Decimal> x = a.x.Minus(b.x);
  const std::optional<Decimal> y = a.y.Minus(b.y);
  if (!x || !y) return std::nullopt;
  return PlanePoint{*x, *y};
}

// The boundary vertices of a block, in order: the vertices of its lines on
// layer 1. Calls `visit(line, vertex index, Vertex)` on each until it
// returns false.
template <typename Visit>
bool EachBoundaryVertex(const PieceBlock& block, Visit visit) {
  for (std::size_t l = 0; l < block.lines.size(); ++l) {
    const BlockLine& line = block.lines[l];
    if (line.layer != kBoundaryLayer) continue;
    for (std::size_t v = 0; v < line.vertices.size(); ++v) {
      if (!visit(l, v, line.vertices[v])) return false;
    }
  }
  return true;
}

bool HasBoundary(const PieceBlock& block) {
  return !EachBoundaryVertex(
      block, [](std::size_t, std::size_t, const Vertex&) { return false; });
}

// A box of boundary vertices in millimetres, for the warnings.
struct Box {
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
};

Box BoundaryBox(const PieceBlock& block, const DxfUnit& unit) {
  const double scale = MillimetresPerUnit(unit);
  Box box;
  bool first = true;
  EachBoundaryVertex(block, [&](std::size_t, std::size_t, const Vertex& v) {
    const double x = v.x.ToDouble() * scale;
    const double y = v.y.ToDouble() * scale;
    if (first) {
      box = Box{x, y, x, y};
      first = false;
    }
    box = Box{std::min(box.left, x), std::min(box.bottom, y),
              std::max(box.right, x), std::max(box.top, y)};
    return true;
  });
  return box;
}

// "'36', '38' and '40'", naming eight at most and counting the rest.
std::string SizeList(const std::vector<std::string>& sizes) {
  constexpr std::size_t kMost = 8;
  std::string text;
  for (std::size_t i = 0; i < sizes.size() && i < kMost; ++i) {
    if (i > 0) text += i + 1 == sizes.size() ? " and " : ", ";
    text += QuoteForMessage(sizes[i]);
  }
  if (sizes.size() > kMost) {
    text += " and " + std::to_string(sizes.size() - kMost) + " more";
  }
  return text;
}

// A size's reference in the lengths the import works in; for the centroid,
// its first vertex and the centroid from it, in the same lengths.
struct SizeReference {
  PlanePoint at;
  LocalCentroid local;
};

// A vertex of a boundary: its line and its place in the line.
struct BoundaryVertex {
  std::size_t line = 0;
  std::size_t vertex = 0;
};

// The sample's boundary vertex that `option` makes every size's pair fall
// on: the first (first), the nearest the point given (point:X,Y, nearest
// in the sample DXF's own units, as the point is given); the first for the
// other references, which use none.
BoundaryVertex ReferenceVertex(const PieceBlock& base,
                               const AlignOption& option) {
  BoundaryVertex chosen;
  if (option.reference != AlignReference::kPoint) {
    EachBoundaryVertex(base, [&](std::size_t l, std::size_t v, const Vertex&) {
      chosen = {l, v};
      return false;
    });
    return chosen;
  }
  long double best = 0;
  bool found = false;
  const long double px = option.x.ToDouble();
  const long double py = option.y.ToDouble();
  EachBoundaryVertex(base,
                     [&](std::size_t l, std::size_t v, const Vertex& vertex) {
                       const long double dx = vertex.x.ToDouble() - px;
                       const long double dy = vertex.y.ToDouble() - py;
                       const long double distance = dx * dx + dy * dy;
                       if (!found || distance < best) {
                         best = distance;
                         chosen = {l, v};
                         found = true;
                       }
                       return true;
                     });
  return chosen;
}

// The lower-left corner of a size's boundary's bounding box, in its DXF's
// units, on the line of its block.
Vertex BoxCorner(const PieceBlock& block) {
  Vertex at;
  bool first = true;
  EachBoundaryVertex(block, [&](std::size_t, std::size_t, const Vertex& v) {
    if (first || v.x < at.x) at.x = v.x;
    if (first || v.y < at.y) at.y = v.y;
    at.line = block.block->line.number;
    first = false;
    return true;
  });
  return at;
}

}  // namespace

void Importer::NoteAlignDoesNotApply(const std::string& file, int line,
                                     const std::string& piece,
                                     const std::string& why) {
  if (!options_.align || options_.align->reference == AlignReference::kNone) {
    return;
  }
  Warn({file, line,
        "--align does not apply to the piece " + QuoteForMessage(piece) + ": " +
            why + "; nothing moved",
        "align_not_applied", "BLOCK"});
}

// The centroid of a size's boundary as its first vertex (`at`, in its
// DXF's units) and the centroid less that vertex (`local`, in `system`'s
// lengths), from the exact differences of the vertices: a size that is
// another moved has the same `local`. False, naming the size, for a
// boundary that encloses no area.
bool Importer::CentroidReference(const PieceBlock& block, const DxfFile& file,
                                 const std::string& size, LengthSystem system,
                                 Vertex* at, LocalCentroid* local) {
  CentroidSum sum;
  bool first = true;
  bool exact = true;
  EachBoundaryVertex(block, [&](std::size_t, std::size_t, const Vertex& v) {
    if (first) *at = v;
    first = false;
    const std::optional<Decimal> dx = v.x.Minus(at->x);
    const std::optional<Decimal> dy = v.y.Minus(at->y);
    exact = dx && dy;
    if (exact) sum.Add(dx->ToDouble(), dy->ToDouble());
    return exact;
  });
  const std::optional<LocalCentroid> result =
      exact ? sum.Result() : std::nullopt;
  if (!result) {
    return Fail(ImportFailure::kUsage, file.source->name, block.size_line,
                "--align centroid: the boundary of the piece " +
                    QuoteForMessage(block.name) + " in size " +
                    QuoteForMessage(size) +
                    " encloses no area, so it has no centroid; give "
                    "--align bbox, first or point:X,Y");
  }
  // In `system`'s lengths, as the first vertex is.
  const Ratio to = SystemFactor(file.unit.system, system);
  const long double scale =
      static_cast<long double>(file.unit.to_system.numerator) * to.numerator /
      (static_cast<long double>(file.unit.to_system.denominator) *
       to.denominator);
  *local = {result->x * scale, result->y * scale};
  return true;
}

bool Importer::AlignSizes(const std::vector<const DxfFile*>& files,
                          const std::vector<const PieceBlock*>& blocks,
                          const std::vector<std::string>& sizes,
                          std::size_t sample, LengthSystem system,
                          OutPiece* piece) {
  const PieceBlock& base = *blocks[sample];
  const DxfFile& base_file = *files[sample];
  const std::string& file_name = base_file.source->name;
  const int line = base.block->line.number;
  if (!options_.align) {
    WarnOfSizesApart(files, blocks, sizes, sample);
    return true;
  }
  const AlignOption& option = *options_.align;
  if (option.reference == AlignReference::kNone) return true;
  if (blocks.size() < 2) {
    NoteAlignDoesNotApply(file_name, line, base.name,
                          "it has one size, nothing to align");
    return true;
  }
  // Corresponding lines have one type, and the boundary's lines are those of
  // blank type: every size has its boundary where the sample has it.
  if (!HasBoundary(base)) {
    return Fail(ImportFailure::kUsage, file_name, line,
                "--align " + AlignWord(option) + ": the piece " +
                    QuoteForMessage(base.name) +
                    " has no boundary (no line on " +
                    LayerText(kBoundaryLayer) +
                    ") to align its sizes by; import it without --align");
  }
  // The vertex of the sample whose pairs fall on it (first, point:X,Y).
  const BoundaryVertex chosen = ReferenceVertex(base, option);
  // Each size's reference in `system`'s lengths; for the centroid, its
  // first vertex and the centroid from it, in the same lengths.
  std::vector<SizeReference> references(blocks.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const PieceBlock& block = *blocks[k];
    const DxfFile& file = *files[k];
    Vertex at;
    switch (option.reference) {
      case AlignReference::kNone:
        break;
      case AlignReference::kFirst:
      case AlignReference::kPoint:
        at = block.lines[chosen.line].vertices[chosen.vertex];
        break;
      case AlignReference::kBox:
        at = BoxCorner(block);
        break;
      case AlignReference::kCentroid:
        if (!CentroidReference(block, file, sizes[k], system, &at,
                               &references[k].local)) {
          return false;
        }
        break;
    }
    if (!ToSystem(at, file.unit, system, file.source->name, &references[k].at.x,
                  &references[k].at.y)) {
      return false;
    }
  }
  SizeAlignment& aligned = piece->aligned;
  aligned.option = option;
  aligned.unit = system == LengthSystem::kEnglish ? "in" : "mm";
  aligned.sample = sizes[sample];
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    std::optional<PlanePoint> shift =
        Difference(references[sample].at, references[k].at);
    if (shift && option.reference == AlignReference::kCentroid) {
      const std::optional<Decimal> dx = DecimalOfBillionths(
          references[sample].local.x - references[k].local.x);
      const std::optional<Decimal> dy = DecimalOfBillionths(
          references[sample].local.y - references[k].local.y);
      shift = dx && dy
                  ? Difference(*shift, PlanePoint{dx->Negated(), dy->Negated()})
                  : std::nullopt;
    }
    if (!shift) {
      return Fail(ImportFailure::kRefused, files[k]->source->name,
                  blocks[k]->size_line,
                  "--align: the shift of size " + QuoteForMessage(sizes[k]) +
                      " has more digits than a position may have");
    }
    aligned.shifts.push_back({sizes[k], shift->x, shift->y});
  }
  return true;
}

bool Importer::ShiftToAlign(const OutPiece& piece, std::size_t size,
                            const std::string& file, int line, Decimal* x,
                            Decimal* y) {
  const SizeAlignment::Shift& shift = piece.aligned.shifts[size];
  const std::optional<Decimal> sx = x->Plus(shift.dx);
  const std::optional<Decimal> sy = y->Plus(shift.dy);
  if (!sx || !sy) {
    return Fail(ImportFailure::kRefused, file, line,
                "--align: the position " + PointText(*x, *y) + " moved by " +
                    PointText(shift.dx, shift.dy) +
                    " has more digits than a position may have");
  }
  *x = *sx;
  *y = *sy;
  return true;
}

// Without --align: the signs of sizes placed apart, each with the option
// that aligns them.
void Importer::WarnOfSizesApart(const std::vector<const DxfFile*>& files,
                                const std::vector<const PieceBlock*>& blocks,
                                const std::vector<std::string>& sizes,
                                std::size_t sample) {
  const PieceBlock& base = *blocks[sample];
  if (blocks.size() < 2 || !HasBoundary(base)) return;
  std::vector<Box> boxes;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    boxes.push_back(BoundaryBox(*blocks[k], files[k]->unit));
  }
  const Box& own = boxes[sample];
  // Corners closer than half a unit of the grade file are one point.
  const double half_unit =
      options_.unit.length().ToDouble() *
      (options_.unit.system() == LengthSystem::kEnglish ? 25.4 : 1.0) / 2;
  std::vector<std::string> apart;
  bool one_corner = true;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (k == sample) continue;
    const Box& box = boxes[k];
    if (box.left > own.right || box.right < own.left || box.bottom > own.top ||
        box.top < own.bottom) {
      apart.push_back(sizes[k]);
    }
    one_corner = one_corner && std::fabs(box.left - own.left) <= half_unit &&
                 std::fabs(box.bottom - own.bottom) <= half_unit;
  }
  const std::string& file = files[sample]->source->name;
  const int line = base.block->line.number;
  const std::string piece = "the piece " + QuoteForMessage(base.name) + ": ";
  const std::string keep = "; --align none keeps the files' coordinates";
  if (!apart.empty()) {
    Warn({file, line,
          piece + (apart.size() == 1 ? "size " : "sizes ") + SizeList(apart) +
              (apart.size() == 1 ? " lies" : " lie") +
              " apart from the sample size " + QuoteForMessage(sizes[sample]) +
              " (the boundaries do not overlap at all), as if each size were "
              "placed on its own; --align bbox (or first, centroid, "
              "point:X,Y) moves each size onto the sample size" +
              keep,
          "sizes_apart", "BLOCK"});
  } else if (one_corner) {
    Warn({file, line,
          piece +
              "every size's boundary has the lower-left corner of its "
              "bounding box at one point, as if each size were placed by "
              "its own bounding box: the grading is then relative to that "
              "corner; --align centroid (or first, point:X,Y) aligns the "
              "sizes on another reference" +
              keep,
          "sizes_on_one_corner", "BLOCK"});
  }
}

}  // namespace importing
}  // namespace tolvan::interchange
