// The batch log: which format a name asks for, CSV quoting, and the records
// in both formats.
#include "batch/log.h"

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
            "path,source,destination,outcome,result,detail,messages\n"
            "\"a/x, y.grd\",\"src/a/x, y.grd\",\"out/a/x, y.grd\",failed,5,"
            "\"cannot be read: section 2 (point records), line 2\","
            "UNABLE TO READ SECTION 2 - LINE 2.; SECOND.\n"
            "b.grd,src/b.grd,out/b.grd,converted,1,converted,\n");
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
  EXPECT_EQ(
      record["messages"],
      nlohmann::json::array({"UNABLE TO READ SECTION 2 - LINE 2.", "SECOND."}));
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
}

}  // namespace
}  // namespace tolvan::cli
