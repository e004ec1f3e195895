/*
 * Builds the JSON from the inside out: deviations go into their piece, pieces into the result. The
 * outcome is taken as it stands, without a look at its exit code; RunExport fills in the sizes,
 * units and pieces only after the files are in place.
 */
#include "export/export_json.h"

#include <utility>

namespace tolvan::cli {

Json ExportJson(const ExportOutcome& outcome, const std::string& dxf_path) {
  Json json = Json::object();
  PutText(json, "dxf", dxf_path);
  if (outcome.rul_path) {
    PutText(json, "rul", *outcome.rul_path);
  } else {
    // The key is kept with a null, so a nest export still has a "rul" entry.
    json["rul"] = nullptr;
  }
  json["units"] = outcome.units;
  json["sizes"] = outcome.size_names;
  json["sample_size"] = outcome.sample_size;
  json["rules"] = outcome.rules;
  json["as_converted"] = outcome.as_converted;
  Json pieces = Json::array();
  for (const ExportedPiece& piece : outcome.exported) {
    Json entry = Json::object();
    PutText(entry, "input", piece.input);
    entry["name"] = piece.name;
    entry["block"] = piece.block;
    entry["rules"] = piece.rules;
    // Quoted as messages quote them: printable ASCII.
    entry["not_carried"] = piece.not_carried;
    Json deviations = Json::array();
    for (const ExportedPiece::Deviation& d : piece.deviations) {
      Json deviation = Json::object();
      deviation["size"] = d.size;
      // RunExport has already multiplied this by the unit's length and made line and point count
      // from 1.
      deviation["distance"] = d.distance;
      deviation["line"] = d.line;
      deviation["point"] = d.point;
      deviations.push_back(std::move(deviation));
    }
    entry["deviations"] = std::move(deviations);
    pieces.push_back(std::move(entry));
  }
  json["pieces"] = std::move(pieces);
  return json;
}

}  // namespace tolvan::cli
