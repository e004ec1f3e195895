// Benchmarks of the conversion: the whole run (in memory and through files),
// every stage on its own, and the plain copy of the same bytes that the
// conversion is measured against. Each family runs over a range of piece
// sizes and fits its time to points x sizes; after the run a summary prints
// the ratios to the plain copy and how linear each family came out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "load/loader.h"
#include "model/point_list.h"
#include "model/result.h"
#include "normalise/passes.h"
#include "output/plan.h"
#include "output/writer.h"
#include "plugin/run.h"

namespace tolvan::bench {
namespace {

using Shape = std::pair<int, int>;  // Points, sizes.

// Families over the number of points (the ten lines grow with it) and over
// the number of sizes.
const std::vector<Shape> kByPoints = {
    {2500, 100}, {5000, 100}, {12500, 100}, {25000, 100}, {50000, 100}};
const std::vector<Shape> kBySizes = {
    {10000, 10}, {10000, 25}, {10000, 50}, {10000, 100}};
// The normalisation passes do not read the growth tables (but for the
// one-size extension and explicit closing), so they run on pieces of ten
// sizes, which are cheap to copy per iteration.
const std::vector<Shape> kPassesByPoints = {
    {2500, 10}, {5000, 10}, {12500, 10}, {25000, 10}, {50000, 10}};
const std::vector<Shape> kOneSizeByPoints = {
    {2500, 1}, {5000, 1}, {12500, 1}, {25000, 1}, {50000, 1}};

void Finish(benchmark::State& state, const BenchPiece& piece) {
  state.SetBytesProcessed(state.iterations() * piece.input_bytes);
  state.SetComplexityN(std::int64_t{piece.points} * piece.sizes);
  state.counters["input_MB"] = static_cast<double>(piece.input_bytes) / 1e6;
}

// --- Whole conversion and its baseline -------------------------------------

// An output string with room for the whole converted text, its pages
// already touched, so that neither the conversion nor the copy pays for
// growing it.
std::string OutputBuffer(const BenchPiece& piece) {
  std::string out(static_cast<std::size_t>(piece.output_bytes) + 4096, ' ');
  out.clear();
  return out;
}

void Convert(benchmark::State& state, const BenchPiece& piece) {
  std::string out = OutputBuffer(piece);
  for (auto _ : state) {
    LoadedDoc loaded(piece.path);
    if (LoadGradeFile(&loaded.doc) != kConverted) {
      state.SkipWithError("load failed");
    }
    const NormaliseOutcome outcome = Normalise(loaded.doc);
    if (WriteGradeFileTo(loaded.doc, PlanMode::kConverted, outcome.highest,
                         &out) != kConverted) {
      state.SkipWithError("write failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, piece);
}

void ConvertFile(benchmark::State& state, const BenchPiece& piece) {
  const std::string output = ScratchPath("convert-out.grd");
  for (auto _ : state) {
    LoadedDoc loaded(piece.path);
    loaded.run.Reset(output);
    if (LoadGradeFile(&loaded.doc) != kConverted) {
      state.SkipWithError("load failed");
    }
    if (ConvertGradeFile(&loaded.doc) != kConverted) {
      state.SkipWithError("not written");
    }
  }
  Finish(state, piece);
}

void Copy(benchmark::State& state, const BenchPiece& piece) {
  std::string out = OutputBuffer(piece);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainCopy(piece, "", &out));
  }
  Finish(state, piece);
}

void CopyFile(benchmark::State& state, const BenchPiece& piece) {
  const std::string output = ScratchPath("copy-out.grd");
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainCopy(piece, output, nullptr));
  }
  Finish(state, piece);
}

// --- Stages -----------------------------------------------------------------

void Load(benchmark::State& state, const BenchPiece& piece) {
  for (auto _ : state) {
    LoadedDoc loaded(piece.path);
    if (LoadGradeFile(&loaded.doc) != kConverted) {
      state.SkipWithError("load failed");
    }
  }
  Finish(state, piece);
}

// The passes in their order; a pass is measured on a fresh copy of the
// document as the passes before it left it.
using Pass = std::function<void(QRVGradeFile&)>;
const std::vector<std::pair<const char*, Pass>>& Passes() {
  static const std::vector<std::pair<const char*, Pass>> passes = {
      {"Pass1_ExtendOneSize", [](QRVGradeFile& doc) { ExtendOneSize(doc); }},
      {"Pass2_RemoveNearDuplicates",
       [](QRVGradeFile& doc) { RemoveNearDuplicates(doc); }},
      {"Pass3_SetStartAndEndPoints",
       [](QRVGradeFile& doc) { SetStartAndEndPoints(doc); }},
      {"Pass4_CloseExplicitly",
       [](QRVGradeFile& doc) { CloseExplicitly(doc); }},
      {"Pass5_MarkCorners", [](QRVGradeFile& doc) { MarkCorners(doc); }},
      {"Pass6_ScanForChanges",
       [](QRVGradeFile& doc) {
         int highest = 0;
         benchmark::DoNotOptimize(ScanForChanges(doc, &highest));
       }},
  };
  return passes;
}

void RunPass(benchmark::State& state, const BenchPiece& piece,
             std::size_t pass) {
  auto prepared = LoadOrDie(piece.path);
  for (std::size_t i = 0; i < pass; ++i) Passes()[i].second(prepared->doc);
  const Pass& measured = Passes()[pass].second;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = CloneDoc(*prepared);
    state.ResumeTiming();
    measured(doc->doc);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  Finish(state, piece);
}

void NormaliseAll(benchmark::State& state, const BenchPiece& piece) {
  auto prepared = LoadOrDie(piece.path);
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = CloneDoc(*prepared);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Normalise(doc->doc));
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  Finish(state, piece);
}

