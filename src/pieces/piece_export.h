// The export of a graded piece to DXF + RUL: the piece as a grade file
// describes it (GradedPiece, piece_description.h), mapped onto a DxfDocument
// and a RulTable by the rules of piece_mapping.h, and written as bytes.
// docs/export.md describes the mapping for users.
//
// The units: piece_export_plan.cc makes the mapping's choices and checks
// (PieceMapper, piece_export_mapper.h, which also emits the files entity by
// entity); piece_export_documents.cc builds the documents (MapPiece) and
// writes them (WritePieceDocuments); piece_export_stream.cc writes the files
// as they are emitted (PieceExporter).
#ifndef TOLVAN_PIECES_PIECE_EXPORT_H_
#define TOLVAN_PIECES_PIECE_EXPORT_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interchange/block_sink.h"
#include "interchange/dxf_document.h"
#include "interchange/rul_table.h"
#include "interchange/rul_writer.h"
#include "interchange/units.h"
#include "pieces/piece_description.h"

namespace tolvan::interchange {

// How the sizes go into the DXF: one block of the sample size with the RUL
// (kRul), one block per size without (kNest), or both.
enum class Grading { kRul, kNest, kBoth };

struct ExportOptions {
  RulFlavour flavour = RulFlavour::kAstm;
  Grading grading = Grading::kRul;
  // The sample size as the user names it: a size name (as the file or the
  // export writes it) or "#K" for the K-th size; empty for the base size.
  std::string sample_size;
  // Every vertex a rule of its own (what the tool exports by default, so
  // that every receiver rebuilds every size exactly): the ungraded ones get
  // rule_count + 1, ... in record order, with their display-rule positions.
  // Without it only the points the file grades carry a rule, and the
  // mapping estimates how far a receiver's interpolation of the others
  // lands from their positions (InterpolationDeviation).
  bool grade_all = false;
  // The line type whose largest closed line is the boundary; nullopt for
  // the default choice (blank type first, then any).
  std::optional<char> boundary_type;
  // Line type -> layer for the lines other than the boundary (default 8).
  std::vector<std::pair<char, int>> line_layers;
  // The creation date and time; nullopt writes none.
  std::optional<CreationStamp> created;
  RulPairLayout rul_layout = RulPairLayout::kOnePerLine;
  // The header variables and layer table for generic CAD.
  bool dxf_header = false;
  // The piece's name when header text 1 is blank (the input's file stem).
  std::string fallback_name;
  // The Style Name: text; nullopt for header text 2.
  std::optional<std::string> style_name;
  // A style's name when its pieces share no header text 2 (OUT's stem).
  std::string fallback_style_name;
  // The name of the grade rule table (the RUL file's stem).
  std::string grade_rule_table;
  std::string author;
  std::string product;
  std::string version;
};

// Why an export was refused. `option` is set when the cause is an option
// the user gave or must give (an unknown sample size, no base size, no
// closed line of the --boundary type), so that a tool can call it a usage
// error; otherwise the piece itself cannot be exported as asked.
struct ExportError {
  bool option = false;
  std::string message;
};

// Where a receiver puts the vertices that carry no rule, in one size, when
// it interpolates each one's displacement from the sample size linearly
// along its line, by arc length in the sample size, between the nearest
// vertices that carry one (the only displacement, where the line has one
// on one side only; none, where it has none): the largest distance, in file
// units, from the position the described file gives the vertex, and the
// vertex it is at (0-based).
struct InterpolationDeviation {
  std::size_t size = 0;
  double distance = 0.0;
  std::size_t line = 0;
  std::size_t vertex = 0;
};

// The piece mapped: the DXF document, the RUL table when the grading has
// one, and what the export had to change, one warning a line, each naming
// the field.
struct PieceDocuments {
  DxfDocument dxf;
  std::optional<RulTable> rul;
  std::vector<std::string> warnings;
  std::string sample_size;  // As written.
  std::size_t rules = 0;    // Rules in the RUL (grade points in the block).
  // One for each size, when a RUL is written and some vertex carries no
  // rule; else empty.
  std::vector<InterpolationDeviation> deviations;
};

// Maps `piece`, in file units of `unit`, as `options` ask. Returns false with
// the reason for: a sample size that names no size, or none given when no
// size is the base size; no closed line of at least three vertices (or none
// of the --boundary type); a --layer that is no line layer; a coordinate or
// delta whose text in the unit has more significant digits than a DXF or
// RUL reader holds exactly (kMaxExactDigits).
bool MapPiece(const GradedPiece& piece, const FileUnit& unit,
              const ExportOptions& options, PieceDocuments* documents,
              ExportError* error);

class PieceMapper;

// The export as `tolvan export` writes it: mapped as MapPiece maps it, and
// written straight to sinks, without building the documents, so that what
// it holds is the piece and a buffer of kBlockBytes whatever the files'
// size. The bytes are those that WritePieceDocuments writes of MapPiece's
// documents. `piece`, `unit` and `options` must outlive the exporter.
class PieceExporter {
 public:
  PieceExporter(const GradedPiece& piece, const FileUnit& unit,
                const ExportOptions& options);
  ~PieceExporter();
  PieceExporter(const PieceExporter&) = delete;
  PieceExporter& operator=(const PieceExporter&) = delete;

