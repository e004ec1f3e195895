// The import's own parts (piece_import.h is what it offers): what it reads
// of a DXF, the piece it builds from it, and the Importer whose steps the
// units of this folder define, one unit a kind of source:
// - import_read.cc: reading a DXF's pieces and the texts outside them, and
//   a DXF read in one pass, block by block (import_dxf.h);
// - import_shared.cc: what every kind shares: layers named for messages,
//   keyed texts, matching grade points to vertices, corresponding blocks,
//   the notes of what is left out;
// - import_units.cc: a DXF's unit, and positions in file units;
// - import_curves.cc: curves (bulges, arcs, circles, ellipses, splines)
//   sampled into vertices, at the same parameters in every size;
// - import_rul.cc: a piece block with its RUL;
// - import_nest.cc: a nest of size blocks in one DXF;
// - import_per_size.cc: one DXF per size (and one DXF of one size);
// - import_align.cc: the sizes of a nest or one DXF per size moved onto
//   the sample size's by a reference of their boundary (--align);
// - import_write.cc: the piece as a grade file, through the one writer;
// - piece_import.cc: the run of an import over its inputs.
#ifndef TOLVAN_PIECES_IMPORTER_H_
#define TOLVAN_PIECES_IMPORTER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "format/layout.h"
#include "interchange/curves.h"
#include "interchange/decimal.h"
#include "interchange/dxf_document.h"
#include "interchange/rul_table.h"
#include "interchange/text.h"
#include "model/grade_file.h"
#include "model/result.h"
#include "pieces/piece_import.h"
#include "pieces/piece_mapping.h"

