// The process's resident-set high-water mark, the one platform-dependent
// part of the benchmarks.
#ifndef TOLVAN_BENCH_PEAK_RSS_H_
#define TOLVAN_BENCH_PEAK_RSS_H_

#include <cstdint>

namespace tolvan::bench {

// Hands freed heap memory back to the system where the C library allows it
// (glibc), so that the resident set shows what is in use.
void ReleaseFreeMemory();
// Resets the high-water mark to the current resident set, where the platform
// allows it (Linux). Returns false where it does not.
bool ResetPeakRss();
// The resident-set high-water mark in bytes, or -1 when unknown.
std::int64_t PeakRssBytes();
// The current resident set in bytes, or -1 when unknown.
std::int64_t CurrentRssBytes();

}  // namespace tolvan::bench

#endif  // TOLVAN_BENCH_PEAK_RSS_H_
