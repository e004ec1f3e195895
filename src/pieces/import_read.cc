// Reading a DXF: the keyed texts and INSERTs outside the pieces, every
// piece block's lines, grade points and texts, and the file's unit.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "interchange/dxf_reader.h"
#include "pieces/import_dxf.h"
#include "pieces/importer.h"

namespace tolvan::interchange::importing {
namespace {

// The longest LINE on the notch layer that is a notch, in millimetres.
constexpr double kNotchLineLength = 10.0;

// The key of the export's text of the mirrored flag ("Mirror: Y").
constexpr std::string_view kMirrorKey = "Mirror";

// What the import reads beyond the mapping that the export writes by
// (piece_mapping.h): layout blocks.
// Blocks of the drawing's layout ($MODEL_SPACE, *Paper_Space), not pieces.
bool IsLayoutBlock(std::string_view name) {
  return !name.empty() && (name.front() == '$' || name.front() == '*');
}

}  // namespace

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

namespace {

// The note of a layout block's entities, which are no piece's.
ImportNote LayoutBlockNote(const DxfSource& source, const DxfBlock& block,
                           std::size_t entities) {
  return {source.name, block.line.number,
          "the " + std::to_string(entities) + " entities of the layout block " +
              QuoteForMessage(block.name),
          "layout_block", "BLOCK"};
}

// A hash of a polyline's closure and vertices (x, y and bulge), so that
// polylines that may be equal are found without comparing every pair. A
// Decimal is canonical, equal values alike bit for bit, so equal polylines
// hash alike.
std::size_t PolylineHash(const DxfPolyline& polyline) {
  std::uint64_t hash = polyline.closed() ? 1 : 0;
  const auto mix = [&hash](const Decimal& value) {
    const auto bits = std::bit_cast<UInt128>(value);
    hash = (hash ^ static_cast<std::uint64_t>(bits)) * 0x100000001b3u;
    hash = (hash ^ static_cast<std::uint64_t>(bits >> 64)) * 0x100000001b3u;
  };
  for (const DxfVertex& vertex : polyline.vertices) {
    mix(vertex.position.x);
    mix(vertex.position.y);
    mix(vertex.bulge);
  }
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

// Whether two polylines have the same closure and vertices (x, y, bulge).
bool SamePolyline(const DxfPolyline& a, const DxfPolyline& b) {
  return a.closed() == b.closed() &&
         std::equal(a.vertices.begin(), a.vertices.end(), b.vertices.begin(),
                    b.vertices.end(),
                    [](const DxfVertex& p, const DxfVertex& q) {
                      return p.position.x == q.position.x &&
                             p.position.y == q.position.y && p.bulge == q.bulge;
                    });
}

}  // namespace

// One piece block as it is read: its entities one by one, then the ASTM
// copies checked and the grade texts paired with their POINTs.
//
// With `deferred`, the block is read while its file is still being read:
// its style texts are kept there, in order, for the import to take once it
// has taken the file's own (TakePreparedBlocks), not taken now.
class BlockReader {
 public:
  BlockReader(Importer* importer, DxfFile* file, const DxfBlock& block,
              PieceBlock* piece,
              std::vector<PreparedBlock::Text>* deferred = nullptr)
      : importer_(*importer),
        file_(file),
        file_name_(file->source->name),
        block_(block),
        piece_(*piece),
        deferred_(deferred) {
    piece_.block = &block;
    piece_.name = block.name;
  }

  bool Read() {
    for (std::size_t i = 0; i < block_.entities.size(); ++i) {
      if (!ReadEntity(i)) return false;
    }
    CheckCopies();
    PairTexts();
    return true;
  }

 private:
  // A grade text "# n" as read.
  struct Text {
    Decimal x;
    Decimal y;
    int rule;
    int layer;
    int line;
    std::size_t index;
  };
  // A POINT of a grade point layer as read.
  struct Point {
    Decimal x;
    Decimal y;
    bool turn;
    int line;
    std::string layer;
    bool paired = false;
  };

