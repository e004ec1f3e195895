// ReplaceFile, through the writer and on its own: a temporary file moved
// over the output path only when the whole file was written, permission bits
// and links kept, devices and pipes written in place, and the open and write
// failures with their messages and the step and the system's error that
// made them.
#include "output/replace_file.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/messages.h"
#include "model/result.h"
#include "output/writer.h"
#include "support/doc_builder.h"
#include "support/fault_platform.h"
#include "support/files.h"
#include "support/test_support.h"
#include "worked_line.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using output_testing::AddLineThatDoesNotFit;
using output_testing::AddWorkedLine;
using output_testing::TextOf;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::ChildRunsSupported;
using testing_support::FolderEntries;
using testing_support::kOldOutput;
using testing_support::LeftUntouched;
using testing_support::ReadFileBytes;
using testing_support::RunInChild;
using testing_support::TempDir;
using testing_support::TestDoc;
using testing_support::WriteFileBytes;

using Names = std::vector<std::string>;

#if !defined(_WIN32)
// A piece of `points` graded points on one line, for files of some size.
void AddLongLine(TestDoc& t, int points) {
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  for (int i = 0; i < points; ++i) {
    t.AddGraded(line, i + 1, 1, "", i * 10, 0, {{1, 1}});
  }
}
#endif

class ReplaceFileTest : public ::testing::Test {
 protected:
  // Writes a document made by `build` to `out` and returns the result; the
  // report is kept in report_.
  int WriteTo(const std::string& out, void (*build)(TestDoc&) = AddWorkedLine) {
    TestDoc t{{"M"}, out};
    build(t);
    const int result = WriteGradeFile(t.doc, PlanMode::kConverted, 12, out);
    report_ = t.report;
    failure_ = t.run.failure();
    return result;
  }

  // The last write failed at `step` with the system's `code`, as `kind`.
  void ExpectFailure(FailureKind kind, IoStep step, int code) const {
    EXPECT_EQ(failure_.kind, kind);
    EXPECT_EQ(failure_.io.step, step);
    EXPECT_EQ(failure_.io.code, code);
  }

  const std::string worked_ = TextOf(AddWorkedLine);
  TempDir dir_;
  std::string report_;
  RunFailure failure_;
};

TEST_F(ReplaceFileTest, ReplacesAnExistingFileAndLeavesNothingElse) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(WriteTo(out), kConverted);
  EXPECT_EQ(report_, "");
  EXPECT_EQ(ReadFileBytes(out), worked_);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"out.grd"});
}

TEST_F(ReplaceFileTest, CreatesAMissingFile) {
  const std::string out = dir_.Path("new.grd");
  EXPECT_EQ(WriteTo(out), kConverted);
  EXPECT_EQ(ReadFileBytes(out), worked_);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"new.grd"});
}

TEST_F(ReplaceFileTest, OutputThatIsAFolderCannotBeOpened) {
  const std::string out = dir_.Path("out.grd");
  fs::create_directory(out);
  EXPECT_EQ(WriteTo(out), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotOpen(out));
  ExpectFailure(FailureKind::kOutputNotOpened, IoStep::kOpen, EISDIR);
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"out.grd"});
}

TEST_F(ReplaceFileTest, OutputInAMissingFolderCannotBeOpened) {
  const std::string out = dir_.Path("no/such/out.grd");
  EXPECT_EQ(WriteTo(out), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotOpen(out));
  EXPECT_EQ(failure_.kind, FailureKind::kOutputNotOpened);
  EXPECT_EQ(failure_.io.code, ENOENT);
  EXPECT_TRUE(FolderEntries(dir_.path()).empty());
}

TEST_F(ReplaceFileTest, EmptyPathCannotBeOpened) {
  EXPECT_EQ(WriteTo(""), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotOpen(""));
  ExpectFailure(FailureKind::kOutputNotOpened, IoStep::kOpen, ENOENT);
}

TEST_F(ReplaceFileTest, TheOpenComesBeforeAValueThatDoesNotFit) {
  const std::string out = dir_.Path("no/such/out.grd");
  EXPECT_EQ(WriteTo(out,
                    [](TestDoc& t) {
                      AddWorkedLine(t);
                      t.doc.size_name_overflow = true;
                    }),
            kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotOpen(out));
}

