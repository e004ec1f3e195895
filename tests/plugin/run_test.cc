// The run's sequence: RunConversion's outcome and failure data for every
// case of the whole-run table, the outputs it writes to, the observer's view
// and the exception boundary; and ConvertGradeFile on loaded files, its
// second half: the decision, the INTER refusal and the whole road from a grade
// file to its converted file.
#include "plugin/run.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "format/record_file.h"
#include "model/messages.h"
#include "model/result.h"
#include "model/run_state.h"
#include "output/sink.h"
#include "support/doc_builder.h"
#include "support/files.h"
#include "support/run_cases.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using testing_support::AtPath;
using testing_support::CaseSkipReason;
using testing_support::FixturePath;
using testing_support::FolderEntries;
using testing_support::kOldOutput;
using testing_support::LeftUntouched;
using testing_support::LoadedDoc;
using testing_support::ReadFileBytes;
using testing_support::ReadTextFile;
using testing_support::RunCase;
using testing_support::RunTableCase;
using testing_support::TempDir;
using testing_support::WholeRunCases;

using Names = std::vector<std::string>;

std::string Fixture(const std::string& name) {
  return FixturePath("e2e/" + name);
}

// Converts `in` to the file `out`, the messages into `report`.
RunOutcome RunToFile(const std::string& in, const std::string& out,
                     std::string* report) {
  RunRequest request;
  request.input_path = in.c_str();
  request.output_path = out.c_str();
  request.messages = report;
  return RunConversion(request);
}

// The failure data each case of the whole-run table must give.
struct FailureData {
  FailureKind kind;
  int section = 0;  // Of an unreadable or out-of-sequence record.
  std::int64_t line = 0;
};

const std::map<std::string, FailureData>& TableFailures() {
  constexpr FailureKind kNone = FailureKind::kNone;
  constexpr FailureKind kUnreadable = FailureKind::kRecordUnreadable;
  constexpr FailureKind kInter = FailureKind::kInterMark;
  static const std::map<std::string, FailureData> kFailures = {
      {"RoadOfOneFile", {kNone}},
      {"WorkedLine", {kNone}},
      {"WorkedLineAveraged", {kNone}},
      {"WorkedLineOfTypeG", {kNone}},
      {"OpenLine", {kNone}},
      {"OpenLineWithCrLf", {kNone}},
      {"OpenLineOverAnOldOutput", {kNone}},
      {"OpenLineInPlace", {kNone}},
      {"OutputReadOnly", {FailureKind::kOutputNotOpened}},
      {"NotNeeded", {kNone}},
      {"NotNeededOverAnOldOutput", {kNone}},
      {"NotNeededInPlace", {kNone}},
      {"MissingInput", {FailureKind::kInputNotOpened}},
      {"EmptyFile", {kUnreadable, 1, 1}},
      {"HeaderTooLong", {kUnreadable, 1, 1}},
      {"SizeTableUnreadable", {kUnreadable, 3, 1}},
      {"MoreThan100Sizes", {kUnreadable, 3, 1}},
      {"SizeNamesUnreadable", {kUnreadable, 3, 2}},
      {"GrowthRecordMissing", {kUnreadable, 4, 4}},
      {"XOutOf32Bits", {kUnreadable, 2, 1}},
      {"PointRecordTooLong", {kUnreadable, 2, 2}},
      {"PointNumbersRunOut", {FailureKind::kValueDoesNotFit}},
      {"GrowthOutOfSequence", {FailureKind::kOutOfSequence, 4, 1}},
      {"InterMarkNothingToWrite", {kInter}},
      {"InterMarkWritesNothing", {kInter}},
      {"InterMarkEndsTheLine", {kInter}},
  };
  return kFailures;
}

class RunCaseTest : public ::testing::TestWithParam<RunCase> {
 protected:
  TempDir dir_;
};

