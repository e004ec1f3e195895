/*
 * Writes a drawing as DXF groups and checks each call before its groups go out. Groups are
 * appended to `out_`, the buffer inside `output_`, and Spill hands them on when a section, block
 * or entity ends. `section_`, `last_section_` and `in_block_` decide which calls are in order;
 * `blocks_` and `ended_` hold the names that new blocks and INSERTs are checked against. The first
 * failure is kept in `failed_` and `error_`, later calls return early, and Finish reports it.
 * Entity takes a DxfEntity, while Polyline, Point and Text take ready number texts and give the
 * same bytes.
 */
#include "interchange/dxf_writer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tolvan::interchange {
namespace {

// The order matters: BeginSection turns an index in this array into a Section, so the names must
// follow the enum's order from kHeader to kEntities.
constexpr std::string_view kSectionNames[] = {"HEADER", "TABLES", "BLOCKS",
                                              "ENTITIES"};

bool HasBlank(std::string_view text) {
  return std::any_of(text.begin(), text.end(), IsBlank);
}

DxfPoint DefaultExtrusion() { return DxfEntity().extrusion; }

// Appends a group: its code right-aligned in three columns ("%3d", without
// the formatting machinery where it fits: this runs for every group), then
// its value.
void AppendGroup(int code, std::string_view value, std::string* out) {
  if (code >= 0 && code < 1000) {
    // There is no terminating zero, which is why the append below gives the size. Code 8 becomes "
    // 8", 70 becomes " 70" and 105 becomes "105": the tens digit is set from 10 up, so the 0 in
    // 105 is written and not left blank.
    char code_text[5] = {' ', ' ', static_cast<char>('0' + code % 10), '\r',
                         '\n'};
    if (code >= 10) code_text[1] = static_cast<char>('0' + code / 10 % 10);
    if (code >= 100) code_text[0] = static_cast<char>('0' + code / 100);
    out->append(code_text, sizeof code_text);
  } else {
    // The longest int has 11 characters, so 16 bytes hold it with its terminating zero.
    char code_text[16];
    std::snprintf(code_text, sizeof code_text, "%3d", code);
    *out += code_text;
    *out += kLineEnd;
  }
  *out += value;
  *out += kLineEnd;
}

}  // namespace

// `out_` is bound to the text inside `output_` by its default initialiser. Members are set up in
// the order they are declared, so `output_` must stay declared before `out_`. `zero_` is made
// once, as the plane entities write it for each z.
DxfWriter::DxfWriter(int min_decimals, BlockSink sink)
    : min_decimals_(min_decimals),
      zero_(Decimal().ToString(min_decimals)),
      output_(std::move(sink)) {}

// A failed writer hands nothing more to the sink. When the sink refuses a block, the failure is
// recorded like a refused value and comes out of Finish.
void DxfWriter::Spill() {
  if (!failed_ && !output_.Spill()) Fail("the file cannot be written");
}

// Keeps only the first message. The result is false in each case, so checks can be chained with &&
// and callers can write `return Fail(...)`.
bool DxfWriter::Fail(std::string message) {
  if (!failed_) {
    failed_ = true;
    error_ = std::move(message);
  }
  return false;
}

// Layer and block names: the reader trims blanks around names, and pattern
// receivers want none inside (blanks in a piece's name become '_').
bool DxfWriter::CheckName(std::string_view what, std::string_view name) {
  return Expect(!name.empty(), std::string(what) + " is empty") &&
         Expect(IsPrintableAscii(name),
                std::string(what) + " " + QuoteForMessage(name) +
                    " has a byte outside printable ASCII") &&
         Expect(!HasBlank(name), std::string(what) + " " +
                                     QuoteForMessage(name) + " has a blank");
}

