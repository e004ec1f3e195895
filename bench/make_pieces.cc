// Writes N generated grade files into a folder, for the batch benchmark.
//
// Usage: make_pieces DIR N [--points P] [--lines L] [--sizes S] [--seed X]
//
// Piece i (0-based) is generated with seed X + i and named piece-NNNNN.grd;
// the defaults make small pieces: 40 points on 2 lines, 5 sizes, seed 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/piece_generator.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: make_pieces DIR N [--points P] [--lines L] "
               "[--sizes S] [--seed X]\n");
  return 2;
}

bool ParseInt(const char* text, long long low, long long high,
              long long* value) {
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::filesystem::path dir = argv[1];
  long long count = 0;
  if (!ParseInt(argv[2], 0, 10000000, &count)) return Usage();

  tolvan::testing_support::PieceOptions options;
  options.lines = 2;
  options.total_points = 40;
  options.sizes = 5;
  long long seed = 1;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    long long value = 0;
    if (std::strcmp(argv[i], "--points") == 0 &&
        ParseInt(argv[i + 1], 1, tolvan::testing_support::kMaxGeneratedPoints,
                 &value)) {
      options.total_points = static_cast<int>(value);
    } else if (std::strcmp(argv[i], "--lines") == 0 &&
               ParseInt(argv[i + 1], 1, 100000, &value)) {
      options.lines = static_cast<int>(value);
    } else if (std::strcmp(argv[i], "--sizes") == 0 &&
               ParseInt(argv[i + 1], 1, 100, &value)) {
      options.sizes = static_cast<int>(value);
    } else if (std::strcmp(argv[i], "--seed") == 0 &&
               ParseInt(argv[i + 1], 0, INT64_MAX, &value)) {
      seed = value;
    } else {
      return Usage();
    }
  }

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_pieces: cannot create %s\n",
                 dir.string().c_str());
    return 1;
  }
  for (long long i = 0; i < count; ++i) {
    options.seed =
        static_cast<std::uint64_t>(seed) + static_cast<std::uint64_t>(i);
    const std::string text = tolvan::testing_support::GeneratePiece(options);
    char name[32];
    std::snprintf(name, sizeof name, "piece-%05lld.grd", i);
    const std::string path = (dir / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(),
                                                   file) == text.size();
    if (file == nullptr || std::fclose(file) != 0 || !ok) {
      std::fprintf(stderr, "make_pieces: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
