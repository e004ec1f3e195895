#include "peak_rss.h"

#include <cstdio>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(_WIN32)
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#endif

namespace tolvan::bench {

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

#if defined(__linux__)

namespace {

// A "Vm...:  <n> kB" line of /proc/self/status, in bytes.
std::int64_t StatusField(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  std::int64_t bytes = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      long long kilobytes = 0;
      if (std::sscanf(line + length + 1, "%lld", &kilobytes) == 1) {
        bytes = static_cast<std::int64_t>(kilobytes) * 1024;
      }
      break;
    }
  }
  std::fclose(status);
  return bytes;
}

}  // namespace

bool ResetPeakRss() {
  // Writing 5 to clear_refs resets VmHWM to the current resident set.
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (clear == nullptr) return false;
  const bool ok = std::fputs("5", clear) >= 0;
  return std::fclose(clear) == 0 && ok;
}

std::int64_t PeakRssBytes() { return StatusField("VmHWM"); }
std::int64_t CurrentRssBytes() { return StatusField("VmRSS"); }

#elif defined(_WIN32)

bool ResetPeakRss() { return false; }

std::int64_t PeakRssBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    return -1;
  }
  return static_cast<std::int64_t>(counters.PeakWorkingSetSize);
}

std::int64_t CurrentRssBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    return -1;
  }
  return static_cast<std::int64_t>(counters.WorkingSetSize);
}

#else

bool ResetPeakRss() { return false; }
std::int64_t PeakRssBytes() { return -1; }
std::int64_t CurrentRssBytes() { return -1; }

#endif

}  // namespace tolvan::bench
