// The subcommands as a user runs them, each in a fresh process, with its
// wall time and peak resident set (what `/usr/bin/time -f '%e s %M KB'`
// shows):
// - one piece (default 50,000 points x 100 sizes) through `convert IN OUT`,
//   `check -q IN`, `inspect IN`, `inspect --json IN` and `render -q IN -o
//   OUT.svg`, for this build's tool and, with --before, another build's
//   side by side, rounds interleaved; each figure the fastest and the
//   smallest of the rounds. The targets: check and inspect within 1.1 times
//   convert's time and 1.2 times its peak, render within 2 times its peak;
// - the memory limits: `convert IN OUT`, `convert IN -` (into a pipe),
//   `check -q IN`, `inspect IN` and `inspect --json IN` over pieces of 1 to
//   100 sizes, each peak less that of `tolvan --version`, against at most
//   1.5 times the input + 1 MiB below 10 sizes and below the input + 1 MiB
//   from 10 sizes.
// The standard output of every command goes into a pipe that this program
// drains; standard error to /dev/null.
//
// Usage: tolvan_bench_commands [--tool PATH] [--before PATH] [--rounds N]
//                              [--points P] [--sizes S] [--no-limits]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "processes.h"

namespace tolvan::bench {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

double Mb(std::int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}

// The best of a command's rounds: the fastest run and the smallest peak.
struct Best {
  double seconds = 1e30;
  std::int64_t peak = -1;
  bool failed = false;

  void Add(const ChildRun& run, int expected_exit) {
    if (run.peak_bytes < 0 || run.exit_code != expected_exit) failed = true;
    seconds = std::min(seconds, run.seconds);
    peak = peak < 0 ? run.peak_bytes : std::min(peak, run.peak_bytes);
  }
};

// One command of the table: its words, and the exit code it gives on a
// piece that needs conversion.
struct Command {
  const char* label;
  std::vector<std::string> words;  // IN and OUT stand for the paths.
  int exit_code;
};

std::vector<std::string> Argv(const std::string& tool,
                              const std::vector<std::string>& words,
                              const std::string& in, const std::string& out) {
  std::vector<std::string> argv = {tool};
  for (const std::string& word : words) {
    argv.push_back(word == "IN" ? in : word == "OUT" ? out : word);
  }
  return argv;
}

struct Tool {
  std::string name;
  std::string path;
};

// The table of one piece: every command of every tool, interleaved.
bool TimeCommands(const std::vector<Tool>& tools, const std::string& in,
                  std::int64_t input_bytes, int points, int sizes, int rounds) {
  const std::string out = ScratchPath("commands-out.grd");
  const std::string svg = ScratchPath("commands-out.svg");
  const std::vector<Command> commands = {
      {"convert IN OUT", {"convert", "IN", "OUT"}, 0},
      {"check -q IN", {"check", "-q", "IN"}, 1},
      {"inspect IN", {"inspect", "IN"}, 0},
      {"inspect --json IN", {"inspect", "--json", "IN"}, 0},
      {"render -q IN -o OUT.svg", {"render", "-q", "IN", "-o", "OUT"}, 0},
  };
  std::vector<std::vector<Best>> best(tools.size(),
                                      std::vector<Best>(commands.size()));
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const std::string& target = c == commands.size() - 1 ? svg : out;
      for (std::size_t t = 0; t < tools.size(); ++t) {
        best[t][c].Add(
            RunChild(Argv(tools[t].path, commands[c].words, in, target)),
            commands[c].exit_code);
      }
    }
  }

  std::printf(
      "The subcommands on a piece of %d points and %d sizes (%.1f MB), each "
      "in a fresh process;\nwall time and peak resident set, the best of %d "
      "rounds, interleaved; the ratios are to convert of the same tool.\n\n",
      points, sizes, Mb(input_bytes), rounds);
  std::printf("%-24s", "command");
  for (const Tool& tool : tools) {
    std::printf(" | %-8s %7s %7s %5s %5s", tool.name.c_str(), "s", "MB", "time",
                "peak");
  }
  std::printf("\n");
  for (std::size_t c = 0; c < commands.size(); ++c) {
    std::printf("%-24s", commands[c].label);
    for (std::size_t t = 0; t < tools.size(); ++t) {
      const Best& b = best[t][c];
      const Best& convert = best[t][0];
      std::printf(
          " | %-8s %7.3f %7.1f %5.2f %5.2f%s", "", b.seconds, Mb(b.peak),
          b.seconds / convert.seconds,
          static_cast<double>(b.peak) / static_cast<double>(convert.peak),
          b.failed ? " FAILED" : "");
    }
    std::printf("\n");
  }

  // The targets, for the last tool (this build's).
  const std::vector<Best>& after = best.back();
  bool met = true;
  for (std::size_t c = 1; c < commands.size(); ++c) {
    const double time = after[c].seconds / after[0].seconds;
    const double peak =
        static_cast<double>(after[c].peak) / static_cast<double>(after[0].peak);
    const bool render = c == commands.size() - 1;
    const bool ok =
        !after[c].failed && (render ? peak <= 2.0 : time <= 1.1 && peak <= 1.2);
    met = met && ok;
    std::printf("%s: %s %s\n", commands[c].label,
                render ? "peak at most 2 x convert's"
                       : "time at most 1.1 x and peak at most 1.2 x convert's",
                ok ? "met" : "MISSED");
  }
  return met;
}

