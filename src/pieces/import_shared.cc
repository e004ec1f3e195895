// What every kind of source shares: the notes of layers, positions in file
// units, matching grade points to vertices, blocks that correspond, a piece
// made of one block a size, and the notes of what is left out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "format/records.h"
#include "pieces/importer.h"

namespace tolvan::interchange::importing {
namespace {

// What the other layers hold, for the notes of what is dropped.
struct LayerMeaning {
  int layer;
  std::string_view meaning;
};
inline constexpr LayerMeaning kLayerMeanings[] = {
    {1, "boundary"},     {2, "turn points"},          {3, "curve points"},
    {4, "notches"},      {5, "grade reference line"}, {6, "mirror line"},
    {7, "grain line"},   {8, "internal lines"},       {11, "internal cut-outs"},
    {13, "drill holes"}, {14, "sew lines"},           {15, "annotation"},
};

}  // namespace

std::string LayerText(std::string_view layer) {
  std::string text = "layer " + QuoteForMessage(layer);
  const std::optional<int> number = ParseLayerName(layer);
  for (const LayerMeaning& meaning : kLayerMeanings) {
    if (number == meaning.layer) {
      text = "layer " + LayerName(meaning.layer) + " (" +
             std::string(meaning.meaning) + ")";
    }
  }
  return text;
}

std::string LayerText(int layer) { return LayerText(LayerName(layer)); }

std::string PointText(const Decimal& x, const Decimal& y) {
  // Appended piece by piece: GCC 12 at -O3 takes "(" + text for an
  // overlapping copy (-Wrestrict).
  std::string text = "(";
  text += x.ToString();
  text += ", ";
  text += y.ToString();
  text += ")";
  return text;
}

bool IsDefaultExtrusion(const DxfPoint& extrusion) {
  return extrusion.x.is_zero() && extrusion.y.is_zero() &&
         extrusion.z == Decimal::FromInteger(1);
}

std::string FlavourName(const PieceBlock& block) {
  if (block.copies || block.texts_on_line_layers) return "ASTM";
  if (block.texts_on_point_layers) return "AAMA";
  return "";
}

std::string Flavour(const PieceBlock& block) {
  const std::string name = FlavourName(block);
  return name.empty() ? name : " (" + name + ")";
}

Importer::Importer(const ImportInput& input, const ImportOptions& options,
                   ImportReport* report)
    : input_(input), options_(options), report_(report) {
  constexpr int kLastLayer = 999;
  for (int layer = 0; layer <= kLastLayer; ++layer) {
    if (const auto copy = QualityCopyLayer(RulFlavour::kAstm, layer)) {
      original_of_copy_[*copy] = layer;
    }
  }
}

bool Importer::Fail(ImportFailure failure, const std::string& file, int line,
                    std::string message) {
  report_->failure = failure;
  report_->error = ImportNote{file, line, std::move(message)};
  report_->pieces.clear();
  return false;
}

void Importer::Drop(ImportNote note) {
  if (note.piece < 0) note.piece = building_index_;
  report_->dropped.push_back(std::move(note));
}

void Importer::Warn(ImportNote note) {
  if (note.piece < 0) note.piece = building_index_;
  report_->warnings.push_back(std::move(note));
}

bool Importer::CountGraded(std::size_t graded, const std::string& file) {
  constexpr auto kMost =
      static_cast<std::size_t>(LargestInColumns(point_record::kRule.width));
  return graded <= kMost ||
         Fail(ImportFailure::kRefused, file, 0,
              std::to_string(graded) + " graded points, more than " +
                  std::to_string(kMost) +
                  ": their numbers do not fit five columns");
}

bool Importer::CountSizes(std::size_t sizes, const std::string& piece,
                          const std::string& file) {
  return sizes <= static_cast<std::size_t>(kMaxSizes) ||
         Fail(ImportFailure::kRefused, file, 0,
              "the piece " + QuoteForMessage(piece) + " has " +
                  std::to_string(sizes) +
                  " sizes; a grade file holds at most " +
                  std::to_string(kMaxSizes));
}

bool Importer::CheckNumberOfSizes(const DxfFile& file, std::size_t sizes,
                                  const std::string& says) {
  if (!file.number_of_sizes.present()) return true;
  const std::optional<std::int64_t> count =
      ParseInteger(file.number_of_sizes.value);
  if (count && *count == static_cast<std::int64_t>(sizes)) return true;
  return Fail(
      ImportFailure::kBadInput, file.source->name, file.number_of_sizes.line,
      "Number of Sizes: " + QuoteForMessage(file.number_of_sizes.value) + ", " +
          says);
}

// ---------------------------------------------------------------------------
// Keyed texts.

Importer::KeyResult Importer::TakeStyleText(DxfFile* file,
                                            const PieceTextValue& text,
                                            int line) {
  StyleText* slot = nullptr;
  switch (text.key) {
    case PieceText::kStyleName:
      slot = &file->style_name;
      break;
    case PieceText::kSampleSize:
      slot = &file->sample_size;
      break;
    case PieceText::kUnits:
      slot = &file->units;
      break;
    case PieceText::kGradeRuleTable:
      slot = &file->grade_rule_table;
      break;
    case PieceText::kNumberOfSizes:
      slot = &file->number_of_sizes;
      break;
    // Whose meaning a grade file does not carry: read and passed over.
    case PieceText::kAuthor:
    case PieceText::kProduct:
    case PieceText::kVersion:
    case PieceText::kCreationDate:
    case PieceText::kCreationTime:
      return KeyResult::kTaken;
    // The piece's own texts belong in its block.
    case PieceText::kPieceName:
    case PieceText::kSize:
    case PieceText::kQuantity:
    case PieceText::kMirror:
      return KeyResult::kUnknown;
  }
  if (slot == nullptr) return KeyResult::kUnknown;
  const std::string key(PieceTextKey(text.key));
  if (slot->present() && slot->value != text.value) {
    Fail(ImportFailure::kBadInput, file->source->name, line,
         key + ": " + QuoteForMessage(text.value) + " contradicts " + key +
             ": " + QuoteForMessage(slot->value) + " of line " +
             std::to_string(slot->line));
    return KeyResult::kFailed;
  }
  if (!slot->present()) *slot = StyleText{std::string(text.value), line, true};
  return KeyResult::kTaken;
}

std::optional<char> Importer::LineTypeOf(std::optional<int> layer) const {
  if (!layer) return std::nullopt;
  for (const auto& [mapped, type] : options_.layer_types) {
    if (mapped == *layer) return type;
  }
  if (*layer == kBoundaryLayer) return ' ';
  if (*layer == kInternalLineLayer) return kDefaultInternalLineType;
  return std::nullopt;
}

std::optional<char> Importer::PointTypeOf(std::optional<int> layer) const {
  if (!layer || !IsPointLayer(*layer)) return std::nullopt;
  if (const std::optional<char> mapped = LineTypeOf(layer)) return mapped;
  return *layer == kNotchLayer ? kDefaultNotchType : kDefaultDrillHoleType;
}

// ---------------------------------------------------------------------------
// Grade points and their vertices.

// Finds the vertex of each mark: the first at its position, on a line of
// its text's layer when the text is on a line layer, that has no rule yet
// (a grade text) or no point yet (a POINT alone). rules[l][v] and
// turns[l][v] receive what the marks give vertex v of line l.
bool Importer::MatchMarks(const DxfFile& file, const PieceBlock& block,
                          std::vector<std::vector<int>>* rules,
                          std::vector<std::vector<bool>>* turns) {
  struct Ref {
    std::size_t line;
    std::size_t vertex;
  };
  // The vertices at one position (of every line, or of the lines of one
  // layer) in line order; those before `unruled` all have a rule, those
  // before `unmarked` a mark, so that each mark finds its vertex in constant
  // time however many share the position.
  struct Slot {
    std::vector<Ref> refs;
    std::size_t unruled = 0;
    std::size_t unmarked = 0;
    std::set<int> rules;  // The rules given to its vertices.
  };
  std::map<PlaneKey, Slot> at;
  std::map<std::pair<PlaneKey, int>, Slot> on_layer;
  rules->assign(block.lines.size(), {});
  turns->assign(block.lines.size(), {});
  for (std::size_t l = 0; l < block.lines.size(); ++l) {
    const BlockLine& line = block.lines[l];
    (*rules)[l].assign(line.vertices.size(), -1);
    (*turns)[l].assign(line.vertices.size(), false);
    for (std::size_t v = 0; v < line.vertices.size(); ++v) {
      PlaneKey key{line.vertices[v].x, line.vertices[v].y};
      on_layer[{key, line.layer}].refs.push_back({l, v});
      at[std::move(key)].refs.push_back({l, v});
    }
  }
  std::vector<std::vector<bool>> marked = *turns;
  const std::string& file_name = file.source->name;
  for (const Mark& mark : block.marks) {
    PlaneKey key{mark.x, mark.y};
    Slot* slot = nullptr;
    if (!mark.line_layer) {
      const auto found = at.find(key);
      if (found != at.end()) slot = &found->second;
    } else {
      const auto found = on_layer.find({key, *mark.line_layer});
      if (found != on_layer.end()) slot = &found->second;
    }
    const std::string what =
        (mark.rule >= 0 ? "the grade point # " + std::to_string(mark.rule)
                        : std::string("the point")) +
        " at " + PointText(mark.x, mark.y);
    if (slot == nullptr) {
      Drop({file_name, mark.line,
            what + ": on no line" +
                (mark.line_layer ? " of " + LayerText(*mark.line_layer)
                                 : std::string()),
            "at_no_vertex", mark.entity, mark.layer});
      continue;
    }
    const auto taken = [&](const Ref& ref) {
      return mark.rule >= 0 ? (*rules)[ref.line][ref.vertex] >= 0
                            : static_cast<bool>(marked[ref.line][ref.vertex]);
    };
    std::size_t& next = mark.rule >= 0 ? slot->unruled : slot->unmarked;
    while (next < slot->refs.size() && taken(slot->refs[next])) ++next;
    if (next == slot->refs.size()) {
      // A repeated text of a rule the vertex has is no loss.
      if (mark.rule >= 0 && slot->rules.count(mark.rule) == 0) {
        Drop({file_name, mark.line, what + ": its vertex already has a rule",
              "vertex_has_rule", mark.entity, mark.layer});
      }
      continue;
    }
    const Ref chosen = slot->refs[next];
    marked[chosen.line][chosen.vertex] = true;
    if (mark.turn) (*turns)[chosen.line][chosen.vertex] = true;
    if (mark.rule >= 0) {
      (*rules)[chosen.line][chosen.vertex] = mark.rule;
      at[key].rules.insert(mark.rule);
      on_layer[{key, block.lines[chosen.line].layer}].rules.insert(mark.rule);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Blocks that correspond, and a piece of one block a size.

// Whether `other` has the lines of `sample`: as many, each with as many
// vertices and the same closure, so that vertices correspond by index.
bool Importer::Corresponds(const DxfFile& file, const PieceBlock& sample,
                           const PieceBlock& other,
                           const DxfFile* sample_file) {
  const std::string& name = file.source->name;
  // One DXF per size: the blocks may share their name, the files do not.
  const bool two_files = sample_file != nullptr && sample_file != &file;
  const std::string which = "block " + QuoteForMessage(other.block->name) +
                            (two_files ? " of " + name : "");
  const std::string base =
      "block " + QuoteForMessage(sample.block->name) +
      (two_files ? " of " + sample_file->source->name : "");
  if (other.lines.size() != sample.lines.size()) {
    return Fail(ImportFailure::kBadInput, name, other.block->line.number,
                which + " has " + std::to_string(other.lines.size()) +
                    " lines, " + base + " " +
                    std::to_string(sample.lines.size()) +
                    ": sizes correspond line by line and vertex by vertex");
  }
  for (std::size_t l = 0; l < sample.lines.size(); ++l) {
    const BlockLine& a = sample.lines[l];
    const BlockLine& b = other.lines[l];
    if (a.vertices.size() != b.vertices.size() || a.closed != b.closed ||
        a.type != b.type) {
      return Fail(
          ImportFailure::kBadInput, name, b.line,
          "line " + std::to_string(l + 1) + " of " + which + " (" +
              std::to_string(b.vertices.size()) + " vertices, " +
              (b.closed ? "closed" : "open") + ", " + LayerText(b.layer) +
              ") does not match line " + std::to_string(l + 1) + " of " + base +
              " (" + std::to_string(a.vertices.size()) + " vertices, " +
              (a.closed ? "closed" : "open") + ", " + LayerText(a.layer) + ")");
    }
  }
  return true;
}

// A piece in every size, each size a block of its own (a nest, or one DXF
// per size): every vertex is graded, at its own coordinates in each size.
bool Importer::FromSizes(const std::vector<const DxfFile*>& files,
                         const std::vector<const PieceBlock*>& blocks,
                         const std::vector<std::string>& sizes,
                         std::size_t sample, OutPiece* piece) {
  const PieceBlock& base = *blocks[sample];
  const DxfFile& base_file = *files[sample];
  if (!CountSizes(blocks.size(), base.name, base_file.source->name)) {
    return false;
  }
  piece->mirrored = base.mirrored;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (k != sample && !Corresponds(*files[k], base, *blocks[k], &base_file)) {
      return false;
    }
  }
  std::vector<std::vector<int>> rules;
  std::vector<std::vector<bool>> turns;
  if (!MatchMarks(base_file, base, &rules, &turns)) return false;
  piece->sizes = sizes;
  piece->sample = sample;
  // Lengths in the files' system, or in millimetres when they differ.
  LengthSystem system = files.front()->unit.system;
  for (const DxfFile* file : files) {
    if (file->unit.system != system) system = LengthSystem::kMetric;
  }
  std::size_t vertices = 0;
  for (const BlockLine& line : base.lines) vertices += line.vertices.size();
  if (!CountGraded(vertices, base_file.source->name) ||
      !AlignSizes(files, blocks, sizes, sample, system, piece)) {
    return false;
  }
  const bool shifted = !piece->aligned.shifts.empty();
  for (std::size_t l = 0; l < base.lines.size(); ++l) {
    OutLine line;
    line.type = base.lines[l].type;
    line.closed = base.lines[l].closed;
    line.layer = base.lines[l].layer;
    for (std::size_t v = 0; v < base.lines[l].vertices.size(); ++v) {
      OutVertex out;
      out.graded = true;
      out.turn = turns[l][v];
      out.line = base.lines[l].vertices[v].line;
      out.x.resize(blocks.size());
      out.y.resize(blocks.size());
      for (std::size_t k = 0; k < blocks.size(); ++k) {
        const Vertex& vertex = blocks[k]->lines[l].vertices[v];
        const std::string& file = files[k]->source->name;
        Decimal x;
        Decimal y;
        if (!ToSystem(vertex, files[k]->unit, system, file, &x, &y) ||
            (shifted && !ShiftToAlign(*piece, k, file, vertex.line, &x, &y)) ||
            !Place(x, y, system, Where{&file, vertex.line, &sizes[k]},
                   &out.x[k], &out.y[k])) {
          return false;
        }
      }
      line.vertices.push_back(std::move(out));
    }
    piece->lines.push_back(std::move(line));
  }
  return true;
}

// ---------------------------------------------------------------------------
// What is left out.

// A closed line whose last vertex repeats its first in every size (as some
// writers draw a closed polyline) loses the repeat.
void Importer::LeaveOutClosingVertices(OutPiece* piece) {
  for (OutLine& line : piece->lines) {
    if (!line.closed || line.vertices.size() < 2) continue;
    const OutVertex& first = line.vertices.front();
    const OutVertex& last = line.vertices.back();
    bool same = true;
    for (std::size_t k = 0; k < piece->sizes.size() && same; ++k) {
      same = At(first.x, k) == At(last.x, k) && At(first.y, k) == At(last.y, k);
    }
    if (!same) continue;
    // A repeat that carries a rule of its own loses it: that is dropped
    // (a failure under --strict), not only said.
    const std::string layer = LayerName(line.layer);
    if (last.rule >= 0 && last.rule != first.rule) {
      Drop({piece->file, last.line,
            "the last vertex of a closed line repeats its first: left out, "
            "and its grade point # " +
                std::to_string(last.rule) + " with it",
            "closing_vertex_rule", "VERTEX", layer});
    } else {
      Warn({piece->file, last.line,
            "the last vertex of a closed line repeats its first: left out",
            "closing_vertex_repeated", "VERTEX", layer});
    }
    line.vertices.pop_back();
  }
}

void Importer::TakeNotes(const PieceBlock& block, int piece) {
  for (ImportNote note : block.dropped) {
    note.piece = piece;
    report_->dropped.push_back(std::move(note));
  }
  for (ImportNote note : block.warnings) {
    note.piece = piece;
    report_->warnings.push_back(std::move(note));
  }
}

}  // namespace tolvan::interchange::importing