// Texts: the reader drops blanks at the end of a line, so a text ending in
// one would not read back as written.
bool DxfWriter::CheckText(std::string_view what, std::string_view text) {
  return Expect(IsPrintableAscii(text),
                std::string(what) + " " + QuoteForMessage(text) +
                    " has a byte outside printable ASCII") &&
         Expect(text.empty() || !IsBlank(text.back()),
                std::string(what) + " " + QuoteForMessage(text) +
                    " ends in a blank");
}

void DxfWriter::Group(int code, std::string_view value) {
  AppendGroup(code, value, &out_);
}

void DxfWriter::Integer(int code, std::int64_t value) {
  Group(code, std::to_string(value));
}

void DxfWriter::Real(int code, const Decimal& value) {
  Group(code, value.ToString(min_decimals_));
}

// DXF keeps y and z at the x code plus 10 and 20: code 11 gives groups 11, 21 and 31, and 210
// gives 210, 220 and 230.
void DxfWriter::Coordinates(int code, const DxfPoint& point) {
  Real(code, point.x);
  Real(code + 10, point.y);
  Real(code + 20, point.z);
}

void DxfWriter::BeginSection(std::string_view name) {
  if (failed_) return;
  const auto* found =
      std::find(std::begin(kSectionNames), std::end(kSectionNames), name);
  if (!Expect(found != std::end(kSectionNames),
              "no section " + QuoteForMessage(name) +
                  " is written; the sections are HEADER, TABLES, BLOCKS "
                  "and ENTITIES") ||
      !Expect(
          section_ == Section::kNone,
          "SECTION " + std::string(name) + " begun inside another section")) {
    return;
  }
  // The index in kSectionNames is counted from kHeader: "BLOCKS" is at index 2 and kHeader is 1,
  // which gives 3, kBlocks.
  const auto section = static_cast<Section>(
      static_cast<int>(Section::kHeader) + (found - std::begin(kSectionNames)));
  // Strictly less, so a repeated section is refused as well as an earlier one. `last_section_`
  // starts at kNone, the lowest value, so the first section may be any of the four.
  if (!Expect(last_section_ < section,
              "SECTION " + std::string(name) +
                  " after a later or the same section; the order is "
                  "HEADER, TABLES, BLOCKS, ENTITIES")) {
    return;
  }
  section_ = section;
  last_section_ = section;
  Group(0, "SECTION");
  Group(2, name);
}

void DxfWriter::EndSection() {
  if (failed_) return;
  if (!Expect(section_ != Section::kNone, "ENDSEC outside a section") ||
      !Expect(!in_block_, "ENDSEC inside BLOCK " + block_name_)) {
    return;
  }
  section_ = Section::kNone;
  Group(0, "ENDSEC");
  Spill();
}

void DxfWriter::HeaderVariable(const DxfHeaderVariable& variable) {
  if (failed_) return;
  const std::string what = "header variable " + QuoteForMessage(variable.name);
  // The order of the tests matters: CheckName refuses an empty name, so front() is reached only
  // with at least one character.
  if (!Expect(section_ == Section::kHeader, what + " outside HEADER") ||
      !CheckName("a header variable's name", variable.name) ||
      !Expect(variable.name.front() == '$',
              what + " does not begin with '$'")) {
    return;
  }
  for (const DxfValue& value : variable.values) {
    std::string reason;
    const std::string item = what + ", group " + std::to_string(value.code);
    // Group 0 begins a new record and group 9 names the next variable, so either one among the
    // values would end this variable early.
    if (!Expect(value.code != 0 && value.code != 9,
                item + ": groups 0 and 9 belong to the file's structure")) {
      return;
    }
    if (!CheckDxfGroupValue(value.code, value.text, &reason)) {
      Fail(item + ": " + reason);
      return;
    }
    if (!CheckText(item, value.text)) return;
  }
  Group(9, variable.name);
  for (const DxfValue& value : variable.values) {
    // CheckText has already refused a blank at the end, so the trim takes off the blanks before a
    // number. A string keeps its leading blanks, as they belong to the text.
    const bool text = DxfGroupValueType(value.code) == DxfValueType::kString;
    Group(value.code,
          text ? std::string_view(value.text) : TrimBlanks(value.text));
  }
}