// Each case of the whole-run table, run through RunConversion and checked
// as the end-to-end tests check QRVGradeMain (result, output, report,
// nothing left behind), gives its failure as data.
TEST_P(RunCaseTest, GivesTheTablesOutcomeAndItsFailureAsData) {
  const RunCase& c = GetParam();
  const std::string skip = CaseSkipReason(c);
  if (!skip.empty()) GTEST_SKIP() << skip;
  const auto found = TableFailures().find(c.name);
  ASSERT_NE(found, TableFailures().end())
      << c.name << " needs its failure data here";
  const FailureData& want = found->second;

  RunOutcome outcome;
  const auto run = [&outcome](const char* in, const char* out,
                              int write_report) {
    RunRequest request;
    request.input_path = in;
    request.output_path = out;
    request.write_report = write_report != 0;
    outcome = RunConversion(request);
    return outcome.result;
  };
  for (const std::string& fault :
       RunTableCase(c, Fixture(""), dir_.path(), run)) {
    ADD_FAILURE() << fault;
  }
  EXPECT_EQ(outcome.failure.kind, want.kind);
  EXPECT_EQ(outcome.failure.section, want.section);
  EXPECT_EQ(outcome.failure.line, want.line);
  EXPECT_EQ(outcome.inter, want.kind == FailureKind::kInterMark);
  // A failure agrees with the result code.
  if (want.kind != FailureKind::kNone) {
    EXPECT_EQ(ResultForFailure(outcome.failure.kind), c.result);
  }
  EXPECT_EQ(outcome.loaded, c.result == kConverted ||
                                c.result == kNoConversionNeeded ||
                                c.result == kOutputNotWritten ||
                                want.kind == FailureKind::kInterMark);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunCaseTest, ::testing::ValuesIn(WholeRunCases()),
    [](const ::testing::TestParamInfo<RunCase>& param_info) {
      return param_info.param.name;
    });

TEST(RunCaseTableTest, EveryCaseHasItsFailureData) {
  const std::vector<RunCase> cases = WholeRunCases();
  ASSERT_FALSE(cases.empty());
  EXPECT_EQ(cases.size(), TableFailures().size());
}

class RunTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(RunTest, MissingInputCarriesTheSystemsReason) {
  std::string report;
  const RunOutcome outcome =
      RunToFile(dir_.Path("missing.grd"), dir_.Path("out.grd"), &report);
  EXPECT_EQ(outcome.failure.kind, FailureKind::kInputNotOpened);
  EXPECT_EQ(outcome.failure.io.step, IoStep::kOpen);
  EXPECT_EQ(outcome.failure.io.code, ENOENT);
}

TEST_F(RunTest, OutputThatCannotBeCreatedCarriesTheSystemsReason) {
  const std::string in = Fixture("road.grd");
  const std::string out = dir_.Path("no/such/out.grd");
  std::string report;
  const RunOutcome outcome = RunToFile(in, out, &report);
  EXPECT_EQ(outcome.result, kOutputNotWritten);
  EXPECT_EQ(outcome.failure.kind, FailureKind::kOutputNotOpened);
  EXPECT_NE(outcome.failure.io.step, IoStep::kNone);
  EXPECT_EQ(outcome.failure.io.code, ENOENT);
  EXPECT_EQ(report, MsgCannotOpen(out));
}

// Every sink gets the same file, and a sink's name decides whether its
// failures are reported.
TEST_F(RunTest, SinksGetTheBytesOfAFileRun) {
  for (const char* name :
       {"road.grd", "worked.grd", "worked_average.grd", "worked_g.grd"}) {
    SCOPED_TRACE(name);
    const std::string in = Fixture(name);
    const std::string out = dir_.Path("out.grd");
    RunRequest request;
    request.input_path = in.c_str();
    request.output_path = out.c_str();
    ASSERT_EQ(RunConversion(request).result, kConverted);
    const std::string file = ReadFileBytes(out);

    std::string text;
    StringSink string_sink(&text, "-");
    request.sink = &string_sink;
    EXPECT_EQ(RunConversion(request).result, kConverted);
    EXPECT_EQ(text, file);

    CountingSink counting;
    request.sink = &counting;
    EXPECT_EQ(RunConversion(request).result, kConverted);
    EXPECT_EQ(counting.bytes(), file.size());
  }
}

