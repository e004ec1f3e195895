// The mapping of one piece onto the DXF and the RUL, shared by the units of
// the export (not a public header): PieceMapper makes every choice and checks
// every number (piece_export_plan.cc), then emits the files entity by entity
// and rule by rule into an output, which either builds the documents
// (piece_export_documents.cc) or writes the bytes as they come
// (piece_export_stream.cc). An output has Begin, BeginBlock, Line, Polyline,
// GradePoint, GradeText, Text (at x and y, in a colour), EndBlock,
// BeginEntities, Insert and Finish for
// the DXF, BeginRul, Rule and FinishRul for the RUL; those that return bool
// return false for a value they refuse.
#ifndef TOLVAN_PIECES_PIECE_EXPORT_MAPPER_H_
#define TOLVAN_PIECES_PIECE_EXPORT_MAPPER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interchange/decimal.h"
#include "interchange/dxf_writer.h"
#include "interchange/length_text.h"
#include "interchange/rul_table.h"
#include "interchange/units.h"
#include "pieces/line_roles.h"
#include "pieces/piece_export.h"
#include "pieces/piece_mapping.h"

namespace tolvan::interchange {

class PieceMapper {
 public:
  PieceMapper(const GradedPiece& piece, const FileUnit& unit,
              const ExportOptions& options)
      : piece_(piece),
        unit_(unit),
        options_(options),
        sizes_(piece.size_count()),
        lengths_(unit, MinimumDecimals(unit.system())) {}

  // Everything but the entities and rules: the names, the sample size, the
  // boundary, the layers, the rule numbers, the texts' places, the
  // warnings. False with the reason in `error`.
  bool Plan(ExportError* error);

  // The DXF, into `out`: HEADER (with its variables and the layer table for
  // generic CAD), the piece block, the size blocks, an INSERT of each, the
  // style texts. False at the first value `out` refuses.
  template <typename Out>
  bool EmitDxf(Out& out) {
    PieceMapper* self = this;
    return EmitStyleDxf(std::span<PieceMapper* const>(&self, 1), out);
  }

  // The RUL, into `out`: its header, then a rule for every grade point, in
  // line and vertex order, or in rule order when `sorted`.
  template <typename Out>
  bool EmitRul(Out& out, bool sorted) {
    PieceMapper* self = this;
    return EmitStyleRul(std::span<PieceMapper* const>(&self, 1), out, sorted);
  }

  // The DXF of a style, the pieces of `mappers` in order (the first's texts
  // give the style texts and their place): HEADER with the layers any piece
  // uses, every piece's blocks, an INSERT of each, the style texts. `out`
  // is told each piece before its part (out.Use).
  template <typename Out>
  static bool EmitStyleDxf(std::span<PieceMapper* const> mappers, Out& out) {
    PieceMapper& first = *mappers.front();
    out.Use(first);
    if (first.options_.dxf_header) {
      out.Begin(GenericCadHeader(first.unit_.system()), StyleLayers(mappers));
    } else {
      out.Begin({}, {});
    }
    std::vector<std::string> blocks;
    for (PieceMapper* mapper : mappers) {
      out.Use(*mapper);
      if (!mapper->EmitBlocks(out, &blocks)) return false;
    }
    out.Use(first);
    out.BeginEntities();
    for (const std::string& block : blocks) out.Insert(block);
    return first.EmitStyleTexts(out) && out.Finish();
  }

  // The RUL of a style: the first piece's header, then every piece's rules,
  // piece by piece.
  template <typename Out>
  static bool EmitStyleRul(std::span<PieceMapper* const> mappers, Out& out,
                           bool sorted) {
    PieceMapper& first = *mappers.front();
    out.Use(first);
    out.BeginRul(first.RulHeader());
    for (PieceMapper* mapper : mappers) {
      out.Use(*mapper);
      if (!mapper->EmitRules(out, sorted)) return false;
    }
    return out.FinishRul();
  }

  // Both files into `out`, the RUL's rules in line and vertex order.
  template <typename Out>
  bool EmitFiles(Out& out) {
    return EmitDxf(out) && (!rul_ || EmitRul(out, false));
  }

  // True when every number the files hold surely has at most
  // kMaxExactDigits digits: every position and delta within the bound.
  bool NumbersSurelyFit() const;

  // A count of file units as a length in the DXF and RUL must have few
  // enough digits that a reader holds it exactly. `what` makes the name of
  // the value, only when it is refused.
  template <typename What>
  bool CheckLength(std::int64_t count, const What& what) {
    if (lengths_.SignificantDigits(count) <= kMaxExactDigits) return true;
    return Fail(false, what() + " is " + unit_.ToLength(count).ToString() +
                           " " + UnitWord() + ", which has more than " +
                           std::to_string(kMaxExactDigits) +
                           " significant digits: DXF and RUL readers would "
                           "not read it back exactly (a unit of fewer "
                           "digits helps)");
  }

