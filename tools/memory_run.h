// One run of load, normalisation and writing into memory: what `convert`
// to standard output, `check` and `inspect` use instead of a file output.
#ifndef TOLVAN_TOOLS_MEMORY_RUN_H_
#define TOLVAN_TOOLS_MEMORY_RUN_H_

#include <functional>
#include <string>

#include "model/grade_file.h"
#include "normalise/passes.h"

namespace tolvan::cli {

struct MemoryRun {
  int result = 0;              // A RunResult, as a file run would give it.
  std::string report;          // The messages, as the run report holds them.
  bool inter = false;          // A line carried the INTER mark.
  bool loaded = false;         // The input loaded (Load gave 1).
  NormaliseOutcome normalise;  // What the passes did, when loaded.
  std::string bytes;           // The converted file, when result is 1.
};

struct MemoryRunOptions {
  // Where the run report goes ("QRVGRADE.REP"), or null for none. The
  // messages are in MemoryRun::report either way.
  const char* report_path = nullptr;
  // The output named in "UNABLE TO WRITE FILE [...]" when a value does not
  // fit its columns; empty for no message.
  std::string output_name;
  // Called with the document right after a successful load, and after the
  // normalisation passes.
  std::function<void(const QRVGradeFile&)> on_loaded;
  std::function<void(const QRVGradeFile&, const NormaliseOutcome&)>
      on_normalised;
};

// Runs the steps of a conversion of `input` with a RunState of its own, the
// converted file going to MemoryRun::bytes. The result is the one a
// conversion to a file would give, including 6 for an INTER mark and 0 when
// memory runs out.
MemoryRun ConvertInMemory(const std::string& input,
                          const MemoryRunOptions& options = {});

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_MEMORY_RUN_H_
