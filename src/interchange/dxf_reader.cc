#include "interchange/dxf_reader.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvan::interchange {

namespace {

constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";

// The group code of a code line of at most four digits, with blanks around
// them, as nearly every file writes them: read without ParseInteger, which
// reads the rest (and says what is wrong with a line that is no code). Also
// the quick check of a small whole number's value.
[[gnu::always_inline]] inline std::optional<std::int64_t> GroupCode(
    std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const std::size_t first = i;
  int code = 0;
  while (i < line.size() && i - first < 4 && line[i] >= '0' && line[i] <= '9') {
    code = code * 10 + (line[i] - '0');
    ++i;
  }
  if (i == first) return std::nullopt;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i != line.size()) return std::nullopt;
  return code;
}

// The value type of each group code from 0 to 9999 (DxfGroupValueType), -1
// for a number that is no group code: looked up once a group.
class ValueTypes {
 public:
  ValueTypes() {
    for (int code = 0; code < kCodes; ++code) {
      const std::optional<DxfValueType> type = DxfGroupValueType(code);
      types_[static_cast<std::size_t>(code)] =
          type ? static_cast<std::int8_t>(*type) : std::int8_t{-1};
    }
  }
  std::optional<DxfValueType> Of(std::int64_t code) const {
    if (code < 0 || code >= kCodes) return std::nullopt;
    const std::int8_t type = types_[static_cast<std::size_t>(code)];
    if (type < 0) return std::nullopt;
    return static_cast<DxfValueType>(type);
  }

 private:
  static constexpr int kCodes = 10000;
  std::array<std::int8_t, kCodes> types_{};
};

const ValueTypes& GroupValueTypes() {
  static const ValueTypes types;
  return types;
}

}  // namespace

bool DxfTokenizer::Fail(int line, std::string message) {
  failed_ = true;
  error_ = {line, std::move(message)};
  return false;
}

bool DxfTokenizer::Next(DxfGroup* group) {
  if (failed_) return false;
  const ValueTypes& types = GroupValueTypes();
  std::string reason;
  for (;;) {
    std::string_view code_line;
    if (!lines_.Next(&code_line)) {
      if (!lines_.failed()) return false;
      const InterchangeError& error = lines_.error();
      return Fail(error.line, !begun_ && !lines_.source_failed()
                                  ? "not a DXF file: " + error.message
                                  : error.message);
    }
    const int line = lines_.line_number();
    if (!begun_ &&
        code_line.substr(0, kBinarySentinel.size()) == kBinarySentinel) {
      return Fail(line, "a binary DXF file; only text DXF files are read");
    }
    std::optional<std::int64_t> number = GroupCode(code_line);
    if (!number) number = ParseInteger(code_line, &reason);
    if (!number && !begun_) {
      return Fail(line, "not a DXF file: it begins with " +
                            QuoteForMessage(code_line) +
                            ", where a DXF begins with a group code (0, then "
                            "SECTION)");
    }
    if (!number) return Fail(line, "a group code belongs here: " + reason);
    const std::optional<DxfValueType> type = types.Of(*number);
    if (!type) {
      return Fail(line, std::to_string(*number) + " is not a DXF group code");
    }
    const int code = static_cast<int>(*number);
    std::string_view value;
    if (!lines_.Next(&value)) {
      if (lines_.failed()) {
        const InterchangeError& error = lines_.error();
        return Fail(error.line, error.message);
      }
      return Fail(line, "group " + std::to_string(code) +
                            " has no value line: the file ends after an odd "
                            "number of lines");
    }
    // A real is read as a number here, once: a text that is no number is
    // refused as CheckDxfGroupValue refuses it; one that is a number but
    // cannot be held exactly is left to whoever reads it.
    // The number goes straight into the group, field by field: a group
    // copied whole right after its flag is set costs a stalled load.
    if (*type == DxfValueType::kReal) {
      const std::optional<Decimal> real = Decimal::Parse(value);
      if (real) {
        group->number.emplace(*real);
      } else {
        group->number.reset();
        if (!CheckDxfGroupValue(code, value, &reason)) {
          return Fail(line + 1, reason);
        }
      }
    } else {
      group->number.reset();
      if (*type != DxfValueType::kString && !GroupCode(value) &&
          !CheckDxfGroupValue(code, value, &reason)) {
        // A whole number of up to four digits (GroupCode) fits every
        // integer type; any other is checked in full.
        return Fail(line + 1, reason);
      }
    }
    begun_ = true;
    if (code == 999) continue;  // A comment.
    group->code = code;
    group->value = *type == DxfValueType::kString ? value : TrimBlanks(value);
    group->line = line;
    return true;
  }
}

