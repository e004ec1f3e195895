// Conversions whose output cannot be written, or not written whole: the run
// ends with 4 and its message, the old output is still there byte for byte,
// and no temporary file is left behind. And an input that cannot be read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/record_file.h"
#include "model/messages.h"
#include "model/result.h"
#include "model/run_state.h"
#include "plugin/run.h"
#include "support/fault_platform.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::ChildRunsSupported;
using testing_support::FixturePath;
using testing_support::kOldOutput;
using testing_support::LeftBehind;
using testing_support::LeftUntouched;
using testing_support::MakeFullDevice;
using testing_support::ReadFileBytes;
using testing_support::RunInChild;
using testing_support::RunningAsRoot;
using testing_support::TempDir;
using testing_support::WithPlatformLineEnds;
using testing_support::WriteFileBytes;

// Converts `in` to `out` with a run state of its own, the report into
// `report`.
int Convert(const std::string& in, const std::string& out,
            std::string* report) {
  RunState state;
  state.CopyReportTo(report);
  return RunGradeMain(in.c_str(), out.c_str(), false, &state);
}

// Converts `in` to `out` in a child process run as the unprivileged user
// "nobody" when the tests run as root, so that permission bits count.
ChildResult ConvertUnprivileged(const std::string& in, const std::string& out) {
  ChildOptions options;
  options.unprivileged = true;
  return RunInChild(
      [&](std::string* report) { return Convert(in, out, report); }, options);
}

class IoFaultTest : public ::testing::Test {
 protected:
  // Copies a fixture of tests/fixtures/e2e into the test's folder.
  std::string Input(const std::string& fixture) {
    return dir_.Write(fixture, ReadFileBytes(FixturePath("e2e/" + fixture)));
  }

  TempDir dir_;
};

// A file-size limit makes a write fail part-way through the file: at every
// limit below the size of the converted file the run gives 4 and the old
// output survives; at the size itself the run succeeds, so the limit was
// what made the difference.
TEST_F(IoFaultTest, WriteCutShortByFileSizeLimitKeepsOldOutput) {
  if (!ChildRunsSupported()) GTEST_SKIP() << "no child processes here";
  struct Case {
    const char* input;
    const char* expected;
  };
  for (const Case& c : {Case{"road.grd", "road.out.grd"},
                        Case{"worked.grd", "worked.out.grd"}}) {
    const std::string in = Input(c.input);
    const std::string want = WithPlatformLineEnds(
        ReadFileBytes(FixturePath(std::string("e2e/") + c.expected)));
    const auto size = static_cast<std::int64_t>(want.size());
    ASSERT_GT(size, 2);
    for (const std::int64_t limit :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{79}, size / 2,
          size - 1, size}) {
      for (const bool old_output : {true, false}) {
        SCOPED_TRACE(std::string(c.input) + " limit " + std::to_string(limit) +
                     (old_output ? " over an old output" : " new output"));
        const std::string out = dir_.Path("out.grd");
        fs::remove(out);
        if (old_output) WriteFileBytes(out, kOldOutput);
        ChildOptions options;
        options.file_size_limit = limit;
        const ChildResult child = RunInChild(
            [&](std::string* report) { return Convert(in, out, report); },
            options);
        ASSERT_TRUE(child.ran) << child.error;
        const std::set<std::string> allowed = {"road.grd", "worked.grd",
                                               "out.grd"};
        if (limit >= size) {
          EXPECT_EQ(child.result, kConverted);
          EXPECT_EQ(child.report, "");
          EXPECT_EQ(ReadFileBytes(out), want);
          EXPECT_EQ(LeftBehind(dir_.path(), allowed),
                    std::vector<std::string>{});
        } else {
          EXPECT_EQ(child.result, kOutputNotWritten);
          EXPECT_EQ(child.report, MsgCannotWrite(out));
          EXPECT_TRUE(LeftUntouched(dir_.path(), allowed, out,
                                    old_output
                                        ? std::optional<std::string>(kOldOutput)
                                        : std::nullopt));
        }
      }
    }
  }
}

