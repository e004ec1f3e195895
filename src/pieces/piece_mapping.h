// How a graded pattern piece maps onto DXF + RUL: layer numbers, the grade
// point texts "# n" and where each flavour puts them, the keyed texts
// ("Piece Name: ..."), block names and size names. The export
// (piece_export.h) writes by these rules and an import reads by them, so the
// two cannot drift apart; docs/export.md describes them for users.
#ifndef TOLVAN_INTERCHANGE_PIECE_MAPPING_H_
#define TOLVAN_INTERCHANGE_PIECE_MAPPING_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/rul_table.h"

namespace tolvan::interchange {

// Layers are numbers, written as their decimal text ("1", "84").
inline constexpr int kBoundaryLayer = 1;    // The outline, piece and style
                                            // texts.
inline constexpr int kTurnPointLayer = 2;   // Grade points at corners.
inline constexpr int kCurvePointLayer = 3;  // Other grade points.
inline constexpr int kNotchLayer = 4;
inline constexpr int kGrainLineLayer = 7;
inline constexpr int kInternalLineLayer = 8;  // Every other line by default.
inline constexpr int kDrillHoleLayer = 13;

// Notches and drill holes are POINTs on their layers and one-point lines in
// a grade file, of these line types unless --layer maps another type to the
// layer (the export writes such lines there, the import reads them back).
inline constexpr char kDefaultNotchType = 'N';
inline constexpr char kDefaultDrillHoleType = 'D';
// Whether a one-point line on `layer` is written as a POINT: the notch and
// drill-hole layers.
inline bool IsPointLayer(int layer) {
  return layer == kNotchLayer || layer == kDrillHoleLayer;
}

// The layer's name in a DXF file: its number's text.
std::string LayerName(int layer);
// The number of a layer name ("8", blanks around it allowed); nullopt for a
// name that is no layer number of ours (not a whole number from 0 to 999).
std::optional<int> ParseLayerName(std::string_view name);

// The layers a line other than the boundary may be put on (--layer T=N):
// 4 notches, 5 grade reference line, 6 mirror line, 7 grain line, 8 internal
// lines, 11 internal cut-outs, 13 drill holes, 14 sew lines, 15 annotation.
bool IsLineLayer(int layer);
// "4, 5, 6, 7, 8, 11, 13, 14, 15", for messages.
std::string LineLayerList();

// The layer on which the ASTM flavour repeats the polylines of `layer` for
// quality validation: 1 -> 84, 8 -> 85, 11 -> 86, 14 -> 87; nullopt for
// every other layer, and always in the AAMA flavour.
std::optional<int> QualityCopyLayer(RulFlavour flavour, int layer);

// The layer of a grade point: 2 for a corner ("N" in the attribute code),
// 3 for any other point.
int GradePointLayer(bool corner);

// The grade point's text: "# n" (hash, blank, rule number).
std::string GradePointText(int rule);
// The rule number of a grade point's text: "# n", also without the blank
// and with blanks around it; nullopt for any other text.
std::optional<int> ParseGradePointText(std::string_view text);

// Where a flavour puts a grade point's "# n" TEXT beside its POINT. ASTM: on
// the layer of the line the point belongs to, right before the POINT. AAMA:
// on the POINT's own layer (2 or 3), right after it.
struct GradeTextPlacement {
  bool before_point = true;
  bool on_line_layer = true;
};
GradeTextPlacement GradeTextPlacementOf(RulFlavour flavour);
// The layer of the "# n" text of a point on `point_layer` of a line on
// `line_layer`.
int GradeTextLayer(RulFlavour flavour, int point_layer, int line_layer);

// The keyed texts, TEXT entities on layer 1 written "Key: value". The first
// three go in every piece block; the others once, in ENTITIES.
enum class PieceText {
  kPieceName,
  kSize,
  kQuantity,
  kStyleName,
  kSampleSize,
  kUnits,
  kGradeRuleTable,
  kNumberOfSizes,
  kAuthor,
  kProduct,
  kVersion,
  kCreationDate,
  kCreationTime,
  // In a piece block, on the annotation layer: "Y" for a mirrored piece
  // (the grade file's mirrored flag), "N" otherwise.
  kMirror,
};
// "Piece Name", "Size", ..., "Creation Time", "Mirror".
std::string_view PieceTextKey(PieceText key);
// "Piece Name: FRONT"; "Grade Rule Table:" for an empty value.
std::string PieceTextLine(PieceText key, std::string_view value);
// A text split into its key and value: the key is the text before the first
// ':', compared without case and with blanks around it ignored; the value
// the text after it without blanks around it. nullopt for a text whose key
// is none of these.
struct PieceTextValue {
  PieceText key;
  std::string_view value;
};
std::optional<PieceTextValue> SplitPieceText(std::string_view text);

// The layer of the annotation texts (Mirror:).
inline constexpr int kAnnotationLayer = 15;

// The quantity written for every piece: the grade file holds none.
inline constexpr std::string_view kQuantity = "1";

// A name made fit for a DXF block name and a RUL size list: every blank,
// comma, byte outside printable ASCII and character that DXF names refuse
// (< > / \ " : ; ? * | = ' `) becomes '_', and so does a leading '$' (the
// mark of layout blocks). An empty name stays empty.
std::string DxfSafeName(std::string_view name);

// The block of a piece: its name made DXF-safe; "PIECE" for an empty name.
std::string PieceBlockName(std::string_view piece_name);
// The block of one size of a piece in a nest: "<piece block>_<size>".
// The colour of a size's block in a nest (group 62 on each of its
// entities), an index of DXF's colour table: the sample size's is
// kSampleSizeColour (black on a white sheet, white on a black screen), the
// other sizes take kSizeColours in size order, from the start again after
// the last. It depends on the size's place and the sample size only, so a
// size has the same colour in every piece of a style.
inline constexpr int kSampleSizeColour = 7;
inline constexpr int kSizeColours[] = {1,  5,   3,   6,  30, 4,
                                       12, 150, 210, 94, 40, 8};
int SizeColour(std::size_t size, std::size_t sample);

std::string SizeBlockName(std::string_view piece_block,
                          std::string_view size_name);

// The names of a piece's sizes as the export writes them (SIZE LIST, the
// "Size:" texts, the size blocks): `names` (without their padding) made
// DXF-safe, an empty name becoming "SIZE<k>" (k its 1-based index), and a
// name that an earlier one already has (without case, as DXF compares block
// names) followed by "_<k>" until it is new. `warnings` gets one line per
// name changed, naming the size and what was wrong.
struct SizeNames {
  std::vector<std::string> names;
  std::vector<std::string> warnings;
};
SizeNames ExportSizeNames(const std::vector<std::string>& names);

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_PIECE_MAPPING_H_
