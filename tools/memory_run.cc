#include "memory_run.h"

#include <new>

#include "model/messages.h"
#include "model/result.h"
#include "model/run_state.h"
#include "output/writer.h"

namespace tolvan::cli {
namespace {

// The steps of QRVGradeMain's run, with the writer's output in memory.
int RunSteps(const std::string& input, const MemoryRunOptions& options,
             RunState* state, MemoryRun* run) {
  QRVGradeFile doc(input.c_str(), state);
  const int loaded = doc.Load();
  if (loaded != kConverted) return loaded;
  run->loaded = true;
  if (options.on_loaded) options.on_loaded(doc);
  run->normalise = Normalise(doc);
  if (options.on_normalised) options.on_normalised(doc, run->normalise);
  if (!run->normalise.changed) {
    state->Report(kMsgConversionNotNeeded);
    return kNoConversionNeeded;
  }
  // After an INTER-marked line the rest was read out of place: nothing is
  // written, as in a run to a file.
  if (state->inter_flag != 0) return kSequenceOrInter;
  const int written =
      WriteGradeFileTo(doc, run->normalise.highest, &run->bytes);
  if (written != kConverted) {
    run->bytes.clear();
    if (!options.output_name.empty()) {
      state->Report(MsgCannotWrite(options.output_name));
    }
  }
  return written;
}

}  // namespace

MemoryRun ConvertInMemory(const std::string& input,
                          const MemoryRunOptions& options) {
  MemoryRun run;
  RunState state;
  state.Reset(options.output_name);
  state.CopyReportTo(&run.report);
  if (options.report_path != nullptr) state.OpenReport(options.report_path);
  try {
    run.result = RunSteps(input, options, &state, &run);
  } catch (const std::bad_alloc&) {
    run.result = kRunFailedInLibrary;
    run.bytes.clear();
  }
  state.CloseReport();
  run.inter = state.inter_flag != 0;
  if (run.inter) run.result = kSequenceOrInter;
  return run;
}

}  // namespace tolvan::cli