void DxfWriter::LayerTable(const std::vector<std::string>& layers) {
  if (failed_) return;
  if (!Expect(section_ == Section::kTables, "the layer table outside TABLES")) {
    return;
  }
  std::unordered_set<std::string> names;
  for (const std::string& layer : layers) {
    if (!CheckName("a layer table entry", layer) ||
        !Expect(names.insert(layer).second,
                "layer " + QuoteForMessage(layer) +
                    " is in the layer table twice")) {
      return;
    }
  }
  // The line type table comes first because each layer below names CONTINUOUS in its group 6.
  // Group 70 of a table is its number of entries: 1 here, the number of layers for the next table.
  Group(0, "TABLE");
  Group(2, "LTYPE");
  Integer(70, 1);
  Group(0, "LTYPE");
  Group(2, "CONTINUOUS");
  Integer(70, 0);
  Group(3, "Solid line");
  Integer(72, 65);
  Integer(73, 0);
  Real(40, Decimal());
  Group(0, "ENDTAB");
  Group(0, "TABLE");
  Group(2, "LAYER");
  Integer(70, static_cast<std::int64_t>(layers.size()));
  for (const std::string& layer : layers) {
    Group(0, "LAYER");
    Group(2, layer);
    Integer(70, 0);
    Integer(62, 7);
    Group(6, "CONTINUOUS");
  }
  Group(0, "ENDTAB");
}

// Block names are compared in upper case, so "Front" after "FRONT" is refused. `block_name_` and
// `block_layer_` are kept because EndBlock takes no arguments and ENDBLK repeats the layer.
void DxfWriter::BeginBlock(std::string_view name, std::string_view layer,
                           const DxfPoint& base) {
  if (failed_) return;
  const std::string what = "BLOCK " + QuoteForMessage(name);
  if (!Expect(section_ == Section::kBlocks, what + " outside BLOCKS") ||
      !Expect(!in_block_, what + " inside BLOCK " + block_name_) ||
      !CheckName("a block name", name) ||
      !CheckName(what + "'s layer", layer)) {
    return;
  }
  if (!Expect(blocks_.insert(UpperAscii(name)).second,
              what + " is written twice (names do not tell case apart)")) {
    return;
  }
  in_block_ = true;
  block_name_ = std::string(name);
  block_layer_ = std::string(layer);
  Group(0, "BLOCK");
  Group(8, layer);
  Group(2, name);
  Integer(70, 0);
  Coordinates(10, base);
  Group(3, name);
}

// The name goes into `ended_` here and not in BeginBlock, so that an INSERT inside the block finds
// its own block unknown and is refused.
void DxfWriter::EndBlock() {
  if (failed_) return;
  if (!Expect(in_block_, "ENDBLK outside a block")) return;
  in_block_ = false;
  ended_.insert(UpperAscii(block_name_));
  Group(0, "ENDBLK");
  Group(8, block_layer_);
  Spill();
}

