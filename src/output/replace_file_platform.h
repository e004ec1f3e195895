// What the shared code of ReplaceFile and of the temporary files
// (replace_file.cc, temporary_file.cc) needs from the platform file
// (replace_file_posix.cc or replace_file_windows.cc). Internal to
// src/output.
#ifndef TOLVAN_OUTPUT_REPLACE_FILE_PLATFORM_H_
#define TOLVAN_OUTPUT_REPLACE_FILE_PLATFORM_H_

#include <cstdio>
#include <string>

#include "model/result.h"

namespace tolvan::replace_file_internal {

// The folder part of `path` with its trailing separator; "" for a bare name.
std::string FolderOf(const std::string& path);
unsigned long ProcessId();
// What tells this host (and, where there are such, this process id
// namespace) from others, in any form; TemporaryHostId hashes it.
std::string HostIdentity();
// Forces what was written to `stream` to the disk.
bool SyncToDisk(std::FILE* stream, IoError* error);
// Moves the file `from` over `to`, replacing it.
bool MoveOver(const std::string& from, const std::string& to, IoError* error);
void RemoveFile(const std::string& path);

}  // namespace tolvan::replace_file_internal

#endif  // TOLVAN_OUTPUT_REPLACE_FILE_PLATFORM_H_
