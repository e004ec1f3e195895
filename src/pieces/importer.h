// The import's own parts (piece_import.h is what it offers): what it reads
// of a DXF, the piece it builds from it, and the Importer whose steps the
// units of this folder define, one unit a kind of source:
// - import_read.cc: reading a DXF's pieces and the texts outside them;
// - import_shared.cc: what every kind shares: layers named for messages,
//   keyed texts, matching grade points to vertices, corresponding blocks,
//   the notes of what is left out;
// - import_units.cc: a DXF's unit, and positions in file units;
// - import_rul.cc: a piece block with its RUL;
// - import_nest.cc: a nest of size blocks in one DXF;
// - import_per_size.cc: one DXF per size (and one DXF of one size);
// - import_write.cc: the piece as a grade file, through the one writer;
// - piece_import.cc: the run of an import over its inputs.
#ifndef TOLVAN_PIECES_IMPORTER_H_
#define TOLVAN_PIECES_IMPORTER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/layout.h"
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
// Whether an entity is drawn in the plane of the drawing.
bool IsDefaultExtrusion(const DxfPoint& extrusion);

// A position key for exact matching.
using PlaneKey = std::pair<Decimal, Decimal>;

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
  int name_line = 0;  // The lines of their texts; 0 for none.
  int style_line = 0;
  std::string source;
  std::string file;  // The file of the sample geometry, for messages.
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

// " (ASTM)", " (AAMA)" or "": the flavour a block's texts and copies show.
std::string Flavour(const PieceBlock& block);

// One import: its input, options and report, the pieces it builds, and what
// it learnt of the RUL on the way.
class Importer {
 public:
  Importer(const ImportInput& input, const ImportOptions& options,
           ImportReport* report);

  bool Run();

 private:
  friend class BlockReader;

  // Records the failure in the report; returns false.
  bool Fail(ImportFailure failure, const std::string& file, int line,
            std::string message);

  // The run's checks (piece_import.cc).
  bool CheckLayerOptions();
  bool CheckPieceIsThere(const std::vector<DxfFile>& files);
  void NoteUnusedRules();
  bool CheckFileNames();
  bool WritePieces();

  // Reading the DXFs (import_read.cc).
  bool ReadFile(const DxfSource& source, DxfFile* file);
  bool ReadBlock(DxfFile* file, const DxfBlock& block, PieceBlock* piece);

  // The style's keyed texts, and the line type of a layer's lines
  // (import_shared.cc). A keyed text is taken, unknown here, or contradicts
  // one taken before (the import fails).
  enum class KeyResult { kUnknown, kTaken, kFailed };
  KeyResult TakeStyleText(DxfFile* file, const PieceTextValue& text, int line);
  // The line type of lines on `layer`; none for a layer without lines.
  std::optional<char> LineTypeOf(std::optional<int> layer) const;

  // The unit of a DXF's coordinates (import_units.cc).
  bool ResolveUnit(DxfFile* file);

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
  bool Corresponds(const DxfFile& file, const PieceBlock& sample,
                   const PieceBlock& other);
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
  void TakeNotes(const PieceBlock& block);
  bool Wanted(std::string_view piece_name) const {
    return options_.piece.empty() ||
           EqualsIgnoringCase(options_.piece, piece_name);
  }

  // The grade file (import_write.cc).
  bool Write(const OutPiece& piece, ImportedPiece* out);
  bool SizeTable(const OutPiece& piece, QRVGradeFile* doc,
                 std::vector<std::string>* names);
  void Header(const OutPiece& piece, QRVGradeFile* doc);
  bool CheckGrowthOffsets(const OutPiece& piece);
  bool AddLines(const OutPiece& piece, QRVGradeFile* doc);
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
  std::map<int, const RulRule*> rules_by_number_;
  // ASTM's quality copies: the layer copied to each copy layer.
  std::map<int, int> original_of_copy_;
  std::set<int> rules_used_;
};

}  // namespace tolvan::interchange::importing

#endif  // TOLVAN_PIECES_IMPORTER_H_