void DxfWriter::Entity(const DxfEntity& entity) {
  if (failed_) return;
  const std::string_view kind = entity.kind();
  const std::string what =
      std::string(kind) + " on layer " + QuoteForMessage(entity.layer);
  if (!Expect(section_ == Section::kEntities || in_block_,
              what + " outside a block and the ENTITIES section") ||
      !CheckName(std::string(kind) + "'s layer", entity.layer) ||
      !CheckColour(what, entity.colour)) {
    return;
  }
  if (const auto* polyline = std::get_if<DxfPolyline>(&entity.data)) {
    if (!Expect(polyline->flags == 0 || polyline->flags == 1,
                what + ": flags " + std::to_string(polyline->flags) +
                    "; only open (0) and closed (1) polylines are written") ||
        !Expect(!polyline->vertices.empty(), what + " has no vertex")) {
      return;
    }
    for (const DxfVertex& vertex : polyline->vertices) {
      if (!Expect(vertex.flags == 0, what + ": a vertex with flags " +
                                         std::to_string(vertex.flags))) {
        return;
      }
    }
  } else if (const auto* text = std::get_if<DxfText>(&entity.data)) {
    // An alignment other than 0/0 needs the second point: a horizontal alignment of 1 without one
    // is refused, while 0/0 without one passes and is placed by its position alone.
    if (!Expect(text->height.sign() > 0, what + ": height " +
                                             text->height.ToString() +
                                             " is not positive") ||
        !CheckText(what, text->text) ||
        !Expect(text->alignment_point || (text->horizontal_alignment == 0 &&
                                          text->vertical_alignment == 0),
                what + ": an aligned text needs its alignment point "
                       "(groups 11/21/31)") ||
        !Expect(
            text->horizontal_alignment >= 0 &&
                text->horizontal_alignment <= 5 &&
                text->vertical_alignment >= 0 && text->vertical_alignment <= 3,
            what + ": alignment " + std::to_string(text->horizontal_alignment) +
                "/" + std::to_string(text->vertical_alignment) +
                " is not one of DXF's")) {
      return;
    }
  } else if (const auto* insert = std::get_if<DxfInsert>(&entity.data)) {
    const bool known = ended_.count(UpperAscii(insert->block)) != 0;
    if (!Expect(known, what + ": block " + QuoteForMessage(insert->block) +
                           " is not written before it") ||
        !Expect(insert->columns == 1 && insert->rows == 1,
                what + ": only one column and one row are written") ||
        !Expect(insert->attributes.empty(),
                what + ": attributes are not written")) {
      return;
    }
  } else if (std::holds_alternative<DxfOther>(entity.data) ||
             std::holds_alternative<DxfArc>(entity.data) ||
             std::holds_alternative<DxfCircle>(entity.data) ||
             std::holds_alternative<DxfEllipse>(entity.data) ||
             std::holds_alternative<DxfSpline>(entity.data)) {
    // These kinds have no branch in WriteEntity, which would write just their name, layer and
    // colour.
    Fail(std::string(kind) + " entities are not written");
    return;
  }
  WriteEntity(entity, kind);
  Spill();
}

// The common start of Polyline, Point and Text. It also returns false for a writer that has
// already failed, so those methods need no test of `failed_` of their own.
bool DxfWriter::CheckPlaneEntity(std::string_view kind,
                                 std::string_view layer) {
  if (failed_) return false;
  if (section_ != Section::kEntities && !in_block_) {
    return Fail(std::string(kind) + " on layer " + QuoteForMessage(layer) +
                " outside a block and the ENTITIES section");
  }
  return CheckName(std::string(kind) + "'s layer", layer);
}

// The number texts go out as they are, without a check. `index` must be below points.size(), as
// NumberPairs does not test it.
void DxfWriter::PlaneCoordinates(const NumberPairs& points, std::size_t index) {
  Group(10, points.first(index));
  Group(20, points.second(index));
  Group(30, zero_);
}

bool DxfWriter::CheckColour(std::string_view what, int colour) {
  return Expect(colour >= 0 && colour <= kColourByLayer,
                std::string(what) + ": colour " + std::to_string(colour) +
                    " is no index of DXF's colours (0-256)");
}