std::unique_ptr<LoadedDoc> Normalised(const BenchPiece& piece, int* highest) {
  auto loaded = LoadOrDie(piece.path);
  *highest = Normalise(loaded->doc).highest;
  return loaded;
}

void Plan(benchmark::State& state, const BenchPiece& piece) {
  int highest = 0;
  auto loaded = Normalised(piece, &highest);
  for (auto _ : state) {
    const OutputPlan plan(loaded->doc);
    benchmark::DoNotOptimize(plan.RuleCount());
  }
  Finish(state, piece);
}

// The growth of every promoted point in every size, as the writer asks for
// it: point by point, all sizes of one point in a row.
void Interpolate(benchmark::State& state, const BenchPiece& piece) {
  int highest = 0;
  auto loaded = Normalised(piece, &highest);
  const QRVGradeFile& doc = loaded->doc;
  const OutputPlan plan(doc);
  std::vector<std::pair<std::size_t, std::size_t>> promoted;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    for (std::size_t i = 0; i < doc.lines[l]->points.size(); ++i) {
      if (plan.Role(l, i) == OutputRole::kPromoted) promoted.emplace_back(l, i);
    }
  }
  for (auto _ : state) {
    for (const auto& [l, i] : promoted) {
      for (int size = 1; size <= doc.size_count; ++size) {
        OutputPosition position;
        if (!plan.Position(l, i, size, &position)) {
          state.SkipWithError("position out of range");
        }
        benchmark::DoNotOptimize(position);
      }
    }
  }
  state.counters["promoted"] = static_cast<double>(promoted.size());
  Finish(state, piece);
}