TEST_F(RunTest, ANamedSinkReportsAValueThatDoesNotFitAndADryRunDoesNot) {
  const std::string in = Fixture("numbers_run_out.grd");
  std::string report;
  std::string text = "stale";
  StringSink named(&text, "-");
  RunRequest request;
  request.input_path = in.c_str();
  request.sink = &named;
  request.messages = &report;
  EXPECT_EQ(RunConversion(request).result, kOutputNotWritten);
  EXPECT_EQ(report, MsgCannotWrite("-"));
  EXPECT_EQ(text, "");

  report.clear();
  CountingSink dry;
  request.sink = &dry;
  const RunOutcome outcome = RunConversion(request);
  EXPECT_EQ(outcome.result, kOutputNotWritten);
  EXPECT_EQ(outcome.failure.kind, FailureKind::kValueDoesNotFit);
  EXPECT_EQ(report, "");
  EXPECT_EQ(dry.bytes(), 0u);
}

// A sink that logs the writer's calls.
class LoggingSink : public OutputSink {
 public:
  const char* name() const override { return "logged"; }
  bool Open() override {
    calls += "open ";
    return true;
  }
  bool Write(std::string_view bytes) override {
    calls += "write ";
    written += bytes;
    return true;
  }
  bool Finish() override {
    calls += "finish";
    return true;
  }
  void Discard() override { calls += "discard"; }

  std::string calls;
  std::string written;
};

TEST_F(RunTest, TheOutputIsOpenedOnlyWhenAConvertedFileIsDue) {
  struct Case {
    const char* input;
    const char* calls;
  };
  for (const Case& c :
       {Case{"road.grd", "open write finish"}, Case{"clean.grd", ""},
        Case{"missing.grd", ""}, Case{"empty.grd", ""},
        Case{"inter_marked.grd", ""}, Case{"inter_marked_write.grd", ""},
        Case{"numbers_run_out.grd", "open discard"}}) {
    SCOPED_TRACE(c.input);
    const std::string in = Fixture(c.input);
    LoggingSink sink;
    RunRequest request;
    request.input_path = in.c_str();
    request.sink = &sink;
    (void)RunConversion(request);
    EXPECT_EQ(sink.calls, c.calls);
  }
}

// Records what the run showed it, and throws where it is told to.
class RecordingObserver : public RunObserver {
 public:
  enum class Throw { kNever, kBadAllocOnLoad, kBadAllocOnNormalise, kOther };

  explicit RecordingObserver(Throw when = Throw::kNever) : when_(when) {}

  void Loaded(const QRVGradeFile& doc) override {
    events.push_back("loaded");
    lines_loaded = doc.lines.size();
    if (when_ == Throw::kBadAllocOnLoad) throw std::bad_alloc();
  }
  void Normalised(const QRVGradeFile& doc,
                  const NormaliseOutcome& outcome) override {
    events.push_back("normalised");
    size_count = doc.size_count;
    changed = outcome.changed;
    if (when_ == Throw::kBadAllocOnNormalise) throw std::bad_alloc();
    if (when_ == Throw::kOther) throw std::runtime_error("observer");
  }

  std::vector<std::string> events;
  std::size_t lines_loaded = 0;
  int size_count = 0;
  bool changed = false;

 private:
  Throw when_;
};

// A dry run of fixture `input` seen by `observer`.
RunOutcome Observe(const std::string& input, RunObserver* observer) {
  const std::string in = Fixture(input);
  CountingSink sink;
  RunRequest request;
  request.input_path = in.c_str();
  request.sink = &sink;
  request.observer = observer;
  return RunConversion(request);
}

TEST_F(RunTest, TheObserverSeesTheLoadedAndTheNormalisedDocument) {
  // road.grd: one line and one size as loaded; the passes add a size.
  RecordingObserver observer;
  const RunOutcome outcome = Observe("road.grd", &observer);
  EXPECT_EQ(outcome.result, kConverted);
  EXPECT_EQ(observer.lines_loaded, 1u);
  EXPECT_EQ(observer.size_count, 2);
  EXPECT_TRUE(observer.changed);
  EXPECT_TRUE(outcome.normalise.changed);
  EXPECT_TRUE(outcome.normalise.stats.size_added);
}

TEST_F(RunTest, TheObserverIsCalledWhateverTheDecision) {
  for (const auto& [input, events] : std::vector<std::pair<std::string, Names>>{
           {"road.grd", {"loaded", "normalised"}},
           {"clean.grd", {"loaded", "normalised"}},
           {"inter_marked_write.grd", {"loaded", "normalised"}},
           {"numbers_run_out.grd", {"loaded", "normalised"}},
           {"empty.grd", {}},
           {"missing.grd", {}}}) {
    SCOPED_TRACE(input);
    RecordingObserver observer;
    (void)Observe(input, &observer);
    EXPECT_EQ(observer.events, events);
  }
}

