// tolvan batch however SRC and DEST relate (the same folder, one inside the
// other either way, through links and ".." spellings): no output ever lands
// on an input, an unmarked folder inside SRC is refused before anything is
// written, and batch's own marked DEST is never taken as input. Also the
// parts of SRC that cannot be read, and the --log file with its .partial.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files/file_walk.h"
#include "support/fault_platform.h"
#include "support/test_support.h"
#include "tool_process.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using cli_testing::RunTool;
using cli_testing::RunToolUnprivileged;
using cli_testing::TemporariesUnder;
using cli_testing::ToolOptions;
using cli_testing::ToolResult;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using Tree = std::map<std::string, std::string>;

std::string E2e(const std::string& name) { return FixturePath("e2e/" + name); }

// Every regular file under `root` (links not followed), by relative path,
// with its bytes; `skip` (relative) left out.
Tree FilesUnder(const fs::path& root, const std::string& skip = "") {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string relative =
        it->path().lexically_relative(root).generic_string();
    if (!skip.empty() &&
        (relative == skip || relative.rfind(skip + "/", 0) == 0)) {
      continue;
    }
    if (it->is_symlink()) continue;
    if (it->is_regular_file()) {
      tree[relative] = ReadFileBytes(it->path().string());
    }
  }
  return tree;
}

// The test's folder is the tool's current directory. SRC is "src": a file
// to convert, one in a subfolder, one that needs no conversion.
class BatchFoldersTest : public ::testing::Test {
 protected:
  BatchFoldersTest() {
    Put("road.grd", "src/road.grd");
    Put("worked.grd", "src/a/worked.grd");
    Put("clean.grd", "src/clean.grd");
  }

  void Put(const std::string& fixture, const std::string& as) const {
    fs::create_directories((work_ / as).parent_path());
    fs::copy_file(E2e(fixture), work_ / as,
                  fs::copy_options::overwrite_existing);
  }

  ToolResult Batch(std::vector<std::string> args) const {
    args.insert(args.begin(), "batch");
    ToolOptions options;
    options.cwd = work_.string();
    return RunTool(args, options);
  }

  TempDir dir_;
  const fs::path work_ = dir_.path();
};

