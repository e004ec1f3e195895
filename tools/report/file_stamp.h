// A file's size and modification time, as the batch log records them for
// each input and the report compares them with the file as it is now.
#ifndef TOLVAN_TOOLS_REPORT_FILE_STAMP_H_
#define TOLVAN_TOOLS_REPORT_FILE_STAMP_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvan::cli {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t seconds = 0;  // Modification time since 1970, UTC.
  long nanoseconds = 0;
};

// The stamp of the file at `path` (links followed); none when it cannot be
// had.
std::optional<FileStamp> StampOf(const std::string& path);

// "2027-01-04T13:49:01.123456789Z": a time in UTC to the nanosecond, as the
// log writes modification times.
std::string UtcTime(std::int64_t seconds, long nanoseconds);
// The same for a moment of the system clock.
std::string UtcTime(std::chrono::system_clock::time_point when);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_REPORT_FILE_STAMP_H_
