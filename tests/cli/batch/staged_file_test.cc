// Batch's staged outputs (POSIX): outputs staged in an open folder and
// committed as a group. Until its group is committed an output is as it was;
// after the commit each is whole at its name with the old file's permission
// bits, and a file that cannot be placed fails alone. A process killed in
// the middle of a group (a real SIGKILL) leaves every output old or whole
// new, and no temporary file.
#include "batch/staged_file.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tolvan::cli {
namespace {

#if !defined(_WIN32)

namespace fs = std::filesystem;
using testing_support::FolderEntries;
using testing_support::kOldOutput;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using Names = std::vector<std::string>;

// The bytes of output `name`: more than one block of a small write, so that
// a part of them would show.
std::string NewBytes(const std::string& name) {
  std::string bytes;
  while (bytes.size() < 20000) bytes += "NEW " + name + "\n";
  return bytes;
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0u;
}

class StagedFileTest : public ::testing::Test {
 protected:
  StagedFileTest() {
    IoError error;
    opened_ = folder_.Open(dir_.path().string(), &error);
  }

  void SetUp() override { ASSERT_TRUE(opened_); }

  // Opens, writes and stages `name` in the folder.
  bool StageOne(StagedFile* file, const std::string& name) {
    return file->Open(folder_, name, folder_.Look(name)) &&
           file->Write(NewBytes(name)) && file->Stage();
  }

  TempDir dir_;
  OutputFolder folder_;
  bool opened_ = false;
};

TEST_F(StagedFileTest, AGroupOfNewAndOldOutputsIsCommittedTogether) {
  const Names names = {"a.grd", "b.grd", "c.grd", "d.grd", "e.grd"};
  // b and d exist, with bits of their own that the new files keep.
  for (const char* old : {"b.grd", "d.grd"}) {
    const std::string path = dir_.Write(old, kOldOutput);
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  }
  std::vector<StagedFile> files(names.size());
  std::vector<StagedFile*> group;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(StageOne(&files[i], names[i])) << names[i];
    EXPECT_TRUE(files[i].staged());
    group.push_back(&files[i]);
  }
  // Staged, nothing has changed: the old outputs, no new name, and no
  // temporary file that has a name.
  EXPECT_EQ(FolderEntries(dir_.path()), (Names{"b.grd", "d.grd"}));
  EXPECT_EQ(ReadFileBytes(dir_.Path("b.grd")), kOldOutput);

  StagedFile::CommitStaged(group);
  EXPECT_EQ(FolderEntries(dir_.path()), names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_TRUE(files[i].placed());
    EXPECT_EQ(files[i].error().step, IoStep::kNone);
    EXPECT_TRUE(ReadFileBytes(dir_.Path(names[i])) == NewBytes(names[i]));
  }
  EXPECT_EQ(ModeOf(dir_.Path("b.grd")), 0604u);
  EXPECT_EQ(ModeOf(dir_.Path("d.grd")), 0604u);
}

TEST_F(StagedFileTest, AStagedOutputDiscardedOrDestroyedLeavesNothing) {
  dir_.Write("old.grd", kOldOutput);
  {
    StagedFile discarded;
    ASSERT_TRUE(StageOne(&discarded, "old.grd"));
    discarded.Discard();
    EXPECT_FALSE(discarded.staged());
    StagedFile destroyed;
    ASSERT_TRUE(StageOne(&destroyed, "new.grd"));
  }
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"old.grd"});
  EXPECT_EQ(ReadFileBytes(dir_.Path("old.grd")), kOldOutput);
}

TEST_F(StagedFileTest, CommitAloneIsAGroupOfOne) {
  StagedFile file;
  ASSERT_TRUE(file.Open(folder_, "one.grd", folder_.Look("one.grd")));
  ASSERT_TRUE(file.Write("one\n"));
  ASSERT_TRUE(file.Stage());
  StagedFile* const group[] = {&file};
  StagedFile::CommitStaged(group);
  EXPECT_TRUE(file.placed());
  EXPECT_EQ(file.error().step, IoStep::kNone);
  EXPECT_EQ(ReadFileBytes(dir_.Path("one.grd")), "one\n");
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"one.grd"});
}

// What stands at a name decides whether batch mode takes it: nothing or a
// regular file; anything else goes the single-file way (ReplaceFile), so
// StagedFile::Open refuses it, as it refuses a name with a folder in it.
TEST_F(StagedFileTest, OnlyNothingOrARegularFileIsStaged) {
  dir_.Write("file.grd", kOldOutput);
  fs::create_directory(dir_.path() / "folder.grd");
  fs::create_symlink("file.grd", dir_.path() / "link.grd");
  ASSERT_EQ(mkfifo(dir_.Path("pipe.grd").c_str(), 0600), 0);
  struct Case {
    const char* name;
    OutputEntry::Kind kind;
  };
  for (const Case& c : {Case{"missing.grd", OutputEntry::Kind::kAbsent},
                        Case{"file.grd", OutputEntry::Kind::kRegular},
                        Case{"folder.grd", OutputEntry::Kind::kOther},
                        Case{"link.grd", OutputEntry::Kind::kOther},
                        Case{"pipe.grd", OutputEntry::Kind::kOther}}) {
    SCOPED_TRACE(c.name);
    const OutputEntry entry = folder_.Look(c.name);
    EXPECT_EQ(entry.kind, c.kind);
    StagedFile file;
    EXPECT_EQ(file.Open(folder_, c.name, entry),
              c.kind != OutputEntry::Kind::kOther);
    if (c.kind == OutputEntry::Kind::kOther) {
      EXPECT_EQ(file.error().code, EINVAL);
    }
  }
  StagedFile file;
  EXPECT_FALSE(file.Open(folder_, "folder.grd/x.grd", OutputEntry{}));
  OutputEntry absent;
  absent.kind = OutputEntry::Kind::kAbsent;
  EXPECT_FALSE(file.Open(folder_, "folder.grd/x.grd", absent));
  EXPECT_EQ(file.error().code, EINVAL);
  EXPECT_EQ(FolderEntries(dir_.path()),
            (Names{"file.grd", "folder.grd", "link.grd", "pipe.grd"}));
}

