// The batch log: which format a name asks for, CSV quoting, and the records
// in both formats.
#include "batch/log.h"

#include <chrono>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvan::cli {
namespace {

TEST(LogFormatTest, CsvByExtensionInAnyCase) {
  EXPECT_EQ(LogFormatFor("log.csv"), LogFormat::kCsv);
  EXPECT_EQ(LogFormatFor("dir/LOG.CsV"), LogFormat::kCsv);
  EXPECT_EQ(LogFormatFor("log.jsonl"), LogFormat::kJsonLines);
  EXPECT_EQ(LogFormatFor("csv"), LogFormat::kJsonLines);
  EXPECT_EQ(LogFormatFor("log.csv.gz"), LogFormat::kJsonLines);
}

TEST(CsvFieldTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* text;
    const char* field;
  };
  for (const Case& c :
       {Case{"plain", "plain"}, Case{"", ""}, Case{"a,b", "\"a,b\""},
        Case{"say \"hi\"", "\"say \"\"hi\"\"\""},
        Case{"two\nlines", "\"two\nlines\""}, Case{"cr\r", "\"cr\r\""}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CsvField(c.text), c.field);
  }
}

Job SampleJob() {
  return Job{"a/x, y.grd", "src/a/x, y.grd", "out/a/x, y.grd", "", false};
}

JobOutcome SampleOutcome() {
  JobOutcome outcome;
  outcome.row = kRowUnreadable;
  outcome.result = kRecordUnreadable;
  outcome.failure = "record_unreadable";
  outcome.detail = "cannot be read: section 2 (point records), line 2";
  outcome.report = "UNABLE TO READ SECTION 2 - LINE 2.\nSECOND.\n";
  return outcome;
}

TEST(BatchLogTest, CsvHasAHeaderAndOneQuotedRecordPerFile) {
  std::ostringstream out;
  BatchLog log(out, LogFormat::kCsv);
  log.Add(SampleJob(), SampleOutcome());
  JobOutcome converted;
  converted.row = kRowConverted;
  converted.result = kConverted;
  converted.detail = "converted";
  log.Add(Job{"b.grd", "src/b.grd", "out/b.grd", "", false}, converted);
  EXPECT_EQ(out.str(),
            "path,source,destination,outcome,result,failure,message,report\n"
            "\"a/x, y.grd\",\"src/a/x, y.grd\",\"out/a/x, y.grd\",failed,5,"
            "record_unreadable,"
            "\"cannot be read: section 2 (point records), line 2\","
            "UNABLE TO READ SECTION 2 - LINE 2.; SECOND.\n"
            "b.grd,src/b.grd,out/b.grd,converted,1,none,converted,\n");
}

TEST(BatchLogTest, JsonLinesHaveOneObjectPerFileAndNoHeader) {
  std::ostringstream out;
  BatchLog log(out, LogFormat::kJsonLines);
  EXPECT_EQ(out.str(), "");
  log.Add(SampleJob(), SampleOutcome());
  const std::string text = out.str();
  ASSERT_EQ(text.back(), '\n');
  const nlohmann::json record = nlohmann::json::parse(text);
  EXPECT_EQ(record["path"], "a/x, y.grd");
  EXPECT_EQ(record["outcome"], "failed");
  EXPECT_EQ(record["result"], 5);
  EXPECT_EQ(record["failure"], "record_unreadable");
  EXPECT_EQ(record["message"],
            "cannot be read: section 2 (point records), line 2");
  EXPECT_EQ(
      record["report"],
      nlohmann::json::array({"UNABLE TO READ SECTION 2 - LINE 2.", "SECOND."}));
  EXPECT_FALSE(record.contains("path_bytes"));
}

TEST(CsvTextFieldTest, KeepsASpreadsheetFromTakingACellForAFormula) {
  struct Case {
    std::string text;
    const char* field;
  };
  for (const Case& c :
       {Case{"plain.grd", "plain.grd"},
        Case{"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        Case{"+1.grd", "'+1.grd"}, Case{"-2.grd", "'-2.grd"},
        Case{"@SUM(A1)", "'@SUM(A1)"}, Case{"\tTAB", "'\tTAB"},
        Case{"\rCR", "\"'\rCR\""}, Case{"a=b", "a=b"}, Case{"", ""}}) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(CsvTextField(c.text), c.field);
  }
}