  // Notes the entity being read (entity_) as dropped; `kind` says why, for
  // scripts.
  void Drop(int line, std::string what, const char* kind) {
    piece_.dropped.push_back(
        {file_name_, line, std::move(what), kind,
         entity_ != nullptr ? std::string(entity_->kind()) : std::string(),
         entity_ != nullptr ? entity_->layer : std::string()});
  }

  // "POLYLINE on layer 1 (boundary)": an entity named for a note, made only
  // for one.
  static std::string What(const DxfEntity& entity) {
    return std::string(entity.kind()) + " on " + LayerText(entity.layer);
  }

  bool ReadEntity(std::size_t i) {
    const DxfEntity& entity = block_.entities[i];
    entity_ = &entity;
    const int line = entity.line.number;
    if (!IsDefaultExtrusion(entity.extrusion)) {
      Drop(line,
           What(entity) + ": drawn in another plane (extrusion " +
               PointText(entity.extrusion.x, entity.extrusion.y) + ", " +
               entity.extrusion.z.ToString() + ")",
           "other_plane");
      return true;
    }
    if (const auto* polyline = std::get_if<DxfPolyline>(&entity.data)) {
      ReadPolyline(entity, *polyline);
    } else if (const auto* segment = std::get_if<DxfLine>(&entity.data)) {
      ReadSegment(entity, *segment);
    } else if (const auto* point = std::get_if<DxfPointEntity>(&entity.data)) {
      const std::optional<int> layer = ParseLayerName(entity.layer);
      if (const std::optional<char> type = importer_.PointTypeOf(layer)) {
        AddPointLine(*layer, *type, point->position, line);
        return true;
      }
      if (layer != kTurnPointLayer && layer != kCurvePointLayer) {
        Drop(line, What(entity), "layer_without_type");
        return true;
      }
      points_[i] = Point{point->position.x, point->position.y,
                         layer == kTurnPointLayer, line, entity.layer};
    } else if (const auto* text = std::get_if<DxfText>(&entity.data)) {
      return ReadText(entity, *text, i);
    } else if (const auto* insert = std::get_if<DxfInsert>(&entity.data)) {
      Drop(line,
           What(entity) + ": block " + QuoteForMessage(insert->block) +
               " inserted in a piece",
           "insert_in_piece");
    } else if (IsCurveEntity(entity)) {
      ReadCurve(entity);
    } else {
      Drop(line, What(entity), "entity_kind");
    }
    return true;
  }

  void ReadPolyline(const DxfEntity& entity, const DxfPolyline& polyline) {
    const int line = entity.line.number;
    const std::optional<int> layer = ParseLayerName(entity.layer);
    if (layer && importer_.original_of_copy_.count(*layer) != 0) {
      copies_.push_back(&entity);
      piece_.copies = true;
      return;
    }
    const std::optional<char> type = importer_.LineTypeOf(layer);
    if (!type) return Drop(line, What(entity), "layer_without_type");
    // Closed (1), 3-D (8) and line-type generation (128) describe plain
    // vertex lists; curve and spline fitting, meshes and faces do not.
    constexpr int kPlainFlags = 1 | 8 | 128;
    if ((polyline.flags & ~kPlainFlags) != 0) {
      return Drop(line,
                  What(entity) + ": a fitted curve, mesh or face (flags " +
                      std::to_string(polyline.flags) + ")",
                  "fitted_polyline");
    }
    if (polyline.vertices.empty()) {
      return Drop(line, What(entity) + ": no vertices", "no_vertices");
    }
    BlockLine out;
    out.layer = *layer;
    out.type = *type;
    out.closed = polyline.closed();
    out.line = line;
    bool arcs = false;
    bool heights = !polyline.elevation.is_zero();
    out.vertices.reserve(polyline.vertices.size());
    for (const DxfVertex& vertex : polyline.vertices) {
      arcs = arcs || !vertex.bulge.is_zero();
      heights = heights || !vertex.position.z.is_zero();
      out.vertices.push_back(
          {vertex.position.x, vertex.position.y, vertex.line.number});
    }
    // Its arcs become vertices once the sizes are known.
    if (arcs) {
      std::vector<double> bulges;
      bulges.reserve(polyline.vertices.size());
      for (const DxfVertex& vertex : polyline.vertices) {
        bulges.push_back(vertex.bulge.ToDouble());
      }
      out.curve = LineCurve{LineCurve::Kind::kBulges,
                            std::string(entity.kind()),
                            std::move(bulges),
                            {},
                            {},
                            {}};
    }
    if (heights)
      Drop(line, What(entity) + ": its z coordinates", "z_coordinates");
    piece_.lines.push_back(std::move(out));
  }