// A name that a folder took after the output was opened: that file fails
// at its move, with the system's reason and no temporary file left, and the
// rest of its group is placed.
TEST_F(StagedFileTest, AFileThatCannotBePlacedFailsAlone) {
  std::vector<StagedFile> files(3);
  const Names names = {"a.grd", "b.grd", "c.grd"};
  std::vector<StagedFile*> group;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(StageOne(&files[i], names[i]));
    group.push_back(&files[i]);
  }
  fs::create_directories(dir_.path() / "b.grd" / "inside");
  StagedFile::CommitStaged(group);
  EXPECT_TRUE(files[0].placed());
  EXPECT_TRUE(files[2].placed());
  EXPECT_FALSE(files[1].placed());
  EXPECT_EQ(files[1].error().step, IoStep::kRename);
  EXPECT_NE(files[1].error().code, 0);
  EXPECT_EQ(FolderEntries(dir_.path()), names);
  EXPECT_TRUE(fs::is_directory(dir_.path() / "b.grd" / "inside"));
}

TEST_F(StagedFileTest, AFailedWriteDiscardsTheFileAndKeepsTheOldOne) {
  const std::string old = dir_.Write("old.grd", kOldOutput);
  // In a child, where writes past 4 KiB fail with EFBIG.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { 4096, 4096 };
    setrlimit(RLIMIT_FSIZE, &limit);
    StagedFile file;
    if (!file.Open(folder_, "old.grd", folder_.Look("old.grd"))) {
      _exit(10);
    }
    if (file.Write(NewBytes("old.grd"))) _exit(11);
    if (file.error().step != IoStep::kWrite || file.error().code != EFBIG) {
      _exit(12);
    }
    // Discarded: staging and committing it do nothing.
    if (file.Stage() || file.staged()) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(old), kOldOutput);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"old.grd"});
}

// A process killed by SIGKILL at each point of a group's commit: staged,
// synced, half placed, placed but its names not yet synced. Whatever it
// got to, each output is old or whole new, the placed ones are new, and no
// temporary file is left (those without a name go with the process).
TEST_F(StagedFileTest, AKilledProcessLeavesOldOrWholeNewOutputs) {
  const Names names = {"a.grd", "b.grd", "c.grd", "d.grd", "e.grd", "f.grd"};
  enum Stop { kStaged, kSynced, kHalfPlaced, kPlaced };
  for (const Stop stop : {kStaged, kSynced, kHalfPlaced, kPlaced}) {
    SCOPED_TRACE(static_cast<int>(stop));
    for (const std::string& name : FolderEntries(dir_.path())) {
      fs::remove(dir_.path() / name);
    }
    // The odd ones have old outputs.
    for (std::size_t i = 1; i < names.size(); i += 2) {
      dir_.Write(names[i], kOldOutput);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<StagedFile> files(names.size());
      std::vector<StagedFile*> group;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (!StageOne(&files[i], names[i])) _exit(10);
        group.push_back(&files[i]);
      }
      if (stop >= kSynced) StagedFile::SyncStaged(group);
      if (stop == kHalfPlaced) {
        StagedFile::PlaceSynced(
            std::span<StagedFile* const>(group).first(names.size() / 2));
      } else if (stop == kPlaced) {
        StagedFile::PlaceSynced(group);
      }
      raise(SIGKILL);
      _exit(11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    const std::size_t placed = stop == kPlaced       ? names.size()
                               : stop == kHalfPlaced ? names.size() / 2
                                                     : 0;
    Names present;
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const bool had_old = i % 2 == 1;
      if (i < placed || had_old) present.push_back(names[i]);
      if (!fs::exists(dir_.path() / names[i])) continue;
      const std::string bytes = ReadFileBytes(dir_.Path(names[i]));
      if (i < placed) {
        EXPECT_TRUE(bytes == NewBytes(names[i]));
      } else {
        EXPECT_EQ(bytes, kOldOutput);
      }
    }
    EXPECT_EQ(FolderEntries(dir_.path()), present);
  }
}

TEST_F(StagedFileTest, FoldersAreOpenedOrMadeOnceByName) {
  OutputFolder child;
  IoError error;
  bool created = false;
  ASSERT_TRUE(child.OpenChild(folder_, "sub", &created, &error));
  EXPECT_TRUE(created);
  EXPECT_TRUE(fs::is_directory(dir_.path() / "sub"));
  EXPECT_EQ(child.path(), folder_.path() + "sub/");
  OutputFolder again;
  ASSERT_TRUE(again.OpenChild(folder_, "sub", &created, &error));
  EXPECT_FALSE(created);

  dir_.Write("file", "");
  OutputFolder not_a_folder;
  EXPECT_FALSE(not_a_folder.OpenChild(folder_, "file", &created, &error));
  EXPECT_EQ(error.code, ENOTDIR);
  EXPECT_FALSE(not_a_folder.Open(dir_.Path("file"), &error));
  EXPECT_EQ(error.code, ENOTDIR);
  EXPECT_FALSE(not_a_folder.Open(dir_.Path("missing"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_TRUE(child.Sync(&error));
}

#endif  // !defined(_WIN32)

}  // namespace
}  // namespace tolvan::cli
