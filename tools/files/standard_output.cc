#include "files/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cli/messages.h"
#include "files/platform.h"
#include "files/standard_streams.h"

namespace tolvan::cli {
namespace {

// The first failure: its errno (0 when the system gave none) once `failed`.
struct Failure {
  std::mutex mutex;
  bool failed = false;
  bool shown = false;
  int code = 0;
};

Failure& TheFailure() {
  static Failure failure;
  return failure;
}

// Records a failure whose errno is `code`, unless one came before.
void Record(int code) {
  Failure& failure = TheFailure();
  const std::lock_guard<std::mutex> lock(failure.mutex);
  if (failure.failed) return;
  failure.failed = true;
  failure.code = code;
}

// The code of a write to a standard output that was closed at the start.
constexpr int kClosed = -1;

bool Report(std::string* reason) {
  Failure& failure = TheFailure();
  const std::lock_guard<std::mutex> lock(failure.mutex);
  if (!failure.failed) return true;
  *reason = failure.code == kClosed ? "it is closed"
            : failure.code != 0     ? SystemReason(failure.code)
                                    : "a write to standard output failed";
  return false;
}

bool Failed() {
  Failure& failure = TheFailure();
  const std::lock_guard<std::mutex> lock(failure.mutex);
  return failure.failed;
}

}  // namespace

void WriteStandardOutput(std::string_view text) {
  if (text.empty() || Failed()) return;
  // Its descriptor holds /dev/null, which would take the text without a
  // word.
  if (StandardStreamWasClosed(1)) {
    Record(kClosed);
    return;
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    Record(errno);
  }
}

bool FlushStandardOutput(std::string* reason) {
  if (!Failed()) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) Record(errno);
  }
  return Report(reason);
}

void StandardOutputFailureShown() {
  Failure& failure = TheFailure();
  const std::lock_guard<std::mutex> lock(failure.mutex);
  failure.shown = failure.failed;
}

bool FinishStandardOutput(std::string* reason) {
  FlushStandardOutput(reason);
  // Some file systems report a failed write only at the close. The stream
  // itself stays open, empty, for whatever the C++ library flushes at exit.
  if (const int error = CloseStdoutDescriptor(); error != 0) Record(error);
  {
    Failure& failure = TheFailure();
    const std::lock_guard<std::mutex> lock(failure.mutex);
    if (failure.shown) return true;
  }
  return Report(reason);
}

}  // namespace tolvan::cli