namespace {

// Where a group of an item goes: a number, a whole number, a name (blanks
// around it dropped) or a text (as the file has it). All null: the group is
// passed over.
struct Slot {
  Decimal* real = nullptr;
  int* integer = nullptr;
  std::string* name = nullptr;
  std::string* text = nullptr;
};

// The coordinate of `point` that group `code` holds when the point's groups
// are base, base + 10 and base + 20.
Decimal* Coordinate(DxfPoint* point, int base, int code) {
  if (code == base) return &point->x;
  if (code == base + 10) return &point->y;
  if (code == base + 20) return &point->z;
  return nullptr;
}

// The entity that `kind` names, empty, to be filled from its groups.
DxfEntityData EntityDataOf(const std::string& kind) {
  const auto is = [&](const char* name) {
    return EqualsIgnoringCase(kind, name);
  };
  if (is("POLYLINE") || is("LWPOLYLINE")) {
    DxfPolyline polyline;
    polyline.lightweight = is("LWPOLYLINE");
    return polyline;
  }
  if (is("POINT")) return DxfPointEntity();
  if (is("TEXT")) return DxfText();
  if (is("LINE")) return DxfLine();
  if (is("INSERT")) return DxfInsert();
  if (is("ARC")) return DxfArc();
  if (is("CIRCLE")) return DxfCircle();
  if (is("ELLIPSE")) return DxfEllipse();
  if (is("SPLINE")) return DxfSpline();
  return DxfOther{kind};
}

// Where a group of a POLYLINE goes. A LWPOLYLINE's group 10 begins a vertex
// and its 20 and 42 belong to the last one (`stray` when there is none).
Slot PolylineSlot(DxfPolyline* polyline, int code, int line, bool* stray) {
  if (code == 70) return {.integer = &polyline->flags};
  if (!polyline->lightweight) {
    if (code == 30) return {.real = &polyline->elevation};
    return {};
  }
  if (code == 38) return {.real = &polyline->elevation};
  if (code == 10) {
    DxfVertex vertex;
    vertex.line = {line};
    polyline->vertices.push_back(vertex);
    return {.real = &polyline->vertices.back().position.x};
  }
  if (code != 20 && code != 42) return {};
  if (polyline->vertices.empty()) {
    *stray = true;
    return {};
  }
  DxfVertex& vertex = polyline->vertices.back();
  return {.real = code == 20 ? &vertex.position.y : &vertex.bulge};
}

// Where a group of a TEXT goes; its alignment point (11, 21, 31) is kept
// apart until the text is read whole.
Slot TextSlot(DxfText* text, int code, DxfPoint* alignment, bool* aligned) {
  if (code == 1) return {.text = &text->text};
  if (code == 40) return {.real = &text->height};
  if (code == 50) return {.real = &text->rotation};
  if (code == 72) return {.integer = &text->horizontal_alignment};
  if (code == 73) return {.integer = &text->vertical_alignment};
  if (Decimal* c = Coordinate(alignment, 11, code)) {
    *aligned = true;
    return {.real = c};
  }
  return {.real = Coordinate(&text->position, 10, code)};
}

// Where a group of an INSERT goes; group 66 says whether attributes follow.
Slot InsertSlot(DxfInsert* insert, int code, int* follow) {
  if (code == 2) return {.name = &insert->block};
  if (code == 41) return {.real = &insert->x_scale};
  if (code == 42) return {.real = &insert->y_scale};
  if (code == 43) return {.real = &insert->z_scale};
  if (code == 50) return {.real = &insert->rotation};
  if (code == 66) return {.integer = follow};
  if (code == 70) return {.integer = &insert->columns};
  if (code == 71) return {.integer = &insert->rows};
  return {.real = Coordinate(&insert->position, 10, code)};
}

// Where a group of a POINT, LINE, ARC, CIRCLE or ELLIPSE goes.
Slot GeometrySlot(DxfEntityData* data, int code) {
  if (auto* point = std::get_if<DxfPointEntity>(data)) {
    return {.real = Coordinate(&point->position, 10, code)};
  }
  if (auto* line = std::get_if<DxfLine>(data)) {
    if (Decimal* c = Coordinate(&line->end, 11, code)) return {.real = c};
    return {.real = Coordinate(&line->start, 10, code)};
  }
  if (auto* arc = std::get_if<DxfArc>(data)) {
    if (code == 40) return {.real = &arc->radius};
    if (code == 50) return {.real = &arc->start_angle};
    if (code == 51) return {.real = &arc->end_angle};
    return {.real = Coordinate(&arc->centre, 10, code)};
  }
  if (auto* circle = std::get_if<DxfCircle>(data)) {
    if (code == 40) return {.real = &circle->radius};
    return {.real = Coordinate(&circle->centre, 10, code)};
  }
  if (auto* ellipse = std::get_if<DxfEllipse>(data)) {
    if (code == 40) return {.real = &ellipse->ratio};
    if (code == 41) return {.real = &ellipse->start};
    if (code == 42) return {.real = &ellipse->end};
    if (Decimal* c = Coordinate(&ellipse->major, 11, code)) {
      return {.real = c};
    }
    return {.real = Coordinate(&ellipse->centre, 10, code)};
  }
  return {};
}

// The slot of a SPLINE's group: group 10 (11) begins a control (fit)
// point, 20 and 30 (21 and 31) belong to the last one; each 40 is a knot and
// each 41 a weight. A coordinate before its point's first group sets
// `stray`.
Slot SplineSlot(DxfSpline* spline, int code, bool* stray) {
  switch (code) {
    case 70:
      return {.integer = &spline->flags};
    case 71:
      return {.integer = &spline->degree};
    case 72:
      return {.integer = &spline->knot_count};
    case 73:
      return {.integer = &spline->control_count};
    case 74:
      return {.integer = &spline->fit_count};
    case 40:
      return {.real = &spline->knots.emplace_back()};
    case 41:
      return {.real = &spline->weights.emplace_back()};
    case 10:
      return {.real = &spline->control.emplace_back().x};
    case 11:
      return {.real = &spline->fit.emplace_back().x};
    default:
      break;
  }
  const bool control = code == 20 || code == 30;
  const bool fit = code == 21 || code == 31;
  if (!control && !fit) return {};
  std::vector<DxfPoint>& points = control ? spline->control : spline->fit;
  if (points.empty()) {
    *stray = true;
    return {};
  }
  DxfPoint& point = points.back();
  return {.real = code == 20 || code == 21 ? &point.y : &point.z};
}

std::string Keyword(const DxfGroup& group) {
  return std::string(TrimBlanks(group.value));
}

// What an item is, for the message of a value that does not read: its kind
// and, for an entity, its line ("VERTEX at line 12"). Made into text only
// for a message, so that reading an item builds no string.
struct What {
  std::string_view kind;
  int line = 0;
  std::string Text() const {
    std::string text(kind);
    if (line != 0) text += " at line " + std::to_string(line);
    return text;
  }
};

bool Is(std::string_view keyword, std::string_view word) {
  // Files write their keywords in capitals, as `word` is: the exact match
  // first.
  return keyword == word || EqualsIgnoringCase(keyword, word);
}

// What a list of entities belongs to: a block, ended by ENDBLK, or the
// ENTITIES section, ended by ENDSEC.
struct Container {
  bool block = false;
  std::string what;  // "BLOCK 'A'" or "SECTION 'ENTITIES'".
  int line = 0;
  std::string name;  // "A" or "ENTITIES".
};

class Parser {
 public:
  template <typename Input>
  Parser(Input input, DxfDocument* document, const DxfBlockSink* blocks)
      : tokens_(input), document_(document), blocks_(blocks) {}

