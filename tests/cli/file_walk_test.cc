// Which files batch takes and how it finds them: the shell-style patterns,
// the default selection, the walk of a real folder tree, and telling two
// paths of one file.
#include "files/file_walk.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

using Paths = std::vector<fs::path>;

TEST(GlobMatchTest, MatchesShellPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // clang-format off
  const Case cases[] = {
      {"*.grd", "a.grd", true},      {"*.grd", "a.GRD", false},
      {"*.grd", ".grd", true},       {"*.grd", "a.grd.bak", false},
      {"a?c", "abc", true},          {"a?c", "ac", false},
      {"[ab]*", "bx", true},         {"[!ab]*", "bx", false},
      {"[a-c]1", "b1", true},        {"[a-c]1", "d1", false},
      {"[]]", "]", true},            {"[", "[", true},
      {"*a*b*c", "xaybzc", true},    {"*a*b*c", "xaybz", false},
      {"**", "", true},              {"", "", true},
      {"", "a", false},              {"*aaaaab", "aaaaaaaaaaaaaaaaaaaa", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(GlobMatch(c.pattern, c.name), c.matches);
  }
}

TEST(FileSelectionTest, TakesGrdInAnyCaseByDefault) {
  const FileSelection selection;
  EXPECT_TRUE(selection.Takes("a.grd"));
  EXPECT_TRUE(selection.Takes("A.GrD"));
  EXPECT_FALSE(selection.Takes(".grd"));
  EXPECT_FALSE(selection.Takes("a.grd~"));
  EXPECT_FALSE(selection.Takes("agrd"));
}

TEST(FileSelectionTest, AllTakesEveryNameAndGlobsReplaceTheDefault) {
  FileSelection all;
  all.all = true;
  EXPECT_TRUE(all.Takes("notes.txt"));
  EXPECT_TRUE(all.Takes("a.grd"));
  FileSelection globs;
  globs.globs = {"*.x", "b?"};
  EXPECT_TRUE(globs.Takes("a.x"));
  EXPECT_TRUE(globs.Takes("bc"));
  EXPECT_FALSE(globs.Takes("a.grd"));
}

// A tree of grade files and others, a linked file, a linked folder and a
// folder to skip.
class ListFilesTest : public ::testing::Test {
 protected:
  ListFilesTest() {
    dir_.Write("b.grd", "");
    fs::create_directories(dir_.path() / "sub" / "deeper");
    dir_.Write("sub/A.GRD", "");
    dir_.Write("sub/deeper/c.grd", "");
    dir_.Write("sub/notes.txt", "");
    fs::create_directories(dir_.path() / "out");
    dir_.Write("out/old.grd", "");
    fs::create_directories(dir_.path() / "elsewhere");
    dir_.Write("elsewhere/far.grd", "");
  }

  Paths List(const FileSelection& selection, const fs::path& skip = {}) {
    Listing listing = ListFiles(dir_.path(), selection, skip);
    unreadable_ = std::move(listing.unreadable);
    return listing.files;
  }

  TempDir dir_;
  std::vector<Unreadable> unreadable_;
};

TEST_F(ListFilesTest, FindsTheGradeFilesSortedAndRelative) {
  EXPECT_EQ(List({}, dir_.path() / "elsewhere"),
            (Paths{"b.grd", "out/old.grd", "sub/A.GRD", "sub/deeper/c.grd"}));
  EXPECT_TRUE(unreadable_.empty());
}

TEST_F(ListFilesTest, DoesNotEnterTheFolderToSkipHoweverItIsNamed) {
  fs::create_directory_symlink("out", dir_.path() / "out-link");
  for (const fs::path& skip :
       {dir_.path() / "out", dir_.path() / "sub" / ".." / "out",
        dir_.path() / "out-link"}) {
    SCOPED_TRACE(skip.string());
    const Paths files = List({}, skip);
    EXPECT_EQ(std::count(files.begin(), files.end(), fs::path("out/old.grd")),
              0);
    EXPECT_EQ(files.size(), 4u);  // elsewhere/far.grd is still taken.
  }
}

TEST_F(ListFilesTest, NeverTakesTheMarkerOfAnOutputFolder) {
  dir_.Write(std::string("out/") + kOutputFolderMarker, "");
  FileSelection all;
  all.all = true;
  const Paths files = List(all, dir_.path() / "elsewhere");
  EXPECT_EQ(std::count(files.begin(), files.end(),
                       fs::path("out") / kOutputFolderMarker),
            0);
}

TEST_F(ListFilesTest, NamesWhatTheSelectionTakesButCannotBeRead) {
  fs::create_symlink(dir_.path() / "nowhere.grd", dir_.path() / "dangling.grd");
  fs::create_symlink(dir_.path() / "nowhere", dir_.path() / "dangling.txt");
  ASSERT_EQ(mkfifo((dir_.path() / "sub" / "pipe.grd").c_str(), 0600), 0);
  const Paths files = List({}, dir_.path() / "elsewhere");
  EXPECT_EQ(files.size(), 4u);
  ASSERT_EQ(unreadable_.size(), 2u);
  EXPECT_EQ(unreadable_[0].relative, "dangling.grd");
  EXPECT_FALSE(unreadable_[0].folder);
  EXPECT_NE(unreadable_[0].reason.find("link to nothing"), std::string::npos)
      << unreadable_[0].reason;
  EXPECT_EQ(unreadable_[1].relative, "sub/pipe.grd");
  EXPECT_EQ(unreadable_[1].reason, "not a regular file");
}

TEST_F(ListFilesTest, TakesLinkedFilesButDoesNotEnterLinkedFolders) {
  fs::create_symlink(dir_.path() / "elsewhere" / "far.grd",
                     dir_.path() / "linked.grd");
  fs::create_symlink(dir_.path() / "elsewhere", dir_.path() / "sub" / "link");
  const Paths files = List({}, dir_.path() / "elsewhere");
  EXPECT_EQ(std::count(files.begin(), files.end(), fs::path("linked.grd")), 1);
  EXPECT_EQ(
      std::count(files.begin(), files.end(), fs::path("sub/link/far.grd")), 0);
}

TEST_F(ListFilesTest, AllTakesEveryRegularFile) {
  FileSelection all;
  all.all = true;
  const Paths files = List(all, dir_.path() / "elsewhere");
  EXPECT_EQ(files.size(), 5u);
  EXPECT_EQ(std::count(files.begin(), files.end(), fs::path("sub/notes.txt")),
            1);
}

TEST_F(ListFilesTest, AMissingRootIsUnreadableAndGivesNoFiles) {
  const Listing listing = ListFiles(dir_.path() / "nowhere", {}, {});
  EXPECT_TRUE(listing.files.empty());
  ASSERT_EQ(listing.unreadable.size(), 1u);
  EXPECT_EQ(listing.unreadable[0].relative, "");
  EXPECT_TRUE(listing.unreadable[0].folder);
  EXPECT_EQ(listing.unreadable[0].reason, "No such file or directory");
}

TEST(SameFileTest, TellsTwoPathsOfOneFile) {
  const TempDir dir;
  const std::string a = dir.Write("a.grd", "a");
  const std::string b = dir.Write("b.grd", "b");
  fs::create_symlink(a, dir.Path("link.grd"));
  EXPECT_TRUE(SameFile(a, a));
  EXPECT_TRUE(SameFile(a, dir.Path("link.grd")));
  EXPECT_TRUE(SameFile(a, (dir.path() / "." / "a.grd").string()));
  EXPECT_FALSE(SameFile(a, b));
  // Paths that do not exist yet are compared as spelled.
  EXPECT_TRUE(SameFile("new/x.grd", "new/./x.grd"));
  EXPECT_FALSE(SameFile("new/x.grd", "new/y.grd"));
}

}  // namespace
}  // namespace tolvan::cli
