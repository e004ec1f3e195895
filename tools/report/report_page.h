// The batch report: one self-contained HTML page of a batch run, made from
// its JSON log (tolvan html) or at the end of the run (batch --html). It
// holds the run's facts, the counts per outcome, a table of every file and,
// for files that changed or failed, their pictures as compact data that the
// page's own script draws. docs/report.md describes it.
#ifndef TOLVAN_TOOLS_REPORT_REPORT_PAGE_H_
#define TOLVAN_TOOLS_REPORT_REPORT_PAGE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/json_text.h"

namespace tolvan::cli {

// One file record of the log, with what the report found of it since.
struct ReportFile {
  Json record;  // As the log has it ($defs/batch_record).
  // "missing" or "changed since the run" for an input that is gone or
  // whose size or modification time differ from the record, "output
  // missing" for a converted, exported or copied file whose output is not
  // under DEST; else empty.
  std::string state;
  // PictureJson of the piece; none when it has no picture.
  std::optional<Json> picture;
  // Why a file that changed or failed has no picture; empty when it has one
  // or needs none.
  std::string no_picture;
};

struct Report {
  Json run;  // The run record's "run" object.
  std::vector<ReportFile> files;
  std::string log_name;  // Where the records come from, as given.
};

// Pictures go into a page up to this many bytes of picture data; the files
// after that say so instead.
inline constexpr std::size_t kPictureDataCap = 256u << 20;

// The page's bytes.
std::string ReportPage(const Report& report);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_REPORT_REPORT_PAGE_H_
