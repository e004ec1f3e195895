// The export as `tolvan export` writes it (PieceExporter): the mapping
// emitted straight into the DXF and RUL writers, every number formatted from
// its count as it comes and the bytes handed to a sink in blocks.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "interchange/dxf_writer.h"
#include "interchange/rul_writer.h"
#include "interchange/text.h"
#include "pieces/piece_export.h"
#include "pieces/piece_export_mapper.h"

namespace tolvan::interchange {
namespace {

// The mapping written as it comes: every number formatted straight from its
// count by the mapper's LengthText, the bytes handed to a sink in blocks.
class StreamOut {
 public:
  // Builds both writers, though a caller that writes one file passes an empty sink for the other.
  // The mapper is held by pointer and must outlive this object.
  StreamOut(const PieceMapper& mapper, BlockSink dxf, BlockSink rul)
      : mapper_(&mapper),
        dxf_(MinimumDecimals(mapper.unit_.system()), std::move(dxf)),
        rul_(RulWriteOptions{mapper.options_.rul_layout, -1}, std::move(rul)) {}

  // The piece whose part is emitted next.
  void Use(const PieceMapper& mapper) { mapper_ = &mapper; }

  // Leaves the BLOCKS section open for the blocks that follow; BeginEntities closes it. Without
  // layers the TABLES section is left out altogether.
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
  // The base point is the origin, as is the place of Insert, so a block's coordinates appear
  // unshifted in the drawing.
  void BeginBlock(const std::string& name) {
    dxf_.BeginBlock(name, LayerName(kBoundaryLayer),
                    PlanePoint(Decimal(), Decimal()));
  }
  // Loads the line's vertices in one size into points_. Polyline, GradePoint and GradeText write
  // from that buffer, so this must come first, and again for each further line or size. The result
  // tells whether the writer is still accepting output.
  bool Line(std::size_t l, std::size_t size) {
    points_.clear();
    const std::size_t count = mapper_->piece_.lines[l].vertices.size();
    for (std::size_t v = 0; v < count; ++v) {
      const OutputPosition& p = mapper_->piece_.Position(l, v, size);
      points_.Add(mapper_->lengths_, p.x, p.y);
    }
    return dxf_.ok();
  }
  void Polyline(const std::string& layer, bool closed, int colour) {
    dxf_.Polyline(layer, points_, closed, colour);
  }
  // `v` is an index into points_, which equals the vertex index because Line adds the vertices in
  // order.
  void GradePoint(const std::string& layer, std::size_t v) {
    dxf_.Point(layer, points_, v);
  }
  void GradeText(const std::string& layer, std::size_t v,
                 const std::string& text) {
    dxf_.Text(layer, points_, v, mapper_->text_height_, text);
  }
  // Uses a buffer of its own, so the vertices loaded by Line stay available after a text is
  // written.
  bool Text(std::int64_t x, std::int64_t y, const std::string& text, int colour,
            int layer = kBoundaryLayer) {
    text_place_.clear();
    text_place_.Add(mapper_->lengths_, x, y);
    dxf_.Text(LayerName(layer), text_place_, 0, mapper_->text_height_, text,
              colour);
    return dxf_.ok();
  }
  void EndBlock() { dxf_.EndBlock(); }
  // Ends the BLOCKS section that Begin opened; the section begun here is ended by Finish.
  void BeginEntities() {
    dxf_.EndSection();
    dxf_.BeginSection("ENTITIES");
  }
  void Insert(const std::string& block) {
    dxf_.Entity(MakeInsert(LayerName(kBoundaryLayer), block,
                           PlanePoint(Decimal(), Decimal())));
  }
  // Call once, last: it closes the open section and asks the writer for its verdict. A refusal is
  // kept in error_ for the caller to report.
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
  // Writes one rule as the vertex's displacement from the sample size, in size order. With x at
  // 100 in the sample and 130 in another size the delta is 30, and the sample's own pair is 0, 0.
  bool Rule(int number, std::size_t l, std::size_t v) {
    deltas_.clear();
    const PieceMapper& m = *mapper_;
    const OutputPosition& sample = m.piece_.Position(l, v, m.sample_);
    for (std::size_t s = 0; s < m.sizes_; ++s) {
      const OutputPosition& p = m.piece_.Position(l, v, s);
      // Widened before the subtraction, since the difference of two 32-bit coordinates may not fit
      // in 32 bits.
      deltas_.Add(m.lengths_, std::int64_t{p.x} - sample.x,
                  std::int64_t{p.y} - sample.y);
    }
    rul_.Rule(number, deltas_);
    // Nothing is tested here; a refusal by the writer comes out in FinishRul.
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
  const PieceMapper* mapper_;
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

// Defined here and not left implicit, as destroying the unique_ptr needs the complete PieceMapper
// type.
PieceExporter::~PieceExporter() = default;

bool PieceExporter::Plan(ExportError* error) {
  if (!mapper_->Plan(error)) return false;
  // The bound is tried first because it is cheap; the check of each number runs only where the
  // bound cannot settle the matter.
  if (!mapper_->NumbersSurelyFit()) {
    // Some number may have too many digits: each is checked, in the order
    // of the files, so that the first one too long is named.
    if (!CheckEveryNumber(*mapper_)) return false;
  }
  // Set only once all checks have passed; the Write methods refuse to run without it.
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
  // planned_ is tested first, so an unplanned mapper does not emit anything.
  if (!planned_ || !mapper_->EmitDxf(out)) {
    *error = planned_ ? out.error() : "the export is not planned";
    return false;
  }
  return true;
}

StyleExporter::StyleExporter(std::vector<StylePiece> pieces,
                             const FileUnit& unit, const ExportOptions& options)
    : pieces_(std::move(pieces)), unit_(unit), options_(options) {}

StyleExporter::~StyleExporter() = default;

bool StyleExporter::Fail(ExportError* error, bool option, std::string message) {
  *error = {option, std::move(message)};
  return false;
}

// Checks what the pieces must have in common, then plans them in the order given, carrying the
// rule numbers and the block names already taken from one piece to the next.
bool StyleExporter::Plan(ExportError* error) {
  if (pieces_.empty()) return Fail(error, true, "a style needs a piece");
  const bool several = pieces_.size() > 1;
  const GradedPiece& first = *pieces_.front().piece;
  for (const StylePiece& other : pieces_) {
    const std::vector<std::string>& a = first.size_names;
    const std::vector<std::string>& b = other.piece->size_names;
    if (a == b) continue;
    // Finds the first place where the lists differ. If one is the start of the other, k is the
    // shorter one's length: S, M, L against S, M gives size 3, `'L'` in one and `no size` in the
    // other.
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    const auto name_at = [k](const std::vector<std::string>& names) {
      return k < names.size() ? "'" + names[k] + "'" : std::string("no size");
    };
    return Fail(error, false,
                "the pieces of a style share one size list, but " + other.name +
                    "'s differs from " + pieces_.front().name + "'s: size " +
                    std::to_string(k + 1) + " is " + name_at(b) + " in " +
                    other.name + " and " + name_at(a) + " in " +
                    pieces_.front().name);
  }
  // A single piece is left to its own Plan, which has its own message for a missing base size. A
  // named sample size makes the base sizes irrelevant here.
  if (several && TrimBlanks(options_.sample_size).empty()) {
    bool same = true;
    for (const StylePiece& piece : pieces_) {
      // Both optionals are tested before they are dereferenced. Comparing indexes is enough, as
      // the size lists were found equal above.
      same = same && piece.piece->base_size && first.base_size &&
             *piece.piece->base_size == *first.base_size;
    }
    if (!same) {
      std::string bases;
      for (const StylePiece& piece : pieces_) {
        if (!bases.empty()) bases += ", ";
        const std::optional<std::size_t> base = piece.piece->base_size;
        // The first piece's names serve for all pieces, for the same reason.
        bases += piece.name + ": " +
                 (base ? first.size_names[*base] : std::string("none"));
      }
      return Fail(error, true,
                  "a style has one sample size, but no size is the base "
                  "size of every piece (base sizes: " +
                      bases + "); name one with --sample-size NAME or #K");
    }
  }
  std::optional<std::string> style_name = options_.style_name;
  if (!style_name) {
    // A first piece without a style name makes this false, so the fallback is used even when all
    // the names are equally empty. When the name is shared, style_name stays unset and each mapper
    // reads it from its piece.
    bool shared = !first.style_name.empty();
    for (const StylePiece& piece : pieces_) {
      shared = shared && piece.piece->style_name == first.style_name;
    }
    if (!shared) style_name = options_.fallback_style_name;
  }
  std::unordered_set<std::string> taken;  // Block names, in upper case.
  int offset = 0;
  for (const StylePiece& piece : pieces_) {
    // Allocated separately and kept in piece_options_, so the object handed to the mapper stays at
    // one address while the vectors grow.
    auto options = std::make_unique<ExportOptions>(options_);
    options->fallback_name = piece.fallback_name;
    options->style_name = style_name;
    auto mapper = std::make_unique<PieceMapper>(*piece.piece, unit_, *options);
    // Must be set before Plan, which numbers the rules from it.
    mapper->rule_offset_ = offset;
    ExportError own;
    if (!mapper->Plan(&own) ||
        (!mapper->NumbersSurelyFit() && !CheckEveryNumber(*mapper))) {
      // With several pieces the message has to say which one failed.
      if (several) own.message = piece.name + ": " + own.message;
      *error = std::move(own);
      return false;
    }
    // The next piece numbers on from here: if this one ends at rule 12, the next one's rule 1
    // becomes 13.
    offset = mapper->last_rule_;
    // The piece's block names (and its size blocks') new to the file.
    const auto names_of = [&](const std::string& block) {
      // Compared in upper case, so names that differ only in case count as the same.
      std::vector<std::string> names;
      if (mapper->rul_) names.push_back(UpperAscii(block));
      if (mapper->nest_) {
        for (const std::string& size : mapper->size_names_) {
          names.push_back(UpperAscii(SizeBlockName(block, size)));
        }
      }
      return names;
    };
    const std::string wanted = mapper->piece_block_;
    // Tries FRONT, then FRONT_2, FRONT_3 and so on, each built from the wanted name and not from
    // the last attempt. The block name and all the size block names derived from it must be free
    // together.
    for (int k = 2;; ++k) {
      const std::vector<std::string> names = names_of(mapper->piece_block_);
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& n) { return taken.count(n); })) {
        // Entered only after all of them proved free, so a rejected attempt leaves nothing behind
        // in `taken`.
        taken.insert(names.begin(), names.end());
        break;
      }
      mapper->piece_block_ = wanted + "_" + std::to_string(k);
    }
    // Added after the mapper's own Plan, so it comes last among that piece's warnings.
    if (mapper->piece_block_ != wanted) {
      mapper->warnings_.push_back("its block is named '" +
                                  mapper->piece_block_ +
                                  "', as an earlier "
                                  "piece's block is named '" +
                                  wanted + "'");
    }
    // Taken before the unique_ptr is moved from; the mapper itself stays where it is, so the
    // pointer remains good.
    order_.push_back(mapper.get());
    piece_options_.push_back(std::move(options));
    mappers_.push_back(std::move(mapper));
  }
  planned_ = true;
  return true;
}

// `piece` is the index in the list given to the constructor; as with the accessors below, it is
// valid only after a successful Plan.
const std::vector<std::string>& StyleExporter::warnings(
    std::size_t piece) const {
  return mappers_[piece]->warnings_;
}
const std::vector<InterpolationDeviation>& StyleExporter::deviations(
    std::size_t piece) const {
  return mappers_[piece]->deviations_;
}
std::size_t StyleExporter::rules(std::size_t piece) const {
  return mappers_[piece]->grade_points_;
}
const std::string& StyleExporter::block_name(std::size_t piece) const {
  return mappers_[piece]->piece_block_;
}
const std::string& StyleExporter::piece_name(std::size_t piece) const {
  return mappers_[piece]->piece_name_;
}
// The first piece can answer for all, as Plan refuses pieces whose size lists differ.
const std::vector<std::string>& StyleExporter::size_names() const {
  return mappers_.front()->size_names_;
}
const std::string& StyleExporter::sample_size() const {
  return mappers_.front()->sample_size_;
}
// The grading comes from the options shared by all pieces, so one mapper's flag holds for the
// style.
bool StyleExporter::has_rul() const { return mappers_.front()->rul_; }

bool StyleExporter::WriteDxf(BlockSink sink, std::string* error) {
  if (!planned_) {
    *error = "the export is not planned";
    return false;
  }
  StreamOut out(*order_.front(), std::move(sink), {});
  if (!PieceMapper::EmitStyleDxf(order_, out)) {
    *error = out.error();
    return false;
  }
  return true;
}

bool StyleExporter::WriteRul(BlockSink sink, std::string* error) {
  // The order of the tests matters: has_rul reads the first mapper, and before planning there is
  // none.
  if (!planned_ || !has_rul()) {
    *error = !planned_ ? "the export is not planned" : "the grading has no RUL";
    return false;
  }
  StreamOut out(*order_.front(), {}, std::move(sink));
  if (!PieceMapper::EmitStyleRul(order_, out, true)) {
    *error = out.error();
    return false;
  }
  return true;
}

bool PieceExporter::WriteRul(BlockSink sink, std::string* error) {
  StreamOut out(*mapper_, {}, std::move(sink));
  // Tested from left to right, and the message below is chosen in the same order, so the writer's
  // error is reported only if writing was really tried.
  if (!planned_ || !mapper_->rul_ || !mapper_->EmitRul(out, true)) {
    *error = !planned_        ? "the export is not planned"
             : !mapper_->rul_ ? "the grading has no RUL"
                              : out.error();
    return false;
  }
  return true;
}

}  // namespace tolvan::interchange