  // Whether a curve lies off the plane z = 0 (its centre or a control
  // point).
  static bool HasHeight(const DxfEntity& entity) {
    if (const auto* arc = std::get_if<DxfArc>(&entity.data)) {
      return !arc->centre.z.is_zero();
    }
    if (const auto* circle = std::get_if<DxfCircle>(&entity.data)) {
      return !circle->centre.z.is_zero();
    }
    if (const auto* ellipse = std::get_if<DxfEllipse>(&entity.data)) {
      return !ellipse->centre.z.is_zero() || !ellipse->major.z.is_zero();
    }
    const auto& spline = std::get<DxfSpline>(entity.data);
    return std::any_of(spline.control.begin(), spline.control.end(),
                       [](const DxfPoint& p) { return !p.z.is_zero(); });
  }

  // A notch or drill hole: a line of one point.
  void AddPointLine(int layer, char type, const DxfPoint& at, int line) {
    BlockLine out;
    out.layer = layer;
    out.type = type;
    out.vertices = {{at.x, at.y, line}};
    out.line = line;
    piece_.lines.push_back(std::move(out));
  }

  void ReadSegment(const DxfEntity& entity, const DxfLine& segment) {
    const int line = entity.line.number;
    const std::optional<int> layer = ParseLayerName(entity.layer);
    const bool notch = layer == kNotchLayer;
    const std::optional<char> type =
        notch ? importer_.PointTypeOf(layer) : importer_.LineTypeOf(layer);
    if (!type) return Drop(line, What(entity), "layer_without_type");
    if (!segment.start.z.is_zero() || !segment.end.z.is_zero()) {
      Drop(line, What(entity) + ": its z coordinates", "z_coordinates");
    }
    piece_.lines.push_back(BlockLine{*layer,
                                     *type,
                                     false,
                                     {{segment.start.x, segment.start.y, line},
                                      {segment.end.x, segment.end.y, line}},
                                     line,
                                     std::nullopt,
                                     notch});
  }

  // An ARC, CIRCLE, ELLIPSE or SPLINE on a line layer: a line whose
  // vertices are sampled once the sizes that share it are known.
  void ReadCurve(const DxfEntity& entity) {
    const int line = entity.line.number;
    const std::optional<int> layer = ParseLayerName(entity.layer);
    // A CIRCLE on the drill-hole layer is a drill hole at its centre.
    const auto* circle = std::get_if<DxfCircle>(&entity.data);
    if (circle != nullptr && layer == kDrillHoleLayer) {
      return AddPointLine(*layer, *importer_.PointTypeOf(layer), circle->centre,
                          line);
    }
    const std::optional<char> type = importer_.LineTypeOf(layer);
    if (!type) return Drop(line, What(entity), "layer_without_type");
    std::string problem;
    std::optional<LineCurve> curve = CurveOfEntity(entity, &problem);
    if (!curve) return Drop(line, What(entity) + ": " + problem, "no_curve");
    if (HasHeight(entity)) {
      Drop(line, What(entity) + ": its z coordinates", "z_coordinates");
    }
    BlockLine out;
    out.layer = *layer;
    out.type = *type;
    out.line = line;
    out.curve = std::move(curve);
    piece_.lines.push_back(std::move(out));
  }

