// The export of a graded piece to DXF + RUL: the piece as a grade file
// describes it (GradedPiece, built from a document and its output plan),
// mapped onto a DxfDocument and a RulTable by the rules of piece_mapping.h,
// and written as bytes. docs/export.md describes the mapping for users.
#ifndef TOLVAN_INTERCHANGE_PIECE_EXPORT_H_
#define TOLVAN_INTERCHANGE_PIECE_EXPORT_H_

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
#include "model/grade_file.h"
#include "output/plan.h"
#include "plugin/run.h"

namespace tolvan::interchange {

// One point of a line as the described file has it.
struct GradedVertex {
  int x = 0;  // The base position: the point record's x and y.
  int y = 0;
  bool corner = false;  // "N" in the attribute code.
  int rule = -1;        // The file's rule number; -1 for an ungraded point.
  friend bool operator==(const GradedVertex&, const GradedVertex&) = default;
};

// One line: its vertices in record order, and each vertex's position in
// every size.
struct GradedLine {
  char type = ' ';      // The line type character.
  bool closed = false;  // Closed back to its first vertex.
  std::vector<GradedVertex> vertices;
  // Vertex v in size s (0-based) at positions[v * sizes + s].
  std::vector<OutputPosition> positions;
  friend bool operator==(const GradedLine&, const GradedLine&) = default;
};

// A graded piece as a file describes it: what an export writes and what an
// import reads back. A closed line holds no copy of its first vertex: a
// line the file closes with a closing record, or with a last point that
// equals its first in base position and in every size, is one closed line
// of the other points.
struct GradedPiece {
  std::string piece_name;               // Header text 1 without its padding.
  std::string style_name;               // Header text 2 without its padding.
  std::vector<std::string> size_names;  // Without their padding.
  std::vector<GradedLine> lines;        // Lines with at least one point.
  int rule_count = 0;  // Rule numbers the file gives out: 1 to rule_count.
  // The first size (0-based) in which every point with a rule sits at its
  // base position; nullopt when there is none.
  std::optional<std::size_t> base_size;

  std::size_t size_count() const { return size_names.size(); }
  const OutputPosition& Position(std::size_t line, std::size_t vertex,
                                 std::size_t size) const {
    return lines[line].positions[vertex * size_count() + size];
  }
  friend bool operator==(const GradedPiece&, const GradedPiece&) = default;
};

// The piece that `plan` describes for `doc`: its lines with their points,
// rule numbers (plan.Rule) and the position of every point in every size
// (plan.Position under the display rule, so that a point the file leaves
// ungraded sits where InterpolateGrowth puts it between its graded
// neighbours). The closing copy of an explicitly closed line is dropped, and
// its rule with it. Returns false with the reason in `error` for a piece of
// no size or more than kMaxRulSizes sizes, a graded point without growth for
// every size, or a position that does not fit 32 bits.
bool DescribePiece(const QRVGradeFile& doc, const OutputPlan& plan,
                   GradedPiece* piece, std::string* error);

// The piece a grade file describes once `tolvan convert` has run on it:
// the file at `input_path` loaded, normalised and planned exactly as a
// conversion does it (through RunConversion, writing nothing), and the
// piece described as the converted file holds it, or as loaded when the
// file needs no conversion.
struct DescribedRun {
  RunOutcome run;  // The conversion's outcome (result 1 or 2 when it ran).
  // The conversion would write a file, or needs none: there is a piece.
  bool convertible = false;
  bool as_converted = false;  // Else described as loaded.
  bool described = false;     // `piece` holds it; else `error` says why.
  GradedPiece piece;
  std::string error;
};
DescribedRun DescribeConversion(const char* input_path);

// How the sizes go into the DXF: one block of the sample size with the RUL
// (kRul), one block per size without (kNest), or both.
enum class Grading { kRul, kNest, kBoth };

struct ExportOptions {
  RulFlavour flavour = RulFlavour::kAstm;
  Grading grading = Grading::kRul;
  // The sample size as the user names it: a size name (as the file or the
  // export writes it) or "#K" for the K-th size; empty for the base size.
  std::string sample_size;
  // Every vertex a rule of its own: the ungraded ones get rule_count + 1,
  // ... in record order, with their display-rule positions.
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

// The piece mapped: the DXF document, the RUL table when the grading has
// one, and what the export had to change, one warning a line, each naming
// the field.
struct PieceDocuments {
  DxfDocument dxf;
  std::optional<RulTable> rul;
  std::vector<std::string> warnings;
  std::string sample_size;  // As written.
  std::size_t rules = 0;    // Rules in the RUL (grade points in the block).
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

  // Writes the planned DXF, or RUL, to `sink` in blocks. False with the
  // writer's reason (a writer that refuses a value, or a sink that refuses
  // a block: then the sink's owner knows why).
  bool WriteDxf(BlockSink sink, std::string* error);
  bool WriteRul(BlockSink sink, std::string* error);

 private:
  std::unique_ptr<PieceMapper> mapper_;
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

#endif  // TOLVAN_INTERCHANGE_PIECE_EXPORT_H_
