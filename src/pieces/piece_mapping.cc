/*
 * Turns layer numbers, grade-point texts, keyed texts and block and size names into their DXF
 * spelling, and reads the first three back. Constant tables drive the layer and key lookups, so
 * writing and reading a keyed text share one list of spellings, and no call leaves state behind
 * for the next. Parsers answer nullopt for text they don't recognise. Size names go through
 * ExportSizeNames as one whole list, because uniqueness depends on the earlier names, before they
 * are joined into size block names.
 */
#include "pieces/piece_mapping.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "interchange/decimal.h"
#include "interchange/text.h"

namespace tolvan::interchange {
namespace {

// LineLayerList prints these in this order. Layer 1 is absent, so IsLineLayer refuses the boundary
// layer.
constexpr std::array kLineLayers = {4, 5, 6, 7, 8, 11, 13, 14, 15};

constexpr std::array<std::pair<int, int>, 4> kQualityCopies = {{
    {1, 84},
    {8, 85},
    {11, 86},
    {14, 87},
}};

struct PieceTextName {
  PieceText key;
  std::string_view name;
};

// PieceTextKey returns an empty view for a key without an entry here, and SplitPieceText does not
// recognise its text.
constexpr std::array<PieceTextName, 14> kPieceTextNames = {{
    {PieceText::kPieceName, "Piece Name"},
    {PieceText::kSize, "Size"},
    {PieceText::kQuantity, "Quantity"},
    {PieceText::kStyleName, "Style Name"},
    {PieceText::kSampleSize, "Sample Size"},
    {PieceText::kUnits, "Units"},
    {PieceText::kGradeRuleTable, "Grade Rule Table"},
    {PieceText::kNumberOfSizes, "Number of Sizes"},
    {PieceText::kAuthor, "Author"},
    {PieceText::kProduct, "Product"},
    {PieceText::kVersion, "Version"},
    {PieceText::kCreationDate, "Creation Date"},
    {PieceText::kCreationTime, "Creation Time"},
    {PieceText::kMirror, "Mirror"},
}};

// Characters that DXF names refuse, beside blanks and bytes outside
// printable ASCII; the comma also separates RUL values.
constexpr std::string_view kRefusedInNames = "<>/\\\":;?*|=,'`";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string LayerName(int layer) { return std::to_string(layer); }

std::optional<int> ParseLayerName(std::string_view name) {
  const std::string_view digits = TrimBlanks(name);
  // At most three digits are taken, which bounds the result at 999. Leading zeros count towards
  // the limit: "008" gives 8, "0008" gives nullopt.
  if (digits.empty() || digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), IsDigit)) {
    return std::nullopt;
  }
  int layer = 0;
  for (const char c : digits) layer = layer * 10 + (c - '0');
  return layer;
}

bool IsLineLayer(int layer) {
  return std::find(kLineLayers.begin(), kLineLayers.end(), layer) !=
         kLineLayers.end();
}

std::string LineLayerList() {
  std::string list;
  for (const int layer : kLineLayers) {
    if (!list.empty()) list += ", ";
    list += LayerName(layer);
  }
  return list;
}

std::optional<int> QualityCopyLayer(RulFlavour flavour, int layer) {
  if (flavour != RulFlavour::kAstm) return std::nullopt;
  for (const auto& [original, copy] : kQualityCopies) {
    if (original == layer) return copy;
  }
  return std::nullopt;
}

int GradePointLayer(bool corner) {
  return corner ? kTurnPointLayer : kCurvePointLayer;
}

std::string GradePointText(int rule) { return "# " + std::to_string(rule); }

std::optional<int> ParseGradePointText(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  if (t.empty() || t.front() != '#') return std::nullopt;
  t = TrimBlanks(t.substr(1));
  // Nine digits make at most 999999999, so the cast to a 32-bit int below loses nothing. Signs
  // fail the digit test.
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), IsDigit)) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> rule = ParseInteger(t);
  if (!rule) return std::nullopt;
  return static_cast<int>(*rule);
}