  // A grade text, a piece's own keyed text, a style text, or a text
  // dropped.
  bool ReadText(const DxfEntity& entity, const DxfText& text, std::size_t i) {
    const int line = entity.line.number;
    const std::optional<int> layer = ParseLayerName(entity.layer);
    const std::string_view content = TrimBlanks(text.text);
    // A grade point's text stands on its point's layer or its line's; one
    // that begins with its '#' but holds no rule number is refused.
    const bool grade_layer = layer == kTurnPointLayer ||
                             layer == kCurvePointLayer ||
                             importer_.LineTypeOf(layer).has_value() ||
                             importer_.PointTypeOf(layer).has_value();
    if (grade_layer && !content.empty() && content.front() == '#') {
      const std::optional<int> rule = ParseGradePointText(content);
      if (!rule) {
        return importer_.Fail(ImportFailure::kBadInput, file_name_, line,
                              "the grade point text " +
                                  QuoteForMessage(content) + " on " +
                                  LayerText(entity.layer) +
                                  " holds no rule number (a whole number "
                                  "from 0)");
      }
      texts_.push_back(
          Text{text.position.x, text.position.y, *rule, *layer, line, i});
      piece_.grade_texts = true;
      return true;
    }
    if (ReadMirrorText(content, line)) return true;
    const std::optional<PieceTextValue> key = SplitPieceText(content);
    if (key && key->key == PieceText::kPieceName) return TakeName(*key, line);
    if (key && key->key == PieceText::kSize) return TakeSize(*key, line);
    if (key && key->key == PieceText::kQuantity) {
      if (key->value != kQuantity) {
        Drop(line,
             "the quantity " + QuoteForMessage(key->value) +
                 " (a grade file is one piece)",
             "quantity");
      }
      return true;
    }
    const Importer::KeyResult style =
        key ? TakeStyleText(*key, line) : Importer::KeyResult::kUnknown;
    if (style == Importer::KeyResult::kFailed) return false;
    if (style == Importer::KeyResult::kUnknown) {
      Drop(line,
           "the text " + QuoteForMessage(text.text) + " on " +
               LayerText(entity.layer),
           "text_not_read");
    }
    return true;
  }

  // A style text taken, or kept for later: whether it is one is its key's
  // matter alone, which a file that has taken none yet tells.
  Importer::KeyResult TakeStyleText(const PieceTextValue& key, int line) {
    if (deferred_ == nullptr) return importer_.TakeStyleText(file_, key, line);
    DxfFile fresh;
    fresh.source = file_->source;
    const Importer::KeyResult result =
        importer_.TakeStyleText(&fresh, key, line);
    if (result == Importer::KeyResult::kTaken) {
      deferred_->push_back({key.key, std::string(key.value), line});
    }
    return result;
  }

  // The export's "Mirror: Y" (or "N") text, on any layer of the piece:
  // the grade file's mirrored flag. Another value is dropped. False for a
  // text of another key.
  bool ReadMirrorText(std::string_view content, int line) {
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos ||
        !EqualsIgnoringCase(TrimBlanks(content.substr(0, colon)), kMirrorKey)) {
      return false;
    }
    const std::string_view value = TrimBlanks(content.substr(colon + 1));
    if (EqualsIgnoringCase(value, "Y") || EqualsIgnoringCase(value, "N")) {
      piece_.mirrored = EqualsIgnoringCase(value, "Y");
    } else {
      Drop(line,
           "the mirror text " + QuoteForMessage(content) +
               " (Y or N: the grade file's mirrored flag)",
           "mirror_value");
    }
    return true;
  }

