// Result codes of a run, as the host sees them, and why a run failed, as
// data for callers that describe it in their own words.
#ifndef TOLVAN_MODEL_RESULT_H_
#define TOLVAN_MODEL_RESULT_H_

#include <cerrno>
#include <cstdint>

#include "tolvan/tolvan.h"

namespace tolvan {

// The public header's codes are the one definition; the core names them.
enum RunResult : int {
  // Out of memory; the output path is untouched.
  kRunFailedInLibrary = TOLVAN_RESULT_FAILED_IN_LIBRARY,
  // The converted file reached the output path.
  kConverted = TOLVAN_RESULT_CONVERTED,
  // Nothing was written.
  kNoConversionNeeded = TOLVAN_RESULT_NOT_NEEDED,
  kInputNotOpened = TOLVAN_RESULT_INPUT_NOT_OPENED,
  // Output not opened, or not written whole.
  kOutputNotWritten = TOLVAN_RESULT_OUTPUT_NOT_WRITTEN,
  kRecordUnreadable = TOLVAN_RESULT_UNREADABLE,
  // Growth out of sequence, or an INTER-marked line.
  kSequenceOrInter = TOLVAN_RESULT_SEQUENCE_OR_INTER,
};

// What made a run fail. Several kinds share one result code.
enum class FailureKind : int {
  kNone,
  kInputNotOpened,    // 3
  kOutputNotOpened,   // 4: the output (or its temporary file) not created
  kOutputNotWritten,  // 4: a write, the flush, the close or the rename failed
  kValueDoesNotFit,   // 4: a value does not fit its columns
  kRecordUnreadable,  // 5
  kOutOfSequence,     // 6: a growth record with an unexpected rule number
  kInterMark,         // 6: a line carried the INTER mark
  kOutOfMemory,       // 0
  kInternalError,     // 0: any other exception inside the run
};

// The result code a run that failed this way returns (kConverted for
// kNone, which is no failure).
constexpr int ResultForFailure(FailureKind kind) {
  switch (kind) {
    case FailureKind::kNone:
      return kConverted;
    case FailureKind::kInputNotOpened:
      return kInputNotOpened;
    case FailureKind::kOutputNotOpened:
    case FailureKind::kOutputNotWritten:
    case FailureKind::kValueDoesNotFit:
      return kOutputNotWritten;
    case FailureKind::kRecordUnreadable:
      return kRecordUnreadable;
    case FailureKind::kOutOfSequence:
    case FailureKind::kInterMark:
      return kSequenceOrInter;
    case FailureKind::kOutOfMemory:
    case FailureKind::kInternalError:
      break;
  }
  return kRunFailedInLibrary;
}

// The step of opening or writing a file that failed.
enum class IoStep : int {
  kNone,
  kOpen,    // Looking at the path, or opening it (a device, a pipe, the input).
  kCreate,  // Creating the temporary file beside the output.
  kWrite,   // Writing or flushing bytes.
  kSync,    // Forcing the data to the disk.
  kClose,
  kRename,  // Moving the temporary file over the output.
};

// The operating system's word on a failed step.
struct IoError {
  IoStep step = IoStep::kNone;
  // An errno value (on Windows mapped from the system's error code); 0 when
  // the system gave none.
  int code = 0;
  // The system's own code: errno on POSIX, GetLastError() or errno on
  // Windows; 0 when none.
  unsigned long native = 0;
};

// errno, just after a failed call of the C library, as the error of `step`.
inline IoError ErrnoError(IoStep step) {
  const int code = errno;
  return IoError{step, code, static_cast<unsigned long>(code)};
}

// A value that does not fit the columns of its field. Every member may be
// unknown: the writer fills what it knows.
struct ValueNotFitting {
  const char* field = nullptr;  // "point number", "x", ...; null: unknown.
  std::int64_t value = 0;       // Meaningful when field is set.
  int width = 0;                // Columns of the field; 0: unknown.
  std::int64_t line = 0;        // Line of the output; 0: unknown.
  int point = -1;               // Point number; -1: unknown.
  int size = 0;                 // Size index, 1 up; 0: unknown.
};

// Why a run failed. Copying it allocates nothing.
struct RunFailure {
  FailureKind kind = FailureKind::kNone;
  // kRecordUnreadable and kOutOfSequence: the section (1 for the header
  // record) and the line within it, counted from 1, as the report says it.
  int section = 0;
  std::int64_t line = 0;
  // kInputNotOpened, kOutputNotOpened, kOutputNotWritten: the failed step.
  IoError io;
  // kValueDoesNotFit.
  ValueNotFitting value;
};

}  // namespace tolvan

#endif  // TOLVAN_MODEL_RESULT_H_
