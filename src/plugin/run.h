// One conversion run: load, normalise, write, with its result code.
#ifndef TOLVAN_PLUGIN_RUN_H_
#define TOLVAN_PLUGIN_RUN_H_

#include "model/run_state.h"

namespace tolvan {

// Name of the run report, created in the current directory on request.
inline constexpr char kReportFileName[] = "QRVGRADE.REP";

// Runs one conversion of `input_path` to `output_path` with its own `state`.
// When `write_report` is set, the report goes to "QRVGRADE.REP" in the
// current directory. Returns a RunResult other than 0; std::bad_alloc may
// leave it, after the document and any temporary output are cleaned up.
int RunGradeMain(const char* input_path, const char* output_path,
                 bool write_report, RunState* state);

}  // namespace tolvan

#endif  // TOLVAN_PLUGIN_RUN_H_
