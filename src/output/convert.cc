#include "model/grade_file.h"
#include "model/messages.h"
#include "model/result.h"
#include "model/run_state.h"
#include "normalise/passes.h"
#include "output/writer.h"

namespace tolvan {

int QRVGradeFile::Convert() {
  const NormaliseOutcome outcome = Normalise(*this);
  if (!outcome.changed) {
    run->Report(kMsgConversionNotNeeded);
    return kNoConversionNeeded;
  }
  // After an INTER-marked line everything was read out of place; writing
  // would put a cut-down piece at the output path, perhaps over the input.
  // The run ends with 6 and touches nothing.
  if (run->inter_flag != 0) return kSequenceOrInter;
  return WriteGradeFile(*this, outcome.highest);
}

}  // namespace tolvan
