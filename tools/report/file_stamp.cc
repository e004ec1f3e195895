#include "report/file_stamp.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace tolvan::cli {

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.seconds = info.st_mtim.tv_sec;
  stamp.nanoseconds = info.st_mtim.tv_nsec;
  return stamp;
}

std::string UtcTime(std::int64_t seconds, long nanoseconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&time, &parts) == nullptr) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09ldZ",
                parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                parts.tm_hour, parts.tm_min, parts.tm_sec, nanoseconds);
  return text;
}

std::string UtcTime(std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return UtcTime(seconds.count(), static_cast<long>(nanoseconds.count()));
}

}  // namespace tolvan::cli
