// The export as documents: the mapping emitted into a DxfDocument and a
// RulTable (MapPiece), every number checked as it is converted, and the
// documents written as bytes (WritePieceDocuments).
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "interchange/dxf_writer.h"
#include "interchange/rul_writer.h"
#include "pieces/piece_export.h"
#include "pieces/piece_export_mapper.h"

namespace tolvan::interchange {
namespace {

// The mapping as documents, every number checked as it is converted; with
// `keep` false only the checks, in the order of the files.
class DocumentOut {
 public:
  // `documents` may be null when `keep` is false: each use of documents_ is behind a test of
  // keep_, and a new one must be too.
  DocumentOut(PieceMapper& mapper, PieceDocuments* documents, bool keep)
      : mapper_(&mapper), documents_(documents), keep_(keep) {}

  // The piece whose part is emitted next.
  void Use(PieceMapper& mapper) { mapper_ = &mapper; }

  void Begin(std::vector<DxfHeaderVariable> header,
             std::vector<std::string> layers) {
    if (!keep_) return;
    documents_->dxf.header = std::move(header);
    documents_->dxf.layers = std::move(layers);
  }
  // Entities go into block_ from here until BeginEntities redirects them; entities_ points into
  // this member, so a copy of the object would still append to the original's block.
  void BeginBlock(const std::string& name) {
    block_ = DxfBlock();
    block_.name = name;
    block_.layer = LayerName(kBoundaryLayer);
    entities_ = &block_.entities;
  }
  // Leaves the line's positions in vertices_, where Polyline, GradePoint and GradeText read them
  // by vertex index, so it must come before them for each line. Without keep_ the positions are
  // checked but vertices_ stays empty.
  bool Line(std::size_t l, std::size_t size) {
    vertices_.clear();
    const GradedLine& line = mapper_->piece_.lines[l];
    for (std::size_t v = 0; v < line.vertices.size(); ++v) {
      const OutputPosition& p = mapper_->piece_.Position(l, v, size);
      const auto what = [&](const char* axis) {
        return [&, axis] {
          return "line " + std::to_string(l + 1) + ", vertex " +
                 std::to_string(v + 1) + " in size '" +
                 mapper_->size_names_[size] + "': " + axis;
        };
      };
      if (!Point(p.x, p.y, what("x"), what("y"))) return false;
    }
    return true;
  }
  // May be called twice after one Line, the second time for the quality copy on another layer, so
  // vertices_ must not be moved out here.
  void Polyline(const std::string& layer, bool closed, int colour) {
    DxfEntity polyline = MakePolyline(layer, vertices_, closed);
    polyline.colour = colour;
    Add(std::move(polyline));
  }
  // The test comes before the indexing, not only in Add, because vertices_ is empty when nothing
  // is kept.
  void GradePoint(const std::string& layer, std::size_t v) {
    if (keep_) Add(MakePoint(layer, vertices_[v]));
  }
  void GradeText(const std::string& layer, std::size_t v, std::string text) {
    if (keep_) Add(MakeText(layer, vertices_[v], mapper_->text_height_, text));
  }
  // Reuses vertices_ for the text's single place and so discards the current line's positions; a
  // block's texts therefore come after all its lines.
  bool Text(std::int64_t x, std::int64_t y, std::string text, int colour,
            int layer = kBoundaryLayer) {
    const auto what = [](const char* axis) {
      return [axis] { return std::string("a text's place: ") + axis; };
    };
    vertices_.clear();
    if (!Point(x, y, what("x"), what("y"))) return false;
    if (keep_) {
      DxfEntity entity = MakeText(LayerName(layer), vertices_.back(),
                                  mapper_->text_height_, std::move(text));
      entity.colour = colour;
      Add(std::move(entity));
    }
    return true;
  }
  // The reset gives block_ a known state again after the move.
  void EndBlock() {
    if (keep_) documents_->dxf.blocks.push_back(std::move(block_));
    block_ = DxfBlock();
  }
  void BeginEntities() {
    entities_ = keep_ ? &documents_->dxf.entities : nullptr;
  }
  // Goes to whatever list entities_ points at, so BeginEntities must come first or the INSERT
  // would land in block_.
  void Insert(const std::string& block) {
    Add(MakeInsert(LayerName(kBoundaryLayer), block,
                   PlanePoint(Decimal(), Decimal())));
  }
  bool Finish() { return true; }

