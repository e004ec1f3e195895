// The batch path guard: where DEST lies against SRC, and which paths are
// inputs, links included.
#include "batch/path_guard.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(IsWithinTest, ComparesWholeComponents) {
  struct Case {
    const char* inner;
    const char* outer;
    bool within;
  };
  for (const Case& c : {Case{"/a/b", "/a", true}, Case{"/a", "/a", true},
                        Case{"/a/b/c", "/a/b", true}, Case{"/ab", "/a", false},
                        Case{"/a", "/a/b", false}, Case{"/x/a", "/a", false}}) {
    SCOPED_TRACE(std::string(c.inner) + " in " + c.outer);
    EXPECT_EQ(IsWithin(c.inner, c.outer), c.within);
  }
}

class PathGuardTest : public ::testing::Test {
 protected:
  PathGuardTest() { fs::create_directories(source_); }

  TempDir dir_;
  const fs::path source_ = fs::canonical(dir_.path()) / "src";
};

TEST_F(PathGuardTest, TellsDestinationIsSourceHoweverSpelt) {
  for (const fs::path& destination :
       {source_, source_ / ".", source_ / "sub" / "..", source_ / ""}) {
    SCOPED_TRACE(destination.string());
    const PathGuard guard(source_, destination);
    EXPECT_TRUE(guard.DestinationIsSource());
  }
}

TEST_F(PathGuardTest, GivesTheDestinationInsideTheSource) {
  const PathGuard inside(source_, source_ / "converted");
  EXPECT_FALSE(inside.DestinationIsSource());
  EXPECT_EQ(inside.DestinationInsideSource(), source_ / "converted");

  const PathGuard apart(source_, dir_.path() / "out");
  EXPECT_FALSE(apart.DestinationIsSource());
  EXPECT_TRUE(apart.DestinationInsideSource().empty());

  // A folder whose name begins like SRC's is not inside it.
  const PathGuard sibling(source_, dir_.path() / "src2");
  EXPECT_TRUE(sibling.DestinationInsideSource().empty());
}

TEST_F(PathGuardTest, KnowsAnInputByAnyPathToIt) {
  const std::string input = dir_.Write("src/a.grd", "");
  fs::create_symlink(input, dir_.path() / "link.grd");
  PathGuard guard(source_, dir_.path() / "out");
  guard.AddInput(source_ / "a.grd");
  EXPECT_TRUE(guard.IsInput(input));
  EXPECT_TRUE(guard.IsInput(source_ / "." / "a.grd"));
  EXPECT_TRUE(guard.IsInput(dir_.path() / "link.grd"));
  EXPECT_FALSE(guard.IsInput(dir_.path() / "out" / "a.grd"));
  EXPECT_FALSE(guard.IsInput(source_ / "b.grd"));
}

}  // namespace
}  // namespace tolvan::cli