  bool TakeName(const PieceTextValue& key, int line) {
    if (piece_.named && piece_.name != key.value) {
      return importer_.Fail(ImportFailure::kBadInput, file_name_, line,
                            "a second piece name " +
                                QuoteForMessage(key.value) + " in block " +
                                QuoteForMessage(block_.name) + ", which line " +
                                std::to_string(piece_.name_line) + " names " +
                                QuoteForMessage(piece_.name));
    }
    piece_.named = true;
    piece_.name = std::string(key.value);
    piece_.name_line = line;
    if (piece_.name.empty()) {
      return importer_.Fail(
          ImportFailure::kBadInput, file_name_, line,
          "an empty piece name in block " + QuoteForMessage(block_.name));
    }
    return true;
  }

  bool TakeSize(const PieceTextValue& key, int line) {
    if (piece_.sized) {
      // Alike or not, a second Size: text leaves the block's size in doubt.
      return importer_.Fail(ImportFailure::kBadInput, file_name_, line,
                            "a second size " + QuoteForMessage(key.value) +
                                " in block " + QuoteForMessage(block_.name) +
                                ", which line " +
                                std::to_string(piece_.size_line) + " sizes " +
                                QuoteForMessage(piece_.size));
    }
    piece_.size = std::string(key.value);
    piece_.sized = true;
    piece_.size_line = line;
    return true;
  }

  // The ASTM copies must equal a polyline of their original's layer.
  void CheckCopies() {
    if (copies_.empty()) return;
    // The polylines of the copies' original layers, by layer and hash.
    std::set<int> wanted;
    for (const DxfEntity* copy : copies_) {
      wanted.insert(
          importer_.original_of_copy_.at(*ParseLayerName(copy->layer)));
    }
    std::unordered_multimap<std::size_t, const DxfPolyline*> originals;
    const auto key = [](int layer, const DxfPolyline& polyline) {
      return PolylineHash(polyline) * 31 + static_cast<std::size_t>(layer);
    };
    for (const DxfEntity& entity : block_.entities) {
      const auto* polyline = std::get_if<DxfPolyline>(&entity.data);
      const std::optional<int> layer = ParseLayerName(entity.layer);
      if (polyline != nullptr && layer && wanted.count(*layer) != 0) {
        originals.emplace(key(*layer, *polyline), polyline);
      }
    }
    for (const DxfEntity* copy : copies_) {
      const int original =
          importer_.original_of_copy_.at(*ParseLayerName(copy->layer));
      const auto& polyline = std::get<DxfPolyline>(copy->data);
      const auto [first, last] = originals.equal_range(key(original, polyline));
      const bool equal =
          std::any_of(first, last, [&polyline](const auto& entry) {
            return SamePolyline(*entry.second, polyline);
          });
      if (!equal) {
        entity_ = copy;
        Drop(copy->line.number,
             std::string(copy->kind()) + " on layer " + copy->layer +
                 ": a copy of " + LayerText(original) +
                 " that equals no polyline there",
             "copy_differs");
      }
    }
  }

  // Each grade text belongs to the POINT at its position that the flavour
  // of its layer puts beside it (AAMA, the text on the point's layer, after
  // its POINT; ASTM, on its line's layer, before it), else to the POINT on
  // its other side, else to the first POINT at its position not yet paired.
  // The POINTs left become marks of their own.
  void PairTexts() {
    for (auto& entry : points_) {
      points_at_[{entry.second.x, entry.second.y}].first.push_back(
          &entry.second);
    }
    for (const Text& text : texts_) PairText(text);
    for (const auto& entry : points_) {
      const Point& point = entry.second;
      if (!point.paired) {
        piece_.marks.push_back(Mark{point.x, point.y, -1, std::nullopt,
                                    point.turn, point.line, "POINT",
                                    point.layer});
      }
    }
  }

