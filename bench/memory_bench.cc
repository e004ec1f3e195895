// Peak memory of one conversion against the size of its input file. The
// global operator new is replaced by one that counts the bytes in use, so
// the peak heap of a conversion is exact; the resident set's high-water
// mark (where the platform can reset it) is printed beside it.
//
// Usage: tolvan_bench_memory [POINTS SIZES]...   (default: a range of pieces)
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "load/loader.h"
#include "model/result.h"
#include "normalise/passes.h"
#include "output/writer.h"
#include "peak_rss.h"
#include "plugin/run.h"

namespace {

std::atomic<std::int64_t> g_in_use{0};
std::atomic<std::int64_t> g_peak{0};

// Every block carries its size in a header of the strictest fundamental
// alignment, so that the pointer handed out keeps that alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) noexcept {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  const std::int64_t now = g_in_use.fetch_add(static_cast<std::int64_t>(size)) +
                           static_cast<std::int64_t>(size);
  std::int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  g_in_use.fetch_sub(
      static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block)));
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  void* pointer = Allocate(size == 0 ? 1 : size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size == 0 ? 1 : size);
}
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}

namespace tolvan::bench {
namespace {

struct Peak {
  std::int64_t heap = 0;  // Bytes above what was in use before.
  std::int64_t rss = -1;  // Resident-set growth, -1 when unknown.
};

// Runs `conversion` and returns its peak memory.
template <typename Conversion>
Peak Measure(Conversion conversion) {
  const std::int64_t before = g_in_use.load();
  g_peak.store(before);
  ReleaseFreeMemory();
  const bool rss_known = ResetPeakRss();
  const std::int64_t rss_before = CurrentRssBytes();
  conversion();
  Peak peak;
  peak.heap = g_peak.load() - before;
  if (rss_known && rss_before >= 0) {
    const std::int64_t rss_peak = PeakRssBytes();
    if (rss_peak >= 0) peak.rss = rss_peak - rss_before;
  }
  return peak;
}

double Mb(std::int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

int Main(int argc, char** argv) {
  std::vector<std::pair<int, int>> shapes;
  for (int i = 1; i + 1 < argc; i += 2) {
    shapes.emplace_back(std::atoi(argv[i]), std::atoi(argv[i + 1]));
  }
  if (shapes.empty()) {
    shapes = {{5000, 100},  {12500, 100}, {25000, 100},
              {50000, 100}, {50000, 10},  {50000, 1}};
  }

  std::printf(
      "Peak memory of one conversion, against the size of its input file.\n"
      "heap: bytes held through operator new at the peak, above those held "
      "before;\nrss: growth of the resident set's high-water mark.\n\n");
  std::printf("%-22s %9s | %-21s | %s\n", "", "", "file to file",
              "file to memory");
  std::printf("%-22s %9s | %9s %5s %5s | %9s %5s %5s\n", "piece", "input MB",
              "heap MB", "/in", "rss", "heap MB", "/in", "rss");
  bool target_met = true;
  bool target_seen = false;
  for (const auto& [points, sizes] : shapes) {
    const BenchPiece& piece = GetPiece(points, sizes);
    const double input = static_cast<double>(piece.input_bytes);

    const Peak to_file = Measure([&piece] {
      LoadedDoc loaded(piece.path);
      if (LoadGradeFile(&loaded.doc) != kConverted) Die("load failed");
      if (ConvertGradeFile(&loaded.doc) != kConverted) Die("conversion failed");
    });
    const Peak to_memory = Measure([&piece] {
      LoadedDoc loaded(piece.path);
      if (LoadGradeFile(&loaded.doc) != kConverted) Die("load failed");
      const NormaliseOutcome outcome = Normalise(loaded.doc);
      std::string out;
      if (WriteGradeFileTo(loaded.doc, PlanMode::kConverted, outcome.highest,
                           &out) != kConverted) {
        Die("write failed");
      }
    });

    const auto rss_text = [input](const Peak& peak) {
      char text[16];
      if (peak.rss < 0) return std::string("-");
      std::snprintf(text, sizeof text, "%.2f",
                    static_cast<double>(peak.rss) / input);
      return std::string(text);
    };
    char name[32];
    std::snprintf(name, sizeof name, "points:%d/sizes:%d", points, sizes);
    std::printf("%-22s %9.2f | %9.2f %5.2f %5s | %9.2f %5.2f %5s\n", name,
                Mb(piece.input_bytes), Mb(to_file.heap),
                static_cast<double>(to_file.heap) / input,
                rss_text(to_file).c_str(), Mb(to_memory.heap),
                static_cast<double>(to_memory.heap) / input,
                rss_text(to_memory).c_str());
    // Below the input + 1 MiB from 10 sizes, 1.5 times the input + 1 MiB
    // below that.
    const std::int64_t allowed = piece.input_bytes +
                                 (sizes >= 10 ? 0 : piece.input_bytes / 2) +
                                 (std::int64_t{1} << 20);
    target_seen = true;
    target_met = target_met && to_file.heap < allowed;
  }
  std::printf(
      "\n/in: the peak as a share of the input file's size; rss: the "
      "same for the resident set.\nThe in-memory conversion also "
      "holds its whole output text, which is larger than the input.\n"
      "tolvan_bench_rss measures the resident set of whole runs in fresh "
      "processes.\n");
  if (target_seen) {
    std::printf(
        "\nTarget: peak heap of the file conversion below the input + 1 MiB "
        "(10 sizes or more), at most 1.5 times the input + 1 MiB (fewer): "
        "%s\n",
        target_met ? "met" : "MISSED");
  }
  return 0;
}

}  // namespace
}  // namespace tolvan::bench

int main(int argc, char** argv) { return tolvan::bench::Main(argc, argv); }
