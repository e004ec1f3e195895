// What an import made, as JSON: `tolvan import --json` prints it (the
// "import" object of docs/tolvan.schema.json).
#ifndef TOLVAN_TOOLS_IMPORT_JSON_H_
#define TOLVAN_TOOLS_IMPORT_JSON_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/json_text.h"
#include "interchange/units.h"
#include "pieces/piece_import.h"

namespace tolvan::cli {

// What the import was asked, beside its report.
struct ImportJsonRequest {
  // The DXFs and the RUL as given ('-' for standard input).
  std::vector<std::string> dxfs;
  std::optional<std::string> rul;
  // The names the import's notes give the inputs (InputName), and the
  // path each stands for, so that a note's file comes out as given.
  std::map<std::string, std::string> path_of_name;
  // Each piece's grade file, as -o gives it ('-' for standard output).
  std::vector<std::string> outputs;
  const interchange::FileUnit* unit = nullptr;
  std::string tolerance;  // As --tolerance gives it (or its default).
  bool exact = false;
};

// The grade files written: the inputs, the unit, and each piece with its
// sources, sizes, counts, largest rounding error, and what was dropped and
// said of it; what belongs to no piece beside them.
Json ImportJson(const interchange::ImportReport& report,
                const ImportJsonRequest& request);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_IMPORT_JSON_H_