GradeTextPlacement GradeTextPlacementOf(RulFlavour flavour) {
  if (flavour == RulFlavour::kAama) return {false, false};
  return {true, true};
}

int GradeTextLayer(RulFlavour flavour, int point_layer, int line_layer) {
  return GradeTextPlacementOf(flavour).on_line_layer ? line_layer : point_layer;
}

std::string_view PieceTextKey(PieceText key) {
  for (const PieceTextName& entry : kPieceTextNames) {
    if (entry.key == key) return entry.name;
  }
  return {};
}

std::string PieceTextLine(PieceText key, std::string_view value) {
  std::string line(PieceTextKey(key));
  line += ':';
  if (!value.empty()) {
    line += ' ';
    line += value;
  }
  return line;
}

// The value is a view into `text` and must not outlive it. Only the first colon splits, so
// "Creation Time: 10:30" keeps "10:30" as its value.
std::optional<PieceTextValue> SplitPieceText(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view key = TrimBlanks(text.substr(0, colon));
  for (const PieceTextName& entry : kPieceTextNames) {
    if (EqualsIgnoringCase(key, entry.name)) {
      return PieceTextValue{entry.key, TrimBlanks(text.substr(colon + 1))};
    }
  }
  return std::nullopt;
}

std::string DxfSafeName(std::string_view name) {
  std::string safe = TranscribeToAscii(name).text;
  for (char& c : safe) {
    // Bytes above 127 fail one of the two bounds whether char is signed or unsigned.
    const bool printable = c > ' ' && c <= '~';
    if (!printable || kRefusedInNames.find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  // A '$' passes the loop above and is replaced only in front: "$A$1" becomes "_A$1".
  if (!safe.empty() && safe.front() == '$') safe.front() = '_';
  return safe;
}

std::string PieceBlockName(std::string_view piece_name) {
  const std::string safe = DxfSafeName(piece_name);
  return safe.empty() ? std::string("PIECE") : safe;
}

int SizeColour(std::size_t size, std::size_t sample) {
  if (size == sample) return kSampleSizeColour;
  // Closes the gap the sample leaves, so no colour is skipped: with sample 2, sizes 0, 1 and 3
  // take entries 0, 1 and 2, and size 13 wraps round to entry 0.
  const std::size_t other = size < sample ? size : size - 1;
  return kSizeColours[other % std::size(kSizeColours)];
}

// Joins both parts unchanged, so they should already be DXF-safe.
std::string SizeBlockName(std::string_view piece_block,
                          std::string_view size_name) {
  std::string name(piece_block);
  name += '_';
  name += size_name;
  return name;
}

SizeNames ExportSizeNames(const std::vector<std::string>& names) {
  SizeNames result;
  std::unordered_set<std::string> taken;  // In upper case.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& original = names[i];
    const std::string index = std::to_string(i + 1);
    std::string name = DxfSafeName(original);
    std::string why;
    // Only a name with no characters left gets here; one made of blanks has become underscores and
    // takes the next branch.
    if (name.empty()) {
      name = "SIZE" + index;
      why = "it is blank";
    } else if (name != original) {
      why =
          "a blank, a comma, or a character that DXF names or RUL size "
          "lists refuse";
    }
    // Repeats until the name is free, since the suffixed name may be taken too: for "M_3", "M",
    // "m" the third becomes "m_3", which clashes with the first, then "m_3_3".
    if (taken.count(UpperAscii(name)) != 0) {
      while (taken.count(UpperAscii(name)) != 0) name += "_" + index;
      if (!why.empty()) why += ", and ";
      why += "an earlier size has the same name";
    }
    taken.insert(UpperAscii(name));
    if (!why.empty()) {
      result.warnings.push_back("size " + index + "'s name " +
                                QuoteForMessage(original) +
                                " is exported as '" + name + "' (" + why + ")");
    }
    // Moved last, because the set and the warning above still read `name`. One name is added per
    // input, so indexes match those of `names`.
    result.names.push_back(std::move(name));
  }
  return result;
}

}  // namespace tolvan::interchange
