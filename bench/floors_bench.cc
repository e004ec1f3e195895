// One conversion through the plug-in against two floors that move the same
// bytes, measured in one run: a plain line-by-line stdio copy and a block
// copy (1 MiB reads and writes). Every floor reads the whole input and
// writes as many bytes as the conversion writes, to a temporary file that it
// flushes to disk and renames over its output, as the conversion does; so
// the ratios compare the code, not the disk.
//
// Usage: tolvan_bench_floors [--plugin PATH] [--points P] [--sizes S]
//                            [--rounds N] [--only convert|line|block]
// Defaults: the plug-in of this build, 50,000 points, 100 sizes, 7 rounds.
// The three runs alternate within each round; the fastest of each counts.
// --only runs one of them (for a profile: perf record -g ...).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace tolvan::bench {
namespace {

using Clock = std::chrono::steady_clock;
using GradeMain = int (*)(const char*, const char*, int);

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Flushes `file` to disk, closes it and renames `temporary` over `target`.
void Finish(std::FILE* file, const std::string& temporary,
            const std::string& target) {
  if (std::fflush(file) != 0 || fsync(fileno(file)) != 0 ||
      std::fclose(file) != 0 ||
      std::rename(temporary.c_str(), target.c_str()) != 0) {
    Die("cannot finish " + temporary);
  }
}

std::FILE* OpenOrDie(const std::string& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) Die("cannot open " + path);
  return file;
}

// fgets every input line and writes it with fputs; once the input ends,
// its last line is written again until the output holds `bytes` bytes (the
// last one cut to fit), as the record-layer Copy of tolvan_bench does.
void LineCopy(const std::string& input, const std::string& output,
              std::int64_t bytes) {
  const std::string temporary = output + ".tmp";
  std::FILE* in = OpenOrDie(input, "rb");
  std::FILE* out = OpenOrDie(temporary, "wb");
  char line[256] = "\n";
  std::int64_t left = bytes;
  bool more = true;
  while (left > 0) {
    if (more) more = std::fgets(line, sizeof line, in) != nullptr;
    const auto length = static_cast<std::int64_t>(std::strlen(line));
    if (length <= left) {
      std::fputs(line, out);
    } else {
      std::fwrite(line, 1, static_cast<std::size_t>(left), out);
    }
    left -= std::min(length, left);
  }
  while (more) more = std::fgets(line, sizeof line, in) != nullptr;
  std::fclose(in);
  Finish(out, temporary, output);
}

// 1 MiB freads and fwrites; once the input ends, its last block is written
// again until the output holds `bytes` bytes.
void BlockCopy(const std::string& input, const std::string& output,
               std::int64_t bytes, std::vector<char>& block) {
  const std::string temporary = output + ".tmp";
  std::FILE* in = OpenOrDie(input, "rb");
  std::FILE* out = OpenOrDie(temporary, "wb");
  std::int64_t left = bytes;
  std::size_t got = 0;
  bool more = true;
  while (left > 0) {
    if (more) {
      const std::size_t read = std::fread(block.data(), 1, kBlock, in);
      if (read > 0) got = read;
      more = read == kBlock;
    }
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(
        left, static_cast<std::int64_t>(std::max<std::size_t>(got, 1))));
    if (std::fwrite(block.data(), 1, chunk, out) != chunk) Die("write failed");
    left -= static_cast<std::int64_t>(chunk);
  }
  while (more) more = std::fread(block.data(), 1, kBlock, in) == kBlock;
  std::fclose(in);
  Finish(out, temporary, output);
}

// Wall time and the process's CPU time (user and system).
struct Stamp {
  Clock::time_point wall = Clock::now();
  double cpu = CpuSeconds();

  static double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) +
             static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
};

struct Timing {
  double wall = 1e30;
  double cpu = 1e30;
  void Keep(const Stamp& start) {
    const Stamp end;
    wall = std::min(
        wall, std::chrono::duration<double>(end.wall - start.wall).count());
    cpu = std::min(cpu, end.cpu - start.cpu);
  }
};

int Main(int argc, char** argv) {
  std::string plugin = TOLVAN_BENCH_PLUGIN;
  int points = 50000;
  int sizes = 100;
  int rounds = 7;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--plugin") {
      plugin = argv[i + 1];
    } else if (flag == "--points") {
      points = std::atoi(argv[i + 1]);
    } else if (flag == "--sizes") {
      sizes = std::atoi(argv[i + 1]);
    } else if (flag == "--only") {
      only = argv[i + 1];
    } else if (flag == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr,
                   "usage: tolvan_bench_floors [--plugin PATH] [--points P] "
                   "[--sizes S] [--rounds N] [--only convert|line|block]\n");
      return 2;
    }
  }
  void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) Die(std::string("cannot load ") + dlerror());
  const auto grade_main =
      reinterpret_cast<GradeMain>(dlsym(library, "QRVGradeMain"));
  if (grade_main == nullptr) Die("no QRVGradeMain in " + plugin);

  const BenchPiece& piece = GetPiece(points, sizes);
  const std::string converted = ScratchPath("floors-converted.grd");
  const std::string copied = ScratchPath("floors-copied.grd");
  std::vector<char> block(kBlock);
  std::printf(
      "Plug-in %s\npiece points:%d/sizes:%d, %.1f MB in, %.1f MB out, "
      "%d rounds\n\n",
      plugin.c_str(), points, sizes,
      static_cast<double>(piece.input_bytes) / 1e6,
      static_cast<double>(piece.output_bytes) / 1e6, rounds);

  Timing convert;
  Timing line;
  Timing block_copy;
  const auto runs = [&only](const char* name) {
    return only.empty() || only == name;
  };
  for (int round = 1; round <= rounds; ++round) {
    if (runs("convert")) {
      const Stamp start;
      if (grade_main(piece.path.c_str(), converted.c_str(), 0) != 1) {
        Die("the plug-in did not convert " + piece.path);
      }
      convert.Keep(start);
    }
    if (runs("line")) {
      const Stamp start;
      LineCopy(piece.path, copied, piece.output_bytes);
      line.Keep(start);
    }
    if (runs("block")) {
      const Stamp start;
      BlockCopy(piece.path, copied, piece.output_bytes, block);
      block_copy.Keep(start);
    }
  }
  if (!only.empty()) return 0;
  const double moved =
      static_cast<double>(piece.input_bytes + piece.output_bytes) / 1e9;
  std::printf("%-12s %10s %10s %12s\n", "fastest", "wall s", "cpu s",
              "GB/s in+out");
  for (const auto& [name, timing] :
       {std::pair<const char*, const Timing&>{"convert", convert},
        {"line copy", line},
        {"block copy", block_copy}}) {
    std::printf("%-12s %10.4f %10.4f %12.2f\n", name, timing.wall, timing.cpu,
                moved / timing.wall);
  }
  std::printf(
      "\nTarget: conversion at most 1.2x the line copy: %.2fx (%s); at most "
      "2.5x the block copy: %.2fx (%s)\n(cpu time: %.2fx the line copy, %.2fx "
      "the block copy)\n",
      convert.wall / line.wall,
      convert.wall <= 1.2 * line.wall ? "met" : "MISSED",
      convert.wall / block_copy.wall,
      convert.wall <= 2.5 * block_copy.wall ? "met" : "MISSED",
      convert.cpu / line.cpu, convert.cpu / block_copy.cpu);
  dlclose(library);
  return 0;
}

}  // namespace
}  // namespace tolvan::bench

int main(int argc, char** argv) { return tolvan::bench::Main(argc, argv); }
