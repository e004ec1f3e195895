// The report page as a user makes it: at the end of a batch run (--html)
// and from the run's JSON log (tolvan html), with the inputs looked at
// again, and every refusal with its exit code.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tool_process.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using cli_testing::RunTool;
using cli_testing::ToolOptions;
using cli_testing::ToolResult;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos;
       at += what.size()) {
    ++count;
  }
  return count;
}

// The row of `path` on the page ("" when it has none).
std::string RowOf(const std::string& page, const std::string& path) {
  const std::size_t cell = page.find("<td class=\"path\">" + path + "</td>");
  if (cell == std::string::npos) return "";
  const std::size_t start = page.rfind("<tr", cell);
  return page.substr(start, page.find("</tr>", cell) - start);
}

// SRC "src" with two files to convert, one that needs none and three that
// fail (one cannot be read, one was cut short by its INTER mark, one loads
// but cannot be written).
class ReportCliTest : public ::testing::Test {
 protected:
  ReportCliTest() {
    Put("road.grd", "src/road.grd");
    Put("worked.grd", "src/a/worked.grd");
    Put("clean.grd", "src/clean.grd");
    Put("long_point_record.grd", "src/torn.grd");
    Put("inter_marked.grd", "src/inter.grd");
    Put("numbers_run_out.grd", "src/numbers.grd");
  }

  void Put(const std::string& fixture, const std::string& as) const {
    fs::create_directories((work_ / as).parent_path());
    fs::copy_file(FixturePath("e2e/" + fixture), work_ / as,
                  fs::copy_options::overwrite_existing);
  }

  ToolResult Tool(const std::vector<std::string>& args) const {
    ToolOptions options;
    options.cwd = work_.string();
    return RunTool(args, options);
  }

  std::string Read(const std::string& name) const {
    return ReadFileBytes((work_ / name).string());
  }

  TempDir dir_;
  const fs::path work_ = dir_.path();
};

TEST_F(ReportCliTest, BatchAndHtmlMakeTheSamePageOfTheRun) {
  const ToolResult batch = Tool({"batch", "-q", "--log", "log.jsonl", "--html",
                                 "batch.html", "src", "out"});
  EXPECT_EQ(batch.exit_code, 1) << batch.err;
  const ToolResult html = Tool({"html", "log.jsonl", "-o", "html.html"});
  EXPECT_EQ(html.exit_code, 0) << html.err;
  EXPECT_EQ(html.out, "log.jsonl: report written to html.html (3 pictures)\n");
  const std::string page = Read("html.html");
  EXPECT_EQ(page, Read("batch.html"));
  // One row per file record: the log's lines but its run record.
  const std::string log = Read("log.jsonl");
  EXPECT_EQ(Count(page, "<tr data-outcome="), Count(log, "\n") - 1);
  // Pictures for the converted files and for the failed one that loaded
  // whole; none for a file that needs no conversion, and the reason for the
  // failed ones that have none.
  for (const char* path : {"road.grd", "a/worked.grd", "numbers.grd"}) {
    EXPECT_THAT(RowOf(page, path), HasSubstr("class=\"thumb\"")) << path;
  }
  EXPECT_THAT(RowOf(page, "clean.grd"), Not(HasSubstr("thumb")));
  EXPECT_THAT(RowOf(page, "torn.grd"),
              HasSubstr("no picture: the piece does not load"));
  EXPECT_THAT(RowOf(page, "inter.grd"),
              HasSubstr("no picture: the INTER mark cut the piece short"));
  EXPECT_THAT(page, HasSubstr("<dd>" + (work_ / "src").string() + "</dd>"));
  // Standard output takes the page, and the line goes to standard error.
  const ToolResult piped = Tool({"html", "log.jsonl", "-o", "-"});
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out, page);
  EXPECT_THAT(piped.err, HasSubstr("report written to standard output"));
}

TEST_F(ReportCliTest, MarksInputsThatChangedOrWentAndOutputsThatWent) {
  ASSERT_EQ(Tool({"batch", "-q", "--log", "log.jsonl", "src", "out"}).exit_code,
            1);
  // The same size, another modification time.
  const fs::file_time_type then = fs::last_write_time(work_ / "src/road.grd");
  fs::last_write_time(work_ / "src/road.grd", then + std::chrono::seconds(5));
  fs::remove(work_ / "src/a/worked.grd");
  fs::remove(work_ / "out/clean.grd");
  // Another size: the failed file was mended since.
  WriteFileBytes((work_ / "src/torn.grd").string(),
                 ReadFileBytes(FixturePath("e2e/road.grd")));
  const ToolResult html = Tool({"html", "-v", "log.jsonl", "-o", "page.html"});
  EXPECT_EQ(html.exit_code, 0) << html.err;
  const std::string page = Read("page.html");
  EXPECT_THAT(html.err, HasSubstr("log.jsonl: 6 files, 4 of them marked since "
                                  "the run, 1 picture; " +
                                  std::to_string(page.size()) + " bytes"));
  EXPECT_THAT(RowOf(page, "road.grd"), HasSubstr("changed since the run</td>"));
  EXPECT_THAT(RowOf(page, "road.grd"),
              HasSubstr("no picture: the input changed since the run"));
  EXPECT_THAT(RowOf(page, "a/worked.grd"), HasSubstr(">missing</td>"));
  EXPECT_THAT(RowOf(page, "a/worked.grd"),
              HasSubstr("no picture: the input is missing"));
  EXPECT_THAT(RowOf(page, "clean.grd"), HasSubstr(">output missing</td>"));
  EXPECT_THAT(RowOf(page, "torn.grd"), HasSubstr("changed since the run"));
  EXPECT_THAT(page, HasSubstr("Since the run: 1 input missing, 2 changed, 1 "
                              "output missing."));
}