void Write(benchmark::State& state, const BenchPiece& piece) {
  int highest = 0;
  auto loaded = Normalised(piece, &highest);
  std::string out = OutputBuffer(piece);
  for (auto _ : state) {
    if (WriteGradeFileTo(loaded->doc, PlanMode::kConverted, highest, &out) !=
        kConverted) {
      state.SkipWithError("write failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["output_MB"] = static_cast<double>(out.size()) / 1e6;
  Finish(state, piece);
}

// --- Registration
// -------------------------------------------------------------

using BenchFn = std::function<void(benchmark::State&, const BenchPiece&)>;

void Register(const std::string& name, const std::vector<Shape>& shapes,
              const std::string& family, BenchFn fn, bool per_copy) {
  auto* bench = benchmark::RegisterBenchmark(
      (name + "/" + family).c_str(), [fn](benchmark::State& state) {
        const BenchPiece& piece = GetPiece(static_cast<int>(state.range(0)),
                                           static_cast<int>(state.range(1)));
        fn(state, piece);
      });
  for (const auto& [points, sizes] : shapes) bench->Args({points, sizes});
  bench->ArgNames({"points", "sizes"})
      ->Unit(benchmark::kMillisecond)
      ->Complexity(benchmark::oN);
  // Benchmarks that copy a document per iteration outside the timing spend
  // most of their wall time copying, however short the measured part; a
  // fixed count keeps the run short. (Pausing the timer costs well under a
  // microsecond, against some 20 microseconds for the quickest pass on the
  // smallest piece.)
  if (per_copy) bench->Iterations(30);
}

void RegisterAll() {
  for (const auto* shapes : {&kByPoints, &kBySizes}) {
    const std::string family = shapes == &kByPoints ? "by_points" : "by_sizes";
    Register("Copy", *shapes, family, Copy, false);
    Register("Convert", *shapes, family, Convert, false);
    Register("CopyFile", *shapes, family, CopyFile, false);
    Register("ConvertFile", *shapes, family, ConvertFile, false);
    Register("Load", *shapes, family, Load, false);
    Register("Plan", *shapes, family, Plan, false);
    Register("Interpolate", *shapes, family, Interpolate, false);
    Register("Write", *shapes, family, Write, false);
  }
  Register("Normalise", kPassesByPoints, "by_points", NormaliseAll, true);
  for (std::size_t pass = 0; pass < Passes().size(); ++pass) {
    Register(
        Passes()[pass].first, pass == 0 ? kOneSizeByPoints : kPassesByPoints,
        "by_points",
        [pass](benchmark::State& state, const BenchPiece& piece) {
          RunPass(state, piece, pass);
        },
        true);
  }
}

// --- Summary ----------------------------------------------------------------

// Keeps every run's time per iteration and every family's fit, and prints
// them as the console reporter does (without colours).
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}

  struct Timing {
    double seconds = 0;  // Real time per iteration.
    std::int64_t n = 0;
  };
  struct Fit {
    double rms = -1;  // Normalised root mean square of the O(N) fit.
  };

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred) continue;
      const std::string family = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "RMS") {
          fits_[family].rms = run.GetAdjustedRealTime();
        }
        continue;
      }
      // With repetitions the fastest one counts: on a shared machine the
      // others mostly measure the neighbours.
      const double seconds =
          run.real_accumulated_time / static_cast<double>(run.iterations);
      const auto keep_fastest = [seconds](double& kept) {
        if (kept <= 0 || seconds < kept) kept = seconds;
      };
      Timing& timing = timings_[run.benchmark_name()];
      timing.n = run.complexity_n;
      keep_fastest(timing.seconds);
      keep_fastest(by_family_[family][run.complexity_n]);
    }
    ConsoleReporter::ReportRuns(reports);
  }

  // The time per iteration of `name`, or a negative value.
  double Seconds(const std::string& name) const {
    const auto found = timings_.find(name);
    return found == timings_.end() ? -1 : found->second.seconds;
  }

  void PrintSummary() const {
    std::printf(
        "\nRatios to the plain copy of the same bytes "
        "(time / time of Copy with the same arguments):\n");
    std::printf("  %-36s %9s %9s %9s %9s %9s\n", "piece", "Convert", "ConvFile",
                "Load", "Interp", "Write");
    for (const auto* shapes : {&kByPoints, &kBySizes}) {
      const char* family = shapes == &kByPoints ? "by_points" : "by_sizes";
      for (const auto& [points, sizes] : *shapes) {
        const std::string args = std::string("/") + family +
                                 "/points:" + std::to_string(points) +
                                 "/sizes:" + std::to_string(sizes);
        const double copy = Seconds("Copy" + args);
        const double copy_file = Seconds("CopyFile" + args);
        if (copy <= 0) continue;
        const auto ratio = [&](const std::string& name, double base) {
          const double t = Seconds(name + args);
          return t > 0 && base > 0 ? t / base : NAN;
        };
        std::printf("  %-36s %9.2f %9.2f %9.2f %9.2f %9.2f\n", args.c_str() + 1,
                    ratio("Convert", copy), ratio("ConvertFile", copy_file),
                    ratio("Load", copy), ratio("Interpolate", copy),
                    ratio("Write", copy));
      }
    }

    const std::string target = "/by_points/points:50000/sizes:100";
    const double copy = Seconds("Copy" + target);
    const double convert = Seconds("Convert" + target);
    const double copy_file = Seconds("CopyFile" + target);
    const double convert_file = Seconds("ConvertFile" + target);
    if (copy > 0 && convert > 0) {
      std::printf(
          "\nTarget: 50,000 points, 100 sizes, conversion in memory at most "
          "1.3x the plain copy:\n  %.2fx (%s)",
          convert / copy, convert / copy <= 1.3 ? "met" : "MISSED");
      if (copy_file > 0 && convert_file > 0) {
        std::printf("; through files %.2fx", convert_file / copy_file);
      }
      std::printf("\n");
    }

    std::printf(
        "\nLinearity (time per unit of N = points x sizes, largest N "
        "against smallest; 1.00 is linear; 2N/N: the largest time ratio of "
        "two pieces of which one has twice the N of the other):\n");
    std::printf("  %-40s %10s %10s %8s %8s %8s\n", "family", "ns/N small",
                "ns/N large", "growth", "2N/N", "O(N) rms");
    double worst_doubling = 0;
    for (const auto& [family, runs] : by_family_) {
      // Keyed by N: the first is the smallest piece, the last the largest.
      if (runs.size() < 2 || runs.begin()->first <= 0) continue;
      const auto& [small_n, small_seconds] = *runs.begin();
      const auto& [large_n, large_seconds] = *runs.rbegin();
      const double small = small_seconds * 1e9 / static_cast<double>(small_n);
      const double large = large_seconds * 1e9 / static_cast<double>(large_n);
      double doubling = NAN;
      for (const auto& [n, seconds] : runs) {
        const auto twice = runs.find(2 * n);
        if (twice == runs.end()) continue;
        const double ratio = twice->second / seconds;
        if (std::isnan(doubling) || ratio > doubling) doubling = ratio;
      }
      if (family.rfind("Convert/", 0) == 0 && !std::isnan(doubling)) {
        worst_doubling = std::max(worst_doubling, doubling);
      }
      const auto fit = fits_.find(family);
      std::printf("  %-40s %10.3f %10.3f %8.2f %8.2f %7.0f%%\n", family.c_str(),
                  small, large, large / small, doubling,
                  fit == fits_.end() ? NAN : fit->second.rms * 100);
    }
    if (worst_doubling > 0) {
      std::printf(
          "\nTarget: twice the points x sizes at most 2.2x the time "
          "(Convert): %.2fx (%s)\n",
          worst_doubling, worst_doubling <= 2.2 ? "met" : "MISSED");
    }
  }

 private:
  std::map<std::string, Timing> timings_;
  // Family -> N -> fastest time per iteration.
  std::map<std::string, std::map<std::int64_t, double>> by_family_;
  std::map<std::string, Fit> fits_;
};

}  // namespace
}  // namespace tolvan::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tolvan::bench::RegisterAll();
  tolvan::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
