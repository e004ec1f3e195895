// Importing graded pattern pieces from DXF files into grade files: the
// mapping from DxfDocument (dxf_document.h), with a RulTable (rul_table.h),
// or as a nest of one block per size, or as one DXF per size, to the bytes
// of one grade file per piece, written through the grade-file writer
// (output/writer.h) so that every value's column check applies.
// What is read, what is dropped and how numbers are rounded: docs/import.md.
//
// Three kinds of input:
// - one DXF with a piece block and its RUL: the block's geometry is the
//   sample size; every vertex that carries a "# n" text is a graded point
//   with the deltas of RULE n, the others are ungraded;
// - one DXF with a nest, one block per piece and size ("<piece>_<size>",
//   with "Piece Name:" and "Size:" texts), no RUL needed: vertices
//   correspond by index across the size blocks and every vertex is a graded
//   point. With a piece block and its RUL beside the nest, the piece block
//   and the RUL are read and the size blocks checked against them;
// - several DXFs of one size each (ImportOptions::sizes names them, in
//   order): vertices correspond by index across the files and every vertex
//   is a graded point. One DXF without grading is this kind with one size.
//
// A position in a size is the sample position plus the delta (or the size's
// own coordinate), added exactly from the decimal texts and converted to
// file units once, rounding half away from zero.
#ifndef TOLVAN_INTERCHANGE_PIECE_IMPORT_H_
#define TOLVAN_INTERCHANGE_PIECE_IMPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interchange/dxf_document.h"
#include "interchange/rul_table.h"
#include "interchange/units.h"
#include "pieces/import_align.h"

namespace tolvan::interchange {

namespace importing {
struct PreparedBlocks;
}  // namespace importing

// The unit of a DXF file's coordinates: "mm", "cm" or "in".
struct DxfUnit {
  std::string name;
  LengthSystem system = LengthSystem::kMetric;
  // One DXF unit in the system's length: 10 for cm (in millimetres).
  Ratio to_system;
};
// Reads "mm", "cm" or "in" (without case and surrounding blanks).
std::optional<DxfUnit> ParseDxfUnit(std::string_view text);

// The line type that lines of the internal-line layer (8) get unless
// ImportOptions::layer_types says otherwise.
inline constexpr char kDefaultInternalLineType = 'I';

struct ImportOptions {
  explicit ImportOptions(FileUnit unit_in) : unit(std::move(unit_in)) {}

  // The length of one unit of the grade file written (--units).
  FileUnit unit;
  // The unit of a DXF that states none (--dxf-units). A DXF that states one
  // keeps it (with a warning when this says another).
  std::optional<DxfUnit> dxf_unit;
  // One DXF per size: the sizes' names, in the order of the DXFs. Empty
  // otherwise (and then a single DXF without grading takes its size from
  // its "Size:" text).
  std::vector<std::string> sizes;
  // The size whose geometry is the base: required with several DXFs; for a
  // nest it overrides the "Sample Size:" text. Empty: none given.
  std::string sample_size;
  // Imports this piece only (by its name, without case). Empty: all.
  std::string piece;
  // Lines of a DXF layer and the line type they get (--layer T=N, the
  // export's map read backwards): (layer, line type), each layer one that
  // IsLineLayer (piece_mapping.h) takes. Layer 8 lines get
  // kDefaultInternalLineType unless listed here; lines of unlisted layers
  // other than 1 and 8 are dropped.
  std::vector<std::pair<int, char>> layer_types;
  // Size names replaced in the grade file's size table: (name in the
  // source, name in the grade file).
  std::vector<std::pair<std::string, std::string>> size_names;
  // Refuse a value that does not fall on the unit grid instead of rounding
  // it.
  bool exact = false;
  // The farthest a point of a curve may lie from the chords that stand for
  // it (--tolerance), in millimetres, and as the user wrote it.
  double tolerance_mm = 0.1;
  std::string tolerance_text = "0.1mm";
  // --align: the reference of each size's boundary that is moved onto the
  // sample size's in a nest or one DXF per size (import_align.h). Not
  // given: nothing moves, with a warning when the sizes look placed apart.
  std::optional<AlignOption> align;
};

// Where an input came from, for messages: the path as the user gave it.
struct DxfSource {
  std::string name;
  const DxfDocument* document = nullptr;
  // A DXF read in one pass (ImportDxf, import_dxf.h): its blocks, read
  // already, which the document then does not hold; the import takes them.
  importing::PreparedBlocks* blocks = nullptr;
};
struct RulSource {
  std::string name;
  const RulTable* table = nullptr;
  // `table` itself when the caller has no use for its rules after the
  // import: the import then empties them once its pieces are made, before
  // it makes their grade files, so that the table and the grade files are
  // not held at once. Null: the table is left as it is.
  RulTable* release = nullptr;
};

struct ImportInput {
  // One DXF, or one per size.
  std::vector<DxfSource> dxfs;
  // The RUL of a single DXF's piece blocks; null when none was given.
  std::optional<RulSource> rul;
};

// Something said about an input: an item dropped, a warning, or the reason
// an import failed. `file` and `line` say where (empty and 0 when it
// belongs to no file or line).
struct ImportNote {
  std::string file;
  int line = 0;
  std::string message;
  // For scripts (import --json): what kind of item or warning it is, a key
  // of lower-case words joined by '_' ("no_line_type", "z_coordinates",
  // "closing_vertex_repeated"); empty for a failure's reason.
  std::string kind = {};
  // The item's entity kind ("LINE", "LWPOLYLINE", "TEXT", "RULE" for a rule
  // of the RUL, "BLOCK" for a block as a whole) and its DXF layer as the
  // file names it; empty when the note is of no entity or no layer.
  std::string entity = {};
  std::string layer = {};
  // The index in ImportReport::pieces of the piece it belongs to; -1 for
  // one of no piece (an entity outside every piece, a rule of the RUL, a
  // file's unit).
  int piece = -1;