  void BeginRul(RulTable header) {
    if (keep_) table_ = std::move(header);
  }
  // One delta for each size, in the order of the header's sizes, as the vertex's position there
  // less its position in the sample size: x = 1300 against 1250 gives dx = 50 file units, and the
  // sample size itself gives 0.
  bool Rule(int number, std::size_t l, std::size_t v) {
    RulRule rule;
    rule.number = number;
    const OutputPosition& sample =
        mapper_->piece_.Position(l, v, mapper_->sample_);
    for (std::size_t s = 0; s < mapper_->sizes_; ++s) {
      const OutputPosition& p = mapper_->piece_.Position(l, v, s);
      const auto what = [&](const char* axis) {
        return [&, axis] {
          return "rule " + std::to_string(number) + "'s delta in size '" +
                 mapper_->size_names_[s] + "': " + axis;
        };
      };
      // Widened before subtracting, so that the difference of two far-apart coordinates does not
      // overflow a narrower type.
      const std::int64_t dx = std::int64_t{p.x} - sample.x;
      const std::int64_t dy = std::int64_t{p.y} - sample.y;
      if (!mapper_->CheckLength(dx, what("dx")) ||
          !mapper_->CheckLength(dy, what("dy"))) {
        return false;
      }
      if (keep_) {
        rule.deltas.push_back(
            {mapper_->unit_.ToLength(dx), mapper_->unit_.ToLength(dy)});
      }
    }
    if (keep_) table_.rules.push_back(std::move(rule));
    return true;
  }
  // EmitFiles asks for the rules in line and vertex order, so they are put in number order here:
  // 3, 1, 2 becomes 1, 2, 3.
  bool FinishRul() {
    if (!keep_) return true;
    std::sort(
        table_.rules.begin(), table_.rules.end(),
        [](const RulRule& a, const RulRule& b) { return a.number < b.number; });
    documents_->rul = std::move(table_);
    return true;
  }

 private:
  // x is checked before y and both before either is converted, so the first value too long is the
  // one named and no half-checked point is stored.
  template <typename WhatX, typename WhatY>
  bool Point(std::int64_t x, std::int64_t y, const WhatX& what_x,
             const WhatY& what_y) {
    if (!mapper_->CheckLength(x, what_x) || !mapper_->CheckLength(y, what_y)) {
      return false;
    }
    if (keep_) {
      vertices_.push_back(
          PlanePoint(mapper_->unit_.ToLength(x), mapper_->unit_.ToLength(y)));
    }
    return true;
  }
  void Add(DxfEntity entity) {
    if (keep_) entities_->push_back(std::move(entity));
  }

  // A pointer, not a reference, because Use changes it from piece to piece.
  PieceMapper* mapper_;
  PieceDocuments* documents_;
  bool keep_;
  DxfBlock block_;
  // Null after BeginEntities when nothing is kept; Add tests keep_ before following it.
  std::vector<DxfEntity>* entities_ = nullptr;
  std::vector<DxfPoint> vertices_;
  RulTable table_;
};

}  // namespace

// The reason for a false is left by the mapper's own CheckLength, so this needs no error
// parameter.
bool CheckEveryNumber(PieceMapper& mapper) {
  DocumentOut checks(mapper, nullptr, false);
  return mapper.EmitFiles(checks);
}

// After a false, `documents` may hold the blocks emitted before the refused value, so use it only
// after a true.
bool MapPiece(const GradedPiece& piece, const FileUnit& unit,
              const ExportOptions& options, PieceDocuments* documents,
              ExportError* error) {
  *documents = PieceDocuments();
  PieceMapper mapper(piece, unit, options);
  if (!mapper.Plan(error)) return false;
  DocumentOut out(mapper, documents, true);
  if (!mapper.EmitFiles(out)) return false;
  documents->warnings = std::move(mapper.warnings_);
  documents->sample_size = mapper.sample_size_;
  documents->rules = mapper.grade_points_;
  documents->deviations = std::move(mapper.deviations_);
  return true;
}

// Both files are built in a local and handed over together at the end, so a refused RUL leaves
// `files` untouched rather than holding a DXF alone.
bool WritePieceDocuments(const PieceDocuments& documents, LengthSystem system,
                         RulPairLayout layout, ExportFiles* files,
                         std::string* error) {
  ExportFiles written;
  InterchangeError why;
  if (!WriteDxf(documents.dxf, MinimumDecimals(system), &written.dxf, &why)) {
    *error = "the DXF writer refused " + why.ToString();
    return false;
  }
  if (documents.rul) {
    RulWriteOptions options;
    options.layout = layout;
    // The optional must hold a string before its address is passed to the writer; with no RUL
    // table it stays empty.
    written.rul.emplace();
    if (!WriteRul(*documents.rul, options, &*written.rul, &why)) {
      *error = "the RUL writer refused " + why.ToString();
      return false;
    }
  }
  *files = std::move(written);
  return true;
}

}  // namespace tolvan::interchange