// The target of a piece of `sizes` sizes and `input` bytes.
std::int64_t Allowed(int sizes, std::int64_t input) {
  return sizes >= 10 ? input + kMiB : input + input / 2 + kMiB;
}

// The memory limits of `tool` over `shapes`.
bool CheckLimits(const Tool& tool,
                 const std::vector<std::pair<int, int>>& shapes, int rounds) {
  const std::string out = ScratchPath("limits-out.grd");
  const std::vector<Command> commands = {
      {"convert IN OUT", {"convert", "-q", "IN", "OUT"}, 0},
      {"convert IN -", {"convert", "-q", "IN", "-"}, 0},
      {"check -q IN", {"check", "-q", "IN"}, 1},
      {"inspect IN", {"inspect", "IN"}, 0},
      {"inspect --json IN", {"inspect", "--json", "IN"}, 0},
  };
  Best base;
  for (int round = 0; round < rounds; ++round) {
    base.Add(RunChild({tool.path, "--version"}), 0);
  }
  std::printf(
      "\nMemory of %s: peak resident set less that of `tolvan --version` "
      "(%.1f MB), MB and as a share of the input; the smallest of %d "
      "rounds.\n",
      tool.name.c_str(), Mb(base.peak), rounds);
  std::printf("%-20s %8s %8s", "piece", "input", "allowed");
  for (const Command& command : commands) {
    std::printf(" | %-17s", command.label);
  }
  std::printf(" |\n");
  bool all_met = true;
  for (const auto& [points, sizes] : shapes) {
    const std::string in = ScratchPath("limits-" + std::to_string(points) +
                                       "-" + std::to_string(sizes) + ".grd");
    const std::int64_t input =
        WritePieceFile(BenchPieceOptions(points, sizes), in);
    const std::int64_t allowed = Allowed(sizes, input);
    char name[32];
    std::snprintf(name, sizeof name, "%d x %d", points, sizes);
    std::printf("%-20s %8.2f %8.2f", name, Mb(input), Mb(allowed));
    bool met = true;
    for (const Command& command : commands) {
      Best b;
      for (int round = 0; round < rounds; ++round) {
        b.Add(RunChild(Argv(tool.path, command.words, in, out)),
              command.exit_code);
      }
      const std::int64_t grown = b.peak - base.peak;
      const bool ok = !b.failed && grown < allowed;
      met = met && ok;
      std::printf(" | %7.2f %5.2f %-3s", Mb(grown),
                  static_cast<double>(grown) / static_cast<double>(input),
                  ok ? "" : "!!");
    }
    std::printf(" | %s\n", met ? "met" : "MISSED");
    all_met = all_met && met;
  }
  return all_met;
}

int Main(int argc, char** argv) {
  std::vector<Tool> tools;
  Tool tool{"after", TOLVAN_BENCH_TOOL};
  int rounds = 3;
  int points = 50000;
  int sizes = 100;
  bool limits = true;
  for (int i = 1; i < argc; ++i) {
    const auto value = [&](const char* option) -> const char* {
      if (std::strcmp(argv[i], option) != 0 || i + 1 >= argc) return nullptr;
      return argv[++i];
    };
    if (const char* path = value("--tool")) {
      tool.path = path;
    } else if (const char* before = value("--before")) {
      tools.push_back({"before", before});
    } else if (const char* n = value("--rounds")) {
      rounds = std::max(1, std::atoi(n));
    } else if (const char* p = value("--points")) {
      points = std::atoi(p);
    } else if (const char* s = value("--sizes")) {
      sizes = std::atoi(s);
    } else if (std::strcmp(argv[i], "--no-limits") == 0) {
      limits = false;
    } else {
      std::fprintf(stderr,
                   "usage: tolvan_bench_commands [--tool PATH] [--before "
                   "PATH] [--rounds N] [--points P] [--sizes S] "
                   "[--no-limits]\n");
      return 2;
    }
  }
  tools.push_back(tool);

  std::printf("Load average at the start: %s\n", LoadAverage().c_str());
  const std::string in = ScratchPath("commands.grd");
  const std::int64_t input_bytes =
      WritePieceFile(BenchPieceOptions(points, sizes), in);
  bool met = TimeCommands(tools, in, input_bytes, points, sizes, rounds);
  if (limits) {
    const std::vector<std::pair<int, int>> shapes = {
        {90000, 1}, {50000, 1}, {5000, 1}, {50000, 10}, {50000, 100}};
    for (const Tool& each : tools) {
      const bool within = CheckLimits(each, shapes, rounds);
      if (&each == &tools.back()) met = met && within;
    }
  }
  std::printf("\nLoad average at the end: %s\nTargets: %s\n",
              LoadAverage().c_str(), met ? "all met" : "some MISSED");
  return 0;
}

}  // namespace
}  // namespace tolvan::bench

int main(int argc, char** argv) { return tolvan::bench::Main(argc, argv); }