  bool Parse(InterchangeError* error);

 private:
  bool Fail(int line, std::string message) {
    if (!failed_) {
      failed_ = true;
      error_ = {line, std::move(message)};
    }
    return false;
  }
  // The input ended (or the tokenizer failed) where `missing` was still to
  // come. `line` is that of the item left open, and the message says where
  // the file ends; 0 for no item, and the error is at the last line.
  bool Ended(int line, const std::string& missing) {
    if (tokens_.failed()) {
      const InterchangeError& error = tokens_.error();
      return Fail(error.line, error.message);
    }
    const int last = tokens_.line_number();
    if (last == 0) return Fail(0, "the file is empty");
    if (line == 0) return Fail(last, missing);
    return Fail(line, missing + " (the file ends at line " +
                          std::to_string(last) + ")");
  }
  bool Unclosed(int line, const std::string& missing, const DxfGroup& found) {
    return Fail(line, missing + " (found " + QuoteForMessage(Keyword(found)) +
                          " at line " + std::to_string(found.line) + ")");
  }

  bool Next(DxfGroup* group) {
    if (pushed_back_) {
      pushed_back_ = false;
      *group = back_;
      return true;
    }
    return tokens_.Next(group);
  }
  void PushBack(const DxfGroup& group) {
    back_ = group;
    pushed_back_ = true;
  }