  const GradedPiece& piece_;
  const FileUnit& unit_;
  const ExportOptions& options_;
  const std::size_t sizes_;
  const LengthText lengths_;  // The DXF's and the RUL's: the same decimals.
  ExportError* error_ = nullptr;
  std::vector<std::string> warnings_;
  std::string sample_size_;
  std::size_t grade_points_ = 0;  // In the piece block.
  bool rul_ = false;
  bool nest_ = false;

  std::string piece_name_;
  std::string style_name_;
  std::string table_name_;
  std::string piece_block_;
  std::vector<std::string> size_names_;
  std::size_t sample_ = 0;
  LineRoles roles_;  // The boundary and every line's layer.
  // Added to every rule number, so that rules are unique across a style;
  // set before Plan.
  int rule_offset_ = 0;
  int last_rule_ = 0;  // The highest rule number written; the offset else.
  std::vector<std::vector<int>> rules_;  // Per line and vertex; -1: none.
  std::vector<InterpolationDeviation> deviations_;  // One a size, or none.
  std::vector<std::string> layers_;  // The layers used, in order.
  Decimal text_height_;
  std::int64_t text_x_ = 0;
  std::int64_t text_top_ = 0;
  std::int64_t text_step_ = 0;

  // The column of size texts beside a nest: right of every line in every
  // size, a row a size from the top of the nest down.
  std::int64_t column_x_ = 0;
  std::int64_t column_top_ = 0;

  // Where the column's text line `line` begins.
  std::int64_t TextX() const { return text_x_; }
  std::int64_t TextY(int line) const { return text_top_ - line * text_step_; }
  // Where size `size`'s text begins in the column beside the nest.
  std::int64_t ColumnY(std::size_t size) const {
    return column_top_ - static_cast<std::int64_t>(size) * text_step_;
  }

 private:
  bool Fail(bool option, std::string message);
  void Warn(std::string warning) { warnings_.push_back(std::move(warning)); }

  // A text of the grade file as the DXF and RUL take it: printable ASCII.
  std::string Ascii(std::string_view text, std::string_view field);
  void MapTexts();
  std::string SizeList() const;
  bool ChooseSampleSize();
  // The boundary and every other line's layer (line_roles.h).
  bool ClassifyLines();
  void NumberRules();
  // With a RUL and vertices without a rule: how far a receiver's
  // interpolation puts them from their positions, size by size, and a
  // warning with the largest.
  void EstimateDeviations();
  std::string UnitWord() const;
  // Text height and places: a column inside the boundary's box in the
  // sample size, small enough that every line fits.
  bool PlaceTexts();
  // The layers a file of this grading uses: every line's and its copy's,
  // the grade points' when there is a piece block, the texts'.
  void ListLayers();
  // A receiver finds a grade point's vertex by its position: says so when a
  // grade point of line `l` sits on another vertex of the line in `size`.
  void WarnSharedPositions(std::size_t l, std::size_t size);

  // The piece block and the size blocks, their names added to `blocks`.
  template <typename Out>
  bool EmitBlocks(Out& out, std::vector<std::string>* blocks) {
    if (rul_) {
      if (!EmitBlock(out, piece_block_, sample_, true)) return false;
      blocks->push_back(piece_block_);
    }
    if (nest_) {
      for (std::size_t s = 0; s < sizes_; ++s) {
        blocks->push_back(SizeBlockName(piece_block_, size_names_[s]));
        if (!EmitBlock(out, blocks->back(), s, false)) return false;
      }
    }
    return true;
  }

  RulTable RulHeader() const {
    RulTable table;
    table.version_line = std::string(RulVersionLine(options_.flavour));
    table.author = options_.author;
    table.product = options_.product;
    table.version = options_.version;
    if (options_.created) {
      table.creation_date = options_.created->date;
      table.creation_time = options_.created->time;
    }
    table.units = unit_.system();
    table.grade_rule_table = table_name_;
    table.sizes = size_names_;
    table.sample_size = size_names_[sample_];
    return table;
  }

  // A rule for every grade point, in line and vertex order, or in rule
  // order when `sorted`.
  template <typename Out>
  bool EmitRules(Out& out, bool sorted) {
    struct Graded {
      int rule;
      std::size_t line;
      std::size_t vertex;
    };
    std::vector<Graded> order;
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      for (std::size_t v = 0; v < rules_[l].size(); ++v) {
        if (rules_[l][v] >= 0) order.push_back({rules_[l][v], l, v});
      }
    }
    if (sorted) {
      std::stable_sort(
          order.begin(), order.end(),
          [](const Graded& a, const Graded& b) { return a.rule < b.rule; });
    }
    for (const Graded& graded : order) {
      if (!out.Rule(graded.rule, graded.line, graded.vertex)) return false;
    }
    return true;
  }