struct ThrowCase {
  const char* name;
  const char* input;
  RecordingObserver::Throw when;
  FailureKind kind;
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class RunExceptionTest : public ::testing::TestWithParam<ThrowCase> {
 protected:
  TempDir dir_;
  testing_support::ScopedCurrentDir cwd_{dir_.path()};
};

// An exception anywhere in the run ends it with 0: the output untouched, no
// temporary file left, the report closed with what it had, the state ready
// for the next run. Running out of memory wins over an INTER mark.
TEST_P(RunExceptionTest, EndsTheRunWithZeroAndLeavesNothingBehind) {
  const ThrowCase& c = GetParam();
  const std::string in = Fixture(c.input);
  const std::string out = dir_.Write("out.grd", kOldOutput);
  RunState state;
  RecordingObserver observer(c.when);
  RunRequest request;
  request.input_path = in.c_str();
  request.output_path = out.c_str();
  request.write_report = true;
  request.observer = &observer;
  const RunOutcome outcome = RunConversion(request, &state);
  EXPECT_EQ(outcome.result, kRunFailedInLibrary);
  EXPECT_EQ(outcome.failure.kind, c.kind);
  EXPECT_TRUE(LeftUntouched(dir_.path(), {"QRVGRADE.REP", "out.grd"}, out));
  EXPECT_FALSE(state.ReportIsOpen());

  // The same state converts the next file as if nothing had happened.
  const std::string road = Fixture("road.grd");
  RunRequest next;
  next.input_path = road.c_str();
  next.output_path = out.c_str();
  const RunOutcome again = RunConversion(next, &state);
  EXPECT_EQ(again.result, kConverted);
  EXPECT_EQ(again.failure.kind, FailureKind::kNone);
  EXPECT_EQ(ReadTextFile(out), ReadFileBytes(Fixture("road.out.grd")));
}

using Throw = RecordingObserver::Throw;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Observers, RunExceptionTest, ::testing::Values(
    ThrowCase{"OutOfMemoryAfterTheLoad", "road.grd", Throw::kBadAllocOnLoad, FailureKind::kOutOfMemory},
    ThrowCase{"OutOfMemoryBeforeTheWrite", "road.grd", Throw::kBadAllocOnNormalise, FailureKind::kOutOfMemory},
    ThrowCase{"OutOfMemoryAfterAnInterMark", "inter_marked_write.grd", Throw::kBadAllocOnNormalise, FailureKind::kOutOfMemory},
    ThrowCase{"AnyOtherException", "road.grd", Throw::kOther, FailureKind::kInternalError}),
    [](const ::testing::TestParamInfo<ThrowCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST_F(RunTest, MessagesGoToTheRequestAndTheStatesOwnCopyIsKept) {
  RunState state;
  std::string earlier;
  state.CopyReportTo(&earlier);
  const std::string in = Fixture("clean.grd");
  std::string messages;
  RunRequest request;
  request.input_path = in.c_str();
  request.output_path = "";
  request.messages = &messages;
  EXPECT_EQ(RunConversion(request, &state).result, kNoConversionNeeded);
  EXPECT_EQ(messages, kMsgConversionNotNeeded);
  EXPECT_EQ(earlier, "");
  EXPECT_EQ(state.report_copy(), &earlier);

  // Without a copy in the request the state's own gets the lines.
  EXPECT_EQ(RunGradeMain(in.c_str(), "", false, &state), kNoConversionNeeded);
  EXPECT_EQ(earlier, kMsgConversionNotNeeded);
}

TEST_F(RunTest, EachRunStartsWithoutTheLastOnesFailure) {
  RunState state;
  const std::string bad = Fixture("long_point_record.grd");
  const std::string good = Fixture("clean.grd");
  RunRequest request;
  request.output_path = "";
  request.input_path = bad.c_str();
  EXPECT_EQ(RunConversion(request, &state).failure.kind,
            FailureKind::kRecordUnreadable);
  request.input_path = good.c_str();
  const RunOutcome outcome = RunConversion(request, &state);
  EXPECT_EQ(outcome.result, kNoConversionNeeded);
  EXPECT_EQ(outcome.failure.kind, FailureKind::kNone);
  EXPECT_EQ(state.failure().kind, FailureKind::kNone);
}

// --- ConvertGradeFile --------------------------------------------------------

class ConvertTest : public ::testing::Test {
 protected:
  // Loads `input` and converts it to `output`; `inter` sets the INTER flag
  // between the two, as a marked line would have. The report is kept in
  // report_.
  int Convert(const std::string& input, const std::string& output,
              bool inter = false) {
    LoadedDoc loaded(AtPath{input}, output);
    EXPECT_EQ(loaded.result, kConverted);
    if (inter) loaded.run.inter_flag = 1;
    const int result = ConvertGradeFile(&loaded.doc);
    report_ = loaded.report;
    return result;
  }

  TempDir dir_;
  std::string report_;
};

// The converted files of the whole-run table that the run writes to an
// output path of their own.
std::vector<RunCase> ConvertedCases() {
  std::vector<RunCase> converted;
  for (const RunCase& c : WholeRunCases()) {
    if (c.result == kConverted && !c.existing && !c.read_only && !c.in_place) {
      converted.push_back(c);
    }
  }
  return converted;
}

class ConvertFixtureTest : public ConvertTest,
                           public ::testing::WithParamInterface<RunCase> {};

TEST_P(ConvertFixtureTest, WritesTheExpectedFile) {
  const RunCase& c = GetParam();
  ASSERT_EQ(c.report, "-") << "a converted file reports nothing";
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture(c.input), out), c.result);
  EXPECT_EQ(report_, "");
  EXPECT_EQ(ReadTextFile(out), ReadFileBytes(Fixture(c.output)));
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"out.grd"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertFixtureTest, ::testing::ValuesIn(ConvertedCases()),
    [](const ::testing::TestParamInfo<RunCase>& param_info) {
      return param_info.param.name;
    });