  // Reads the groups of an item up to the next group 0, which is left for
  // the caller; `slot_of(code)` says where each goes. Returns false on an
  // error. The end of the input ends the item too: the caller finds it.
  template <typename SlotOf>
  bool ReadGroups(const What& what, SlotOf&& slot_of) {
    DxfGroup group;
    while (Next(&group)) {
      if (group.code == 0) {
        PushBack(group);
        return true;
      }
      if (!Store(group, what, slot_of(group.code))) return false;
    }
    return !tokens_.failed() || Ended(0, "");
  }
  bool SkipGroups() {
    return ReadGroups(What{}, [](int) { return Slot(); });
  }
  bool Store(const DxfGroup& group, const What& what, const Slot& slot);

  bool ParseSection(const DxfGroup& start);
  bool ParseHeader(const Container& section);
  // Reads the items of a section that holds only `item`s (TABLE, BLOCK),
  // each with `parse`, up to its ENDSEC.
  bool ParseItems(const Container& section, std::string_view item,
                  bool (Parser::*parse)(const DxfGroup&));
  bool ParseTable(const DxfGroup& start);
  bool ParseBlock(const DxfGroup& start);
  bool SkipSection(const Container& section);
  bool ParseEntities(std::vector<DxfEntity>* out, const Container& container);
  bool ParseEntity(const DxfGroup& start, DxfEntity* entity,
                   bool* attributes_follow, bool* vertices_follow);
  bool ParseVertices(const DxfGroup& start, DxfPolyline* polyline);
  bool ParseAttributes(const DxfGroup& start, DxfInsert* insert);
  // Whether `found`, a group 0 inside `container`, ends its section, and
  // the error when it ends it wrongly.
  bool EndsSection(const DxfGroup& found, const Container& container,
                   bool* ended);