// FILE.partial of a run that did not end: its run record has no duration.
TEST_F(ReportCliTest, TakesTheLogOfARunThatDidNotEnd) {
  ASSERT_EQ(Tool({"batch", "-q", "--log", "log.jsonl", "src", "out"}).exit_code,
            1);
  std::string log = Read("log.jsonl");
  const std::size_t seconds = log.find("\"seconds\":");
  ASSERT_NE(seconds, std::string::npos);
  log.replace(seconds, log.find('}', seconds) - seconds, "\"seconds\":null");
  WriteFileBytes((work_ / "log.jsonl.partial").string(), log);
  const ToolResult html = Tool({"html", "log.jsonl.partial", "-o", "p.html"});
  EXPECT_EQ(html.exit_code, 0) << html.err;
  EXPECT_THAT(Read("p.html"),
              HasSubstr("<dt>took</dt><dd>unknown (the log is of a run that "
                        "had not ended)</dd>"));
}

TEST_F(ReportCliTest, RefusesWhatItCannotMakeAPageOf) {
  ASSERT_EQ(Tool({"batch", "-q", "--log", "log.csv", "src", "out"}).exit_code,
            1);
  ASSERT_EQ(Tool({"batch", "-q", "--log", "log.jsonl", "src", "out"}).exit_code,
            1);
  WriteFileBytes((work_ / "old.jsonl").string(),
                 "{\"path\":\"a.grd\",\"outcome\":\"converted\"}\n");
  // Outputs that lead to one file through a link: the page and the log,
  // and a file's output in an existing DEST and the page.
  fs::create_symlink("l.jsonl", work_ / "pl.html");
  fs::create_directories(work_ / "o4");
  fs::create_symlink("../page.html", work_ / "o4" / "road.grd");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  };
  for (const Case& c : {
           Case{{"html", "log.csv", "-o", "p.html"}, 5, "it is a CSV log"},
           Case{{"html", "gone.jsonl", "-o", "p.html"},
                3,
                "cannot read the log gone.jsonl: No such file or directory"},
           Case{{"html", "old.jsonl", "-o", "p.html"}, 5, "no run record"},
           Case{{"html", "old.jsonl", "-o", "old.jsonl"}, 2, "is the log"},
           Case{{"html", "log.jsonl", "-o", "src/road.grd"},
                2,
                "is the input of a file of the run"},
           Case{{"html", "old.jsonl"}, 2, "--output"},
           Case{{"batch", "--html", "-", "src", "o2"},
                2,
                "--html writes a file"},
           Case{{"batch", "--html", "l", "--log", "l", "src", "o2"},
                2,
                "name the same file"},
           Case{{"batch", "--html", "src/road.grd", "src", "o2"},
                2,
                "the report page 'src/road.grd' is one of the inputs"},
           Case{{"batch", "--html", "src", "src", "o2"}, 2, "is a folder"},
           Case{{"batch", "--html", "pl.html", "--log", "l.jsonl", "src", "o2"},
                2,
                "the log file 'l.jsonl' and the report page 'pl.html' lead to "
                "one file"},
           Case{{"batch", "--html", "page.html", "src", "o4"},
                2,
                "the report page 'page.html' and the output 'o4/road.grd' lead "
                "to one file"},
       }) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const ToolResult run = Tool(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.says));
    EXPECT_FALSE(fs::exists(work_ / "p.html"));
  }
  EXPECT_EQ(Read("src/road.grd"), ReadFileBytes(FixturePath("e2e/road.grd")));
  EXPECT_FALSE(fs::exists(work_ / "o2"));
  EXPECT_FALSE(fs::exists(work_ / "page.html"));
  EXPECT_FALSE(fs::exists(work_ / "l.jsonl"));
  // A page that cannot be written: exit 4, nothing left behind.
  WriteFileBytes((work_ / "run.jsonl").string(),
                 "{\"run\":{\"source\":\"/nowhere\"}}\n");
  const ToolResult unwritable =
      Tool({"html", "run.jsonl", "-o", "no/such/folder/p.html"});
  EXPECT_EQ(unwritable.exit_code, 4);
  EXPECT_THAT(unwritable.err, HasSubstr("cannot write no/such/folder/p.html"));
  const ToolResult batch =
      Tool({"batch", "-q", "--html", "no/such/folder/p.html", "src", "o3"});
  EXPECT_EQ(batch.exit_code, 4);
  EXPECT_THAT(
      batch.err,
      HasSubstr("cannot write the report page no/such/folder/p.html: "));
  EXPECT_TRUE(fs::exists(work_ / "o3/road.grd"));  // The run itself went.
}

}  // namespace
}  // namespace tolvan::cli