struct RefusedCase {
  const char* name;
  std::vector<std::string> links;  // Pairs: link name, target.
  const char* source;
  const char* destination;
  const char* says;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedDestTest : public BatchFoldersTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

// An existing folder inside SRC that holds no marker (here with a grade
// file of its own, an input), however DEST reaches it: refused with exit 2
// before anything is written; every input byte for byte as it was.
TEST_P(RefusedDestTest, RefusesBeforeWritingAnything) {
  const RefusedCase& c = GetParam();
  Put("road.grd", "src/out/x.grd");
  for (std::size_t i = 0; i + 1 < c.links.size(); i += 2) {
    fs::create_symlink(c.links[i + 1], work_ / c.links[i]);
  }
  const Tree before = FilesUnder(work_);
  const ToolResult run = Batch({c.source, c.destination});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_THAT(run.err, HasSubstr(c.says));
  EXPECT_THAT(run.err, HasSubstr("--help"));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(FilesUnder(work_), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Folders, RefusedDestTest, ::testing::Values(
    RefusedCase{"DestInsideSrc", {}, "src", "src/out",
                "DEST 'src/out' lies inside SRC 'src'"},
    RefusedCase{"EmptyDestInsideSrc", {}, "src", "src/a",
                "for example 'src-converted'"},
    RefusedCase{"DestSpeltWithDotDot", {}, "src", "src/a/../out",
                "inside SRC 'src'"},
    RefusedCase{"DestALinkIntoSrc", {"dest", "src/out"}, "src", "dest",
                "DEST 'dest' lies inside SRC 'src'"},
    RefusedCase{"SrcThroughALink", {"srclink", "src"}, "srclink", "src/out",
                "for example 'srclink-converted'"},
    RefusedCase{"BothThroughLinks", {"srclink", "src"}, "srclink",
                "srclink/../src/out", "inside SRC 'srclink'"},
    RefusedCase{"DestIsSrc", {}, "src", "./src/a/..", "DEST is SRC"},
    RefusedCase{"DestIsSrcThroughALink", {"srclink", "src"}, "src", "srclink",
                "DEST is SRC"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

// A DEST inside SRC that does not exist yet: created with the marker, and
// the same command run again converts the same files, never the first
// run's outputs, and leaves the inputs as they were.
TEST_F(BatchFoldersTest, NewDestInsideSrcWorksAndRunsTwice) {
  const Tree inputs = FilesUnder(work_ / "src");
  std::string first_summary;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const ToolResult run = Batch({"src", "src/converted"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("3 files"));
    EXPECT_EQ(FilesUnder(work_ / "src", "converted"), inputs);
    const Tree outputs = FilesUnder(work_ / "src/converted");
    EXPECT_EQ(outputs.size(), 4u);  // The three files and the marker.
    EXPECT_EQ(outputs.count(kOutputFolderMarker), 1u);
    EXPECT_EQ(outputs.at("road.grd"), ReadFileBytes(E2e("road.out.grd")));
  }
  EXPECT_FALSE(fs::exists(work_ / "src/converted/converted"));
}

// The marked DEST is skipped however the walk meets it (here also through
// a folder link, which is not entered anyway), and an output that a link
// elsewhere in SRC makes an input is refused by itself.
TEST_F(BatchFoldersTest, MarkedDestIsNotTakenAsInput) {
  ASSERT_EQ(Batch({"-q", "src", "src/out"}).exit_code, 0);
  // A stale file in the marked folder, which a run must not convert.
  Put("long_point_record.grd", "src/out/stale.grd");
  const ToolResult run = Batch({"src", "src/out"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("3 files"));
  EXPECT_THAT(run.err, Not(HasSubstr("stale.grd")));
}

TEST_F(BatchFoldersTest, AnOutputThatALinkMakesAnInputIsRefusedAlone) {
  ASSERT_EQ(Batch({"-q", "src", "src/out"}).exit_code, 0);
  // src/link.grd is an input that is DEST's road.grd: the run must not
  // write road.grd's conversion over it.
  fs::create_symlink("out/road.grd", work_ / "src/link.grd");
  fs::remove(work_ / "src/out/road.grd");
  Put("worked.out.grd", "src/out/road.grd");
  const std::string linked =
      ReadFileBytes((work_ / "src/out/road.grd").string());
  const ToolResult run = Batch({"--log", "log.jsonl", "src", "src/out"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.out, HasSubstr("refused: the output is an input"));
  EXPECT_EQ(ReadFileBytes((work_ / "src/out/road.grd").string()), linked);
  // Its log record has no result: the library never ran.
  std::istringstream log(ReadFileBytes((work_ / "log.jsonl").string()));
  bool seen = false;
  for (std::string line; std::getline(log, line);) {
    const nlohmann::json record = nlohmann::json::parse(line);
    if (record["path"] != "road.grd") continue;
    seen = true;
    EXPECT_EQ(record["outcome"], "failed");
    EXPECT_TRUE(record["result"].is_null()) << line;
  }
  EXPECT_TRUE(seen);
}

// SRC inside DEST: each file whose output would be an input is refused by
// itself; the others are written.
TEST_F(BatchFoldersTest, SrcInsideDestRefusesEachOutputThatIsAnInput) {
  Put("road.grd", "top/src/road.grd");
  Put("worked.grd", "top/src/src/road.grd");
  const Tree inputs = FilesUnder(work_ / "top/src");
  const ToolResult run = Batch({"--log", "log.csv", "top/src", "top"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FilesUnder(work_ / "top/src"), inputs);
  EXPECT_EQ(ReadFileBytes((work_ / "top/road.grd").string()),
            ReadFileBytes(E2e("road.out.grd")));
  // In CSV the missing result is an empty field.
  EXPECT_THAT(ReadFileBytes((work_ / "log.csv").string()),
              HasSubstr("src/road.grd,top/src/src/road.grd,top/src/road.grd,"
                        "failed,,output_is_input,refused: the output"));
}

// --- the parts of SRC that cannot be read -----------------------------------

// Run as "nobody" when the tests run as root. The test folder is opened to
// that user, and the parts locked: a folder that cannot be listed, one that
// can be listed but not searched, and a file that cannot be read.
class UnreadableTest : public BatchFoldersTest {
 protected:
  void SetUp() override {
    if (!testing_support::ChildRunsSupported()) GTEST_SKIP();
    Put("road.grd", "src/locked/road.grd");
    Put("road.grd", "src/blind/road.grd");
    Put("road.grd", "src/secret.grd");
    fs::permissions(work_, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(work_ / "src")) {
      fs::permissions(entry.path(), entry.is_directory()
                                        ? fs::perms::all
                                        : fs::perms::owner_all |
                                              fs::perms::group_read |
                                              fs::perms::others_read);
    }
    fs::permissions(work_ / "src", fs::perms::all);
    fs::permissions(work_ / "src/locked", fs::perms::owner_all);
    fs::permissions(work_ / "src/blind",
                    fs::perms::owner_all | fs::perms::others_read);
    fs::permissions(work_ / "src/secret.grd", fs::perms::owner_write);
    if (!testing_support::RunningAsRoot()) {
      // As ourselves the owner's bits apply: lock those too.
      fs::permissions(work_ / "src/locked", fs::perms::none);
      fs::permissions(work_ / "src/blind", fs::perms::owner_read);
    }
  }
  void TearDown() override {
    for (const char* folder : {"src/locked", "src/blind"}) {
      std::error_code ec;
      fs::permissions(work_ / folder, fs::perms::owner_all, ec);
    }
  }
};

TEST_F(UnreadableTest, EveryPartThatCannotBeReadIsNamedAndFails) {
  const auto run = RunToolUnprivileged(
      {"batch", "--log", "log.jsonl", "src", "out"}, work_.string());
  if (!run.unreachable.empty()) GTEST_SKIP() << run.unreachable;
  ASSERT_TRUE(run.ran) << run.err;
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // On standard error, in the summary and in the log.
  for (const char* part : {"src/locked: Permission denied",
                           "src/blind/road.grd: Permission denied"}) {
    EXPECT_THAT(run.err, HasSubstr(part));
  }
  EXPECT_THAT(run.out, HasSubstr("1 unreadable folder"));
  EXPECT_THAT(run.out,
              HasSubstr("unreadable folder or entry                2"));
  EXPECT_THAT(run.out,
              HasSubstr("cannot open the input (3)                 1"));
  EXPECT_THAT(run.out, HasSubstr("locked/: cannot read the folder: Permission "
                                 "denied"));
  EXPECT_THAT(run.out, HasSubstr("blind/road.grd: cannot be read"));
  EXPECT_THAT(run.out, HasSubstr("secret.grd: cannot open the input"));
  std::map<std::string, nlohmann::json> records;
  std::istringstream log(ReadFileBytes((work_ / "log.jsonl").string()));
  for (std::string line; std::getline(log, line);) {
    const nlohmann::json record = nlohmann::json::parse(line);
    records[record["path"].get<std::string>()] = record;
  }
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records["locked/"]["outcome"], "failed");
  EXPECT_TRUE(records["locked/"]["result"].is_null());
  EXPECT_TRUE(records["locked/"]["destination"].is_null());
  EXPECT_EQ(records["blind/road.grd"]["outcome"], "failed");
  EXPECT_EQ(records["secret.grd"]["result"], 3);
  EXPECT_EQ(records["road.grd"]["outcome"], "converted");
}

TEST_F(UnreadableTest, AnUnreadableSrcExitsThree) {
  fs::permissions(work_ / "src", fs::perms::owner_all);
  if (!testing_support::RunningAsRoot()) {
    fs::permissions(work_ / "src", fs::perms::none);
  }
  const auto run = RunToolUnprivileged({"batch", "src", "out"}, work_.string());
  fs::permissions(work_ / "src", fs::perms::all);
  if (!run.unreachable.empty()) GTEST_SKIP() << run.unreachable;
  ASSERT_TRUE(run.ran) << run.err;
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_THAT(run.err, HasSubstr("cannot open the folder src: Permission "
                                 "denied"));
  EXPECT_FALSE(fs::exists(work_ / "out"));
}

// Designed skips stay skips: files that are not grade files are not
// named, and --changed-only skips without failing.
TEST_F(BatchFoldersTest, DesignedSkipsAreNoFailures) {
  WriteFileBytes((work_ / "src/notes.txt").string(), "notes\n");
  fs::create_directory_symlink("a", work_ / "src/linked-folder");
  const ToolResult run = Batch({"--changed-only", "src", "out"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("skipped (no conversion needed)"));
  EXPECT_THAT(run.out, Not(HasSubstr("failed:")));
  EXPECT_THAT(run.err, Not(HasSubstr("notes.txt")));
}

// --- the log -----------------------------------------------------------------

TEST_F(BatchFoldersTest, LogIsTheSameWhateverTheJobsAndItsPartialGoes) {
  for (int i = 0; i < 12; ++i) {
    Put(i % 2 ? "worked.grd" : "long_point_record.grd",
        "src/many/f" + std::to_string(i) + ".grd");
  }
  std::string logs[2];
  int index = 0;
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const std::string dest = std::string("out") + jobs;
    // The log inside a DEST that does not exist yet.
    const std::string log = dest + "/log.jsonl";
    const ToolResult run = Batch({"-q", "-j", jobs, "--log", log, "src", dest});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_FALSE(fs::exists(work_ / (log + ".partial")));
    logs[index++] = ReadFileBytes((work_ / log).string());
  }
  // The destinations differ by their folder only.
  std::string one = logs[0];
  std::string eight = logs[1];
  for (std::string* text : {&one, &eight}) {
    for (std::size_t at; (at = text->find("\"out1/")) != std::string::npos ||
                         (at = text->find("\"out8/")) != std::string::npos;) {
      text->replace(at, 6, "\"outN/");
    }
  }
  EXPECT_EQ(one, eight);
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 15);
}

TEST_F(BatchFoldersTest, LogThroughADescriptorGetsNoPartialBesideIt) {
  fs::create_symlink("/dev/stdout", work_ / "log.jsonl");
  const ToolResult run = Batch({"--log", "log.jsonl", "src", "out"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The summary, then the records in path order.
  EXPECT_THAT(run.out, HasSubstr("total                                     3\n"
                                 "{\"path\":\"a/worked.grd\""));
  EXPECT_FALSE(fs::exists(work_ / "log.jsonl.partial"));
  EXPECT_TRUE(fs::is_symlink(work_ / "log.jsonl"));
}

TEST_F(BatchFoldersTest, LogThatIsAnOutputOfTheRunIsRefused) {
  for (const char* log : {"out/road.grd", "out/.tolvan-batch"}) {
    SCOPED_TRACE(log);
    const ToolResult run = Batch({"--log", log, "src", "out"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("is the output of another file"));
    EXPECT_FALSE(fs::exists(work_ / "out"));
  }
}

TEST_F(BatchFoldersTest, LogThatCannotBeCreatedFailsBeforeAnyConversion) {
  const ToolResult run = Batch({"--log", "missing/log.jsonl", "src", "out"});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_THAT(run.err, HasSubstr("cannot create the log file "
                                 "missing/log.jsonl.partial: No such file or "
                                 "directory"));
  EXPECT_FALSE(fs::exists(work_ / "out/road.grd"));
  EXPECT_TRUE(TemporariesUnder(work_.string()).empty());
}

}  // namespace
}  // namespace tolvan::cli