  DxfTokenizer tokens_;
  DxfDocument* document_;
  const DxfBlockSink* blocks_;  // Null: the blocks stay in the document.
  DxfGroup back_;
  bool pushed_back_ = false;
  // The sections read, by name in upper case, and their lines.
  std::unordered_map<std::string, int> sections_;
  bool failed_ = false;
  InterchangeError error_;
};

bool Parser::Store(const DxfGroup& group, const What& what, const Slot& slot) {
  std::string reason;
  if (slot.real != nullptr && group.number) {
    *slot.real = *group.number;
  } else if (slot.real != nullptr) {
    const std::optional<Decimal> value = Decimal::Parse(group.value, &reason);
    if (!value) {
      return Fail(group.line + 1, what.Text() + ", group " +
                                      std::to_string(group.code) + ": " +
                                      reason);
    }
    *slot.real = *value;
  } else if (slot.integer != nullptr) {
    // The tokenizer checked the range: 16 bits, signed or unsigned.
    *slot.integer = static_cast<int>(*ParseInteger(group.value));
  } else if (slot.name != nullptr) {
    *slot.name = std::string(TrimBlanks(group.value));
  } else if (slot.text != nullptr) {
    *slot.text = std::string(group.value);
  }
  return true;
}

bool Parser::Parse(InterchangeError* error) {
  DxfGroup group;
  for (;;) {
    if (!Next(&group)) {
      Ended(0, "the file ends without EOF");
      break;
    }
    // A first group out of place says that the input is no DXF at all.
    const std::string no_dxf = sections_.empty() && group.line == 1
                                   ? "not a DXF file: it begins with "
                                   : "";
    if (group.code != 0) {
      Fail(group.line, no_dxf + "group " + std::to_string(group.code) +
                           " outside a section (a section begins with "
                           "0 SECTION)");
      break;
    }
    const std::string keyword = Keyword(group);
    if (Is(keyword, "EOF")) return true;
    if (!Is(keyword, "SECTION")) {
      Fail(group.line,
           no_dxf + QuoteForMessage(keyword) + " outside a section");
      break;
    }
    if (!ParseSection(group)) break;
  }
  *error = error_;
  return false;
}

bool Parser::ParseSection(const DxfGroup& start) {
  DxfGroup name_group;
  if (!Next(&name_group)) {
    return Ended(start.line, "SECTION has no name (group 2)");
  }
  if (name_group.code != 2) {
    return Fail(start.line, "SECTION has no name: group " +
                                std::to_string(name_group.code) + " at line " +
                                std::to_string(name_group.line) +
                                " where group 2 belongs");
  }
  const std::string name = Keyword(name_group);
  const auto [seen, first] = sections_.emplace(UpperAscii(name), start.line);
  if (!first) {
    return Fail(start.line, "a second SECTION " + QuoteForMessage(name) +
                                " (the first begins at line " +
                                std::to_string(seen->second) + ")");
  }
  const Container section{false, "SECTION " + QuoteForMessage(name), start.line,
                          name};
  if (Is(name, "HEADER")) return ParseHeader(section);
  if (Is(name, "TABLES"))
    return ParseItems(section, "TABLE", &Parser::ParseTable);
  if (Is(name, "BLOCKS"))
    return ParseItems(section, "BLOCK", &Parser::ParseBlock);
  if (Is(name, "ENTITIES")) return ParseEntities(&document_->entities, section);
  document_->skipped_sections.push_back(name);
  return SkipSection(section);
}

bool Parser::EndsSection(const DxfGroup& found, const Container& container,
                         bool* ended) {
  const std::string keyword = Keyword(found);
  *ended = Is(keyword, "ENDSEC");
  if (Is(keyword, "SECTION") || Is(keyword, "EOF")) {
    return Unclosed(container.line, container.what + " has no ENDSEC", found);
  }
  return true;
}

bool Parser::SkipSection(const Container& section) {
  DxfGroup group;
  while (Next(&group)) {
    if (group.code != 0) continue;
    bool ended = false;
    if (!EndsSection(group, section, &ended)) return false;
    if (ended) return SkipGroups();
  }
  return Ended(section.line, section.what + " has no ENDSEC");
}

bool Parser::ParseHeader(const Container& section) {
  DxfGroup group;
  while (Next(&group)) {
    if (group.code == 0) {
      bool ended = false;
      if (!EndsSection(group, section, &ended)) return false;
      if (ended) return SkipGroups();
      return Fail(group.line, QuoteForMessage(Keyword(group)) +
                                  " in the HEADER section, which holds only "
                                  "variables");
    }
    if (group.code == 9) {
      DxfHeaderVariable variable;
      variable.name = Keyword(group);
      variable.line = {group.line};
      document_->header.push_back(std::move(variable));
      continue;
    }
    if (document_->header.empty()) {
      return Fail(group.line, "group " + std::to_string(group.code) +
                                  " in the HEADER section before the first "
                                  "variable name (group 9)");
    }
    document_->header.back().values.push_back(
        {group.code, std::string(group.value)});
  }
  return Ended(section.line, section.what + " has no ENDSEC");
}

bool Parser::ParseItems(const Container& section, std::string_view item,
                        bool (Parser::*parse)(const DxfGroup&)) {
  const std::string where =
      " in the " + section.name + " section outside a " + std::string(item);
  DxfGroup group;
  while (Next(&group)) {
    if (group.code != 0) {
      return Fail(group.line, "group " + std::to_string(group.code) + where);
    }
    bool ended = false;
    if (!EndsSection(group, section, &ended)) return false;
    if (ended) return SkipGroups();
    if (!Is(Keyword(group), item)) {
      return Fail(group.line, QuoteForMessage(Keyword(group)) + where);
    }
    if (!(this->*parse)(group)) return false;
  }
  return Ended(section.line, section.what + " has no ENDSEC");
}

bool Parser::ParseTable(const DxfGroup& start) {
  std::string name;
  if (!ReadGroups(What{"TABLE"}, [&](int code) {
        return code == 2 ? Slot{.name = &name} : Slot();
      })) {
    return false;
  }
  const std::string missing =
      "TABLE " + QuoteForMessage(name) + " has no ENDTAB";
  DxfGroup group;
  while (Next(&group)) {
    const std::string keyword = Keyword(group);
    if (Is(keyword, "ENDTAB")) return SkipGroups();
    if (Is(keyword, "TABLE") || Is(keyword, "ENDSEC") ||
        Is(keyword, "SECTION") || Is(keyword, "EOF")) {
      return Unclosed(start.line, missing, group);
    }
    std::string entry;
    if (!ReadGroups(What{"a table entry"}, [&](int code) {
          return code == 2 ? Slot{.name = &entry} : Slot();
        })) {
      return false;
    }
    if (Is(name, "LAYER") && Is(keyword, "LAYER")) {
      document_->layers.push_back(std::move(entry));
    }
  }
  return Ended(start.line, missing);
}

bool Parser::ParseBlock(const DxfGroup& start) {
  DxfBlock block;
  block.line = {start.line};
  bool named = false;
  if (!ReadGroups(What{"BLOCK"}, [&](int code) {
        if (code == 2) named = true;
        if (code == 2) return Slot{.name = &block.name};
        if (code == 8) return Slot{.name = &block.layer};
        if (code == 70) return Slot{.integer = &block.flags};
        return Slot{.real = Coordinate(&block.base, 10, code)};
      })) {
    return false;
  }
  if (!named) return Fail(start.line, "BLOCK has no name (group 2)");
  const Container container{true, "BLOCK " + QuoteForMessage(block.name),
                            start.line, block.name};
  if (!ParseEntities(&block.entities, container)) return false;
  if (blocks_ != nullptr && *blocks_) {
    (*blocks_)(std::move(block));
  } else {
    document_->blocks.push_back(std::move(block));
  }
  return true;
}

bool Parser::ParseEntities(std::vector<DxfEntity>* out,
                           const Container& container) {
  const std::string missing =
      container.what + (container.block ? " has no ENDBLK" : " has no ENDSEC");
  DxfGroup group;
  while (Next(&group)) {
    if (group.code != 0) {
      return Fail(group.line, "group " + std::to_string(group.code) +
                                  " where an entity belongs (group 0)");
    }
    const std::string keyword = Keyword(group);
    if (Is(keyword, container.block ? "ENDBLK" : "ENDSEC")) {
      return SkipGroups();
    }
    if (Is(keyword, "ENDSEC") || Is(keyword, "SECTION") || Is(keyword, "EOF") ||
        (container.block && Is(keyword, "BLOCK"))) {
      return Unclosed(container.line, missing, group);
    }
    if (Is(keyword, "BLOCK") || Is(keyword, "ENDBLK")) {
      return Fail(group.line, keyword +
                                  " in the ENTITIES section; blocks "
                                  "belong in the BLOCKS section");
    }
    if (Is(keyword, "VERTEX") || Is(keyword, "SEQEND")) {
      return Fail(group.line, keyword + " without its POLYLINE");
    }
    if (Is(keyword, "ATTRIB")) {
      return Fail(group.line, keyword + " without its INSERT");
    }
    DxfEntity entity;
    bool attributes_follow = false;
    bool vertices_follow = false;
    if (!ParseEntity(group, &entity, &attributes_follow, &vertices_follow)) {
      return false;
    }
    if (auto* polyline = std::get_if<DxfPolyline>(&entity.data)) {
      if (vertices_follow && !ParseVertices(group, polyline)) return false;
    }
    if (auto* insert = std::get_if<DxfInsert>(&entity.data)) {
      if (attributes_follow && !ParseAttributes(group, insert)) return false;
    }
    out->push_back(std::move(entity));
  }
  return Ended(container.line, missing);
}

bool Parser::ParseEntity(const DxfGroup& start, DxfEntity* entity,
                         bool* attributes_follow, bool* vertices_follow) {
  const std::string kind = Keyword(start);
  entity->line = {start.line};
  // A LWPOLYLINE (DXF R13 and later) holds its vertices in its own groups:
  // it is read as a POLYLINE of them.
  const bool lightweight = Is(kind, "LWPOLYLINE");
  entity->data = EntityDataOf(kind);
  bool stray_vertex_group = false;
  int follow = 0;
  DxfPoint alignment;
  bool aligned = false;
  const bool other = std::holds_alternative<DxfOther>(entity->data);
  const What what{kind, start.line};
  const auto slot_of = [&](int code) -> Slot {
    if (code == 8) return {.name = &entity->layer};
    if (code == 62) return {.integer = &entity->colour};
    if (other) return {};  // Only the layer and colour of other entities.
    if (Decimal* extrusion = Coordinate(&entity->extrusion, 210, code)) {
      return {.real = extrusion};
    }
    if (auto* polyline = std::get_if<DxfPolyline>(&entity->data)) {
      return PolylineSlot(polyline, code, start.line, &stray_vertex_group);
    }
    if (auto* text = std::get_if<DxfText>(&entity->data)) {
      return TextSlot(text, code, &alignment, &aligned);
    }
    if (auto* insert = std::get_if<DxfInsert>(&entity->data)) {
      return InsertSlot(insert, code, &follow);
    }
    if (auto* spline = std::get_if<DxfSpline>(&entity->data)) {
      return SplineSlot(spline, code, &stray_vertex_group);
    }
    return GeometrySlot(&entity->data, code);
  };
  if (!ReadGroups(what, slot_of)) return false;
  if (stray_vertex_group) {
    return Fail(
        start.line,
        what.Text() + (std::holds_alternative<DxfSpline>(entity->data)
                           ? ": a point's group 20 or 30 before its group "
                             "10 or 11"
                           : ": a vertex's group 20 or 42 before its group "
                             "10"));
  }
  if (auto* text = std::get_if<DxfText>(&entity->data); text && aligned) {
    text->alignment_point = alignment;
  }
  *attributes_follow = follow == 1;
  *vertices_follow = !lightweight;
  return true;
}

bool Parser::ParseVertices(const DxfGroup& start, DxfPolyline* polyline) {
  const std::string missing = "POLYLINE has no SEQEND";
  DxfGroup group;
  while (Next(&group)) {
    const std::string_view keyword = TrimBlanks(group.value);
    if (!Is(keyword, "VERTEX")) {
      if (Is(keyword, "SEQEND")) return SkipGroups();
      return Unclosed(start.line, missing, group);
    }
    DxfVertex vertex;
    vertex.line = {group.line};
    if (!ReadGroups(What{"VERTEX", group.line}, [&](int code) {
          if (code == 42) return Slot{.real = &vertex.bulge};
          if (code == 70) return Slot{.integer = &vertex.flags};
          return Slot{.real = Coordinate(&vertex.position, 10, code)};
        })) {
      return false;
    }
    polyline->vertices.push_back(vertex);
  }
  return Ended(start.line, missing);
}

bool Parser::ParseAttributes(const DxfGroup& start, DxfInsert* insert) {
  const std::string missing =
      "INSERT with attributes (group 66) has no "
      "SEQEND";
  DxfGroup group;
  while (Next(&group)) {
    const std::string keyword = Keyword(group);
    if (Is(keyword, "SEQEND")) return SkipGroups();
    if (!Is(keyword, "ATTRIB")) return Unclosed(start.line, missing, group);
    DxfAttribute attribute;
    attribute.line = {group.line};
    attribute.layer = "0";
    if (!ReadGroups(What{"ATTRIB"}, [&](int code) {
          if (code == 1) return Slot{.text = &attribute.text};
          if (code == 2) return Slot{.name = &attribute.tag};
          if (code == 8) return Slot{.name = &attribute.layer};
          return Slot();
        })) {
      return false;
    }
    insert->attributes.push_back(std::move(attribute));
  }
  return Ended(start.line, missing);
}

}  // namespace

bool ReadDxf(std::string_view bytes, DxfDocument* document,
             InterchangeError* error) {
  return ReadDxf(bytes, document, DxfBlockSink(), error);
}

bool ReadDxf(ByteSource* source, DxfDocument* document,
             InterchangeError* error) {
  return ReadDxf(source, document, DxfBlockSink(), error);
}

bool ReadDxf(std::string_view bytes, DxfDocument* document,
             const DxfBlockSink& blocks, InterchangeError* error) {
  *document = DxfDocument();
  Parser parser(bytes, document, &blocks);
  return parser.Parse(error);
}

bool ReadDxf(ByteSource* source, DxfDocument* document,
             const DxfBlockSink& blocks, InterchangeError* error) {
  *document = DxfDocument();
  Parser parser(source, document, &blocks);
  return parser.Parse(error);
}

}  // namespace tolvan::interchange