  void PairText(const Text& text) {
    const bool on_point_layer =
        text.layer == kTurnPointLayer || text.layer == kCurvePointLayer;
    if (on_point_layer) {
      piece_.texts_on_point_layers = true;
    } else {
      piece_.texts_on_line_layers = true;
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
      const auto found = points_.find(index);
      if (paired == nullptr && found != points_.end() &&
          at_text(found->second)) {
        paired = &found->second;
      }
    }
    const auto same = points_at_.find({text.x, text.y});
    if (paired == nullptr && same != points_at_.end()) {
      auto& [list, next] = same->second;
      while (next < list.size() && list[next]->paired) ++next;
      if (next < list.size()) paired = list[next];
    }
    Mark mark{text.x,
              text.y,
              text.rule,
              on_point_layer ? std::nullopt : std::optional<int>(text.layer),
              false,
              text.line,
              "TEXT",
              LayerName(text.layer)};
    if (paired != nullptr) {
      paired->paired = true;
      mark.turn = paired->turn;
    }
    piece_.marks.push_back(std::move(mark));
  }

  Importer& importer_;
  DxfFile* file_;
  const std::string& file_name_;
  const DxfBlock& block_;
  PieceBlock& piece_;
  const DxfEntity* entity_ = nullptr;  // The entity being read.
  std::vector<Text> texts_;
  std::map<std::size_t, Point> points_;  // By entity index.
  // The POINTs at each position, and the first of them not yet paired.
  std::map<PlaneKey, std::pair<std::vector<Point*>, std::size_t>> points_at_;
  std::vector<const DxfEntity*> copies_;
  std::vector<PreparedBlock::Text>* deferred_;
};

bool Importer::ReadBlock(DxfFile* file, const DxfBlock& block,
                         PieceBlock* piece) {
  return BlockReader(this, file, block, piece).Read();
}

void Importer::PrepareBlock(const DxfSource& source, DxfBlock&& block,
                            PreparedBlocks* prepared) {
  PreparedBlock& item = prepared->blocks.emplace_back();
  item.entities = block.entities.size();
  if (item.entities != 0 && !IsLayoutBlock(block.name) && !prepared->failed) {
    DxfFile file;
    file.source = &source;
    if (!BlockReader(this, &file, block, &item.piece, &item.style_texts)
             .Read()) {
      item.failure = report_->failure;
      item.error = report_->error;
      prepared->failed = true;
    }
  }
  // Swapped, not assigned {}, which would keep the vector's capacity (the
  // block's entities' room) with the block through the import.
  std::vector<DxfEntity>().swap(block.entities);
  item.block = std::move(block);
  item.piece.block = &item.block;
}

bool Importer::TakePreparedBlocks(const DxfSource& source, DxfFile* file) {
  for (PreparedBlock& item : source.blocks->blocks) {
    if (item.entities == 0) continue;
    if (IsLayoutBlock(item.block.name)) {
      file->dropped.push_back(
          LayoutBlockNote(source, item.block, item.entities));
      continue;
    }
    for (const PreparedBlock::Text& text : item.style_texts) {
      if (TakeStyleText(file, {text.key, text.value}, text.line) ==
          KeyResult::kFailed) {
        return false;
      }
    }
    if (item.failure != ImportFailure::kNone) {
      return Fail(item.failure, item.error.file, item.error.line,
                  item.error.message);
    }
    file->blocks.push_back(std::move(item.piece));
  }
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
                                   " outside every piece",
                               "outside_pieces", "TEXT", entity.layer});
      continue;
    }
    file->dropped.push_back(
        {source.name, line,
         std::string(entity.kind()) + " on " + LayerText(entity.layer) +
             " outside every piece",
         "outside_pieces", std::string(entity.kind()), entity.layer});
  }
  if (source.blocks != nullptr) {
    if (!TakePreparedBlocks(source, file)) return false;
  }
  for (const DxfBlock& block : document.blocks) {
    if (block.entities.empty()) continue;
    if (IsLayoutBlock(block.name)) {
      file->dropped.push_back(
          LayoutBlockNote(source, block, block.entities.size()));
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
      file->dropped.push_back(
          {source.name, line,
           "INSERT of " + QuoteForMessage(insert.block) + ", which is no piece",
           "insert_not_piece", "INSERT", entity->layer});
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
               "imported at its block's own coordinates",
           "insert_placement", "INSERT", entity->layer});
    }
  }
  if (!ResolveUnit(file)) return false;
  ResolveNotchLines(file);
  return true;
}