#if !defined(_WIN32)

// Sets the process's umask for the life of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { umask(previous_); }

 private:
  mode_t previous_;
};

// Gives a folder back its permissions at the end of a test, so that the
// temporary folder can be removed.
class ScopedMode {
 public:
  ScopedMode(std::string path, mode_t mode) : path_(std::move(path)) {
    chmod(path_.c_str(), mode);
  }
  ScopedMode(const ScopedMode&) = delete;
  ScopedMode& operator=(const ScopedMode&) = delete;
  ~ScopedMode() { chmod(path_.c_str(), 0755); }

 private:
  std::string path_;
};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

bool IsCharacterDevice(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

TEST_F(ReplaceFileTest, NewFileGetsReadAndWriteLessTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const ScopedUmask scoped(mask);
    const std::string out = dir_.Path("new" + std::to_string(mask) + ".grd");
    EXPECT_EQ(WriteTo(out), kConverted);
    EXPECT_EQ(ModeOf(out), 0666 & ~mask);
  }
}

TEST_F(ReplaceFileTest, ExistingFileKeepsItsPermissionBits) {
  const ScopedUmask scoped(022);
  for (const mode_t mode : {mode_t{0604}, mode_t{0660}, mode_t{0755}}) {
    SCOPED_TRACE(mode);
    const std::string out = dir_.Write("out.grd", kOldOutput);
    ASSERT_EQ(chmod(out.c_str(), mode), 0);
    EXPECT_EQ(WriteTo(out), kConverted);
    EXPECT_EQ(ModeOf(out), mode);
    EXPECT_EQ(ReadFileBytes(out), worked_);
  }
}

TEST_F(ReplaceFileTest, ExistingFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  const std::string out = dir_.Write("out.grd", kOldOutput);
  ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
  EXPECT_EQ(WriteTo(out), kConverted);
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

TEST_F(ReplaceFileTest, SymbolicLinkIsWrittenThroughToItsTarget) {
  fs::create_directory(dir_.path() / "sub");
  const std::string target = dir_.Write("sub/target.grd", kOldOutput);
  const std::string out = dir_.Path("out.grd");
  fs::create_symlink("sub/target.grd", out);
  EXPECT_EQ(WriteTo(out), kConverted);
  EXPECT_TRUE(fs::is_symlink(out));
  EXPECT_EQ(fs::read_symlink(out), "sub/target.grd");
  EXPECT_EQ(ReadFileBytes(target), worked_);
  EXPECT_EQ(FolderEntries(dir_.path()), (Names{"out.grd", "sub"}));
  EXPECT_EQ(FolderEntries(dir_.path() / "sub"), Names{"target.grd"});
}

TEST_F(ReplaceFileTest, ChainOfLinksIsFollowedToTheEnd) {
  const std::string target = dir_.Write("target.grd", kOldOutput);
  fs::create_symlink(target, dir_.Path("middle.grd"));  // Absolute.
  const std::string out = dir_.Path("out.grd");
  fs::create_symlink("middle.grd", out);
  EXPECT_EQ(WriteTo(out), kConverted);
  EXPECT_TRUE(fs::is_symlink(out));
  EXPECT_TRUE(fs::is_symlink(dir_.Path("middle.grd")));
  EXPECT_EQ(ReadFileBytes(target), worked_);
}

TEST_F(ReplaceFileTest, DanglingLinkCreatesItsTarget) {
  fs::create_directory(dir_.path() / "sub");
  const std::string out = dir_.Path("out.grd");
  fs::create_symlink("sub/new.grd", out);
  EXPECT_EQ(WriteTo(out), kConverted);
  EXPECT_TRUE(fs::is_symlink(out));
  EXPECT_EQ(ReadFileBytes(dir_.Path("sub/new.grd")), worked_);
  EXPECT_EQ(FolderEntries(dir_.path() / "sub"), Names{"new.grd"});
}

TEST_F(ReplaceFileTest, DanglingLinkIntoAMissingFolderCannotBeOpened) {
  const std::string out = dir_.Path("out.grd");
  fs::create_symlink("no/such/new.grd", out);
  EXPECT_EQ(WriteTo(out), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotOpen(out));
  ExpectFailure(FailureKind::kOutputNotOpened, IoStep::kCreate, ENOENT);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"out.grd"});
}

