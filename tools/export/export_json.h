// What an export wrote, as JSON: `tolvan export --json` prints it, and
// `tolvan batch --export --log` puts it in each exported file's record
// (the "export" object of docs/tolvan.schema.json).
#ifndef TOLVAN_TOOLS_EXPORT_JSON_H_
#define TOLVAN_TOOLS_EXPORT_JSON_H_

#include "cli/json_text.h"
#include "export/export_run.h"

namespace tolvan::cli {

// The written pair: its files, units, sizes, sample size, rules, and each
// piece with its block, rules, what the files do not carry and, with
// --rules file, how far a receiver's interpolation lands in each size.
Json ExportJson(const ExportOutcome& outcome, const std::string& dxf_path);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_EXPORT_JSON_H_