// Keeps the same groups in the same order as the POLYLINE branch of WriteEntity, so a change to
// one belongs in the other too.
void DxfWriter::Polyline(std::string_view layer, const NumberPairs& vertices,
                         bool closed, int colour) {
  if (!CheckPlaneEntity("POLYLINE", layer) ||
      !CheckColour("POLYLINE on layer " + QuoteForMessage(layer), colour)) {
    return;
  }
  if (vertices.size() == 0) {
    Fail("POLYLINE on layer " + QuoteForMessage(layer) + " has no vertex");
    return;
  }
  Group(0, "POLYLINE");
  Group(8, layer);
  if (colour != kColourByLayer) Integer(62, colour);
  Integer(66, 1);
  Group(10, zero_);
  Group(20, zero_);
  Group(30, zero_);
  Integer(70, closed ? 1 : 0);
  // Every vertex is the same groups around its x and y: three pieces of
  // text made once, and the two numbers.
  std::string head;
  // `head` stops after the line of code 10, `middle` closes x and opens code 20, and `tail` closes
  // y and adds z. A vertex is then head, x, middle, y, tail. The codes " 10" and " 20" do not pass
  // through AppendGroup and carry their own padding to three columns.
  AppendGroup(0, "VERTEX", &head);
  AppendGroup(8, layer, &head);
  head += " 10";
  head += kLineEnd;
  const std::string middle =
      std::string(kLineEnd) + " 20" + std::string(kLineEnd);
  std::string tail;
  tail += kLineEnd;
  AppendGroup(30, zero_, &tail);
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    out_ += head;
    out_ += vertices.first(v);
    out_ += middle;
    out_ += vertices.second(v);
    out_ += tail;
    // Long polylines are handed on in the middle, so that the buffer need not hold the whole line
    // when there is a sink.
    if (out_.size() >= kBlockBytes) Spill();
  }
  Group(0, "SEQEND");
  Group(8, layer);
  Spill();
}

void DxfWriter::Point(std::string_view layer, const NumberPairs& points,
                      std::size_t index) {
  if (!CheckPlaneEntity("POINT", layer)) return;
  Group(0, "POINT");
  Group(8, layer);
  PlaneCoordinates(points, index);
  Spill();
}

void DxfWriter::Text(std::string_view layer, const NumberPairs& points,
                     std::size_t index, const Decimal& height,
                     std::string_view text, int colour) {
  if (!CheckPlaneEntity("TEXT", layer)) return;
  const std::string what = "TEXT on layer " + QuoteForMessage(layer);
  if (!CheckColour(what, colour) ||
      !Expect(height.sign() > 0,
              what + ": height " + height.ToString() + " is not positive") ||
      !CheckText(what, text)) {
    return;
  }
  Group(0, "TEXT");
  Group(8, layer);
  if (colour != kColourByLayer) Integer(62, colour);
  PlaneCoordinates(points, index);
  Real(40, height);
  Group(1, text);
  Spill();
}