TEST_F(ReplaceFileTest, LoopOfLinksCannotBeOpened) {
  const std::string out = dir_.Path("out.grd");
  fs::create_symlink("other.grd", out);
  fs::create_symlink("out.grd", dir_.Path("other.grd"));
  EXPECT_EQ(WriteTo(out), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotOpen(out));
  ExpectFailure(FailureKind::kOutputNotOpened, IoStep::kOpen, ELOOP);
  EXPECT_EQ(FolderEntries(dir_.path()), (Names{"other.grd", "out.grd"}));
}

TEST_F(ReplaceFileTest, FileWithoutWritePermissionCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string out = dir_.Write("out.grd", kOldOutput);
  ASSERT_EQ(chmod(out.c_str(), 0444), 0);
  EXPECT_EQ(WriteTo(out), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotOpen(out));
  ExpectFailure(FailureKind::kOutputNotOpened, IoStep::kOpen, EACCES);
  EXPECT_TRUE(LeftUntouched(dir_.path(), {"out.grd"}, out));
}

TEST_F(ReplaceFileTest, FolderWithoutWritePermissionCannotTakeATemporaryFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any folder";
  const std::string folder = dir_.Path("locked");
  fs::create_directory(folder);
  const std::string existing = dir_.Write("locked/out.grd", kOldOutput);
  const ScopedMode locked(folder, 0555);
  for (const std::string& out : {existing, dir_.Path("locked/new.grd")}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(WriteTo(out), kOutputNotWritten);
    EXPECT_EQ(report_, MsgCannotOpen(out));
    ExpectFailure(FailureKind::kOutputNotOpened, IoStep::kCreate, EACCES);
  }
  EXPECT_TRUE(LeftUntouched(folder, {"out.grd"}, existing));
}

// Whether `path` would be written in place. The device tests check this
// first: a fault that sent a device through a temporary file would, for a
// test run as root, replace the machine's device with a regular file.
bool WrittenInPlace(const std::string& path) {
  ReplaceFile output;
  return output.Open(path) && output.direct();
}

TEST_F(ReplaceFileTest, FullDeviceGivesTheWriteMessage) {
  if (!IsCharacterDevice("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(WrittenInPlace("/dev/full"));
  EXPECT_EQ(WriteTo("/dev/full"), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotWrite("/dev/full"));
  ExpectFailure(FailureKind::kOutputNotWritten, IoStep::kWrite, ENOSPC);
  EXPECT_TRUE(IsCharacterDevice("/dev/full"));
}

TEST_F(ReplaceFileTest, NullDeviceIsWrittenAndNotReplaced) {
  if (!IsCharacterDevice("/dev/null")) GTEST_SKIP() << "no /dev/null";
  ASSERT_TRUE(WrittenInPlace("/dev/null"));
  EXPECT_EQ(WriteTo("/dev/null"), kConverted);
  EXPECT_EQ(report_, "");
  EXPECT_TRUE(IsCharacterDevice("/dev/null"));
}

// The bytes a named pipe at `path` carries while `write` runs; the reading
// end is opened first, so the writer's open does not wait.
std::string ReadPipeDuring(const std::string& path, const auto& write) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  write();
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

TEST_F(ReplaceFileTest, NamedPipeReceivesTheWholeText) {
  const std::string out = dir_.Path("pipe");
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  int result = 0;
  EXPECT_EQ(ReadPipeDuring(out, [&] { result = WriteTo(out); }), worked_);
  EXPECT_EQ(result, kConverted);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"pipe"});
}

