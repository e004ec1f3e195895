#include "import/import_json.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cli/messages.h"

namespace tolvan::cli {
namespace {

using interchange::ImportedPiece;
using interchange::ImportNote;
using interchange::LengthSystem;
using interchange::PieceSource;

std::string_view KindName(PieceSource kind) {
  switch (kind) {
    case PieceSource::kRul:
      return "rul";
    case PieceSource::kNest:
      return "nest";
    case PieceSource::kPerSize:
      return "per_size";
    case PieceSource::kOneSize:
      break;
  }
  return "one_size";
}

// "mm" or "in": the length of a system's numbers.
std::string_view LengthName(LengthSystem system) {
  return system == LengthSystem::kEnglish ? "in" : "mm";
}

// A path as given: the note's name of an input mapped back to its path.
std::string PathOf(const ImportJsonRequest& request, const std::string& name) {
  const auto found = request.path_of_name.find(name);
  return found != request.path_of_name.end() ? found->second : name;
}

void PutPathOrNull(JsonValue& object, const std::string& key,
                   const std::optional<std::string>& path) {
  if (path) {
    PutText(object, key, *path);
  } else {
    object[key] = nullptr;
  }
}

// A text that may be empty: null then.
void PutTextOrNull(JsonValue& object, const std::string& key,
                   const std::string& text) {
  if (text.empty()) {
    object[key] = nullptr;
  } else {
    PutText(object, key, text);
  }
}

Json NoteJson(const ImportNote& note, const ImportJsonRequest& request) {
  Json json = Json::object(10);
  if (note.file.empty()) {
    json["file"] = nullptr;
  } else {
    PutText(json, "file", PathOf(request, note.file));
  }
  if (note.line > 0) {
    json["line"] = note.line;
  } else {
    json["line"] = nullptr;
  }
  PutTextOrNull(json, "entity", note.entity);
  PutTextOrNull(json, "layer", note.layer);
  json["kind"] = note.kind;
  // As the messages say it: escaped as standard error shows it.
  json["message"] = Escaped(note.message);
  return json;
}

Json RoundingJson(const std::optional<interchange::RoundingError>& rounding,
                  const ImportJsonRequest& request) {
  if (!rounding) return nullptr;
  const interchange::FileUnit& unit = *request.unit;
  Json json = Json::object();
  json["error"] = rounding->units;
  // To 12 significant digits: the product of two doubles would show its
  // last bits ("0.049524605755800005"). Read back without the C locale.
  const std::string digits =
      fmt::format("{:.12g}", rounding->units * unit.length().ToDouble());
  double length = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), length);
  json["error_length"] = length;
  json["length_unit"] = LengthName(unit.system());
  json["axis"] = rounding->axis;
  json["value"] = rounding->value;
  json["value_unit"] = LengthName(rounding->system);
  PutTextOrNull(json, "size", rounding->size);
  if (rounding->rule >= 0) {
    json["rule"] = rounding->rule;
  } else {
    json["rule"] = nullptr;
  }
  json["rounded"] = rounding->count;
  PutText(json, "file", PathOf(request, rounding->at.file));
  json["line"] = rounding->at.line;
  json["message"] = Escaped(rounding->at.ToString());
  return json;
}

Json AlignmentJson(const interchange::SizeAlignment& alignment) {
  if (alignment.option.reference == interchange::AlignReference::kNone) {
    return nullptr;
  }
  Json json = Json::object();
  json["reference"] = interchange::AlignWord(alignment.option);
  json["unit"] = alignment.unit;
  PutText(json, "sample_size", alignment.sample);
  Json shifts = Json::array();
  for (const interchange::SizeAlignment::Shift& shift : alignment.shifts) {
    Json entry = Json::object(4);
    PutText(entry, "size", shift.size);
    entry["dx"] = shift.dx.ToDouble();
    entry["dy"] = shift.dy.ToDouble();
    shifts.push_back(std::move(entry));
  }
  json["shifts"] = std::move(shifts);
  return json;
}

// The notes of piece `index` (-1: of no piece).
Json NotesJson(const std::vector<ImportNote>& notes, int index,
               const ImportJsonRequest& request) {
  Json list = Json::array();
  for (const ImportNote& note : notes) {
    if (note.piece == index) list.push_back(NoteJson(note, request));
  }
  return list;
}

Json PieceJson(const interchange::ImportReport& report, std::size_t index,
               const ImportJsonRequest& request) {
  const ImportedPiece& piece = report.pieces[index];
  Json json = Json::object();
  PutText(json, "name", piece.name);
  PutText(json, "output", request.outputs[index]);
  json["kind"] = KindName(piece.kind);
  json["read_from"] = Escaped(piece.source);
  if (piece.flavour.empty()) {
    json["flavour"] = nullptr;
  } else {
    json["flavour"] = piece.flavour;
  }
  std::vector<std::string> dxfs;
  for (const std::string& dxf : piece.dxfs) {
    dxfs.push_back(PathOf(request, dxf));
  }
  PutTexts(json, "dxfs", dxfs);
  PutPathOrNull(
      json, "rul",
      piece.rul ? std::optional(PathOf(request, *piece.rul)) : std::nullopt);
  PutTexts(json, "blocks", piece.blocks);
  json["dxf_unit"] = piece.dxf_unit;
  json["unit"] = request.unit->ToString();
  json["sizes"] = piece.size_names;
  PutTexts(json, "source_sizes", piece.source_sizes);
  json["sample_size"] = piece.size_names.at(piece.sample);
  json["lines"] = piece.lines;
  json["points"] = piece.points;
  json["graded"] = piece.graded;
  json["rules_read"] = piece.rules_read;
  json["shared_rules_split"] = piece.shared_rules;
  json["notches"] = piece.notches;
  json["drill_holes"] = piece.drill_holes;
  json["curves"] = Json::object();
  json["curves"]["count"] = piece.curves;
  json["curves"]["tolerance"] = request.tolerance;
  json["largest_rounding_error"] = RoundingJson(piece.rounding, request);
  json["alignment"] = AlignmentJson(piece.aligned);
  const int at = static_cast<int>(index);
  json["dropped"] = NotesJson(report.dropped, at, request);
  json["warnings"] = NotesJson(report.warnings, at, request);
  return json;
}

}  // namespace

Json ImportJson(const interchange::ImportReport& report,
                const ImportJsonRequest& request) {
  Json json = Json::object();
  PutTexts(json, "dxfs", request.dxfs);
  PutPathOrNull(json, "rul", request.rul);
  json["unit"] = request.unit->ToString();
  json["tolerance"] = request.tolerance;
  json["exact"] = request.exact;
  Json pieces = Json::array();
  for (std::size_t i = 0; i < report.pieces.size(); ++i) {
    pieces.push_back(PieceJson(report, i, request));
  }
  json["pieces"] = std::move(pieces);
  json["curves"] = report.curves;
  json["largest_rounding_error"] = RoundingJson(report.rounding, request);
  json["dropped_count"] = report.dropped.size();
  json["dropped"] = NotesJson(report.dropped, -1, request);
  json["warnings"] = NotesJson(report.warnings, -1, request);
  return json;
}

}  // namespace tolvan::cli
