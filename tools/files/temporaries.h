// The tool's temporary files (".tolvan-HOST-PID-N.tmp" beside each output,
// see output/temporary_file.h): removed when a signal ends the tool, and swept
// up after a process of ours that died without the chance (SIGKILL, a crash, a
// power cut) left some behind.
//
// The plug-in does neither: a host's signals are the host's business, and
// the library never removes files it did not make in the same call.
#ifndef TOLVAN_TOOLS_TEMPORARIES_H_
#define TOLVAN_TOOLS_TEMPORARIES_H_

#include <cstddef>
#include <string>

namespace tolvan::cli {

// Installs the observer of temporary files (InstallTemporaryFileObserver)
// that registers every temporary file made from now on (ReplaceFile's and
// batch's staged files'), and installs a handler of SIGINT, SIGTERM, SIGHUP and
// SIGPIPE (each unless it is ignored, as under nohup) that removes the
// registered files, then ends the process by the same signal with its default
// action, so that a shell sees 128 + the signal's number. Call once, before any
// output is opened and before any thread starts. POSIX only; elsewhere it does
// nothing.
//
// The handler only unlinks names kept in a fixed table (no allocation, no
// lock): a thread that is creating a temporary file holds these signals
// back until the file's name is in the table, and a thread that starts
// creating one after a signal arrived waits for the end instead, so that no
// temporary file appears after the handler swept the table.
void RemoveTemporariesOnSignals();

// True once a handled signal has begun ending the process: its temporary
// files are being removed, so a write or a move that fails from now on
// failed because of that, not because of the file. The handler sets it
// before it removes anything, so a failure seen after the removal always
// sees it set.
bool ProcessIsEnding();

// Holds back, on the calling thread, the signals whose handler removes the
// temporaries (HoldEndingSignals), until ReleaseEndingSignals; a signal that
// comes meanwhile is handled then. For steps that must not be split by a
// signal, such as moving two files that belong together into place. Not
// nested; POSIX only, elsewhere nothing.
void HoldEndingSignals();
void ReleaseEndingSignals();

// How many temporary files the table holds at once: more than batch's
// largest --jobs can have open, with room for the log and a picture.
inline constexpr std::size_t kMaxRegisteredTemporaries = 1100;

// Removes from `folder` the temporary files that a process of this host
// left behind and that no process will finish: names of ReplaceFile's form
// with this host's id (TemporaryHostId) and the id of a process that no
// longer exists, regular files owned by this user. Files of other hosts, of
// other users, of live processes (this one included) and every other name
// stay. Returns how many were removed. POSIX only; elsewhere 0.
std::size_t SweepDeadTemporaries(const std::string& folder);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_TEMPORARIES_H_