TEST_F(ReplaceFileTest, NamedPipeReceivesNothingWhenAValueDoesNotFit) {
  const std::string out = dir_.Path("pipe");
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  int result = 0;
  EXPECT_EQ(ReadPipeDuring(
                out, [&] { result = WriteTo(out, AddLineThatDoesNotFit); }),
            "");
  EXPECT_EQ(result, kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotWrite(out));
  EXPECT_EQ(failure_.kind, FailureKind::kValueDoesNotFit);
}

TEST_F(ReplaceFileTest, FileSizeLimitKeepsTheOldOutputWhole) {
  if (!ChildRunsSupported()) GTEST_SKIP() << "no child processes here";
  const std::string out = dir_.Write("out.grd", kOldOutput);
  // Writes past 1024 bytes fail with EFBIG instead of killing the child.
  ChildOptions options;
  options.file_size_limit = 1024;
  const ChildResult child = RunInChild(
      [&](std::string* report) {
        const int result =
            WriteTo(out, [](TestDoc& t) { AddLongLine(t, 500); });
        const bool too_big = failure_.kind == FailureKind::kOutputNotWritten &&
                             failure_.io.step == IoStep::kWrite &&
                             failure_.io.code == EFBIG;
        *report = report_ + (too_big ? "" : "not a write past the limit\n");
        return result;
      },
      options);
  ASSERT_TRUE(child.ran) << child.error;
  EXPECT_EQ(child.result, kOutputNotWritten);
  EXPECT_EQ(child.report, MsgCannotWrite(out));
  EXPECT_TRUE(LeftUntouched(dir_.path(), {"out.grd"}, out));
}

// A move into place that fails (here: a folder now stands at the path)
// leaves no temporary file and says which step failed.
TEST_F(ReplaceFileTest, FailedMoveIntoPlaceIsReportedAndCleanedUp) {
  const std::string out = dir_.Path("out.grd");
  ReplaceFile file;
  ASSERT_TRUE(file.Open(out));
  ASSERT_TRUE(file.Write("text\n"));
  fs::create_directories(dir_.path() / "out.grd" / "inside");
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.error().step, IoStep::kRename);
  EXPECT_NE(file.error().code, 0);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"out.grd"});
  EXPECT_TRUE(fs::is_directory(out));
}

// --- Paths that reach one of the process's own descriptors -----------------

// A descriptor of this process on a file of the test's folder, at a number
// of its own, closed with the object.
class Descriptor {
 public:
  Descriptor(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CREAT, 0644);
    fd_ = fcntl(fd, F_DUPFD, 100);
    close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(fd_); }
  int fd() const { return fd_; }
  std::string Spelled(const std::string& folder) const {
    return folder + std::to_string(fd_);
  }

 private:
  int fd_ = -1;
};

