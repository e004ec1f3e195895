// The output guard on its own: an input known by any path to it, outputs
// written whole or not at all, and the sweep of dead processes' temporary
// files, once per folder.
#include "files/output_guard.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command.h"
#include "dead_process.h"
#include "files/temporaries.h"
#include "output/replace_file.h"
#include "support/test_support.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using cli_testing::DeadProcess;
using cli_testing::TemporaryFileName;
using testing_support::FolderEntries;
using testing_support::kOldOutput;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using Names = std::vector<std::string>;

// Makes descriptor `target` a duplicate of `fd` for the life of the object.
class ScopedDescriptor {
 public:
  ScopedDescriptor(int fd, int target) : target_(target), saved_(dup(target)) {
    dup2(fd, target);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  ~ScopedDescriptor() {
    dup2(saved_, target_);
    close(saved_);
  }

 private:
  int target_;
  int saved_;
};

TEST(OutputGuardTest, KnowsAnInputByAnyPathToIt) {
  TempDir dir;
  fs::create_directories(dir.path() / "src");
  const std::string input = dir.Write("src/a.grd", "a");
  dir.Write("src/b.grd", "b");
  fs::create_symlink(input, dir.path() / "link.grd");
  fs::create_hard_link(input, dir.path() / "hard.grd");
  fs::create_directory_symlink("src", dir.path() / "srclink");
  OutputGuard guard;
  guard.AddInput(input);
  for (const fs::path& path :
       {fs::path(input), dir.path() / "src" / "." / "a.grd",
        dir.path() / "src" / ".." / "src" / "a.grd", dir.path() / "link.grd",
        dir.path() / "hard.grd", dir.path() / "srclink" / "a.grd"}) {
    SCOPED_TRACE(path.string());
    EXPECT_TRUE(guard.IsInput(path.string()));
    EXPECT_THROW(guard.RefuseInput(path.string(), "OUT"), UsageError);
  }
  for (const fs::path& path : {dir.path() / "src" / "b.grd",
                               dir.path() / "new.grd", dir.path() / "src"}) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(guard.IsInput(path.string()));
    EXPECT_NO_THROW(guard.RefuseInput(path.string(), "OUT"));
  }
}

TEST(OutputGuardTest, StandardStreamsAreKnownByTheFilesBehindThem) {
  TempDir dir;
  const std::string input = dir.Write("in.grd", "in");
  const int in = open(input.c_str(), O_RDWR);
  ASSERT_GE(in, 0);
  {
    // "-" as an input is the file behind standard input; as an output,
    // standard output, which here is the input itself.
    const ScopedDescriptor stdin_is_input(in, STDIN_FILENO);
    OutputGuard guard;
    guard.AddInput("-");
    EXPECT_TRUE(guard.IsInput(input));
    EXPECT_TRUE(guard.IsInput("/dev/stdin"));
    EXPECT_FALSE(guard.IsInput("-"));  // Standard output is not it yet.
  }
  OutputGuard guard;
  guard.AddInput(input);
  {
    const ScopedDescriptor stdout_is_input(in, STDOUT_FILENO);
    const bool dash = guard.IsInput("-");
    const bool stdout_path = guard.IsInput("/dev/stdout");
    const bool fd_path = guard.IsInput("/dev/fd/1");
    std::fflush(stdout);
    EXPECT_TRUE(dash);
    EXPECT_TRUE(stdout_path);
    EXPECT_TRUE(fd_path);
  }
  close(in);
  // /dev/null as an input does not make /dev/null an input to refuse.
  OutputGuard null_guard;
  null_guard.AddInput("/dev/null");
  EXPECT_FALSE(null_guard.IsInput("/dev/null"));
}

TEST(OutputGuardTest, WritesWholeOrLeavesTheOldFile) {
  TempDir dir;
  const std::string input = dir.Write("in.grd", "in");
  const std::string out = dir.Write("out.txt", kOldOutput);
  OutputGuard guard;
  guard.AddInput(input);
  std::string why;
  EXPECT_TRUE(guard.WriteWhole(out, "new\n", &why)) << why;
  EXPECT_EQ(ReadFileBytes(out), "new\n");
  EXPECT_FALSE(guard.WriteWhole(input, "over\n", &why));
  EXPECT_EQ(why, "it is one of the inputs; nothing was written");
  EXPECT_EQ(ReadFileBytes(input), "in");
  EXPECT_FALSE(guard.WriteWhole(dir.Path("no/such/out.txt"), "x", &why));
  EXPECT_EQ(why,
            "cannot create a temporary file beside it: No such file or "
            "directory");
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(guard.WriteWhole("/dev/full", "x", &why));
    EXPECT_EQ(why, "a write failed: No space left on device");
  }
  EXPECT_EQ(FolderEntries(dir.path()), (Names{"in.grd", "out.txt"}));
}

TEST(SweepTest, RemovesOnlyWhatADeadProcessOfThisHostLeft) {
  TempDir dir;
  const std::string& host = TemporaryHostId();
  const pid_t dead = DeadProcess();
  const std::vector<std::string> swept = {TemporaryFileName(host, dead),
                                          TemporaryFileName(host, dead, 7)};
  const std::vector<std::string> kept = {
      TemporaryFileName(host, getpid()),            // Alive: this very process.
      TemporaryFileName(host, getppid()),           // Alive.
      TemporaryFileName("0123456789abcdef", dead),  // Another host's.
      ".tolvan-" + std::to_string(dead) + "-0.tmp",  // Not our form.
      TemporaryFileName(host, dead) + ".grd",        // Not our form either.
      "road.grd",
      ".tolvan-batch"};
  for (const std::string& name : swept) dir.Write(name, "");
  for (const std::string& name : kept) dir.Write(name, "");
  // A folder with a temporary file's name is no file to remove.
  fs::create_directory(dir.path() / TemporaryFileName(host, dead, 9));
  EXPECT_EQ(SweepDeadTemporaries(dir.path().string()), swept.size());
  Names want(kept);
  want.push_back(TemporaryFileName(host, dead, 9));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(FolderEntries(dir.path()), want);
}

TEST(SweepTest, TheGuardSweepsEachFolderOnce) {
  TempDir dir;
  const std::string stale = TemporaryFileName(TemporaryHostId(), DeadProcess());
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  dir.Write("a/" + stale, "");
  OutputGuard guard;
  std::string why;
  ASSERT_TRUE(guard.WriteWhole(dir.Path("a/one.txt"), "1", &why)) << why;
  EXPECT_FALSE(fs::exists(dir.path() / "a" / stale));
  // A second write into the folder does not look again.
  dir.Write("a/" + stale, "");
  ASSERT_TRUE(guard.WriteWhole(dir.Path("a/two.txt"), "2", &why)) << why;
  EXPECT_TRUE(fs::exists(dir.path() / "a" / stale));
  // Through a link, the folder of the file it leads to is swept.
  dir.Write("b/" + stale, "");
  dir.Write("b/target.txt", "");
  fs::create_symlink(dir.path() / "b" / "target.txt", dir.path() / "c.txt");
  ASSERT_TRUE(guard.WriteWhole(dir.Path("c.txt"), "3", &why)) << why;
  EXPECT_FALSE(fs::exists(dir.path() / "b" / stale));
}

}  // namespace
}  // namespace tolvan::cli