TEST_F(ConvertTest, PointNumbersRunningOutGiveTheWriteMessage) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture("numbers_run_out.grd"), out), kOutputNotWritten);
  EXPECT_EQ(report_, MsgCannotWrite(out));
  EXPECT_TRUE(LeftUntouched(dir_.path(), {"out.grd"}, out));
}

TEST_F(ConvertTest, FileNeedingNoConversionIsReportedAndNotWritten) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture("clean.grd"), out), kNoConversionNeeded);
  EXPECT_EQ(report_, kMsgConversionNotNeeded);
  EXPECT_TRUE(LeftUntouched(dir_.path(), {"out.grd"}, out));
}

TEST_F(ConvertTest, InterMarkStopsTheWriteWithoutOpeningOrReporting) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture("road.grd"), out, true), kSequenceOrInter);
  EXPECT_EQ(report_, "");
  EXPECT_TRUE(LeftUntouched(dir_.path(), {"out.grd"}, out));

  // Not even an output that cannot be opened is looked at.
  EXPECT_EQ(Convert(Fixture("road.grd"), dir_.Path("no/such/out.grd"), true),
            kSequenceOrInter);
  EXPECT_EQ(report_, "");
}

TEST_F(ConvertTest, InterMarkStillLetsNoConversionBeReported) {
  const std::string out = dir_.Write("out.grd", kOldOutput);
  EXPECT_EQ(Convert(Fixture("clean.grd"), out, true), kNoConversionNeeded);
  EXPECT_EQ(report_, kMsgConversionNotNeeded);
}

TEST_F(ConvertTest, InputAndOutputMayBeOneFile) {
  const std::string path = dir_.Path("piece.grd");
  fs::copy_file(Fixture("road.grd"), path);
  EXPECT_EQ(Convert(path, path), kConverted);
  EXPECT_EQ(ReadTextFile(path), ReadFileBytes(Fixture("road.out.grd")));
  EXPECT_EQ(FolderEntries(dir_.path()), Names{"piece.grd"});
}

TEST_F(ConvertTest, ConvertedFileLoadsBackAsWritten) {
  const std::string out = dir_.Path("out.grd");
  ASSERT_EQ(Convert(Fixture("road.grd"), out), kConverted);
  const std::string again = dir_.Path("again.grd");
  EXPECT_EQ(Convert(out, again), kNoConversionNeeded);
  EXPECT_FALSE(fs::exists(again));
}

}  // namespace
}  // namespace tolvan
