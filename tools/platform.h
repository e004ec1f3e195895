// The few things the tool needs from the operating system beyond the C++
// library. Their POSIX and Windows versions live in platform.cc only.
#ifndef TOLVAN_TOOLS_PLATFORM_H_
#define TOLVAN_TOOLS_PLATFORM_H_

namespace tolvan::cli {

// True when standard error is a terminal (the progress bar is drawn then).
bool StderrIsTerminal();

// Puts standard output into binary mode, so that a converted file written
// there keeps its bytes (a no-op on POSIX).
void SetStdoutBinary();

// Closes the descriptor of standard output (not the stream, which must have
// been flushed). Returns 0, or the system's error (errno) of the close.
int CloseStdoutDescriptor();

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_PLATFORM_H_
