// The export as `tolvan export` writes it (PieceExporter): the mapping
// emitted straight into the DXF and RUL writers, every number formatted from
// its count as it comes and the bytes handed to a sink in blocks.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interchange/dxf_writer.h"
#include "interchange/rul_writer.h"
#include "pieces/piece_export.h"
#include "pieces/piece_export_mapper.h"

namespace tolvan::interchange {
namespace {

// The mapping written as it comes: every number formatted straight from its
// count by the mapper's LengthText, the bytes handed to a sink in blocks.
class StreamOut {
 public:
  StreamOut(const PieceMapper& mapper, BlockSink dxf, BlockSink rul)
      : mapper_(mapper),
        dxf_(MinimumDecimals(mapper.unit_.system()), std::move(dxf)),
        rul_(RulWriteOptions{mapper.options_.rul_layout, -1}, std::move(rul)) {}

  void Begin(const std::vector<DxfHeaderVariable>& header,
             const std::vector<std::string>& layers) {
    dxf_.BeginSection("HEADER");
    for (const DxfHeaderVariable& variable : header) {
      dxf_.HeaderVariable(variable);
    }
    dxf_.EndSection();
    if (!layers.empty()) {
      dxf_.BeginSection("TABLES");
      dxf_.LayerTable(layers);
      dxf_.EndSection();
    }
    dxf_.BeginSection("BLOCKS");
  }
  void BeginBlock(const std::string& name) {
    dxf_.BeginBlock(name, LayerName(kBoundaryLayer),
                    PlanePoint(Decimal(), Decimal()));
  }
  bool Line(std::size_t l, std::size_t size) {
    points_.clear();
    const std::size_t count = mapper_.piece_.lines[l].vertices.size();
    for (std::size_t v = 0; v < count; ++v) {
      const OutputPosition& p = mapper_.piece_.Position(l, v, size);
      points_.Add(mapper_.lengths_, p.x, p.y);
    }
    return dxf_.ok();
  }
  void Polyline(const std::string& layer, bool closed, int colour) {
    dxf_.Polyline(layer, points_, closed, colour);
  }
  void GradePoint(const std::string& layer, std::size_t v) {
    dxf_.Point(layer, points_, v);
  }
  void GradeText(const std::string& layer, std::size_t v,
                 const std::string& text) {
    dxf_.Text(layer, points_, v, mapper_.text_height_, text);
  }
  bool Text(std::int64_t x, std::int64_t y, const std::string& text,
            int colour) {
    text_place_.clear();
    text_place_.Add(mapper_.lengths_, x, y);
    dxf_.Text(LayerName(kBoundaryLayer), text_place_, 0, mapper_.text_height_,
              text, colour);
    return dxf_.ok();
  }
  void EndBlock() { dxf_.EndBlock(); }
  void BeginEntities() {
    dxf_.EndSection();
    dxf_.BeginSection("ENTITIES");
  }
  void Insert(const std::string& block) {
    dxf_.Entity(MakeInsert(LayerName(kBoundaryLayer), block,
                           PlanePoint(Decimal(), Decimal())));
  }
  bool Finish() {
    dxf_.EndSection();
    InterchangeError why;
    if (!dxf_.Finish(nullptr, &why)) {
      error_ = "the DXF writer refused " + why.ToString();
      return false;
    }
    return true;
  }

  void BeginRul(const RulTable& header) { rul_.Begin(header); }
  bool Rule(int number, std::size_t l, std::size_t v) {
    deltas_.clear();
    const PieceMapper& m = mapper_;
    const OutputPosition& sample = m.piece_.Position(l, v, m.sample_);
    for (std::size_t s = 0; s < m.sizes_; ++s) {
      const OutputPosition& p = m.piece_.Position(l, v, s);
      deltas_.Add(m.lengths_, std::int64_t{p.x} - sample.x,
                  std::int64_t{p.y} - sample.y);
    }
    rul_.Rule(number, deltas_);
    return true;
  }
  bool FinishRul() {
    InterchangeError why;
    if (!rul_.Finish(nullptr, &why)) {
      error_ = "the RUL writer refused " + why.ToString();
      return false;
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  const PieceMapper& mapper_;
  DxfWriter dxf_;
  RulWriter rul_;
  NumberPairs points_;
  NumberPairs text_place_;
  NumberPairs deltas_;
  std::string error_;
};

}  // namespace

PieceExporter::PieceExporter(const GradedPiece& piece, const FileUnit& unit,
                             const ExportOptions& options)
    : mapper_(std::make_unique<PieceMapper>(piece, unit, options)) {}

PieceExporter::~PieceExporter() = default;

bool PieceExporter::Plan(ExportError* error) {
  if (!mapper_->Plan(error)) return false;
  if (!mapper_->NumbersSurelyFit()) {
    // Some number may have too many digits: each is checked, in the order
    // of the files, so that the first one too long is named.
    if (!CheckEveryNumber(*mapper_)) return false;
  }
  planned_ = true;
  return true;
}

const std::vector<std::string>& PieceExporter::warnings() const {
  return mapper_->warnings_;
}
const std::string& PieceExporter::sample_size() const {
  return mapper_->sample_size_;
}
std::size_t PieceExporter::rules() const { return mapper_->grade_points_; }
bool PieceExporter::has_rul() const { return mapper_->rul_; }
const std::vector<InterpolationDeviation>& PieceExporter::deviations() const {
  return mapper_->deviations_;
}

bool PieceExporter::WriteDxf(BlockSink sink, std::string* error) {
  StreamOut out(*mapper_, std::move(sink), {});
  if (!planned_ || !mapper_->EmitDxf(out)) {
    *error = planned_ ? out.error() : "the export is not planned";
    return false;
  }
  return true;
}

bool PieceExporter::WriteRul(BlockSink sink, std::string* error) {
  StreamOut out(*mapper_, {}, std::move(sink));
  if (!planned_ || !mapper_->rul_ || !mapper_->EmitRul(out, true)) {
    *error = !planned_        ? "the export is not planned"
             : !mapper_->rul_ ? "the grading has no RUL"
                              : out.error();
    return false;
  }
  return true;
}

}  // namespace tolvan::interchange
