// Runs cut short with real signals: the built tool converting a large
// generated piece is signalled once its temporary file exists, a batch once
// it committed some outputs and converts others, and must remove its
// temporary files and end by the same signal, leaving every old output (or
// a whole new one), the old log and the log's .partial file. After SIGKILL,
// which nothing survives, the next run sweeps up what the dead process left,
// and only that.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dead_process.h"
#include "output/replace_file.h"
#include "support/fault_platform.h"
#include "support/test_support.h"
#include "tool_process.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using cli_testing::DeadProcess;
using cli_testing::HoldsTemporary;
using cli_testing::RunTool;
using cli_testing::TemporariesUnder;
using cli_testing::TemporaryFileName;
using cli_testing::ToolOptions;
using cli_testing::ToolProcess;
using cli_testing::ToolResult;
using testing_support::GrowthLine;
using testing_support::HeaderLine;
using testing_support::kOldOutput;
using testing_support::kTerminator;
using testing_support::PointLine;
using testing_support::ReadFileBytes;
using testing_support::SizeNamesLine;
using testing_support::SizeTableLine;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// An open line of `points` graded points with `sizes` sizes: points times
// sizes growth records. The first point is numbered 0, so the file needs
// conversion.
std::string LargePiece(int points, int sizes) {
  std::string text = HeaderLine("LARGE") + "\n";
  for (int i = 0; i < points; ++i) {
    text += PointLine()
                .Number(i)
                .Rule(i + 1)
                .At(i * 10, (i % 7) * 10)
                .Type('A')
                .Class("INTER")
                .Closure(i + 1 == points ? "OPEN" : "NO")
                .Build() +
            "\n";
  }
  text += kTerminator + "\n" + SizeTableLine(sizes) + "\n";
  std::vector<std::string> names;
  for (int s = 0; s < sizes; ++s) names.push_back(std::to_string(10 + 2 * s));
  for (std::size_t first = 0; first < names.size(); first += 10) {
    const auto end = names.begin() + static_cast<std::ptrdiff_t>(
                                         std::min(first + 10, names.size()));
    text += SizeNamesLine(
                {names.begin() + static_cast<std::ptrdiff_t>(first), end}) +
            "\n";
  }
  for (int s = 0; s < sizes; ++s) {
    for (int i = 0; i < points; ++i) {
      text += GrowthLine(i, i + 1, names[static_cast<std::size_t>(s)],
                         i * 10 + s, (i % 7) * 10 + s) +
              "\n";
    }
  }
  return text;
}

// Polls until `ready` holds or the process ended; true in the first case.
template <typename Ready>
bool WaitUntil(ToolProcess& process, const Ready& ready) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    if (process.Finished()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

class InterruptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    large_ = new TempDir;
    large_->Write("large.grd", LargePiece(20000, 60));
    large_->Write("medium.grd", LargePiece(2000, 20));
    ToolOptions options;
    options.cwd = large_->path().string();
    ASSERT_EQ(
        RunTool({"convert", "medium.grd", "medium.out.grd"}, options).exit_code,
        0);
  }
  static void TearDownTestSuite() {
    delete large_;
    large_ = nullptr;
  }

  static std::string Large() { return large_->Path("large.grd"); }
  static std::string Medium() { return large_->Path("medium.grd"); }
  static std::string MediumConverted() {
    return ReadFileBytes(large_->Path("medium.out.grd"));
  }

  ToolOptions InDir() const {
    ToolOptions options;
    options.cwd = dir_.path().string();
    return options;
  }

  static TempDir* large_;
  TempDir dir_;
};

TempDir* InterruptTest::large_ = nullptr;

TEST_F(InterruptTest, ConvertRemovesItsTemporaryFileOnEachSignal) {
  const std::string out = dir_.Path("out.grd");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    WriteFileBytes(out, kOldOutput);
    ToolProcess process({"convert", Large(), out}, InDir());
    ASSERT_TRUE(WaitUntil(process, [&] {
      return HoldsTemporary(dir_.path().string());
    })) << "the conversion ended before its temporary file was seen";
    process.Signal(signal);
    const ToolResult run = process.Wait();
    // Ended by the signal itself, which a shell shows as 128 + its number.
    EXPECT_EQ(run.signal, signal) << run.exit_code << " " << run.err;
    EXPECT_FALSE(HoldsTemporary(dir_.path().string()));
    EXPECT_EQ(ReadFileBytes(out), kOldOutput);
  }
}

