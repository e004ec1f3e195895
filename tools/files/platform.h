// The few things the tool needs from the operating system beyond the C++
// library. Their POSIX and Windows versions live in platform.cc only.
#ifndef TOLVAN_TOOLS_PLATFORM_H_
#define TOLVAN_TOOLS_PLATFORM_H_

namespace tolvan::cli {

// True when standard error is a terminal (the progress bar is drawn then).
bool StderrIsTerminal();

// True when the terminal, by its TERM, moves the cursor and takes escape
// sequences: TERM is set and is not "dumb". Says nothing about whether a
// stream is a terminal.
bool TerminalIsCapable();

// The width of the terminal on standard error in columns, as it is now (it
// follows a resize); else COLUMNS when it holds a number; else 80.
int StderrColumns();

// Puts standard output into binary mode, so that a converted file written
// there keeps its bytes (a no-op on POSIX).
void SetStdoutBinary();

// Closes the descriptor of standard output (not the stream, which must have
// been flushed). Returns 0, or the system's error (errno) of the close.
int CloseStdoutDescriptor();

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_PLATFORM_H_