TEST(BatchLogTest, CsvTextCellsCannotBeFormulasAndTheResultStaysANumber) {
  std::ostringstream out;
  BatchLog log(out, LogFormat::kCsv);
  JobOutcome outcome = SampleOutcome();
  outcome.report = "=1+2\n";
  log.Add(Job{"=cmd.grd", "src/=cmd.grd", "-out/=cmd.grd", "", false}, outcome);
  EXPECT_EQ(out.str().substr(out.str().find('\n') + 1),
            "'=cmd.grd,src/=cmd.grd,'-out/=cmd.grd,failed,5,record_unreadable,"
            "\"cannot be read: section 2 (point records), line 2\",'=1+2\n");
}

TEST(BatchLogTest, JsonStaysValidForPathsThatAreNotUtf8) {
  std::ostringstream out;
  BatchLog log(out, LogFormat::kJsonLines);
  JobOutcome outcome;
  outcome.row = kRowConverted;
  log.Add(Job{"R\xC9"
              "AD.grd",
              "", "", "", false},
          outcome);
  const nlohmann::json record = nlohmann::json::parse(out.str());
  EXPECT_EQ(record["path"],
            "R\xEF\xBF\xBD"
            "AD.grd");
  // The exact bytes beside it.
  EXPECT_EQ(record["path_bytes"], "UslBRC5ncmQ=");
  EXPECT_EQ(record["failure"], "none");
}

TEST(BatchLogTest, JsonRecordsCarryTheChangesAndTheInputsStamp) {
  JobOutcome outcome = SampleOutcome();
  NormaliseStats passes;
  passes.size_added = true;
  passes.lines_closed = 2;
  outcome.counts = PieceChanges{passes, 3};
  outcome.input = FileStamp{785, 1798983041, 5};
  const nlohmann::json record = nlohmann::json::parse(
      LogRecord(SampleJob(), outcome, LogFormat::kJsonLines));
  EXPECT_EQ(record["changes"],
            nlohmann::json::parse(
                R"({"size_added":true,"points_removed":0,"lines_rotated":0,)"
                R"("end_marks_cleared":0,"lines_closed":2,"corners_marked":0,)"
                R"("points_promoted":3})"));
  EXPECT_EQ(record["input"]["size"], 785);
  EXPECT_EQ(record["input"]["modified"], "2027-01-03T13:30:41.000000005Z");
  // Without them, both are null; CSV has neither.
  const nlohmann::json bare = nlohmann::json::parse(
      LogRecord(SampleJob(), SampleOutcome(), LogFormat::kJsonLines));
  EXPECT_TRUE(bare["changes"].is_null());
  EXPECT_TRUE(bare["input"].is_null());
  EXPECT_EQ(LogRecord(SampleJob(), outcome, LogFormat::kCsv),
            LogRecord(SampleJob(), SampleOutcome(), LogFormat::kCsv));
}

TEST(BatchLogTest, RunRecordSaysWhereWhenAndHowLong) {
  RunFacts run;
  run.source = "/data/in\xE9";
  run.destination = "/data/out";
  run.jobs = 8;
  run.started = std::chrono::system_clock::time_point(
      std::chrono::seconds(1798983041) + std::chrono::milliseconds(250));
  const std::string text = RunRecord(run, LogFormat::kJsonLines);
  ASSERT_EQ(text.back(), '\n');
  nlohmann::json record = nlohmann::json::parse(text, nullptr, true, false);
  EXPECT_EQ(record["run"]["tool"], "tolvan");
  EXPECT_EQ(record["run"]["jobs"], 8);
  EXPECT_EQ(record["run"]["started"], "2027-01-03T13:30:41.250000000Z");
  EXPECT_TRUE(record["run"]["seconds"].is_null());
  EXPECT_EQ(record["run"]["source_bytes"], "L2RhdGEvaW7p");
  EXPECT_EQ(record["run"]["destination"], "/data/out");
  EXPECT_FALSE(record["run"].contains("destination_bytes"));
  run.seconds = 1.5;
  record = nlohmann::json::parse(RunRecord(run, LogFormat::kJsonLines));
  EXPECT_EQ(record["run"]["seconds"], 1.5);
  EXPECT_EQ(RunRecord(run, LogFormat::kCsv), "");
}

}  // namespace
}  // namespace tolvan::cli