// A batch cut short by a signal, SIGKILL included, while its groups of
// outputs are being committed (the medium pieces come first and are
// committed while the large one, last in the order of paths, is still being
// converted): every output holds its old bytes or the whole new file (the
// odd ones had old outputs, the even ones none), each file the partial log
// records is whole at its place, the old log stays, and only SIGKILL may
// leave temporary files, which the next run sweeps as it finishes the work.
TEST_F(InterruptTest, BatchLeavesOldOrWholeNewOutputsAndTheOldLog) {
  struct Output {
    std::string path;
    const std::string* converted;  // Its whole new bytes.
    bool old;                      // It had an old output.
  };
  const std::string medium = MediumConverted();
  ASSERT_EQ(RunTool({"convert", Large(), "large.out.grd"}, InDir()).exit_code,
            0);
  const std::string large = ReadFileBytes(dir_.Path("large.out.grd"));
  fs::create_directories(dir_.path() / "src/sub");
  std::map<std::string, Output> outputs;  // By their place under out/.
  for (int i = 0; i < 24; ++i) {
    const std::string relative =
        std::string(i % 4 < 2 ? "" : "sub/") + "m" + std::to_string(i) + ".grd";
    fs::copy_file(Medium(), dir_.path() / "src" / relative);
    outputs[relative] = {dir_.Path("out/" + relative), &medium, i % 2 == 1};
  }
  fs::create_symlink(Large(), dir_.path() / "src/sub/z-large.grd");
  outputs["sub/z-large.grd"] = {dir_.Path("out/sub/z-large.grd"), &large,
                                false};
  const std::string log = dir_.Path("log.jsonl");
  const std::string partial = log + ".partial";
  WriteFileBytes(log, "THE OLD LOG\n");
  for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    // A group's syncfs also waits for what other programs write, so on a
    // busy machine the first record may come late: the run is tried again
    // when it ended before the signal came.
    ToolResult run;
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      std::error_code ec;
      fs::remove_all(dir_.path() / "out", ec);
      fs::remove(partial, ec);
      fs::create_directories(dir_.path() / "out/sub");
      for (const auto& [relative, output] : outputs) {
        if (output.old) WriteFileBytes(output.path, kOldOutput);
      }
      ToolProcess process(
          {"batch", "-q", "-j", "4", "--log", "log.jsonl", "src", "out"},
          InDir());
      // Once some group was committed (a file's record follows the run
      // record) and the rest is still at work.
      const bool seen = WaitUntil(process, [&] {
        const std::string records =
            testing_support::ReadBytes(partial).value_or("");
        return std::count(records.begin(), records.end(), '\n') >= 2 &&
               records.back() == '\n';
      });
      process.Signal(signal);
      run = process.Wait();
      caught = seen && run.signal != 0;
    }
    ASSERT_TRUE(caught) << "the batch was never seen at work";
    EXPECT_EQ(run.signal, signal) << run.exit_code << " " << run.err;
    if (signal != SIGKILL) {
      EXPECT_EQ(TemporariesUnder(dir_.path().string()),
                std::vector<std::string>());
    }
    EXPECT_EQ(ReadFileBytes(log), "THE OLD LOG\n");
    // The run record, with no duration yet, then the records of the files
    // that finished, each file whole at its place.
    std::istringstream records(ReadFileBytes(partial));
    std::string first;
    ASSERT_TRUE(std::getline(records, first));
    const nlohmann::json run_record = nlohmann::json::parse(first);
    EXPECT_TRUE(run_record["run"]["seconds"].is_null()) << first;
    EXPECT_EQ(run_record["run"]["jobs"], 4);
    for (std::string line; std::getline(records, line);) {
      const nlohmann::json record = nlohmann::json::parse(line);
      EXPECT_EQ(record["outcome"], "converted");
      const std::string destination = record["destination"];
      ASSERT_EQ(destination.substr(0, 4), "out/");
      const auto found = outputs.find(destination.substr(4));
      ASSERT_NE(found, outputs.end()) << destination;
      EXPECT_TRUE(ReadFileBytes(found->second.path) == *found->second.converted)
          << destination << " is not whole";
    }
    // Nothing at a final name but old outputs and whole new ones.
    for (const auto& [relative, output] : outputs) {
      if (!output.old && !fs::exists(output.path)) continue;
      const std::string bytes = ReadFileBytes(output.path);
      EXPECT_TRUE(bytes == *output.converted ||
                  (output.old && bytes == kOldOutput))
          << relative << " holds " << bytes.size() << " bytes";
    }
    // The same command again finishes the work and leaves no temporary
    // file: SIGKILL may have come while the log itself was being replaced,
    // and the log's folder is swept by a run that writes a log there.
    EXPECT_EQ(
        RunTool({"batch", "-q", "-j", "4", "--log", "log.jsonl", "src", "out"},
                InDir())
            .exit_code,
        0);
    EXPECT_EQ(TemporariesUnder(dir_.path().string()),
              std::vector<std::string>());
    for (const auto& [relative, output] : outputs) {
      EXPECT_TRUE(ReadFileBytes(output.path) == *output.converted) << relative;
    }
    WriteFileBytes(log, "THE OLD LOG\n");
  }
}