// A full disk: a device like /dev/full refuses every write. A device is
// written directly, also through a link, and the failure still gives 4.
// Under root a device node of the test's own stands in for /dev/full, so
// that a writer that wrongly replaced devices would not replace the real one.
TEST_F(IoFaultTest, FullDeviceGivesFourWithWriteMessage) {
  std::string device = dir_.Path("full");
  if (!MakeFullDevice(device)) {
    if (RunningAsRoot() || !fs::is_character_file("/dev/full")) {
      GTEST_SKIP() << "no device that refuses writes";
    }
    device = "/dev/full";
  }
  const std::string in = Input("road.grd");
  const std::string link = dir_.Path("out.grd");
  std::error_code ec;
  fs::create_symlink(device, link, ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  for (const std::string& out : {device, link}) {
    SCOPED_TRACE(out);
    std::string report;
    EXPECT_EQ(Convert(in, out, &report), kOutputNotWritten);
    EXPECT_EQ(report, MsgCannotWrite(out));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(LeftBehind(dir_.path(), {"road.grd", "out.grd", "full"}),
              std::vector<std::string>{});
  }
}

// Outputs that cannot even be opened. Each case makes its output path in the
// test's folder and checks afterwards that it is as it was.
struct OpenCase {
  const char* name;
  // Sets up the output in `dir`; returns its path.
  std::string (*make)(const TempDir& dir);
  // Checks the output path afterwards.
  void (*check)(const TempDir& dir, const std::string& out);
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OutputNotOpenedTest : public IoFaultTest,
                            public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OutputNotOpenedTest, GivesFourWithOpenMessageAndChangesNothing) {
  const std::string in = Input("road.grd");
  std::string out;
  try {
    out = GetParam().make(dir_);
  } catch (const fs::filesystem_error& error) {
    GTEST_SKIP() << "cannot set up the output here: " << error.what();
  }
  std::string report;
  EXPECT_EQ(Convert(in, out, &report), kOutputNotWritten);
  EXPECT_EQ(report, MsgCannotOpen(out));
  GetParam().check(dir_, out);
  EXPECT_EQ(LeftBehind(dir_.path(), {"road.grd", "out.grd", "sub"}),
            std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Outputs, OutputNotOpenedTest, ::testing::Values(
    OpenCase{"AFolder",
        [](const TempDir& dir) {
          fs::create_directory(dir.Path("out.grd"));
          WriteFileBytes(dir.Path("out.grd/inside"), kOldOutput);
          return dir.Path("out.grd");
        },
        [](const TempDir&, const std::string& out) {
          EXPECT_TRUE(fs::is_directory(out));
          EXPECT_EQ(ReadFileBytes(out + "/inside"), kOldOutput);
          EXPECT_EQ(LeftBehind(out, {"inside"}), std::vector<std::string>{});
        }},
    OpenCase{"LinkIntoMissingFolder",
        [](const TempDir& dir) {
          fs::create_symlink(dir.Path("sub/out.grd"), dir.Path("out.grd"));
          return dir.Path("out.grd");
        },
        [](const TempDir& dir, const std::string& out) {
          EXPECT_TRUE(fs::is_symlink(out));
          EXPECT_FALSE(fs::exists(dir.Path("sub")));
        }},
    OpenCase{"MissingFolder",
        [](const TempDir& dir) { return dir.Path("sub/out.grd"); },
        [](const TempDir& dir, const std::string&) {
          EXPECT_FALSE(fs::exists(dir.Path("sub")));
        }},
    OpenCase{"EmptyPath",
        [](const TempDir&) { return std::string(); },
        [](const TempDir&, const std::string&) {}}),
    [](const ::testing::TestParamInfo<OpenCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

// Permission bits. Root may write anywhere, so when the tests run as root
// the conversion runs in a child process as the user "nobody".
struct PermissionCase {
  const char* name;
  fs::perms folder;  // Of the folder "sub" that holds the output.
  bool old_output;   // Whether "sub/out.grd" exists before the run.
  fs::perms file;    // Its permission bits.
};

void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class PermissionTest : public IoFaultTest,
                       public ::testing::WithParamInterface<PermissionCase> {
 protected:
  void TearDown() override {
    // Let TempDir remove what the case locked.
    std::error_code ec;
    fs::permissions(dir_.Path("sub"), fs::perms::owner_all, ec);
  }
};

TEST_P(PermissionTest, OutputNotWritableGivesFourAndKeepsIt) {
  if (!ChildRunsSupported()) GTEST_SKIP() << "no child processes here";
  const PermissionCase& c = GetParam();
  const std::string in = Input("road.grd");
  const fs::path sub = dir_.path() / "sub";
  fs::create_directory(sub);
  const std::string out = (sub / "out.grd").string();
  if (c.old_output) {
    WriteFileBytes(out, kOldOutput);
    fs::permissions(out, c.file);
  }
  fs::permissions(sub, c.folder);

  const ChildResult child = ConvertUnprivileged(in, out);
  if (!child.ran && RunningAsRoot()) GTEST_SKIP() << child.error;
  ASSERT_TRUE(child.ran) << child.error;

  EXPECT_EQ(child.result, kOutputNotWritten);
  EXPECT_EQ(child.report, MsgCannotOpen(out));
  fs::permissions(sub, fs::perms::owner_all);
  if (c.old_output) {
    EXPECT_TRUE(LeftUntouched(sub, {"out.grd"}, out));
    EXPECT_EQ(fs::status(out).permissions(), c.file);
  } else {
    EXPECT_TRUE(LeftUntouched(sub, {}, out, std::nullopt));
  }
}

constexpr fs::perms kReadOnlyFolder =
    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kOpenFolder = fs::perms::all;
constexpr fs::perms kWritableFile =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
constexpr fs::perms kReadOnlyFile =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Permissions, PermissionTest, ::testing::Values(
    // The temporary file cannot be made beside a file we could overwrite.
    PermissionCase{"ReadOnlyFolderWritableFile", kReadOnlyFolder, true,
                   kWritableFile},
    PermissionCase{"ReadOnlyFolderNoFile", kReadOnlyFolder, false,
                   kWritableFile},
    // The folder would allow a replacement, but the file itself may not be
    // written, which a plain open would refuse too.
    PermissionCase{"ReadOnlyFileInOpenFolder", kOpenFolder, true,
                   kReadOnlyFile}),
    [](const ::testing::TestParamInfo<PermissionCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

// An input that opens but cannot be read: a folder. Some systems refuse to
// open a folder as a file, others open it and fail the first read; both end
// as "the input cannot be opened", with its message, and nothing is written.
TEST_F(IoFaultTest, FolderAsInputGivesThreeAndWritesNothing) {
  const std::string in = dir_.Path("in.grd");
  fs::create_directory(in);
  const std::string out = dir_.Path("out.grd");
  WriteFileBytes(out, kOldOutput);
  std::string report;
  EXPECT_EQ(Convert(in, out, &report), kInputNotOpened);
  EXPECT_EQ(report, MsgCannotOpen(in));
  EXPECT_TRUE(LeftUntouched(dir_.path(), {"in.grd", "out.grd"}, out));
}

// An input that may not be read gives 3 as well (as "nobody" under root).
TEST_F(IoFaultTest, UnreadableInputGivesThree) {
  if (!ChildRunsSupported()) GTEST_SKIP() << "no child processes here";
  const std::string in = Input("road.grd");
  fs::permissions(in, fs::perms::owner_write);
  const std::string out = dir_.Path("out.grd");
  WriteFileBytes(out, kOldOutput);
  const ChildResult child = ConvertUnprivileged(in, out);
  if (!child.ran && RunningAsRoot()) GTEST_SKIP() << child.error;
  ASSERT_TRUE(child.ran) << child.error;
  EXPECT_EQ(child.result, kInputNotOpened);
  EXPECT_EQ(child.report, MsgCannotOpen(in));
  EXPECT_EQ(ReadFileBytes(out), kOldOutput);
}

}  // namespace
}  // namespace tolvan
