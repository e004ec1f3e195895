// The exports called from many threads at once, as a host with threads of
// its own would call them: each call runs as it would alone, with the result
// and the output of its own input, and nothing is left behind.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/test_support.h"
#include "tolvan/tolvan.h"

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using testing_support::FixturePath;
using testing_support::FolderEntries;
using testing_support::ReadFileBytes;
using testing_support::ReadTextFile;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

struct Conversion {
  const char* input;     // A fixture of tests/fixtures/e2e.
  int result;            // What QRVGradeMain returns for it.
  const char* expected;  // The output's fixture; null: no output written.
};

// Files that convert, one that needs no conversion and one that cannot be
// read, so that the threads' runs differ in result, messages and output.
constexpr Conversion kConversions[] = {
    {"road.grd", TOLVAN_RESULT_CONVERTED, "road.out.grd"},
    {"worked.grd", TOLVAN_RESULT_CONVERTED, "worked.out.grd"},
    {"worked_average.grd", TOLVAN_RESULT_CONVERTED, "worked_average.out.grd"},
    {"worked_g.grd", TOLVAN_RESULT_CONVERTED, "worked_g.out.grd"},
    {"open_line.grd", TOLVAN_RESULT_CONVERTED, "open_line.out.grd"},
    {"clean.grd", TOLVAN_RESULT_NOT_NEEDED, nullptr},
    {"long_point_record.grd", TOLVAN_RESULT_UNREADABLE, nullptr},
};
constexpr std::size_t kKinds = std::size(kConversions);

// One report line per kind of run, for the run report that the last run
// leaves in the current directory.
const char* const kReports[] = {"",
                                "",
                                "",
                                "",
                                "",
                                "CONVERSION NOT NEEDED.\n",
                                "UNABLE TO READ SECTION 2 - LINE 2.\n"};

TEST(ExportThreadTest, ManyThreadsConvertTheirOwnFilesAtOnce) {
  constexpr std::size_t kThreads = 12;
  constexpr int kRounds = 15;
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  // Thread t converts kind t % kKinds from its own input to its own output.
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  for (std::size_t t = 0; t < kThreads; ++t) {
    const Conversion& c = kConversions[t % kKinds];
    inputs.push_back(
        dir.Write("in" + std::to_string(t) + ".grd",
                  ReadFileBytes(FixturePath(std::string("e2e/") + c.input))));
    outputs.push_back(dir.Path("out" + std::to_string(t) + ".grd"));
  }

  std::atomic<int> wrong_results{0};
  std::atomic<int> wrong_banners{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      const Conversion& c = kConversions[t % kKinds];
      for (int round = 0; round < kRounds; ++round) {
        // Every other run asks for the report, which all runs share.
        const int result = QRVGradeMain(
            inputs[t].c_str(), outputs[t].c_str(),
            static_cast<int>((t + static_cast<std::size_t>(round)) % 2));
        if (result != c.result) ++wrong_results;
        char banner[TOLVAN_VERSION_BUFFER_SIZE];
        if (QRVGradeVersion(banner) != TOLVAN_INTERFACE_LEVEL ||
            std::strncmp(banner, "TOLVAN  8.", 10) != 0) {
          ++wrong_banners;
        }
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(wrong_results.load(), 0);
  EXPECT_EQ(wrong_banners.load(), 0);
  std::vector<std::string> want_entries = {"QRVGRADE.REP"};
  for (std::size_t t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    const Conversion& c = kConversions[t % kKinds];
    want_entries.push_back("in" + std::to_string(t) + ".grd");
    EXPECT_EQ(ReadFileBytes(inputs[t]),
              ReadFileBytes(FixturePath(std::string("e2e/") + c.input)));
    if (c.expected != nullptr) {
      want_entries.push_back("out" + std::to_string(t) + ".grd");
      EXPECT_EQ(ReadTextFile(outputs[t]),
                ReadTextFile(FixturePath(std::string("e2e/") + c.expected)));
    } else {
      EXPECT_FALSE(fs::exists(outputs[t]));
    }
  }
  // Nothing else: no temporary file, no stray output.
  std::sort(want_entries.begin(), want_entries.end());
  EXPECT_EQ(FolderEntries(dir.path()), want_entries);
  // The report holds exactly one run's lines: some run's, whole.
  const std::string report = ReadTextFile(dir.Path("QRVGRADE.REP"));
  EXPECT_NE(std::find(std::begin(kReports), std::end(kReports), report),
            std::end(kReports))
      << report;
}

#if !defined(_WIN32)
// A host with threads of its own forks while one of them is inside a
// conversion, and the child converts too (at its own risk: a child of a
// multi-threaded process should call only async-signal-safe functions). The
// fork waits for the running conversion, so the child finds the library
// free: its conversion runs and none hangs on the lock.
TEST(ExportThreadTest, AChildOfAForkingHostConvertsWhileTheParentDoes) {
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  const std::string input =
      dir.Write("in.grd", ReadFileBytes(FixturePath("e2e/road.grd")));
  const std::string expected = ReadTextFile(FixturePath("e2e/road.out.grd"));
  const std::string parent_output = dir.Path("parent.grd");
  std::atomic<bool> stop{false};
  std::atomic<int> wrong_results{0};
  std::thread converter([&] {
    while (!stop.load()) {
      if (QRVGradeMain(input.c_str(), parent_output.c_str(), 0) !=
          TOLVAN_RESULT_CONVERTED) {
        ++wrong_results;
      }
    }
  });
  constexpr int kForks = 40;
  int hung = 0;
  int failed = 0;
  for (int k = 0; k < kForks && hung == 0; ++k) {
    const std::string output = dir.Path("child" + std::to_string(k) + ".grd");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      _exit(QRVGradeMain(input.c_str(), output.c_str(), 0) ==
                    TOLVAN_RESULT_CONVERTED
                ? 0
                : 1);
    }
    // A child that has not ended after 10 seconds hangs.
    int status = 0;
    bool ended = false;
    for (int tick = 0; tick < 1000 && !ended; ++tick) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) usleep(10000);
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ++hung;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
               ReadTextFile(output) != expected) {
      ++failed;
    }
  }
  stop = true;
  converter.join();
  EXPECT_EQ(hung, 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(wrong_results.load(), 0);
  EXPECT_EQ(ReadTextFile(parent_output), expected);
}
#endif

}  // namespace
}  // namespace tolvan