// Expects an entity that has passed Entity's checks. Optional groups are written only when they
// differ from the value DXF assumes in their absence.
void DxfWriter::WriteEntity(const DxfEntity& entity, std::string_view kind) {
  const auto extrusion = [&] {
    if (entity.extrusion != DefaultExtrusion()) {
      Coordinates(210, entity.extrusion);
    }
  };
  Group(0, kind);
  Group(8, entity.layer);
  if (entity.colour != kColourByLayer) Integer(62, entity.colour);
  if (const auto* polyline = std::get_if<DxfPolyline>(&entity.data)) {
    Integer(66, 1);
    // R12 wants the polyline's own point: x and y 0, z its elevation.
    Coordinates(10, {Decimal(), Decimal(), polyline->elevation});
    Integer(70, polyline->flags);
    extrusion();
    for (const DxfVertex& vertex : polyline->vertices) {
      Group(0, "VERTEX");
      Group(8, entity.layer);
      Coordinates(10, vertex.position);
      // A vertex without group 42 begins a straight segment, which is what a bulge of 0 means.
      if (!vertex.bulge.is_zero()) Real(42, vertex.bulge);
    }
    Group(0, "SEQEND");
    Group(8, entity.layer);
  } else if (const auto* point = std::get_if<DxfPointEntity>(&entity.data)) {
    Coordinates(10, point->position);
    extrusion();
  } else if (const auto* text = std::get_if<DxfText>(&entity.data)) {
    Coordinates(10, text->position);
    Real(40, text->height);
    Group(1, text->text);
    if (!text->rotation.is_zero()) Real(50, text->rotation);
    if (text->horizontal_alignment != 0) {
      Integer(72, text->horizontal_alignment);
    }
    if (text->alignment_point) Coordinates(11, *text->alignment_point);
    extrusion();
    if (text->vertical_alignment != 0) Integer(73, text->vertical_alignment);
  } else if (const auto* line = std::get_if<DxfLine>(&entity.data)) {
    Coordinates(10, line->start);
    Coordinates(11, line->end);
    extrusion();
  } else if (const auto* insert = std::get_if<DxfInsert>(&entity.data)) {
    Group(2, insert->block);
    Coordinates(10, insert->position);
    // DXF takes a missing scale as 1 and a missing rotation as 0, so only other values need a
    // group.
    const Decimal one = Decimal::FromInteger(1);
    if (insert->x_scale != one) Real(41, insert->x_scale);
    if (insert->y_scale != one) Real(42, insert->y_scale);
    if (insert->z_scale != one) Real(43, insert->z_scale);
    if (!insert->rotation.is_zero()) Real(50, insert->rotation);
    extrusion();
  }
}

// Refuses a second call and a section still open. An open block is caught too, since EndSection
// does not close a section while a block is open.
bool DxfWriter::Finish(std::string* bytes, InterchangeError* error) {
  if (!failed_) {
    if (section_ == Section::kDone) {
      Fail("the file is already finished");
    } else if (section_ != Section::kNone) {
      Fail("a section is not ended before EOF");
    }
  }
  if (failed_) {
    *error = {0, error_};
    return false;
  }
  Group(0, "EOF");
  section_ = Section::kDone;
  if (!output_.Finish(bytes)) {
    *error = {0, "the file cannot be written"};
    return false;
  }
  return true;
}

// The writer's calls are not tested one by one: after a refusal they do nothing, and Finish
// returns the first error. BLOCKS comes before ENTITIES so that the INSERTs find their blocks
// ended.
bool WriteDxf(const DxfDocument& document, int min_decimals, std::string* bytes,
              InterchangeError* error) {
  DxfWriter writer(min_decimals);
  writer.BeginSection("HEADER");
  for (const DxfHeaderVariable& variable : document.header) {
    writer.HeaderVariable(variable);
  }
  writer.EndSection();
  if (!document.layers.empty()) {
    writer.BeginSection("TABLES");
    writer.LayerTable(document.layers);
    writer.EndSection();
  }
  writer.BeginSection("BLOCKS");
  for (const DxfBlock& block : document.blocks) {
    // BeginBlock takes no flags and writes 0, so other flags have to be refused here.
    if (block.flags != 0) {
      *error = {0, "BLOCK " + QuoteForMessage(block.name) + ": flags " +
                       std::to_string(block.flags) + "; only 0 is written"};
      return false;
    }
    writer.BeginBlock(block.name, block.layer, block.base);
    for (const DxfEntity& entity : block.entities) writer.Entity(entity);
    writer.EndBlock();
  }
  writer.EndSection();
  writer.BeginSection("ENTITIES");
  for (const DxfEntity& entity : document.entities) writer.Entity(entity);
  writer.EndSection();
  return writer.Finish(bytes, error);
}

std::vector<DxfHeaderVariable> GenericCadHeader(LengthSystem system) {
  const bool metric = system == LengthSystem::kMetric;
  return {
      {"$ACADVER", {{1, "AC1009"}}, {}},
      {"$INSUNITS", {{70, metric ? "4" : "1"}}, {}},
      {"$MEASUREMENT", {{70, metric ? "1" : "0"}}, {}},
  };
}

}  // namespace tolvan::interchange