  // "FILE: line N: message", leaving out what is not known.
  std::string ToString() const;
};

// Why an import failed.
enum class ImportFailure {
  kNone,
  // The DXF states no unit and ImportOptions::dxf_unit is not set, or an
  // option does not fit the input (a size count other than the files', an
  // unknown sample size or piece): the command line must change.
  kUsage,
  // The input is not what it claims to be: sizes of the RUL and the DXF
  // differ, a "# n" has no RULE, a nest's blocks do not correspond, a
  // number is not a number.
  kBadInput,
  // The input is sound but the grade file cannot hold it: more than 100
  // sizes, a size name longer than 6 characters, a value off the unit grid
  // under `exact`, a value that does not fit its columns.
  kRefused,
};

// The largest rounding error of the values converted to file units: in
// units (0 to 0.5), the value it came from, and where.
struct RoundingError {
  double units = 0.0;
  // The value as an exact length: "250.55", in `system`.
  std::string value;
  LengthSystem system = LengthSystem::kMetric;
  const char* axis = "x";
  std::string size;  // The size of a graded position; empty: the sample's.
  int rule = -1;     // The RUL's rule added to it, else -1.
  std::int64_t count = 0;  // What it was rounded to, in units.
  ImportNote at;           // Its file and line, and "x 250.55 mm -> 2506".
};

// The kind of source a piece was made from.
enum class PieceSource {
  kRul,      // A piece block and its RUL (with size blocks checked, if any).
  kNest,     // A nest of size blocks.
  kPerSize,  // One DXF per size.
  kOneSize,  // One DXF of one size, without grading.
};

// Where a piece came from and what making it counted, which its grade file
// does not say: what a script reads of it beside the file (import --json).
// The piece being built carries it and hands it to the piece made.
struct PieceOrigin {
  PieceSource kind = PieceSource::kRul;
  // "ASTM", "AAMA", or empty when neither shows.
  std::string flavour;
  // The DXFs it was read from (one, or one a size in the sizes' order) and
  // the RUL, if one graded it; the blocks read, in the order read.
  std::vector<std::string> dxfs;
  std::optional<std::string> rul;
  std::vector<std::string> blocks;
  // The unit of the sample size's DXF ("mm", "cm", "in").
  std::string dxf_unit;
  // Curves made vertices (ImportOptions::tolerance_mm).
  int curves = 0;
  // Its largest rounding error; none when every value was exact.
  std::optional<RoundingError> rounding;
  // The sizes' shifts under --align (none when not aligned).
  SizeAlignment aligned;
};

// One grade file made, and where it came from (PieceOrigin).
struct ImportedPiece : PieceOrigin {
  std::string name;       // As the DXF names the piece.
  std::string file_name;  // FileNameForPiece(name).
  // What it was read from, e.g. "piece block FRONT and RUL (ASTM)".
  std::string source;
  std::string bytes;  // The grade file.
  int sizes = 0;
  int lines = 0;
  int points = 0;  // Point records that make points (closing records not).
  int graded = 0;  // Of them graded, each with a growth record a size.

  // The sizes as the source names them and as the grade file does
  // (--size-names), in order, and the sample size's index.
  std::vector<std::string> source_sizes;
  std::vector<std::string> size_names;
  std::size_t sample = 0;
  // The RUL's rules that its grade points carry, and of them those that
  // more than one point carries (each point then gets its own growth
  // records with the rule's deltas).
  int rules_read = 0;
  int shared_rules = 0;
  // One-point lines from the notch layer (4) and the drill-hole layer (13).
  int notches = 0;
  int drill_holes = 0;
};

struct ImportReport {
  std::vector<ImportedPiece> pieces;
  // What the grade files do not hold, one note an item.
  std::vector<ImportNote> dropped;
  std::vector<ImportNote> warnings;
  // The largest rounding error of any value converted to file units, in
  // units (0 to 0.5), and which value it was; empty when every value was
  // exact. `rounding` holds the same as data.
  double largest_error = 0.0;
  std::string largest_error_at;
  std::optional<RoundingError> rounding;
  // The curves made vertices (within ImportOptions::tolerance_mm), counted
  // once a piece however many sizes carry them.
  int curves = 0;
  // Why the import failed, when it did.
  ImportFailure failure = ImportFailure::kNone;
  ImportNote error;
};

// Imports every piece of `input` (or ImportOptions::piece alone) and fills
// `report`. Returns false when it failed: report->failure and report->error
// say why, and report->pieces is empty. Names that collide as file names
// (FileNameForPiece, compared without case) fail the import.
bool ImportPieces(const ImportInput& input, const ImportOptions& options,
                  ImportReport* report);

// The file name of a piece's grade file: the name with every byte outside
// [A-Za-z0-9._-] made '_', a leading '.' made '_', and ".grd" appended.
std::string FileNameForPiece(std::string_view piece_name);

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_PIECE_IMPORT_H_
