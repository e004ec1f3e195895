// Where batch's DEST lies against SRC, however the two are spelled, and
// whether an existing DEST inside SRC is batch's own marked output folder.
#include "batch/folders.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_walk.h"
#include "support/test_support.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedCurrentDir;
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

// Folders laid out in the test's folder, which is the current directory:
//   src/            SRC, with src/sub/ and src/marked/ (holding the marker)
//   src/plain/      an existing folder inside SRC without the marker
//   outside/        beside SRC
//   src-link -> src, into-src -> src/plain, into-marked -> src/marked
class FoldersTest : public ::testing::Test {
 protected:
  FoldersTest() {
    for (const char* folder :
         {"src/sub", "src/plain", "src/marked", "outside", "top/src"}) {
      fs::create_directories(dir_.path() / folder);
    }
    dir_.Write(std::string("src/marked/") + kOutputFolderMarker, "");
    fs::create_directory_symlink("src", dir_.path() / "src-link");
    fs::create_directory_symlink("src/plain", dir_.path() / "into-src");
    fs::create_directory_symlink("src/marked", dir_.path() / "into-marked");
  }

  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.path()};
};

struct PlaceCase {
  const char* source;
  const char* destination;
  DestinationPlace place;
  bool exists;
  bool marked;
  bool refused;
};

TEST_F(FoldersTest, TellsThePlaceOfDestHoweverTheFoldersAreSpelt) {
  using P = DestinationPlace;
  // clang-format off
  const std::vector<PlaceCase> cases = {
      {"src", "src", P::kSame, true, false, false},
      {"src", "./src/", P::kSame, true, false, false},
      {"src", "src/sub/..", P::kSame, true, false, false},
      {"src", "src/new/..", P::kSame, false, false, false},
      {"src", "src-link", P::kSame, true, false, false},
      {"src-link", "src", P::kSame, true, false, false},
      {"src", "outside/../src", P::kSame, true, false, false},
      {"src", "src/new", P::kInsideSource, false, false, false},
      {"src", "src/new/deeper", P::kInsideSource, false, false, false},
      {"src", "src/plain", P::kInsideSource, true, false, true},
      {"src", "src/sub/../plain", P::kInsideSource, true, false, true},
      {"src", "into-src", P::kInsideSource, true, false, true},
      {"src-link", "src/plain", P::kInsideSource, true, false, true},
      {"src-link", "src-link/plain", P::kInsideSource, true, false, true},
      {"src", "src/marked", P::kInsideSource, true, true, false},
      {"src", "into-marked", P::kInsideSource, true, true, false},
      {"src", "into-src/new", P::kInsideSource, false, false, false},
      {"src/sub", "src", P::kSourceInside, true, false, false},
      {"top/src", "top", P::kSourceInside, true, false, false},
      {"src", "outside", P::kApart, true, false, false},
      {"src", "outside/new", P::kApart, false, false, false},
      // A name that only begins like SRC's is beside it.
      {"src", "src2", P::kApart, false, false, false},
      {"src", "src-link2", P::kApart, false, false, false},
  };
  // clang-format on
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
    const Folders folders(c.source, c.destination);
    EXPECT_EQ(folders.place(), c.place);
    EXPECT_EQ(folders.destination_exists(), c.exists);
    EXPECT_EQ(folders.destination_marked(), c.marked);
    EXPECT_EQ(folders.DestinationRefused(), c.refused);
  }
}

TEST_F(FoldersTest, SuggestsAFolderBesideSrc) {
  EXPECT_EQ(Folders("src", "src/plain").SiblingSuggestion(), "src-converted");
  EXPECT_EQ(Folders("./src/", "src/plain").SiblingSuggestion(),
            "src-converted");
  EXPECT_EQ(Folders("top/src", "top/src/x").SiblingSuggestion(),
            "top/src-converted");
  // "." has no name of its own: the suggestion names the folder.
  const ScopedCurrentDir in_src(dir_.path() / "src");
  EXPECT_EQ(Folders(".", "plain").SiblingSuggestion(),
            (fs::canonical(dir_.path()) / "src-converted").string());
}

}  // namespace
}  // namespace tolvan::cli