TEST_F(ReplaceFileTest, OwnDescriptorIsToldHoweverItIsSpelt) {
  const Descriptor descriptor(dir_.Path("file"), O_WRONLY);
  const int n = descriptor.fd();
  const std::string pid = std::to_string(getpid());
  fs::create_symlink("/dev/stdout", dir_.path() / "to-stdout");
  fs::create_symlink(descriptor.Spelled("/proc/self/fd/"),
                     dir_.path() / "to-fd");
  fs::create_symlink("/proc/self/fd", dir_.path() / "fds");
  struct Case {
    std::string path;
    int descriptor;
  };
  const std::vector<Case> cases = {
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {descriptor.Spelled("/dev/fd/"), n},
      {descriptor.Spelled("/proc/self/fd/"), n},
      {descriptor.Spelled("/proc/thread-self/fd/"), n},
      {descriptor.Spelled("/proc/" + pid + "/fd/"), n},
      {"/dev/fd/250", 250},  // Not open: still a descriptor's path.
      {dir_.Path("to-stdout"), 1},
      {dir_.Path("to-fd"), n},
      {dir_.Path("fds/") + std::to_string(n), n},
      // Another process's descriptor folder, and paths that only look like
      // one.
      {"/proc/1/fd/1", -1},
      {"/dev/fd/", -1},
      {"/dev/fd/1x", -1},
      {"/dev/stdout2", -1},
      {dir_.Path("file"), -1},
      {dir_.Path("missing"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(OwnDescriptorOf(c.path), c.descriptor);
  }
}

TEST_F(ReplaceFileTest, DescriptorIsWrittenInPlaceAppendingWhereItAppends) {
  const std::string log = dir_.Write("keep.log", kOldOutput);
  const Descriptor appending(log, O_WRONLY | O_APPEND);
  fs::create_symlink(appending.Spelled("/proc/self/fd/"), dir_.path() / "link");
  std::string want = kOldOutput;
  for (const std::string& out :
       {appending.Spelled("/dev/fd/"), appending.Spelled("/proc/self/fd/"),
        dir_.Path("link")}) {
    SCOPED_TRACE(out);
    ASSERT_TRUE(WrittenInPlace(out));
    EXPECT_EQ(WriteTo(out), kConverted);
    want += worked_;
    EXPECT_EQ(ReadFileBytes(log), want);
    EXPECT_EQ(FolderEntries(dir_.path()), (Names{"keep.log", "link"}));
  }
  // The descriptor is the caller's: still open.
  EXPECT_GE(fcntl(appending.fd(), F_GETFD), 0);
}

TEST_F(ReplaceFileTest, DescriptorIsWrittenFromItsOffsetAndNeverTruncated) {
  const std::string out = dir_.Write("out", "0123456789");
  const Descriptor descriptor(out, O_WRONLY);
  ASSERT_EQ(lseek(descriptor.fd(), 2, SEEK_SET), 2);
  EXPECT_EQ(WriteTo(descriptor.Spelled("/dev/fd/"),
                    [](TestDoc& t) {
                      QRVPointList& line = t.AddLine('X', kClosureOpen);
                      t.AddGraded(line, 1, 1, "", 0, 0, {{1, 1}});
                    }),
            kConverted);
  const std::string text = ReadFileBytes(out);
  EXPECT_EQ(text.substr(0, 2), "01");
  EXPECT_GT(text.size(), 10u);
}

TEST_F(ReplaceFileTest, DescriptorGetsNothingWhenAValueDoesNotFit) {
  const std::string log = dir_.Write("keep.log", kOldOutput);
  const Descriptor appending(log, O_WRONLY | O_APPEND);
  const std::string out = appending.Spelled("/dev/fd/");
  EXPECT_EQ(WriteTo(out, AddLineThatDoesNotFit), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotWrite(out));
  EXPECT_EQ(failure_.kind, FailureKind::kValueDoesNotFit);
  EXPECT_EQ(ReadFileBytes(log), kOldOutput);
}

TEST_F(ReplaceFileTest, DescriptorThatCannotBeWrittenCannotBeOpened) {
  const std::string file = dir_.Write("file", kOldOutput);
  const Descriptor read_only(file, O_RDONLY);
  for (const std::string& out :
       {read_only.Spelled("/dev/fd/"), std::string("/dev/fd/250"),
        std::string("/proc/self/fd/250")}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(WriteTo(out), kOutputNotWritten);
    EXPECT_EQ(report_, MsgCannotOpen(out));
    ExpectFailure(FailureKind::kOutputNotOpened, IoStep::kOpen, EBADF);
  }
  EXPECT_EQ(ReadFileBytes(file), kOldOutput);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"file"});
}

// --- Temporary files' names, and the observer that sees them --------------

// Counts what it is told of.
class LoggingObserver : public TemporaryFileObserver {
 public:
  int Creating(const char* path) noexcept override {
    ++calls;
    created.push_back(path);
    return static_cast<int>(created.size()) - 1;
  }
  void Created(int, bool made) noexcept override {
    ++calls;
    if (made) ++open;
  }
  void Gone(int) noexcept override {
    ++calls;
    --open;
  }

  std::vector<std::string> created;
  int open = 0;  // Created and not gone yet.
  int calls = 0;
};

