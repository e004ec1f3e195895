// Result codes of a run, as the host sees them.
#ifndef TOLVAN_MODEL_RESULT_H_
#define TOLVAN_MODEL_RESULT_H_

namespace tolvan {

enum RunResult : int {
  kRunFailedInLibrary = 0,  // Out of memory; the output path is untouched.
  kConverted = 1,           // The converted file reached the output path.
  kNoConversionNeeded = 2,  // Nothing was written.
  kInputNotOpened = 3,
  kOutputNotWritten = 4,  // Output not opened, or not written whole.
  kRecordUnreadable = 5,
  kSequenceOrInter = 6,  // Growth out of sequence, or an INTER-marked line.
};

}  // namespace tolvan

#endif  // TOLVAN_MODEL_RESULT_H_
