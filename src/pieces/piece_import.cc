#include "pieces/piece_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "format/layout.h"
#include "format/record_file.h"
#include "format/records.h"
#include "interchange/decimal.h"
#include "interchange/text.h"
#include "model/grade_file.h"
#include "pieces/piece_mapping.h"

namespace tolvan::interchange {
namespace {

// What the import reads beyond the mapping that the export writes by
// (piece_mapping.h: layers, grade point texts, keyed texts, block names):
// what the other layers hold, for the notes of what is dropped; the
// $INSUNITS codes of the units patterns are drawn in; layout blocks.
namespace conventions {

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

struct InsUnits {
  std::int64_t code;
  std::string_view unit;
};
inline constexpr InsUnits kInsUnits[] = {{1, "in"}, {4, "mm"}, {5, "cm"}};
inline constexpr std::int64_t kInsUnitsUnitless = 0;

// Blocks of the drawing's layout ($MODEL_SPACE, *Paper_Space), not pieces.
bool IsLayoutBlock(std::string_view name) {
  return !name.empty() && (name.front() == '$' || name.front() == '*');
}

}  // namespace conventions

namespace cv = conventions;

// ---------------------------------------------------------------------------
// Small helpers.

std::string LayerText(std::string_view layer) {
  std::string text = "layer " + QuoteForMessage(layer);
  const std::optional<int> number = ParseLayerName(layer);
  for (const cv::LayerMeaning& meaning : cv::kLayerMeanings) {
    if (number == meaning.layer) {
      text = "layer " + LayerName(meaning.layer) + " (" +
             std::string(meaning.meaning) + ")";
    }
  }
  return text;
}

std::string LayerText(int layer) { return LayerText(LayerName(layer)); }

std::string PointText(const Decimal& x, const Decimal& y) {
  return "(" + x.ToString() + ", " + y.ToString() + ")";
}

bool IsDefaultExtrusion(const DxfPoint& extrusion) {
  return extrusion.x.is_zero() && extrusion.y.is_zero() &&
         extrusion.z == Decimal::FromInteger(1);
}

bool IsNumberName(std::string_view name) {
  std::size_t i = 0;
  if (!name.empty() && (name[0] == '+' || name[0] == '-')) i = 1;
  if (i == name.size()) return false;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// A position key for exact matching.
using PlaneKey = std::pair<Decimal, Decimal>;

// A polyline's layer, closure and vertices as one text, so that equal
// polylines are found through a set.
std::string PolylineKey(int layer, const DxfPolyline& polyline) {
  std::string key = LayerName(layer) + (polyline.closed() ? "|c" : "|o");
  for (const DxfVertex& vertex : polyline.vertices) {
    key += "|" + vertex.position.x.ToString() + "," +
           vertex.position.y.ToString() + "," + vertex.bulge.ToString();
  }
  return key;
}

// ---------------------------------------------------------------------------
// What a piece block holds, as read.

struct Vertex {
  Decimal x;
  Decimal y;
  int line = 0;
};

// A POLYLINE or LINE that becomes a line of the grade file.
struct BlockLine {
  int layer = 0;
  char type = ' ';
  bool closed = false;
  std::vector<Vertex> vertices;
  int line = 0;
};

// A grade text "# n" with the POINT it belongs to, or a POINT alone.
struct Mark {
  Decimal x;
  Decimal y;
  int rule = -1;  // -1: a POINT without a text.
  // The text's layer when it is a line's (ASTM places the text on its
  // line's layer); none otherwise.
  std::optional<int> line_layer;
  bool turn = false;  // Its POINT is on the turn-point layer.
  int line = 0;
};

struct PieceBlock {
  const DxfBlock* block = nullptr;
  std::string name;  // "Piece Name:", else the block's name.
  bool named = false;
  int name_line = 0;
  std::string size;  // "Size:".
  bool sized = false;
  int size_line = 0;
  bool mirrored = false;  // "Mirror: Y".
  std::vector<BlockLine> lines;
  std::vector<Mark> marks;
  bool grade_texts = false;            // It holds "# n" texts.
  bool texts_on_point_layers = false;  // AAMA's placement.
  bool texts_on_line_layers = false;   // ASTM's placement.
  bool copies = false;                 // It holds ASTM copies (84-87).
  std::vector<ImportNote> dropped;
  std::vector<ImportNote> warnings;
};

struct StyleText {
  std::string value;
  int line = 0;
  bool given = false;
  bool present() const { return given; }
};

struct DxfFile {
  const DxfSource* source = nullptr;
  DxfUnit unit;
  StyleText style_name;
  StyleText sample_size;
  StyleText units;
  StyleText grade_rule_table;
  StyleText number_of_sizes;
  std::vector<PieceBlock> blocks;
  std::vector<ImportNote> dropped;
};

// ---------------------------------------------------------------------------
// A piece as the grade file will hold it, every position in file units.

struct OutVertex {
  // The position in every size when graded, else the sample position only.
  std::vector<std::int64_t> x;
  std::vector<std::int64_t> y;
  bool graded = false;
  bool turn = false;
  int line = 0;  // Its line in the sample's file, for messages.
};

struct OutLine {
  char type = ' ';
  bool closed = false;
  std::vector<OutVertex> vertices;
};

struct OutPiece {
  std::string name;
  std::string style;
  bool mirrored = false;
  int name_line = 0;  // The lines of their texts; 0 for none.
  int style_line = 0;
  std::string source;
  std::string file;  // The file of the sample geometry, for messages.
  std::vector<std::string> sizes;
  std::size_t sample = 0;
  std::vector<OutLine> lines;
};

std::int64_t At(const std::vector<std::int64_t>& values, std::size_t size) {
  return values.size() == 1 ? values.front() : values[size];
}

// Where a value comes from, for messages: its file and line, and for a
// position in a size, the size and the rule that grades it.
struct Where {
  const std::string* file;
  int line;
  const std::string* size = nullptr;
  int rule = -1;
};

// ---------------------------------------------------------------------------

class Importer {
 public:
  Importer(const ImportInput& input, const ImportOptions& options,
           ImportReport* report)
      : input_(input), options_(options), report_(report) {
    constexpr int kLastLayer = 999;
    for (int layer = 0; layer <= kLastLayer; ++layer) {
      if (const auto copy = QualityCopyLayer(RulFlavour::kAstm, layer)) {
        original_of_copy_[*copy] = layer;
      }
    }
  }

  bool Run();

 private:
  bool Fail(ImportFailure failure, const std::string& file, int line,
            std::string message) {
    report_->failure = failure;
    report_->error = ImportNote{file, line, std::move(message)};
    report_->pieces.clear();
    return false;
  }

  // Reading the DXFs.
  bool ReadFile(const DxfSource& source, DxfFile* file);
  enum class KeyResult { kUnknown, kTaken, kFailed };
  KeyResult TakeStyleText(DxfFile* file, const PieceTextValue& text, int line);
  bool ReadBlock(DxfFile* file, const DxfBlock& block, PieceBlock* piece);
  bool ResolveUnit(DxfFile* file);
  // The line type of lines on `layer`; none for a layer without lines.
  std::optional<char> LineTypeOf(std::optional<int> layer) const;

  // Making pieces.
  bool ImportOneDxf(DxfFile* file);
  bool ImportPerSize(std::vector<DxfFile>* files);
  bool FromRul(const DxfFile& file, const PieceBlock& block,
               const std::vector<const PieceBlock*>& size_blocks,
               OutPiece* piece);
  bool FromSizes(const std::vector<const DxfFile*>& files,
                 const std::vector<const PieceBlock*>& blocks,
                 const std::vector<std::string>& sizes, std::size_t sample,
                 OutPiece* piece);
  bool Corresponds(const DxfFile& file, const PieceBlock& sample,
                   const PieceBlock& other);
  // Refuses a piece of more graded points than the grade file can number
  // (five columns), before any position of theirs is worked out; the
  // writer checks the exact count, closing copies included.
  bool CountGraded(std::size_t graded, const std::string& file) {
    constexpr auto kMost =
        static_cast<std::size_t>(LargestInColumns(point_record::kRule.width));
    return graded <= kMost ||
           Fail(ImportFailure::kRefused, file, 0,
                std::to_string(graded) + " graded points, more than " +
                    std::to_string(kMost) +
                    ": their numbers do not fit five columns");
  }
  // Refuses a piece of more sizes than a grade file holds, before any
  // position of theirs is worked out.
  bool CountSizes(std::size_t sizes, const std::string& piece,
                  const std::string& file) {
    return sizes <= static_cast<std::size_t>(kMaxSizes) ||
           Fail(ImportFailure::kRefused, file, 0,
                "the piece " + QuoteForMessage(piece) + " has " +
                    std::to_string(sizes) +
                    " sizes; a grade file holds at most " +
                    std::to_string(kMaxSizes));
  }
  bool MatchMarks(const DxfFile& file, const PieceBlock& block,
                  std::vector<std::vector<int>>* rules,
                  std::vector<std::vector<bool>>* turns);
  // A vertex of a DXF in `unit` as exact lengths in `system`.
  bool ToSystem(const Vertex& vertex, const DxfUnit& unit, LengthSystem system,
                const std::string& file, Decimal* x, Decimal* y);
  // A position (lengths in `system`) in file units, rounded (or refused
  // under --exact). Only positions written count for the largest rounding
  // error.
  bool Place(const Decimal& x, const Decimal& y, LengthSystem system,
             const Where& where, std::int64_t* count_x, std::int64_t* count_y,
             bool written = true);
  std::optional<std::int64_t> Count(const Decimal& length, LengthSystem system,
                                    const Where& where, const char* axis,
                                    bool written);
  void LeaveOutClosingVertices(OutPiece* piece);
  void TakeNotes(const PieceBlock& block);
  bool Wanted(std::string_view piece_name) const {
    return options_.piece.empty() ||
           EqualsIgnoringCase(options_.piece, piece_name);
  }

  // Writing.
  bool Write(const OutPiece& piece, ImportedPiece* out);

  const ImportInput& input_;
  const ImportOptions& options_;
  ImportReport* report_;
  std::vector<OutPiece> pieces_;
  std::map<int, const RulRule*> rules_by_number_;
  // ASTM's quality copies: the layer copied to each copy layer.
  std::map<int, int> original_of_copy_;
  std::set<int> rules_used_;
};

// ---------------------------------------------------------------------------
// Reading.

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

bool Importer::ReadBlock(DxfFile* file, const DxfBlock& block,
                         PieceBlock* piece) {
  const std::string& file_name = file->source->name;
  piece->block = &block;
  piece->name = block.name;
  const auto drop = [&](int line, std::string what) {
    piece->dropped.push_back({file_name, line, std::move(what)});
  };

  struct Text {
    Decimal x;
    Decimal y;
    int rule;
    int layer;
    int line;
    std::size_t index;
  };
  struct Point {
    Decimal x;
    Decimal y;
    bool turn;
    int line;
    bool paired = false;
  };
  std::vector<Text> texts;
  std::map<std::size_t, Point> points;  // By entity index.
  std::vector<const DxfEntity*> copies;

  for (std::size_t i = 0; i < block.entities.size(); ++i) {
    const DxfEntity& entity = block.entities[i];
    const int line = entity.line.number;
    const std::optional<int> layer = ParseLayerName(entity.layer);
    const std::string what =
        std::string(entity.kind()) + " on " + LayerText(entity.layer);
    if (!IsDefaultExtrusion(entity.extrusion)) {
      drop(line, what + ": drawn in another plane (extrusion " +
                     PointText(entity.extrusion.x, entity.extrusion.y) + ", " +
                     entity.extrusion.z.ToString() + ")");
      continue;
    }
    if (const auto* polyline = std::get_if<DxfPolyline>(&entity.data)) {
      if (layer && original_of_copy_.count(*layer) != 0) {
        copies.push_back(&entity);
        piece->copies = true;
        continue;
      }
      const std::optional<char> type = LineTypeOf(layer);
      if (!type) {
        drop(line, what);
        continue;
      }
      // Closed (1), 3-D (8) and line-type generation (128) describe plain
      // vertex lists; curve and spline fitting, meshes and faces do not.
      constexpr int kPlainFlags = 1 | 8 | 128;
      if ((polyline->flags & ~kPlainFlags) != 0) {
        drop(line, what + ": a fitted curve, mesh or face (flags " +
                       std::to_string(polyline->flags) + ")");
        continue;
      }
      if (polyline->vertices.empty()) {
        drop(line, what + ": no vertices");
        continue;
      }
      BlockLine out;
      out.layer = *layer;
      out.type = *type;
      out.closed = polyline->closed();
      out.line = line;
      bool arcs = false;
      bool heights = !polyline->elevation.is_zero();
      for (const DxfVertex& vertex : polyline->vertices) {
        arcs = arcs || !vertex.bulge.is_zero();
        heights = heights || !vertex.position.z.is_zero();
        out.vertices.push_back(
            {vertex.position.x, vertex.position.y, vertex.line.number});
      }
      if (arcs) {
        drop(line, what + ": its arcs (bulges), drawn as straight segments");
      }
      if (heights) drop(line, what + ": its z coordinates");
      piece->lines.push_back(std::move(out));
    } else if (const auto* segment = std::get_if<DxfLine>(&entity.data)) {
      const std::optional<char> type = LineTypeOf(layer);
      if (!type) {
        drop(line, what);
        continue;
      }
      if (!segment->start.z.is_zero() || !segment->end.z.is_zero()) {
        drop(line, what + ": its z coordinates");
      }
      piece->lines.push_back(
          BlockLine{*layer,
                    *type,
                    false,
                    {{segment->start.x, segment->start.y, line},
                     {segment->end.x, segment->end.y, line}},
                    line});
    } else if (const auto* point = std::get_if<DxfPointEntity>(&entity.data)) {
      if (layer != kTurnPointLayer && layer != kCurvePointLayer) {
        drop(line, what);
        continue;
      }
      points[i] = Point{point->position.x, point->position.y,
                        layer == kTurnPointLayer, line};
    } else if (const auto* text = std::get_if<DxfText>(&entity.data)) {
      const std::string_view content = TrimBlanks(text->text);
      // A grade point's text stands on its point's layer or its line's; one
      // that begins with its '#' but holds no rule number is refused.
      const bool grade_layer = layer == kTurnPointLayer ||
                               layer == kCurvePointLayer ||
                               LineTypeOf(layer).has_value();
      if (grade_layer && !content.empty() && content.front() == '#') {
        const std::optional<int> rule = ParseGradePointText(content);
        if (!rule) {
          return Fail(ImportFailure::kBadInput, file_name, line,
                      "the grade point text " + QuoteForMessage(content) +
                          " on " + LayerText(entity.layer) +
                          " holds no rule number (a whole number from 0)");
        }
        texts.push_back(
            Text{text->position.x, text->position.y, *rule, *layer, line, i});
        piece->grade_texts = true;
        continue;
      }
      const std::optional<PieceTextValue> key = SplitPieceText(content);
      if (key && key->key == PieceText::kPieceName) {
        if (piece->named && piece->name != key->value) {
          return Fail(ImportFailure::kBadInput, file_name, line,
                      "a second piece name " + QuoteForMessage(key->value) +
                          " in block " + QuoteForMessage(block.name) +
                          ", which line " + std::to_string(piece->name_line) +
                          " names " + QuoteForMessage(piece->name));
        }
        piece->named = true;
        piece->name = std::string(key->value);
        piece->name_line = line;
        if (piece->name.empty()) {
          return Fail(
              ImportFailure::kBadInput, file_name, line,
              "an empty piece name in block " + QuoteForMessage(block.name));
        }
      } else if (key && key->key == PieceText::kSize) {
        if (piece->sized && piece->size != key->value) {
          return Fail(ImportFailure::kBadInput, file_name, line,
                      "a second size " + QuoteForMessage(key->value) +
                          " in block " + QuoteForMessage(block.name));
        }
        piece->size = std::string(key->value);
        piece->sized = true;
        piece->size_line = line;
      } else if (key && key->key == PieceText::kMirror &&
                 (key->value == "Y" || key->value == "N")) {
        piece->mirrored = key->value == "Y";
      } else if (key && key->key == PieceText::kQuantity) {
        if (key->value != kQuantity) {
          drop(line, "the quantity " + QuoteForMessage(key->value) +
                         " (a grade file is one piece)");
        }
      } else {
        const KeyResult style =
            key ? TakeStyleText(file, *key, line) : KeyResult::kUnknown;
        if (style == KeyResult::kFailed) return false;
        if (style == KeyResult::kUnknown) {
          drop(line, "the text " + QuoteForMessage(text->text) + " on " +
                         LayerText(entity.layer));
        }
      }
    } else if (const auto* insert = std::get_if<DxfInsert>(&entity.data)) {
      drop(line, what + ": block " + QuoteForMessage(insert->block) +
                     " inserted in a piece");
    } else {
      drop(line, what);
    }
  }

  // The ASTM copies must equal a polyline of their original's layer.
  if (!copies.empty()) {
    std::set<std::string> originals;
    for (const DxfEntity& entity : block.entities) {
      const auto* polyline = std::get_if<DxfPolyline>(&entity.data);
      const std::optional<int> layer = ParseLayerName(entity.layer);
      if (polyline != nullptr && layer) {
        originals.insert(PolylineKey(*layer, *polyline));
      }
    }
    for (const DxfEntity* copy : copies) {
      const int original = original_of_copy_.at(*ParseLayerName(copy->layer));
      if (originals.count(
              PolylineKey(original, std::get<DxfPolyline>(copy->data))) == 0) {
        drop(copy->line.number, "POLYLINE on layer " + copy->layer +
                                    ": a copy of " + LayerText(original) +
                                    " that equals no polyline there");
      }
    }
  }

  // Each grade text belongs to the POINT at its position that the flavour of
  // its layer puts beside it (AAMA, the text on the point's layer, after
  // its POINT; ASTM, on its line's layer, before it), else to the POINT on
  // its other side, else to the first POINT at its position not yet paired.
  std::map<PlaneKey, std::pair<std::vector<Point*>, std::size_t>> points_at;
  for (auto& entry : points) {
    points_at[{entry.second.x, entry.second.y}].first.push_back(&entry.second);
  }
  for (const Text& text : texts) {
    const bool on_point_layer =
        text.layer == kTurnPointLayer || text.layer == kCurvePointLayer;
    if (on_point_layer) {
      piece->texts_on_point_layers = true;
    } else {
      piece->texts_on_line_layers = true;
    }
    const auto at_text = [&text](const Point& point) {
      return !point.paired && point.x == text.x && point.y == text.y;
    };
    Point* paired = nullptr;
    const std::size_t before = text.index - 1;  // Wraps for index 0.
    const std::size_t after = text.index + 1;
    const bool text_first =
        GradeTextPlacementOf(on_point_layer ? RulFlavour::kAama
                                            : RulFlavour::kAstm)
            .before_point;
    for (const std::size_t index :
         text_first ? std::array<std::size_t, 2>{after, before}
                    : std::array<std::size_t, 2>{before, after}) {
      const auto found = points.find(index);
      if (paired == nullptr && found != points.end() &&
          at_text(found->second)) {
        paired = &found->second;
      }
    }
    const auto same = points_at.find({text.x, text.y});
    if (paired == nullptr && same != points_at.end()) {
      auto& [list, next] = same->second;
      while (next < list.size() && list[next]->paired) ++next;
      if (next < list.size()) paired = list[next];
    }
    Mark mark{text.x,
              text.y,
              text.rule,
              on_point_layer ? std::nullopt : std::optional<int>(text.layer),
              false,
              text.line};
    if (paired != nullptr) {
      paired->paired = true;
      mark.turn = paired->turn;
    }
    piece->marks.push_back(std::move(mark));
  }
  for (const auto& entry : points) {
    const Point& point = entry.second;
    if (!point.paired) {
      piece->marks.push_back(
          Mark{point.x, point.y, -1, std::nullopt, point.turn, point.line});
    }
  }
  return true;
}

bool Importer::ResolveUnit(DxfFile* file) {
  const std::string& name = file->source->name;
  std::optional<DxfUnit> stated;
  std::string stated_by;
  int stated_line = 0;
  if (file->units.present()) {
    const std::optional<LengthSystem> system =
        ParseLengthSystem(file->units.value);
    if (!system) {
      return Fail(ImportFailure::kBadInput, name, file->units.line,
                  "Units: " + QuoteForMessage(file->units.value) +
                      " is neither METRIC (millimetres) nor ENGLISH (inches)");
    }
    stated = ParseDxfUnit(*system == LengthSystem::kMetric ? "mm" : "in");
    stated_by = "Units: " + file->units.value;
    stated_line = file->units.line;
  }
  const std::optional<std::int64_t> insunits =
      file->source->document->HeaderInteger("$INSUNITS");
  if (insunits && *insunits != cv::kInsUnitsUnitless) {
    std::optional<DxfUnit> unit;
    for (const cv::InsUnits& known : cv::kInsUnits) {
      if (known.code == *insunits) unit = ParseDxfUnit(known.unit);
    }
    const DxfHeaderVariable* variable =
        file->source->document->FindHeaderVariable("$INSUNITS");
    const int line = variable != nullptr ? variable->line.number : 0;
    if (!unit) {
      return Fail(ImportFailure::kRefused, name, line,
                  "$INSUNITS " + std::to_string(*insunits) +
                      " is not a unit patterns are drawn in (1 inches, 4 "
                      "millimetres, 5 centimetres)");
    }
    if (stated && stated->name != unit->name) {
      return Fail(ImportFailure::kBadInput, name, line,
                  "$INSUNITS " + std::to_string(*insunits) + " (" + unit->name +
                      ") contradicts " + stated_by + " of line " +
                      std::to_string(stated_line));
    }
    if (!stated) {
      stated = unit;
      stated_by = "$INSUNITS " + std::to_string(*insunits);
      stated_line = line;
    }
  }
  if (stated) {
    if (options_.dxf_unit && options_.dxf_unit->name != stated->name) {
      report_->warnings.push_back(
          {name, stated_line,
           "the file states its unit (" + stated_by + ", " + stated->name +
               "), which it keeps; --dxf-units " + options_.dxf_unit->name +
               " is for files that state none"});
    }
    file->unit = *stated;
    return true;
  }
  if (!options_.dxf_unit) {
    return Fail(ImportFailure::kUsage, name, 0,
                "the file states no unit (no Units: text, no $INSUNITS): "
                "give --dxf-units mm, cm or in");
  }
  file->unit = *options_.dxf_unit;
  return true;
}

bool Importer::ReadFile(const DxfSource& source, DxfFile* file) {
  file->source = &source;
  const DxfDocument& document = *source.document;
  // Style texts and INSERTs of ENTITIES.
  std::vector<const DxfEntity*> inserts;
  for (const DxfEntity& entity : document.entities) {
    const int line = entity.line.number;
    if (std::holds_alternative<DxfInsert>(entity.data)) {
      inserts.push_back(&entity);
      continue;
    }
    if (const auto* text = std::get_if<DxfText>(&entity.data)) {
      const std::optional<PieceTextValue> key = SplitPieceText(text->text);
      const KeyResult style =
          key ? TakeStyleText(file, *key, line) : KeyResult::kUnknown;
      if (style == KeyResult::kFailed) return false;
      if (style == KeyResult::kTaken) continue;
      file->dropped.push_back({source.name, line,
                               "the text " + QuoteForMessage(text->text) +
                                   " on " + LayerText(entity.layer) +
                                   " outside every piece"});
      continue;
    }
    file->dropped.push_back({source.name, line,
                             std::string(entity.kind()) + " on " +
                                 LayerText(entity.layer) +
                                 " outside every piece"});
  }
  for (const DxfBlock& block : document.blocks) {
    if (block.entities.empty()) continue;
    if (cv::IsLayoutBlock(block.name)) {
      file->dropped.push_back({source.name, block.line.number,
                               "the " + std::to_string(block.entities.size()) +
                                   " entities of the layout block " +
                                   QuoteForMessage(block.name)});
      continue;
    }
    PieceBlock piece;
    if (!ReadBlock(file, block, &piece)) return false;
    file->blocks.push_back(std::move(piece));
  }
  if (file->blocks.empty()) {
    return Fail(ImportFailure::kBadInput, source.name, 0,
                std::string("the file holds no piece: no BLOCK with a "
                            "piece's entities") +
                    (document.entities.empty()
                         ? ""
                         : " (a flat drawing, everything in ENTITIES: a "
                           "pattern system exports pieces as AAMA or ASTM "
                           "DXF)"));
  }
  std::set<std::string> piece_blocks;
  for (const PieceBlock& block : file->blocks) {
    piece_blocks.insert(UpperAscii(block.block->name));
  }
  for (const DxfEntity* entity : inserts) {
    const auto& insert = std::get<DxfInsert>(entity->data);
    const int line = entity->line.number;
    if (piece_blocks.count(UpperAscii(insert.block)) == 0) {
      file->dropped.push_back({source.name, line,
                               "INSERT of " + QuoteForMessage(insert.block) +
                                   ", which is no piece"});
      continue;
    }
    const Decimal one = Decimal::FromInteger(1);
    if (!insert.position.x.is_zero() || !insert.position.y.is_zero() ||
        !insert.position.z.is_zero() || insert.x_scale != one ||
        insert.y_scale != one || insert.z_scale != one ||
        !insert.rotation.is_zero() || insert.columns != 1 || insert.rows != 1 ||
        !insert.attributes.empty() || !IsDefaultExtrusion(entity->extrusion)) {
      file->dropped.push_back(
          {source.name, line,
           "the placement of the INSERT of " + QuoteForMessage(insert.block) +
               " (at " + PointText(insert.position.x, insert.position.y) +
               ", scaled, turned, repeated or with attributes): the piece is "
               "imported at its block's own coordinates"});
    }
  }
  return ResolveUnit(file);
}

// ---------------------------------------------------------------------------
// Positions.

bool Importer::ToSystem(const Vertex& vertex, const DxfUnit& unit,
                        LengthSystem system, const std::string& file,
                        Decimal* x, Decimal* y) {
  for (const auto& [value, out] : {std::pair{&vertex.x, x}, {&vertex.y, y}}) {
    std::string reason;
    std::optional<Decimal> scaled = value->Times(unit.to_system, &reason);
    if (scaled) {
      scaled = scaled->Times(SystemFactor(unit.system, system), &reason);
    }
    if (!scaled) {
      return Fail(ImportFailure::kRefused, file, vertex.line,
                  "the coordinate " + value->ToString() + " " + unit.name +
                      " cannot be converted exactly: " + reason);
    }
    *out = *scaled;
  }
  return true;
}

bool Importer::Place(const Decimal& x, const Decimal& y, LengthSystem system,
                     const Where& where, std::int64_t* count_x,
                     std::int64_t* count_y, bool written) {
  const std::optional<std::int64_t> cx = Count(x, system, where, "x", written);
  const std::optional<std::int64_t> cy =
      cx ? Count(y, system, where, "y", written) : std::nullopt;
  if (!cy) return false;
  *count_x = *cx;
  *count_y = *cy;
  return true;
}

std::optional<std::int64_t> Importer::Count(const Decimal& length,
                                            LengthSystem system,
                                            const Where& where,
                                            const char* axis, bool written) {
  std::string reason;
  const std::optional<RoundedCount> count =
      options_.unit.ToCount(length, system, &reason);
  if (count && count->exact) return count->value;
  const double error = count ? std::fabs(count->error) : 0.0;
  if (count && !options_.exact &&
      (!written || error <= report_->largest_error)) {
    return count->value;
  }
  // The value named for a message.
  std::string value = std::string(axis) + " " + length.ToString() +
                      (system == LengthSystem::kMetric ? " mm" : " in");
  if (where.size != nullptr) value += " in size " + *where.size;
  if (where.rule >= 0) {
    value += " (RULE: DELTA " + std::to_string(where.rule) + ")";
  }
  if (!count) {
    Fail(ImportFailure::kRefused, *where.file, where.line,
         value + " cannot be converted to units of " +
             options_.unit.ToString() + ": " + reason);
    return std::nullopt;
  }
  if (options_.exact) {
    Fail(ImportFailure::kRefused, *where.file, where.line,
         value + " is not a whole number of units of " +
             options_.unit.ToString() + " (--exact; without it, " +
             std::to_string(count->value) + " units)");
    return std::nullopt;
  }
  report_->largest_error = error;
  report_->largest_error_at =
      ImportNote{*where.file, where.line,
                 value + " -> " + std::to_string(count->value)}
          .ToString();
  return count->value;
}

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
      report_->dropped.push_back(
          {file_name, mark.line,
           what + ": on no line" +
               (mark.line_layer ? " of " + LayerText(*mark.line_layer)
                                : std::string())});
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
        report_->dropped.push_back(
            {file_name, mark.line, what + ": its vertex already has a rule"});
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
    report_->warnings.push_back(
        {piece->file, last.line,
         "the last vertex of a closed line repeats its first: left out"});
    line.vertices.pop_back();
  }
}

void Importer::TakeNotes(const PieceBlock& block) {
  report_->dropped.insert(report_->dropped.end(), block.dropped.begin(),
                          block.dropped.end());
  report_->warnings.insert(report_->warnings.end(), block.warnings.begin(),
                           block.warnings.end());
}

// A piece block and its RUL: the block holds the sample size; a vertex with
// a "# n" text is graded with RULE n's deltas.
bool Importer::FromRul(const DxfFile& file, const PieceBlock& block,
                       const std::vector<const PieceBlock*>& size_blocks,
                       OutPiece* piece) {
  const RulTable& table = *input_.rul->table;
  const std::string& rul_name = input_.rul->name;
  const std::string& name = file.source->name;
  const std::size_t sizes = table.sizes.size();
  const std::size_t sample = *table.SampleIndex();  // The reader checked it.
  if (!CountSizes(sizes, block.name, name)) return false;

  // The DXF and the RUL must speak of the same sizes.
  if (block.sized && block.size != table.sample_size) {
    return Fail(ImportFailure::kBadInput, name, block.size_line,
                "the piece block is size " + QuoteForMessage(block.size) +
                    ", the RUL's sample size is " +
                    QuoteForMessage(table.sample_size));
  }
  if (file.sample_size.present() &&
      file.sample_size.value != table.sample_size) {
    return Fail(ImportFailure::kBadInput, name, file.sample_size.line,
                "Sample Size: " + QuoteForMessage(file.sample_size.value) +
                    ", the RUL's sample size is " +
                    QuoteForMessage(table.sample_size));
  }
  if (file.number_of_sizes.present()) {
    const std::optional<std::int64_t> count =
        ParseInteger(file.number_of_sizes.value);
    if (!count || *count != static_cast<std::int64_t>(sizes)) {
      return Fail(
          ImportFailure::kBadInput, name, file.number_of_sizes.line,
          "Number of Sizes: " + QuoteForMessage(file.number_of_sizes.value) +
              ", the RUL lists " + std::to_string(sizes) + " sizes");
    }
  }
  if (file.grade_rule_table.present() &&
      file.grade_rule_table.value != table.grade_rule_table) {
    report_->warnings.push_back(
        {name, file.grade_rule_table.line,
         "Grade Rule Table: " + QuoteForMessage(file.grade_rule_table.value) +
             ", the RUL's is " + QuoteForMessage(table.grade_rule_table)});
  }

  std::vector<std::vector<int>> rules;
  std::vector<std::vector<bool>> turns;
  if (!MatchMarks(file, block, &rules, &turns)) return false;

  piece->sizes = table.sizes;
  piece->sample = sample;
  // Lengths are added in the files' system, or in millimetres when the DXF
  // and the RUL differ (inches convert to millimetres exactly).
  const LengthSystem system =
      file.unit.system == table.units ? table.units : LengthSystem::kMetric;
  if (file.unit.system != table.units) {
    report_->warnings.push_back(
        {rul_name, 0,
         "the RUL is in " + std::string(LengthSystemName(table.units)) +
             ", the DXF in " + std::string(LengthSystemName(file.unit.system)) +
             " (" + file.unit.name +
             "): both converted to millimetres exactly"});
  }
  const Ratio factor = SystemFactor(table.units, system);
  std::size_t graded = 0;
  for (const std::vector<int>& line : rules) {
    graded += static_cast<std::size_t>(
        std::count_if(line.begin(), line.end(), [](int r) { return r >= 0; }));
  }
  if (!CountGraded(graded, name)) return false;
  for (std::size_t l = 0; l < block.lines.size(); ++l) {
    const BlockLine& source = block.lines[l];
    OutLine line;
    line.type = source.type;
    line.closed = source.closed;
    for (std::size_t v = 0; v < source.vertices.size(); ++v) {
      const Vertex& vertex = source.vertices[v];
      OutVertex out;
      out.line = vertex.line;
      out.turn = turns[l][v];
      Decimal x;
      Decimal y;
      std::int64_t cx = 0;
      std::int64_t cy = 0;
      if (!ToSystem(vertex, file.unit, system, name, &x, &y) ||
          !Place(x, y, system, Where{&name, vertex.line}, &cx, &cy)) {
        return false;
      }
      const int number = rules[l][v];
      if (number < 0) {
        out.x = {cx};
        out.y = {cy};
        line.vertices.push_back(std::move(out));
        continue;
      }
      const auto found_rule = rules_by_number_.find(number);
      if (found_rule == rules_by_number_.end()) {
        // The mark's own line: the first text of that number.
        int text_line = vertex.line;
        for (const Mark& mark : block.marks) {
          if (mark.rule == number) {
            text_line = mark.line;
            break;
          }
        }
        return Fail(ImportFailure::kBadInput, name, text_line,
                    "the grade point # " + std::to_string(number) +
                        " has no RULE: DELTA " + std::to_string(number) +
                        " in " + rul_name);
      }
      const RulRule& rule = *found_rule->second;
      rules_used_.insert(number);
      const RulPair& zero = rule.deltas[sample];
      if (!zero.dx.is_zero() || !zero.dy.is_zero()) {
        return Fail(ImportFailure::kBadInput, rul_name, rule.line.number,
                    "RULE: DELTA " + std::to_string(number) +
                        " moves the sample size " + table.sample_size + " by " +
                        PointText(zero.dx, zero.dy) +
                        ": deltas are counted from the sample size");
      }
      out.graded = true;
      out.x.resize(sizes);
      out.y.resize(sizes);
      for (std::size_t k = 0; k < sizes; ++k) {
        // The sample position plus the delta, exactly, then rounded once.
        const std::optional<Decimal> dx = rule.deltas[k].dx.Times(factor);
        const std::optional<Decimal> dy = rule.deltas[k].dy.Times(factor);
        const std::optional<Decimal> sx = dx ? x.Plus(*dx) : std::nullopt;
        const std::optional<Decimal> sy = dy ? y.Plus(*dy) : std::nullopt;
        if (!sx || !sy) {
          return Fail(ImportFailure::kRefused, rul_name, rule.line.number,
                      "RULE: DELTA " + std::to_string(number) + " in size " +
                          table.sizes[k] +
                          " added to its point gives more digits than a "
                          "number holds");
        }
        if (!Place(*sx, *sy, system,
                   Where{&name, vertex.line, &table.sizes[k], number},
                   &out.x[k], &out.y[k])) {
          return false;
        }
      }
      line.vertices.push_back(std::move(out));
    }
    piece->lines.push_back(std::move(line));
  }

  // Size blocks beside the piece block: each must put every graded vertex
  // where the RUL does, to the unit.
  for (const PieceBlock* other : size_blocks) {
    const auto k = static_cast<std::size_t>(
        std::find(table.sizes.begin(), table.sizes.end(), other->size) -
        table.sizes.begin());
    if (k == sizes) {
      return Fail(ImportFailure::kBadInput, name, other->size_line,
                  "the size block " + QuoteForMessage(other->block->name) +
                      " is size " + QuoteForMessage(other->size) +
                      ", which the RUL's SIZE LIST does not hold");
    }
    if (!Corresponds(file, block, *other)) return false;
    for (std::size_t l = 0; l < block.lines.size(); ++l) {
      for (std::size_t v = 0; v < block.lines[l].vertices.size(); ++v) {
        const OutVertex& ruled = piece->lines[l].vertices[v];
        if (!ruled.graded) continue;
        const Vertex& vertex = other->lines[l].vertices[v];
        Decimal x;
        Decimal y;
        std::int64_t cx = 0;
        std::int64_t cy = 0;
        if (!ToSystem(vertex, file.unit, system, name, &x, &y) ||
            !Place(x, y, system, Where{&name, vertex.line, &table.sizes[k]},
                   &cx, &cy, false)) {
          return false;
        }
        if (cx != ruled.x[k] || cy != ruled.y[k]) {
          return Fail(ImportFailure::kBadInput, name, vertex.line,
                      "the size block " + QuoteForMessage(other->block->name) +
                          " puts vertex " + std::to_string(v + 1) +
                          " of line " + std::to_string(l + 1) + " at " +
                          PointText(vertex.x, vertex.y) + " " + file.unit.name +
                          ", (" + std::to_string(cx) + ", " +
                          std::to_string(cy) + ") in units of " +
                          options_.unit.ToString() +
                          "; the piece block and the RUL put it at (" +
                          std::to_string(ruled.x[k]) + ", " +
                          std::to_string(ruled.y[k]) + ")");
        }
      }
    }
  }
  return true;
}

// Whether `other` has the lines of `sample`: as many, each with as many
// vertices and the same closure, so that vertices correspond by index.
bool Importer::Corresponds(const DxfFile& file, const PieceBlock& sample,
                           const PieceBlock& other) {
  const std::string& name = file.source->name;
  const std::string which = "block " + QuoteForMessage(other.block->name);
  const std::string base = "block " + QuoteForMessage(sample.block->name);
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
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (k != sample && !Corresponds(*files[k], base, *blocks[k])) return false;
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
  if (!CountGraded(vertices, base_file.source->name)) return false;
  for (std::size_t l = 0; l < base.lines.size(); ++l) {
    OutLine line;
    line.type = base.lines[l].type;
    line.closed = base.lines[l].closed;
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

std::string Flavour(const PieceBlock& block) {
  if (block.copies || block.texts_on_line_layers) return " (ASTM)";
  if (block.texts_on_point_layers) return " (AAMA)";
  return "";
}

bool Importer::ImportOneDxf(DxfFile* file) {
  const std::string& name = file->source->name;
  // Size blocks, "<piece>_<size>" with their "Piece Name:" and "Size:", and
  // piece blocks, grouped by piece in the order the file first names them.
  struct Group {
    std::string name;
    const PieceBlock* piece = nullptr;
    std::vector<const PieceBlock*> sizes;
  };
  std::vector<Group> groups;
  std::map<std::string, std::size_t> group_of;  // By the name in upper case.
  for (const PieceBlock& block : file->blocks) {
    const bool size_block =
        block.named && block.sized &&
        EqualsIgnoringCase(
            block.block->name,
            SizeBlockName(PieceBlockName(block.name), block.size));
    const auto [index, added] =
        group_of.try_emplace(UpperAscii(block.name), groups.size());
    if (added) groups.push_back(Group{block.name, nullptr, {}});
    Group* group = &groups[index->second];
    if (size_block) {
      group->sizes.push_back(&block);
    } else if (group->piece != nullptr) {
      return Fail(ImportFailure::kBadInput, name, block.block->line.number,
                  "blocks " + QuoteForMessage(group->piece->block->name) +
                      " and " + QuoteForMessage(block.block->name) +
                      " are both the piece " + QuoteForMessage(block.name));
    } else {
      group->piece = &block;
    }
  }
  for (const PieceBlock& block : file->blocks) {
    if (Wanted(block.name)) TakeNotes(block);
  }

  bool rul_used = false;
  for (const Group& group : groups) {
    if (!Wanted(group.name)) continue;
    OutPiece piece;
    piece.name = group.name;
    piece.style = file->style_name.value;
    piece.mirrored = group.piece != nullptr ? group.piece->mirrored
                                            : !group.sizes.empty() &&
                                                  group.sizes.front()->mirrored;
    piece.name_line = group.piece != nullptr ? group.piece->name_line
                      : group.sizes.empty()  ? 0
                                             : group.sizes.front()->name_line;
    piece.style_line = file->style_name.line;
    piece.file = name;
    if (group.piece != nullptr && input_.rul) {
      rul_used = true;
      piece.source = "piece block " +
                     QuoteForMessage(group.piece->block->name) + " and " +
                     input_.rul->name;
      const std::optional<RulFlavour> flavour =
          RulFlavourOf(input_.rul->table->version_line);
      piece.source +=
          flavour ? (*flavour == RulFlavour::kAstm ? " (ASTM)" : " (AAMA)")
                  : Flavour(*group.piece);
      if (!group.sizes.empty()) {
        piece.source += ", checked against " +
                        std::to_string(group.sizes.size()) + " size blocks";
      }
      if (!options_.sizes.empty()) {
        return Fail(ImportFailure::kUsage, name, 0,
                    "--sizes names the sizes of one DXF per size; the sizes "
                    "of a piece block come from its RUL");
      }
      if (!FromRul(*file, *group.piece, group.sizes, &piece)) return false;
    } else if (!group.sizes.empty()) {
      // A nest: the sizes in the order of their blocks.
      std::vector<std::string> sizes;
      std::vector<const DxfFile*> files;
      for (const PieceBlock* block : group.sizes) {
        sizes.push_back(block->size);
        files.push_back(file);
      }
      std::string sample_name = options_.sample_size.empty()
                                    ? file->sample_size.value
                                    : options_.sample_size;
      if (sample_name.empty()) {
        return Fail(ImportFailure::kUsage, name, 0,
                    "the nest of " + QuoteForMessage(group.name) +
                        " names no sample size (no Sample Size: text): give "
                        "--sample-size");
      }
      const auto sample = static_cast<std::size_t>(
          std::find(sizes.begin(), sizes.end(), sample_name) - sizes.begin());
      if (sample == sizes.size()) {
        return Fail(ImportFailure::kUsage, name, file->sample_size.line,
                    "the sample size " + QuoteForMessage(sample_name) +
                        " has no block in the nest of " +
                        QuoteForMessage(group.name));
      }
      if (file->number_of_sizes.present()) {
        const std::optional<std::int64_t> count =
            ParseInteger(file->number_of_sizes.value);
        if (!count || *count != static_cast<std::int64_t>(sizes.size())) {
          return Fail(
              ImportFailure::kBadInput, name, file->number_of_sizes.line,
              "Number of Sizes: " +
                  QuoteForMessage(file->number_of_sizes.value) +
                  ", the nest of " + QuoteForMessage(group.name) + " has " +
                  std::to_string(sizes.size()) + " size blocks");
        }
      }
      piece.source = "nest of " + std::to_string(sizes.size()) +
                     " size blocks" + Flavour(*group.sizes[sample]);
      if (!FromSizes(files, group.sizes, sizes, sample, &piece)) return false;
      if (group.piece != nullptr) {
        // A piece block without its RUL: it must be the sample size.
        if (!Corresponds(*file, *group.sizes[sample], *group.piece)) {
          return false;
        }
        for (std::size_t l = 0; l < group.piece->lines.size(); ++l) {
          const BlockLine& line = group.piece->lines[l];
          for (std::size_t v = 0; v < line.vertices.size(); ++v) {
            const Vertex& a = line.vertices[v];
            const Vertex& b = group.sizes[sample]->lines[l].vertices[v];
            if (a.x != b.x || a.y != b.y) {
              return Fail(ImportFailure::kBadInput, name, a.line,
                          "the piece block " +
                              QuoteForMessage(group.piece->block->name) +
                              " differs from its sample size's block at " +
                              PointText(a.x, a.y) +
                              "; give its RUL to read it");
            }
          }
        }
        piece.source += ", and the piece block as its sample size";
      }
    } else {
      // A piece block without grading: one size.
      const PieceBlock& block = *group.piece;
      if (block.grade_texts && options_.sizes.empty()) {
        return Fail(ImportFailure::kUsage, name, block.block->line.number,
                    "the piece " + QuoteForMessage(group.name) +
                        " has grade points (# n texts) but no RUL was given; "
                        "give its RUL, or --sizes NAME to import its one "
                        "size without grading");
      }
      std::string size;
      if (options_.sizes.size() == 1) {
        size = options_.sizes.front();
        if (block.sized && block.size != size) {
          return Fail(ImportFailure::kBadInput, name, block.size_line,
                      "the piece is size " + QuoteForMessage(block.size) +
                          ", --sizes says " + QuoteForMessage(size));
        }
      } else if (options_.sizes.empty() && block.sized) {
        size = block.size;
      } else if (options_.sizes.empty()) {
        return Fail(ImportFailure::kUsage, name, block.block->line.number,
                    "the piece " + QuoteForMessage(group.name) +
                        " has no grading (no RUL, no size blocks) and no "
                        "Size: text: give --sizes NAME for its one size");
      } else {
        return Fail(ImportFailure::kUsage, name, 0,
                    "--sizes names " + std::to_string(options_.sizes.size()) +
                        " sizes for one DXF; give one DXF per size");
      }
      if (block.grade_texts) {
        report_->dropped.push_back(
            {name, block.block->line.number,
             "the grade point texts (# n) of " + QuoteForMessage(group.name) +
                 ": imported as one size without grading (no RUL)"});
      }
      piece.source = "one size of piece block " +
                     QuoteForMessage(block.block->name) + Flavour(block);
      if (!FromSizes({file}, {&block}, {size}, 0, &piece)) return false;
    }
    pieces_.push_back(std::move(piece));
  }
  if (input_.rul && !rul_used) {
    return Fail(ImportFailure::kUsage, input_.rul->name, 0,
                "no piece block of " + name + " is graded by it");
  }
  return true;
}

bool Importer::ImportPerSize(std::vector<DxfFile>* files) {
  const std::vector<std::string>& sizes = options_.sizes;
  if (input_.rul) {
    return Fail(ImportFailure::kUsage, input_.rul->name, 0,
                "a RUL goes with one DXF; one DXF per size needs none");
  }
  if (sizes.size() != files->size()) {
    return Fail(ImportFailure::kUsage, "", 0,
                std::to_string(files->size()) +
                    " DXFs, one per size, need "
                    "--sizes with as many names (it has " +
                    std::to_string(sizes.size()) + ")");
  }
  if (options_.sample_size.empty()) {
    return Fail(ImportFailure::kUsage, "", 0,
                "one DXF per size needs --sample-size: the size whose "
                "geometry is the base");
  }
  const auto sample = static_cast<std::size_t>(
      std::find(sizes.begin(), sizes.end(), options_.sample_size) -
      sizes.begin());
  if (sample == sizes.size()) {
    return Fail(ImportFailure::kUsage, "", 0,
                "--sample-size " + QuoteForMessage(options_.sample_size) +
                    " is none of --sizes");
  }
  std::vector<const DxfFile*> file_list;
  for (std::size_t k = 0; k < files->size(); ++k) {
    const DxfFile& file = (*files)[k];
    file_list.push_back(&file);
    for (const PieceBlock& block : file.blocks) {
      if (block.sized && block.size != sizes[k]) {
        return Fail(ImportFailure::kBadInput, file.source->name,
                    block.size_line,
                    "the piece " + QuoteForMessage(block.name) + " is size " +
                        QuoteForMessage(block.size) + ", --sizes says " +
                        QuoteForMessage(sizes[k]));
      }
    }
  }
  // The pieces of the sample file, found by name in every other file.
  std::vector<std::map<std::string, const PieceBlock*>> by_name(files->size());
  for (std::size_t k = 0; k < files->size(); ++k) {
    for (const PieceBlock& block : (*files)[k].blocks) {
      const auto [known, added] =
          by_name[k].try_emplace(UpperAscii(block.name), &block);
      if (!added) {
        return Fail(ImportFailure::kBadInput, (*files)[k].source->name,
                    block.block->line.number,
                    "blocks " + QuoteForMessage(known->second->block->name) +
                        " and " + QuoteForMessage(block.block->name) +
                        " are both the piece " + QuoteForMessage(block.name));
      }
    }
  }
  const DxfFile& base = (*files)[sample];
  for (std::size_t k = 0; k < files->size(); ++k) {
    const DxfFile& file = (*files)[k];
    for (const PieceBlock& block : file.blocks) {
      const bool in_base = by_name[sample].count(UpperAscii(block.name)) != 0;
      if (!in_base && Wanted(block.name)) {
        return Fail(ImportFailure::kBadInput, file.source->name,
                    block.block->line.number,
                    "the piece " + QuoteForMessage(block.name) +
                        " is not in the sample size's file " +
                        base.source->name);
      }
    }
  }
  for (const PieceBlock& block : base.blocks) {
    if (!Wanted(block.name)) continue;
    std::vector<const PieceBlock*> blocks;
    for (std::size_t k = 0; k < files->size(); ++k) {
      const DxfFile& file = (*files)[k];
      const auto found = by_name[k].find(UpperAscii(block.name));
      if (found == by_name[k].end()) {
        return Fail(ImportFailure::kBadInput, file.source->name, 0,
                    "the piece " + QuoteForMessage(block.name) +
                        " of the sample size's file is not in this file");
      }
      blocks.push_back(found->second);
      TakeNotes(*found->second);
    }
    OutPiece piece;
    piece.name = block.name;
    piece.style = base.style_name.value;
    piece.mirrored = block.mirrored;
    piece.name_line = block.name_line;
    piece.style_line = base.style_name.line;
    piece.file = base.source->name;
    piece.source =
        std::to_string(files->size()) + " DXFs, one per size" + Flavour(block);
    if (!FromSizes(file_list, blocks, sizes, sample, &piece)) return false;
    pieces_.push_back(std::move(piece));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writing.

// A text for a grade file's field of `width` characters: printable ASCII,
// cut to the width, with a warning for either change.
std::string FieldText(std::string_view text, std::size_t width,
                      const std::string& field, const std::string& file,
                      int line, std::vector<ImportNote>* warnings) {
  MappedText mapped = MapToPrintableAscii(text);
  if (mapped.changed) {
    warnings->push_back({file, line,
                         field + " " + QuoteForMessage(text) +
                             ": bytes outside printable ASCII made '_'"});
  }
  if (mapped.text.size() > width) {
    warnings->push_back({file, line,
                         field + " " + QuoteForMessage(mapped.text) +
                             " cut to its " + std::to_string(width) +
                             " columns"});
    mapped.text.resize(width);
  }
  return mapped.text;
}

bool Importer::Write(const OutPiece& piece, ImportedPiece* out) {
  const std::string& file_name = piece.file;
  out->name = piece.name;
  out->file_name = FileNameForPiece(piece.name);
  out->source = piece.source;
  const std::size_t sizes = piece.sizes.size();

  // The size table (CountSizes checked its length).
  std::vector<std::string> names;
  for (const std::string& source : piece.sizes) {
    std::string name = source;
    for (const auto& [from, to] : options_.size_names) {
      if (from == source) name = to;
    }
    if (name.size() > static_cast<std::size_t>(kSizeNameLength) ||
        name.empty() || !IsPrintableAscii(name)) {
      return Fail(ImportFailure::kRefused, file_name, 0,
                  "the size name " + QuoteForMessage(name) +
                      " does not fit the grade file's size table (1 to " +
                      std::to_string(kSizeNameLength) +
                      " printable characters): map it with --size-names " +
                      source + "=NAME");
    }
    names.push_back(name);
  }
  const bool numeric = std::all_of(names.begin(), names.end(), IsNumberName);
  int step = 0;
  if (numeric && sizes >= 2) {
    const std::int64_t first =
        ParseDecimal(names[1].c_str()) - ParseDecimal(names[0].c_str());
    bool uniform = true;
    for (std::size_t k = 1; k < sizes; ++k) {
      uniform = uniform && ParseDecimal(names[k].c_str()) -
                                   ParseDecimal(names[k - 1].c_str()) ==
                               first;
    }
    if (uniform) step = static_cast<int>(first);
  }

  // The loader keeps a size's position as its offset from the base, a
  // 32-bit number.
  for (const OutLine& line : piece.lines) {
    for (const OutVertex& vertex : line.vertices) {
      for (std::size_t k = 0; vertex.graded && k < sizes; ++k) {
        const std::int64_t dx = vertex.x[k] - vertex.x[piece.sample];
        const std::int64_t dy = vertex.y[k] - vertex.y[piece.sample];
        if (!FitsInt32(dx) || !FitsInt32(dy)) {
          return Fail(ImportFailure::kRefused, file_name, vertex.line,
                      "the vertex moves " + std::to_string(dx) + ", " +
                          std::to_string(dy) + " units in size " +
                          piece.sizes[k] +
                          ", more than a grade file's 32-bit growth holds");
        }
      }
    }
  }

  QRVRecordFile records;
  AttachRecordFile(&records, nullptr);
  std::string bytes;
  records.sink = &bytes;
  const auto refused = [&](const std::string& record, int line) {
    return Fail(ImportFailure::kRefused, file_name, line,
                record +
                    ": a value does not fit its columns (docs/format.md, "
                    "\"Values that fit\")");
  };

  const std::string text1 = FieldText(
      piece.name, static_cast<std::size_t>(header_record::kText1.width),
      "the piece name", file_name, piece.name_line, &report_->warnings);
  const std::string text2 = FieldText(
      piece.style, static_cast<std::size_t>(header_record::kText2.width),
      "the style name", file_name, piece.style_line, &report_->warnings);
  if (!WriteHeaderRecord(&records, text1.c_str(), text2.c_str(), "",
                         piece.mirrored ? 1 : 0, 0, 0, 0)) {
    return refused("the header record", 0);
  }

  // Section 2. Graded points are numbered 1, 2, 3, ... in record order, and
  // so are their rules. A closed line of blank type ends with its closing
  // record; one of another type whose first point is graded ends with a
  // graded copy of that point, as the conversion closes such lines, so that
  // a conversion of the file finds nothing to close.
  struct GrowthRef {
    const OutVertex* point;
    int number;
  };
  std::vector<GrowthRef> growth;
  int next = 1;
  constexpr int kMaxNumber =
      static_cast<int>(LargestInColumns(point_record::kRule.width));
  for (const OutLine& line : piece.lines) {
    const std::vector<OutVertex>& points = line.vertices;
    if (points.empty()) continue;
    const int inter = line.type != ' ' ? 1 : 0;
    const bool closing_copy =
        line.closed && line.type != ' ' && points.front().graded;
    const std::size_t count = points.size() + (closing_copy ? 1 : 0);
    for (std::size_t i = 0; i < count; ++i) {
      const OutVertex& point = points[i % points.size()];
      const std::int64_t x = At(point.x, piece.sample);
      const std::int64_t y = At(point.y, piece.sample);
      int number = -1;
      if (point.graded) {
        if (next > kMaxNumber) {
          return Fail(ImportFailure::kRefused, file_name, point.line,
                      "more than " + std::to_string(kMaxNumber) +
                          " graded points: their numbers do not fit five "
                          "columns");
        }
        number = next++;
        growth.push_back({&point, number});
        ++out->graded;
      }
      const bool last = i + 1 == count;
      const int closure =
          last && !(line.closed && !closing_copy) ? kClosureOpen : kClosureNo;
      if (!WritePointRecord(&records, number, number, point.turn ? "N" : "", x,
                            y, inter, line.type, -1, closure)) {
        return refused("the point record of the vertex at (" +
                           std::to_string(x) + ", " + std::to_string(y) + ")",
                       point.line);
      }
      ++out->points;
    }
    if (line.closed && !closing_copy) {
      if (!WritePointRecord(&records, -1, -1, "",
                            At(points.front().x, piece.sample),
                            At(points.front().y, piece.sample), inter,
                            line.type, -1, kClosureClosed)) {
        return refused("a closing record", points.front().line);
      }
    }
    ++out->lines;
  }

  // Section 3.
  if (!WriteSizeTableHeader(&records, numeric ? 0 : 1, "", "", step,
                            static_cast<int>(sizes))) {
    return refused("the size-table header record", 0);
  }
  SizeNameSlot slots[kMaxSizes] = {};
  for (std::size_t k = 0; k < sizes; ++k) {
    std::copy(names[k].begin(), names[k].end(), slots[k]);
    slots[k][names[k].size()] = '\0';
  }
  for (int first = 0; first < static_cast<int>(sizes);
       first += size_name_record::kNamesPerRecord) {
    if (!WriteSizeNames(
            &records,
            size_name_record::NamesInRecord(static_cast<int>(sizes), first),
            slots + first)) {
      return refused("a size-name record", 0);
    }
  }

  // Section 4: every graded point's position in every size.
  for (std::size_t k = 0; k < sizes; ++k) {
    for (const GrowthRef& ref : growth) {
      if (!WriteGrowthRecord(&records, ref.number, ref.number, slots[k],
                             ref.point->x[k], ref.point->y[k])) {
        return refused("the growth record of point " +
                           std::to_string(ref.number) + " in size " + names[k],
                       ref.point->line);
      }
    }
  }
  out->bytes = std::move(bytes);
  out->sizes = static_cast<int>(sizes);
  return true;
}

// ---------------------------------------------------------------------------

bool Importer::Run() {
  *report_ = ImportReport{};
  if (input_.dxfs.empty()) {
    return Fail(ImportFailure::kUsage, "", 0, "no DXF to import");
  }
  // --layer maps the layers the export's --layer writes to.
  for (const auto& [layer, type] : options_.layer_types) {
    if (!IsLineLayer(layer)) {
      return Fail(ImportFailure::kUsage, "", 0,
                  "--layer maps a line layer (" + LineLayerList() +
                      "), not layer " + LayerName(layer));
    }
    if (type == ' ' || type == '\n' || type == '\0') {
      return Fail(ImportFailure::kUsage, "", 0,
                  "--layer needs a line type that is not blank");
    }
  }
  if (input_.rul) {
    for (const RulRule& rule : input_.rul->table->rules) {
      rules_by_number_.try_emplace(rule.number, &rule);
    }
  }
  std::vector<DxfFile> files(input_.dxfs.size());
  for (std::size_t i = 0; i < input_.dxfs.size(); ++i) {
    if (!ReadFile(input_.dxfs[i], &files[i])) return false;
  }
  if (!options_.piece.empty() &&
      std::none_of(files.front().blocks.begin(), files.front().blocks.end(),
                   [this](const PieceBlock& b) { return Wanted(b.name); })) {
    std::string known;
    std::set<std::string> listed;
    for (const PieceBlock& block : files.front().blocks) {
      if (listed.size() == 10) {
        known += ", ...";
        break;
      }
      if (listed.insert(UpperAscii(block.name)).second) {
        known += (known.empty() ? "" : ", ") + QuoteForMessage(block.name);
      }
    }
    return Fail(ImportFailure::kUsage, "", 0,
                "no piece " + QuoteForMessage(options_.piece) +
                    "; the pieces are " + known);
  }
  for (const DxfFile& file : files) {
    report_->dropped.insert(report_->dropped.end(), file.dropped.begin(),
                            file.dropped.end());
  }
  const bool per_size = files.size() > 1;
  if (!(per_size ? ImportPerSize(&files) : ImportOneDxf(&files.front()))) {
    return false;
  }
  if (input_.rul) {
    for (const RulRule& rule : input_.rul->table->rules) {
      if (rules_used_.count(rule.number) == 0) {
        report_->dropped.push_back({input_.rul->name, rule.line.number,
                                    "RULE: DELTA " +
                                        std::to_string(rule.number) +
                                        ": no grade point carries it"});
      }
    }
  }
  // File names that collide (without case, as some file systems see them)
  // are refused before anything is written.
  std::map<std::string, const OutPiece*> file_names;
  for (const OutPiece& piece : pieces_) {
    const std::string file_name = FileNameForPiece(piece.name);
    const auto [other, added] =
        file_names.try_emplace(UpperAscii(file_name), &piece);
    if (!added) {
      return Fail(ImportFailure::kRefused, "", 0,
                  "the pieces " + QuoteForMessage(other->second->name) +
                      " and " + QuoteForMessage(piece.name) +
                      " would both be written to " + file_name +
                      "; import them one at a time with --piece and -o FILE");
    }
  }
  std::vector<ImportedPiece> written;
  for (OutPiece& piece : pieces_) {
    if (piece.lines.empty()) {
      return Fail(ImportFailure::kRefused, piece.file, 0,
                  "the piece " + QuoteForMessage(piece.name) +
                      " holds no line that a grade file can hold (see what "
                      "is dropped)");
    }
    LeaveOutClosingVertices(&piece);
    ImportedPiece out;
    if (!Write(piece, &out)) return false;
    written.push_back(std::move(out));
  }
  report_->pieces = std::move(written);
  return true;
}

}  // namespace

std::optional<DxfUnit> ParseDxfUnit(std::string_view text) {
  const std::string_view t = TrimBlanks(text);
  if (EqualsIgnoringCase(t, "mm")) {
    return DxfUnit{"mm", LengthSystem::kMetric, {1, 1}};
  }
  if (EqualsIgnoringCase(t, "cm")) {
    return DxfUnit{"cm", LengthSystem::kMetric, {10, 1}};
  }
  if (EqualsIgnoringCase(t, "in")) {
    return DxfUnit{"in", LengthSystem::kEnglish, {1, 1}};
  }
  return std::nullopt;
}

std::string ImportNote::ToString() const {
  std::string text;
  if (!file.empty()) text = file + ": ";
  if (line != 0) text += "line " + std::to_string(line) + ": ";
  return text + message;
}

bool ImportPieces(const ImportInput& input, const ImportOptions& options,
                  ImportReport* report) {
  return Importer(input, options, report).Run();
}

std::string FileNameForPiece(std::string_view piece_name) {
  std::string name(piece_name);
  for (char& c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                      c == '-';
    if (!safe) c = '_';
  }
  if (!name.empty() && name.front() == '.') name.front() = '_';
  return name + ".grd";
}

}  // namespace tolvan::interchange