  // Makes every choice and checks every number the files will hold, before
  // a byte is written. False with MapPiece's reasons.
  bool Plan(ExportError* error);

  // Once planned: what MapPiece's documents say.
  const std::vector<std::string>& warnings() const;
  const std::string& sample_size() const;
  std::size_t rules() const;  // Grade points in the piece block.
  bool has_rul() const;       // The grading has a RUL.
  const std::vector<InterpolationDeviation>& deviations() const;

  // Writes the planned DXF, or RUL, to `sink` in blocks. False with the
  // writer's reason (a writer that refuses a value, or a sink that refuses
  // a block: then the sink's owner knows why).
  bool WriteDxf(BlockSink sink, std::string* error);
  bool WriteRul(BlockSink sink, std::string* error);

 private:
  std::unique_ptr<PieceMapper> mapper_;
  bool planned_ = false;
};

// One piece of a style: the piece, what messages call it (its file's
// name), and its name when header text 1 is blank.
struct StylePiece {
  const GradedPiece* piece = nullptr;
  std::string name;
  std::string fallback_name;
};

// Several pieces in one DXF and one RUL (a style), written as PieceExporter
// writes one: each piece its own block (or size blocks), named from header
// text 1 and made unique; one INSERT of each; rule numbers unique across
// the file, piece by piece in the order given; one SIZE LIST and SAMPLE
// SIZE; the style texts once, in the first piece's place. The Style Name:
// text is options.style_name, else the pieces' header text 2 when they
// share one, else options.fallback_style_name. A style of one piece writes
// PieceExporter's bytes. `unit` and `options` must outlive the exporter.
class StyleExporter {
 public:
  StyleExporter(std::vector<StylePiece> pieces, const FileUnit& unit,
                const ExportOptions& options);
  ~StyleExporter();
  StyleExporter(const StyleExporter&) = delete;
  StyleExporter& operator=(const StyleExporter&) = delete;

  // Every choice and check, before a byte is written: refused for pieces
  // whose size lists differ (naming them and the first difference), for
  // pieces whose base sizes differ when no sample size is given (`option`
  // set: --sample-size fixes it), and for any piece MapPiece refuses (its
  // reason, after the piece's name when there are several).
  bool Plan(ExportError* error);

  std::size_t piece_count() const { return pieces_.size(); }
  // Once planned, piece by piece: what PieceExporter says of it.
  const std::vector<std::string>& warnings(std::size_t piece) const;
  const std::vector<InterpolationDeviation>& deviations(
      std::size_t piece) const;
  std::size_t rules(std::size_t piece) const;
  const std::string& block_name(std::size_t piece) const;
  const std::string& piece_name(std::size_t piece) const;
  const std::vector<std::string>& size_names() const;  // As written.
  const std::string& sample_size() const;
  bool has_rul() const;

  bool WriteDxf(BlockSink sink, std::string* error);
  bool WriteRul(BlockSink sink, std::string* error);

 private:
  bool Fail(ExportError* error, bool option, std::string message);

  std::vector<StylePiece> pieces_;
  const FileUnit& unit_;
  const ExportOptions& options_;
  std::vector<std::unique_ptr<ExportOptions>> piece_options_;
  std::vector<std::unique_ptr<PieceMapper>> mappers_;
  std::vector<PieceMapper*> order_;
  bool planned_ = false;
};

// The most significant digits of a number written: a double, which every
// DXF and RUL reader reads numbers into, holds each decimal of up to 15
// digits so that it reads back as the same decimal.
inline constexpr int kMaxExactDigits = 15;

// The files of an export: the DXF bytes and, when the grading has one, the
// RUL bytes.
struct ExportFiles {
  std::string dxf;
  std::optional<std::string> rul;
};

// Writes the mapped documents, numbers with the unit system's fewest
// decimals (2 for millimetres, 4 for inches) and more where a value needs
// them. False with the writer's reason when a writer refuses a value.
bool WritePieceDocuments(const PieceDocuments& documents, LengthSystem system,
                         RulPairLayout layout, ExportFiles* files,
                         std::string* error);

}  // namespace tolvan::interchange

#endif  // TOLVAN_PIECES_PIECE_EXPORT_H_
