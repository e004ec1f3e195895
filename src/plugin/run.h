// One conversion run: load, normalise, decide, write, with its result code
// and, when it failed, why. The exports and every subcommand of the tool
// convert only through RunConversion; it is the one place where an exception
// of a run (running out of memory, in practice) is caught.
#ifndef TOLVAN_PLUGIN_RUN_H_
#define TOLVAN_PLUGIN_RUN_H_

#include <string>
#include <vector>

#include "model/grade_file.h"
#include "model/result.h"
#include "model/run_state.h"
#include "normalise/passes.h"
#include "output/sink.h"

namespace tolvan {

// Name of the run report, created in the current directory on request.
inline constexpr char kReportFileName[] = "QRVGRADE.REP";

// Sees a run as it goes, for views of the piece. Called on the run's thread;
// the document lives only as long as the call. An exception thrown here ends
// the run as any other would (result 0).
class RunObserver {
 public:
  RunObserver() = default;
  RunObserver(const RunObserver&) = delete;
  RunObserver& operator=(const RunObserver&) = delete;
  virtual ~RunObserver() = default;

  // The input loaded (LoadGradeFile gave 1): the document as read, before
  // any pass.
  virtual void Loaded(const QRVGradeFile& /*doc*/) {}
  // The passes ran: the document as the converted file describes it, and
  // what the passes did. Called before the decision, so also when nothing
  // needs writing or an INTER mark forbids the write.
  virtual void Normalised(const QRVGradeFile& /*doc*/,
                          const NormaliseOutcome& /*outcome*/) {}
};

struct RunRequest {
  // The grade file to read. Null reads as "", which cannot be opened.
  const char* input_path = nullptr;
  // Where the converted file goes, unless `sink` is set: the file at this
  // path, replaced only when it was written whole. Null reads as "".
  const char* output_path = nullptr;
  // Where the converted file goes instead of a file (not owned). It is
  // opened only when a converted file is due; its name() is what messages
  // call the output.
  OutputSink* sink = nullptr;
  // Also writes the report to kReportFileName in the current directory,
  // created or truncated before anything else happens, unless that file is
  // the input or the output (through any link, or a hard link): then no
  // report is written, and the run is what it would be without one.
  bool write_report = false;
  // Receives a copy of every report line (not owned; may be null).
  std::string* messages = nullptr;
  // Receives every report message, whole, one entry each (not owned; may
  // be null).
  std::vector<std::string>* message_list = nullptr;
  // Not owned; may be null.
  RunObserver* observer = nullptr;
};

struct RunOutcome {
  int result = kRunFailedInLibrary;  // A RunResult.
  bool loaded = false;               // The input loaded (LoadGradeFile gave 1).
  bool inter = false;                // A line carried the INTER mark.
  NormaliseOutcome normalise;        // What the passes did, when loaded.
  // Why the run failed; kind kNone for results 1 and 2. An INTER mark turns
  // any result into 6 and the failure into kInterMark; running out of memory
  // gives result 0 and kOutOfMemory whatever else happened.
  RunFailure failure;
};

// Runs one conversion with `state`, which it resets first (the exports pass
// their module-wide state, everyone else one of their own; runs with states
// of their own may go on at once). The report stream is closed again and
// the document destroyed before it returns, on every path.
RunOutcome RunConversion(const RunRequest& request, RunState* state) noexcept;
// The same with a state of its own.
RunOutcome RunConversion(const RunRequest& request) noexcept;

// The second half of a run, for a document that LoadGradeFile loaded (its
// result 1): normalises it and, when anything requires it, writes it to the
// output path of `doc->run` (which must be set). Returns 2 when no
// conversion is needed, 6 when an INTER-marked line forbids the write, else
// the writer's 1 or 4. Unlike RunConversion it sees no observer and catches
// nothing: for the tests and the benchmarks that load a document themselves.
int ConvertGradeFile(QRVGradeFile* doc);

// The exports' run: `input_path` to the file `output_path`, the report on
// request. Returns the result code of RunConversion.
int RunGradeMain(const char* input_path, const char* output_path,
                 bool write_report, RunState* state) noexcept;

}  // namespace tolvan

#endif  // TOLVAN_PLUGIN_RUN_H_