TEST_F(ReplaceFileTest,
       TemporaryNamesCarryTheHostAndTheProcessAndReachTheObserver) {
  LoggingObserver log;
  InstallTemporaryFileObserver(&log);
  const std::string out = dir_.Path("out.grd");
  EXPECT_EQ(WriteTo(out), kConverted);  // Committed.
  {
    ReplaceFile discarded;
    ASSERT_TRUE(discarded.Open(out));
    EXPECT_EQ(discarded.temporary_path(), log.created.back());
    EXPECT_TRUE(fs::exists(discarded.temporary_path()));
    EXPECT_EQ(log.open, 1);
  }  // Discarded.
  InstallTemporaryFileObserver(nullptr);
  EXPECT_EQ(log.calls, 6);
  EXPECT_EQ(log.open, 0);
  ASSERT_EQ(log.created.size(), 2u);
  for (const std::string& path : log.created) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fs::path(path).parent_path(), dir_.path());
    std::string host;
    unsigned long pid = 0;
    ASSERT_TRUE(
        ParseTemporaryName(fs::path(path).filename().string(), &host, &pid));
    EXPECT_EQ(host, TemporaryHostId());
    EXPECT_EQ(pid, static_cast<unsigned long>(getpid()));
  }
  EXPECT_NE(log.created[0], log.created[1]);
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"out.grd"});
}

TEST(TemporaryNameTest, OnlyReplaceFilesOwnNamesParse) {
  const std::string& host = TemporaryHostId();
  ASSERT_EQ(host.size(), 16u);
  EXPECT_EQ(host.find_first_not_of("0123456789abcdef"), std::string::npos);
  struct Case {
    std::string name;
    bool parses;
    unsigned long pid;
  };
  for (const Case& c : std::vector<Case>{
           {".tolvan-" + host + "-123-0.tmp", true, 123},
           {".tolvan-0123456789abcdef-4194304-17.tmp", true, 4194304},
           {".tolvan-" + host + "-123-0.tmp.grd", false, 0},
           {".tolvan-" + host + "-123.tmp", false, 0},
           {".tolvan-" + host + "--0.tmp", false, 0},
           {".tolvan-" + host + "-12a-0.tmp", false, 0},
           {".tolvan-ABCDEF0123456789-1-0.tmp", false, 0},
           {".tolvan-0123-1-0.tmp", false, 0},
           {".tolvan-123-0.tmp", false, 0},  // The form without a host.
           {".tolvan-batch", false, 0},
           {"tolvan-" + host + "-1-0.tmp", false, 0}}) {
    SCOPED_TRACE(c.name);
    std::string parsed_host;
    unsigned long pid = 0;
    EXPECT_EQ(ParseTemporaryName(c.name, &parsed_host, &pid), c.parses);
    if (c.parses) {
      EXPECT_EQ(pid, c.pid);
    }
  }
}

// The library removes no file it did not make: a temporary file that a
// dead process left stays (sweeping is the tool's business).
TEST_F(ReplaceFileTest, AnotherProcesssTemporaryFileIsLeftAlone) {
  const std::string stale = ".tolvan-" + TemporaryHostId() + "-999999999-0.tmp";
  dir_.Write(stale, "left behind\n");
  EXPECT_EQ(WriteTo(dir_.Path("out.grd")), kConverted);
  EXPECT_EQ(FolderEntries(dir_.path()), (Names{stale, "out.grd"}));
}

#endif  // !defined(_WIN32)

TEST_F(ReplaceFileTest, UseWithoutASuccessfulOpenFailsAsAWrite) {
  ReplaceFile file;
  EXPECT_FALSE(file.Open(dir_.Path("no/such/out.grd")));
  EXPECT_NE(file.error().step, IoStep::kNone);
  EXPECT_FALSE(file.Write("text"));
  EXPECT_EQ(file.error().step, IoStep::kWrite);
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.error().step, IoStep::kWrite);
  EXPECT_TRUE(FolderEntries(dir_.path()).empty());
}

TEST_F(ReplaceFileTest, DiscardLeavesThePathAsItWas) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  ReplaceFile file;
  ASSERT_TRUE(file.Open(out));
  ASSERT_TRUE(file.Write("new text\n"));
  file.Discard();
  EXPECT_TRUE(LeftUntouched(dir_.path(), {"out.grd"}, out));
  EXPECT_EQ(file.error().step, IoStep::kNone);
}

}  // namespace
}  // namespace tolvan