  // The layers any of the pieces uses, in order.
  static std::vector<std::string> StyleLayers(
      std::span<PieceMapper* const> mappers) {
    std::vector<int> numbers;
    for (const PieceMapper* mapper : mappers) {
      for (const std::string& layer : mapper->layers_) {
        numbers.push_back(ParseLayerName(layer).value_or(0));
      }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<std::string> names;
    for (const int number : numbers) names.push_back(LayerName(number));
    return names;
  }

  // One block: every line in size `size`, the grade points when `graded`,
  // and the piece texts.
  template <typename Out>
  bool EmitBlock(Out& out, const std::string& name, std::size_t size,
                 bool graded) {
    out.BeginBlock(name);
    // A nest's size blocks each in the size's colour, the piece block in
    // its layers'.
    const int colour = graded ? kColourByLayer : SizeColour(size, sample_);
    const GradeTextPlacement placement = GradeTextPlacementOf(options_.flavour);
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      const GradedLine& line = piece_.lines[l];
      const int layer = roles_.layers[l];
      if (!out.Line(l, size)) return false;
      if (roles_.roles[l] == LineRole::kPoint) {
        EmitPointLine(out, layer, graded ? rules_[l][0] : -1, placement);
        continue;
      }
      out.Polyline(LayerName(layer), line.closed, colour);
      if (const std::optional<int> copy =
              QualityCopyLayer(options_.flavour, layer)) {
        out.Polyline(LayerName(*copy), line.closed, colour);
      }
      if (!graded) continue;
      for (std::size_t v = 0; v < line.vertices.size(); ++v) {
        const int rule = rules_[l][v];
        if (rule < 0) continue;
        const int point_layer = GradePointLayer(line.vertices[v].corner);
        const int text_layer =
            GradeTextLayer(options_.flavour, point_layer, layer);
        if (placement.before_point) {
          out.GradeText(LayerName(text_layer), v, GradePointText(rule));
          out.GradePoint(LayerName(point_layer), v);
        } else {
          out.GradePoint(LayerName(point_layer), v);
          out.GradeText(LayerName(text_layer), v, GradePointText(rule));
        }
      }
    }
    // A size block's Size: text goes in the column beside the nest, on the
    // size's own row, so that no two size texts overprint.
    const std::int64_t size_x = graded ? TextX() : column_x_;
    const std::int64_t size_y = graded ? TextY(1) : ColumnY(size);
    if (!out.Text(TextX(), TextY(0),
                  PieceTextLine(PieceText::kPieceName, piece_name_), colour) ||
        !out.Text(size_x, size_y,
                  PieceTextLine(PieceText::kSize, size_names_[size]), colour) ||
        !out.Text(TextX(), TextY(2),
                  PieceTextLine(PieceText::kQuantity, kQuantity), colour)) {
      return false;
    }
    // The mirrored flag, which no other text carries, on the annotation
    // layer; an unmirrored piece writes nothing.
    if (piece_.mirrored &&
        !out.Text(TextX(), TextY(3), PieceTextLine(PieceText::kMirror, "Y"),
                  colour, kAnnotationLayer)) {
      return false;
    }
    out.EndBlock();
    return true;
  }

  // A one-point line on a point layer (a notch, a drill hole): a POINT
  // there, with its grade text on the same layer when it has a rule (>= 0).
  template <typename Out>
  void EmitPointLine(Out& out, int layer, int rule,
                     const GradeTextPlacement& placement) {
    const std::string name = LayerName(layer);
    if (rule >= 0 && placement.before_point) {
      out.GradeText(name, 0, GradePointText(rule));
    }
    out.GradePoint(name, 0);
    if (rule >= 0 && !placement.before_point) {
      out.GradeText(name, 0, GradePointText(rule));
    }
  }

  template <typename Out>
  bool EmitStyleTexts(Out& out) {
    std::vector<std::pair<PieceText, std::string>> texts = {
        {PieceText::kStyleName, style_name_},
        {PieceText::kSampleSize, size_names_[sample_]},
        {PieceText::kUnits, std::string(LengthSystemName(unit_.system()))},
        {PieceText::kGradeRuleTable, rul_ ? table_name_ : std::string()},
        {PieceText::kNumberOfSizes, std::to_string(sizes_)},
        {PieceText::kAuthor, options_.author},
        {PieceText::kProduct, options_.product},
        {PieceText::kVersion, options_.version},
    };
    if (options_.created) {
      texts.emplace_back(PieceText::kCreationDate, options_.created->date);
      texts.emplace_back(PieceText::kCreationTime, options_.created->time);
    }
    int line = 4;
    for (const auto& [key, value] : texts) {
      if (!out.Text(TextX(), TextY(line++), PieceTextLine(key, value),
                    kColourByLayer)) {
        return false;
      }
    }
    return true;
  }
};

// Checks every number the files of a planned `mapper` hold, in the order of
// the files, so that the first one too long is named in the mapper's error
// (piece_export_documents.cc).
bool CheckEveryNumber(PieceMapper& mapper);

}  // namespace tolvan::interchange

#endif  // TOLVAN_PIECES_PIECE_EXPORT_MAPPER_H_