TEST_F(InterruptTest, TheNextRunSweepsWhatAKilledProcessLeft) {
  const std::string out = dir_.Path("out.grd");
  ToolProcess process({"convert", Large(), out}, InDir());
  ASSERT_TRUE(
      WaitUntil(process, [&] { return HoldsTemporary(dir_.path().string()); }));
  process.Signal(SIGKILL);
  EXPECT_EQ(process.Wait().signal, SIGKILL);
  const std::vector<std::string> left = TemporariesUnder(dir_.path().string());
  ASSERT_EQ(left.size(), 1u);

  // Beside it: a temporary of a dead process of ours, and three that are not
  // ours to remove: another host's, a live process's (this test's), and
  // (as root) one of another user.
  const std::string& host = TemporaryHostId();
  const std::string dead = TemporaryFileName(host, DeadProcess());
  const std::string other_host = TemporaryFileName("0123456789abcdef", 12345);
  const std::string alive = TemporaryFileName(host, getpid());
  const std::string foreign = TemporaryFileName(host, DeadProcess());
  for (const std::string& name : {dead, other_host, alive}) {
    WriteFileBytes(dir_.Path(name), "left behind\n");
  }
  const bool as_root = testing_support::RunningAsRoot();
  if (as_root) {
    WriteFileBytes(dir_.Path(foreign), "left behind\n");
    ASSERT_EQ(chown(dir_.Path(foreign).c_str(), 65534, 65534), 0);
  }

  fs::copy_file(testing_support::FixturePath("e2e/road.grd"),
                dir_.path() / "road.grd");
  ASSERT_EQ(RunTool({"convert", "road.grd", "road.out.grd"}, InDir()).exit_code,
            0);
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_FALSE(fs::exists(dir_.Path(dead)));
  EXPECT_TRUE(fs::exists(dir_.Path(other_host)));
  EXPECT_TRUE(fs::exists(dir_.Path(alive)));
  if (as_root) {
    EXPECT_TRUE(fs::exists(dir_.Path(foreign)));
  }
  EXPECT_FALSE(fs::exists(out));  // The killed run never got that far.
}

TEST_F(InterruptTest, BatchSweepsEveryOutputFolderItWritesTo) {
  fs::create_directories(dir_.path() / "src/a");
  fs::copy_file(testing_support::FixturePath("e2e/road.grd"),
                dir_.path() / "src/a/road.grd");
  fs::create_directories(dir_.path() / "out/a");
  WriteFileBytes(dir_.Path("out/.tolvan-batch"), "");
  const std::string dead = TemporaryFileName(TemporaryHostId(), DeadProcess());
  WriteFileBytes(dir_.Path("out/a/" + dead), "");
  WriteFileBytes(dir_.Path("out/" + dead), "");  // Not written to: kept.
  ASSERT_EQ(RunTool({"batch", "-q", "src", "out"}, InDir()).exit_code, 0);
  EXPECT_FALSE(fs::exists(dir_.Path("out/a/" + dead)));
  EXPECT_TRUE(fs::exists(dir_.Path("out/" + dead)));
}

}  // namespace
}  // namespace tolvan::cli