void Importer::ResolveNotchLines(DxfFile* file) {
  const double millimetres = MillimetresPerUnit(file->unit);
  const auto at = [](const Vertex& v) {
    return curves::Point{v.x.ToDouble(), v.y.ToDouble()};
  };
  for (PieceBlock& block : file->blocks) {
    // How far a point lies from the boundary's chords (its own vertices).
    const auto from_boundary = [&block, &at](curves::Point p) {
      double nearest = INFINITY;
      for (const BlockLine& line : block.lines) {
        if (line.layer != kBoundaryLayer || line.vertices.empty()) continue;
        const std::size_t n = line.vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
          nearest = std::min(nearest, curves::DistanceToSegment(
                                          p, at(line.vertices[i]),
                                          at(line.vertices[(i + 1) % n])));
        }
      }
      return nearest;
    };
    std::vector<BlockLine> kept;
    for (BlockLine& line : block.lines) {
      if (!line.notch_line) {
        kept.push_back(std::move(line));
        continue;
      }
      line.notch_line = false;
      const curves::Point a = at(line.vertices[0]);
      const curves::Point b = at(line.vertices[1]);
      const double length = std::hypot(b.x - a.x, b.y - a.y) * millimetres;
      if (length <= kNotchLineLength) {
        if (from_boundary(b) < from_boundary(a)) {
          line.vertices.erase(line.vertices.begin());
        } else {
          line.vertices.pop_back();
        }
        kept.push_back(std::move(line));
      } else if (LineTypeOf(kNotchLayer)) {
        kept.push_back(std::move(line));
      } else {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", length);
        block.dropped.push_back(
            {file->source->name, line.line,
             "LINE on " + LayerText(kNotchLayer) + ": " + text +
                 " mm long, more than a notch's 10 mm (--layer T=4 reads "
                 "it as a line)",
             "notch_too_long", "LINE", LayerName(kNotchLayer)});
      }
    }
    block.lines = std::move(kept);
  }
}

}  // namespace tolvan::interchange::importing

namespace tolvan::interchange {

ImportDxf::ImportDxf(std::string name, const ImportOptions& options)
    : name_(std::move(name)), options_(&options) {}
ImportDxf::~ImportDxf() = default;
ImportDxf::ImportDxf(ImportDxf&&) noexcept = default;
ImportDxf& ImportDxf::operator=(ImportDxf&&) noexcept = default;

namespace {

// Reads a DXF with every block read as the import reads it, by an Importer
// of its own that has no input.
template <typename Input>
bool ReadPrepared(Input input, const std::string& name,
                  const ImportOptions& options, DxfDocument* document,
                  importing::PreparedBlocks* blocks, InterchangeError* error) {
  const ImportInput none;
  ImportReport report;
  importing::Importer reader(none, options, &report);
  const DxfSource source{name, document, nullptr};
  return ReadDxf(
      input, document,
      [&](DxfBlock&& block) {
        reader.PrepareBlock(source, std::move(block), blocks);
      },
      error);
}

}  // namespace

bool ImportDxf::Read(ByteSource* source, InterchangeError* error) {
  blocks_ = std::make_unique<importing::PreparedBlocks>();
  return ReadPrepared(source, name_, *options_, &document_, blocks_.get(),
                      error);
}

bool ImportDxf::Read(std::string_view bytes, InterchangeError* error) {
  blocks_ = std::make_unique<importing::PreparedBlocks>();
  return ReadPrepared(bytes, name_, *options_, &document_, blocks_.get(),
                      error);
}

DxfSource ImportDxf::source() {
  return DxfSource{name_, &document_, blocks_.get()};
}

bool ReadDxfForImport(ByteSource* source, ImportDxf* dxf,
                      InterchangeError* error) {
  return dxf->Read(source, error);
}

}  // namespace tolvan::interchange