namespace tolvan::interchange::importing {

// "layer 8 (internal lines)", or the layer's quoted name when it is none of
// the layers patterns use.
std::string LayerText(std::string_view layer);
std::string LayerText(int layer);
// "(x, y)".
std::string PointText(const Decimal& x, const Decimal& y);
// The length of one unit of a DXF in millimetres, as a double (for the
// tolerances of curves and notches, never for positions).
double MillimetresPerUnit(const DxfUnit& unit);
// Whether an entity is drawn in the plane of the drawing.
bool IsDefaultExtrusion(const DxfPoint& extrusion);
// Hands the heap's free memory back to the system where the C library
// allows it (glibc), so that memory freed between the stages of an import
// (many small blocks, which the library keeps) is not held through the next.
void ReleaseFreeMemory();

// A position key for exact matching.
using PlaneKey = std::pair<Decimal, Decimal>;

// ---------------------------------------------------------------------------
// What a piece block holds, as read.

struct Vertex {
  Decimal x;
  Decimal y;
  int line = 0;
};

// A curve that becomes a line's vertices once the sizes that share it are
// known (Importer::SampleCurves), in the DXF's coordinates.
struct LineCurve {
  enum class Kind { kBulges, kArc, kCircle, kEllipse, kSpline };
  Kind kind = Kind::kBulges;
  std::string entity;  // "LWPOLYLINE", "ARC", ..., for messages.
  // kBulges: the bulge of the segment from each vertex to the next.
  std::vector<double> bulges;
  curves::Arc arc;  // kArc and kCircle.
  curves::Ellipse ellipse;
  curves::Spline spline;
};

// Whether the entity is an ARC, CIRCLE, ELLIPSE or SPLINE.
bool IsCurveEntity(const DxfEntity& entity);
// The curve such an entity draws; nullopt, with the reason in `problem`,
// when it draws none the import can sample (a SPLINE of fit points only, a
// radius of 0, knots that do not fit).
std::optional<LineCurve> CurveOfEntity(const DxfEntity& entity,
                                       std::string* problem);

// A POLYLINE, LINE or curve that becomes a line of the grade file.
struct BlockLine {
  int layer = 0;
  char type = ' ';
  bool closed = false;
  std::vector<Vertex> vertices;
  int line = 0;
  // A curve still to be sampled: its vertices are then the polyline's own
  // (bulges) or none yet.
  std::optional<LineCurve> curve;
  // A LINE on the notch layer, its two ends as vertices, until the DXF's
  // unit tells whether it is short enough for a notch (Importer::
  // ResolveNotchLines).
  bool notch_line = false;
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
  // For the note when it is dropped: "TEXT" (a grade text) or "POINT",
  // and its layer.
  std::string entity;
  std::string layer;
};

struct PieceBlock {
  const DxfBlock* block = nullptr;
  std::string name;  // "Piece Name:", else the block's name.
  bool named = false;
  int name_line = 0;
  std::string size;  // "Size:".
  bool sized = false;
  int size_line = 0;
  std::vector<BlockLine> lines;
  std::vector<Mark> marks;
  bool grade_texts = false;            // It holds "# n" texts.
  bool texts_on_point_layers = false;  // AAMA's placement.
  bool texts_on_line_layers = false;   // ASTM's placement.
  bool copies = false;                 // It holds ASTM copies (84-87).
  bool mirrored = false;               // Its "Mirror: Y" text.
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

// A BLOCK of a DXF read in one pass (ImportDxf, import_dxf.h): read as the
// import reads a block while the file is still being read, its entities
// then let go. What the import would have done to the file on the way (its
// style texts taken, a failure) waits until the import takes the file, so
// that it happens in the order that reading the whole document gives.
struct PreparedBlock {
  DxfBlock block;            // Its name, layer, base and line; no entities.
  std::size_t entities = 0;  // How many entities it held.
  PieceBlock piece;          // piece.block is &block.
  // The style texts it holds ("Style Name:", ...), in order.
  struct Text {
    PieceText key;
    std::string value;
    int line = 0;
  };
  std::vector<Text> style_texts;
  // Why reading it failed, if it did: the import fails so, once the style
  // texts before it are taken.
  ImportFailure failure = ImportFailure::kNone;
  ImportNote error;
};

// The blocks of a DXF read in one pass, in file order. The import takes
// them (moves their pieces out) when it is given the file.
struct PreparedBlocks {
  std::deque<PreparedBlock> blocks;  // A deque: each block stays in place.
  bool failed = false;  // A block failed: the ones after it are not read.
};

// ---------------------------------------------------------------------------
// A piece as the grade file will hold it, every position in file units.

struct OutVertex {
  // The position in every size when graded, else the sample position only.
  std::vector<std::int64_t> x;
  std::vector<std::int64_t> y;
  bool graded = false;
  bool turn = false;
  int line = 0;   // Its line in the sample's file, for messages.
  int rule = -1;  // The number of the RUL's rule it carries, else -1.
};

struct OutLine {
  char type = ' ';
  bool closed = false;
  std::vector<OutVertex> vertices;
  int layer = 0;  // The DXF layer it was read from.
};

struct OutPiece : PieceOrigin {
  std::string name;
  std::string style;
  int name_line = 0;  // The lines of their texts; 0 for none.
  int style_line = 0;
  std::string source;
  std::string file;       // The file of the sample geometry, for messages.
  bool mirrored = false;  // The grade file's mirrored flag.
  std::vector<std::string> sizes;
  std::size_t sample = 0;
  std::vector<OutLine> lines;
};

// A position in size `size`: the one value of an ungraded vertex.
inline std::int64_t At(const std::vector<std::int64_t>& values,
                       std::size_t size) {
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

// "ASTM", "AAMA" or "": the flavour a block's texts and copies show.
std::string FlavourName(const PieceBlock& block);
// The same as the summary puts it after the source: " (ASTM)", or "".
std::string Flavour(const PieceBlock& block);

// One import: its input, options and report, the pieces it builds, and what
// it learnt of the RUL on the way.
class Importer {
 public:
  Importer(const ImportInput& input, const ImportOptions& options,
           ImportReport* report);

  bool Run();

  // Reads `block`, of the DXF `source` being read in one pass, into a new
  // item of `prepared` as ReadFile would read it, and lets its entities go.
  // Of an Importer made for this alone, with no input.
  void PrepareBlock(const DxfSource& source, DxfBlock&& block,
                    PreparedBlocks* prepared);

 private:
  friend class BlockReader;

  // Records the failure in the report; returns false.
  bool Fail(ImportFailure failure, const std::string& file, int line,
            std::string message);
  // Adds an item dropped, or a warning, to the report: of the piece being
  // made (building_) unless the note names its piece.
  void Drop(ImportNote note);
  void Warn(ImportNote note);
  // The piece whose notes, curves and rounding are being counted: `piece`,
  // which is or will be pieces_[index]; null (and -1) when none.
  void Building(OutPiece* piece, int index) {
    building_ = piece;
    building_index_ = index;
  }

  // The run's checks (piece_import.cc).
  bool CheckLayerOptions();
  bool CheckPieceIsThere(const std::vector<DxfFile>& files);
  void NoteUnusedRules();
  void ReleaseRules();
  bool CheckFileNames();
  bool CheckSizeNames();
  bool WritePieces();

  // Reading the DXFs (import_read.cc).
  bool ReadFile(const DxfSource& source, DxfFile* file);
  bool ReadBlock(DxfFile* file, const DxfBlock& block, PieceBlock* piece);
  // The blocks of a DXF read in one pass: what ReadFile's loop over the
  // document's blocks does, with the blocks read already.
  bool TakePreparedBlocks(const DxfSource& source, DxfFile* file);

  // The style's keyed texts, and the line type of a layer's lines
  // (import_shared.cc). A keyed text is taken, unknown here, or contradicts
  // one taken before (the import fails).
  enum class KeyResult { kUnknown, kTaken, kFailed };
  KeyResult TakeStyleText(DxfFile* file, const PieceTextValue& text, int line);
  // The line type of lines on `layer`; none for a layer without lines.
  std::optional<char> LineTypeOf(std::optional<int> layer) const;
  // The line type of the one-point lines that notches (layer 4) and drill
  // holes (13) become: --layer's for the layer, else the default; none for
  // other layers.
  std::optional<char> PointTypeOf(std::optional<int> layer) const;
  // The LINEs of the notch layer, once the unit is known: one of at most
  // 10 mm is a notch at its end nearer the boundary; a longer one is a line
  // when --layer maps the layer, else dropped.
  void ResolveNotchLines(DxfFile* file);

  // The unit of a DXF's coordinates (import_units.cc).
  bool ResolveUnit(DxfFile* file);

  // Curves (import_curves.cc): the curves of corresponding lines of
  // `blocks` (one a size, `names` naming each for messages, `files` their
  // DXFs) made vertices at the same parameters, as many as the size that
  // needs the most asks for; a curve that changes its kind or its count of
  // control points (or vertices, or knot spans) between sizes is refused.
  bool SampleCurves(const std::vector<const DxfFile*>& files,
                    const std::vector<const PieceBlock*>& blocks,
                    const std::vector<std::string>& names);
  // --tolerance in the DXF's own unit.
  double ToleranceIn(const DxfFile& file) const;

  // One DXF: its blocks grouped by piece, each group made a piece
  // (piece_import.cc), by the kind of source it is.
  struct Group {
    std::string name;
    const PieceBlock* piece = nullptr;
    std::vector<const PieceBlock*> sizes;
  };
  bool ImportOneDxf(DxfFile* file);
  bool GroupBlocks(const DxfFile& file, std::vector<Group>* groups);
  OutPiece StartPiece(const DxfFile& file, const Group& group) const;

  // A piece block with its RUL (import_rul.cc).
  bool PieceFromRul(const DxfFile& file, const Group& group, OutPiece* piece);
  bool FromRul(const DxfFile& file, const PieceBlock& block,
               const std::vector<const PieceBlock*>& size_blocks,
               OutPiece* piece);
  bool CheckRulAgrees(const DxfFile& file, const PieceBlock& block);
  bool RuledVertex(const DxfFile& file, const PieceBlock& block,
                   const Vertex& vertex, int number, LengthSystem system,
                   OutVertex* out);
  bool ExactCount(const Decimal& length, LengthSystem system,
                  std::int64_t* count) const;
  bool CheckSizeBlocks(const DxfFile& file, const PieceBlock& block,
                       const std::vector<const PieceBlock*>& size_blocks,
                       LengthSystem system, const OutPiece& piece);

  // A nest of size blocks (import_nest.cc).
  bool PieceFromNest(const DxfFile& file, const Group& group, OutPiece* piece);
  bool NestSample(const DxfFile& file, const Group& group,
                  const std::vector<std::string>& sizes, std::size_t* sample);
  bool CheckPieceBlockIsSample(const DxfFile& file, const PieceBlock& block,
                               const PieceBlock& sample);

  // One DXF per size, and one DXF of one size (import_per_size.cc).
  bool ImportPerSize(std::vector<DxfFile>* files);
  bool CheckPerSizeOptions(const std::vector<DxfFile>& files,
                           std::size_t* sample);
  std::string SizeNamesHint(std::span<const DxfFile> files) const;
  bool IndexPiecesByName(
      const std::vector<DxfFile>& files, std::size_t sample,
      std::vector<std::map<std::string, const PieceBlock*>>* by_name);
  bool PieceOfOneSize(const DxfFile& file, const Group& group, OutPiece* piece);
  bool OneSizeName(const DxfFile& file, const Group& group, std::string* size);

  // What the kinds share (import_shared.cc).
  bool FromSizes(const std::vector<const DxfFile*>& files,
                 const std::vector<const PieceBlock*>& blocks,
                 const std::vector<std::string>& sizes, std::size_t sample,
                 OutPiece* piece);
  // Whether `other` (of `file`) corresponds to `sample` line by line and
  // vertex by vertex; the message names the files when `sample_file` is
  // another file.
  bool Corresponds(const DxfFile& file, const PieceBlock& sample,
                   const PieceBlock& other,
                   const DxfFile* sample_file = nullptr);
  // Refuses a piece of more graded points than the grade file can number
  // (five columns), before any position of theirs is worked out; the
  // writing checks the exact count, closing copies included.
  bool CountGraded(std::size_t graded, const std::string& file);
  // Refuses a piece of more sizes than a grade file holds, before any
  // position of theirs is worked out.
  bool CountSizes(std::size_t sizes, const std::string& piece,
                  const std::string& file);
  // Whether a Number of Sizes: text, if any, says `sizes`: false when it
  // does not, the message ending in what `says` so ("the RUL lists 3
  // sizes").
  bool CheckNumberOfSizes(const DxfFile& file, std::size_t sizes,
                          const std::string& says);
  bool MatchMarks(const DxfFile& file, const PieceBlock& block,
                  std::vector<std::vector<int>>* rules,
                  std::vector<std::vector<bool>>* turns);
  // Sizes placed apart (import_align.cc). The shifts --align asks for, in
  // `system`'s lengths, one a size (the sample's 0, 0), kept in
  // piece->aligned; without --align, the warnings of sizes that look placed
  // apart. The blocks must correspond.
  bool AlignSizes(const std::vector<const DxfFile*>& files,
                  const std::vector<const PieceBlock*>& blocks,
                  const std::vector<std::string>& sizes, std::size_t sample,
                  LengthSystem system, OutPiece* piece);
  // A position of size `size` (in `system`'s lengths) moved by its shift.
  bool ShiftToAlign(const OutPiece& piece, std::size_t size,
                    const std::string& file, int line, Decimal* x, Decimal* y);
  bool CentroidReference(const PieceBlock& block, const DxfFile& file,
                         const std::string& size, LengthSystem system,
                         Vertex* at, LocalCentroid* local);
  void WarnOfSizesApart(const std::vector<const DxfFile*>& files,
                        const std::vector<const PieceBlock*>& blocks,
                        const std::vector<std::string>& sizes,
                        std::size_t sample);
  // The warning, under --align other than none, that it does not apply to
  // the piece, and why.
  void NoteAlignDoesNotApply(const std::string& file, int line,
                             const std::string& piece, const std::string& why);
  // Positions in file units (import_units.cc). A vertex of a DXF in `unit`
  // as exact lengths in `system`.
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
  // The notes of a block read, as those of the piece of index `piece`.
  void TakeNotes(const PieceBlock& block, int piece);
  bool Wanted(std::string_view piece_name) const {
    return options_.piece.empty() ||
           EqualsIgnoringCase(options_.piece, piece_name);
  }

  // The grade file (import_write.cc). The piece's positions in every size
  // move into the grade file: each graded vertex keeps its sample position
  // only.
  bool Write(OutPiece* piece, ImportedPiece* out);
  void Describe(const OutPiece& piece, std::vector<std::string> names,
                ImportedPiece* out) const;
  bool SizeTable(const OutPiece& piece, QRVGradeFile* doc,
                 std::vector<std::string>* names);
  void Header(const OutPiece& piece, QRVGradeFile* doc);
  bool CheckGrowthOffsets(const OutPiece& piece);
  bool AddLines(OutPiece* piece, QRVGradeFile* doc);
  void KeepSamplePositions(OutPiece* piece);
  // A record of section 2 as the writer writes it: the vertex it comes
  // from, whether it is a line's closing record, and its point number (-1:
  // ungraded).
  struct Record {
    const OutVertex* vertex;
    bool closing;
    int number;
  };
  bool NumberGradedPoints(const OutPiece& piece, QRVGradeFile* doc,
                          std::vector<Record>* records);
  bool Refused(const OutPiece& piece, const QRVGradeFile& doc,
               const std::vector<Record>& records,
               const std::vector<std::string>& names,
               const ValueNotFitting& misfit);

  const ImportInput& input_;
  const ImportOptions& options_;
  ImportReport* report_;
  std::vector<OutPiece> pieces_;
  // The RUL's rules by number, and whether a grade point carries each: made
  // whole before any piece, so that nothing of it is allocated among the
  // pieces' positions (whose memory then goes back to the system whole).
  struct RuleUse {
    const RulRule* rule = nullptr;
    bool used = false;
  };
  std::unordered_map<int, RuleUse> rules_by_number_;
  // ASTM's quality copies: the layer copied to each copy layer.
  std::map<int, int> original_of_copy_;
  OutPiece* building_ = nullptr;
  int building_index_ = -1;
};

}  // namespace tolvan::interchange::importing

#endif  // TOLVAN_PIECES_IMPORTER_H_
