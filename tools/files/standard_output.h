// Standard output of the tool, written so that a failure is never lost: a
// full disk, a closed pipe (EPIPE while SIGPIPE is ignored), a failed flush
// or close. Every subcommand writes its standard output through
// WriteStandardOutput, and main() ends with FinishStandardOutput, which
// turns any failure into exit code 4 with the system's reason.
#ifndef TOLVAN_TOOLS_STANDARD_OUTPUT_H_
#define TOLVAN_TOOLS_STANDARD_OUTPUT_H_

#include <string>
#include <string_view>

namespace tolvan::cli {

// Writes `text` to standard output (buffered). A failure is kept, with the
// system's reason, for the calls below; nothing is written after one.
void WriteStandardOutput(std::string_view text);

// Flushes standard output. False, with the reason of the first failure of
// any write or flush so far, when one failed.
bool FlushStandardOutput(std::string* reason);

// Says that the caller told the user of the failure that
// FlushStandardOutput returned, with its own words, so that main() does not
// say it again at the end.
void StandardOutputFailureShown();

// Flushes and closes standard output at the end of the process. False, with
// the reason, when any write, the flush or the close failed and no caller
// has shown that failure yet.
bool FinishStandardOutput(std::string* reason);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_STANDARD_OUTPUT_H_
