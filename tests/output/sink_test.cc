// The writer's entry points and the sinks behind them: the same bytes into
// every sink, the order of the sink's calls, and each failure recorded with
// its kind, its step and its message (or none for a sink without a name).
#include "output/sink.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "model/messages.h"
#include "model/result.h"
#include "output/writer.h"
#include "support/doc_builder.h"
#include "support/files.h"
#include "support/test_support.h"
#include "worked_line.h"

namespace tolvan {
namespace {

using output_testing::AddLineThatDoesNotFit;
using output_testing::AddWorkedLine;
using output_testing::TextOf;
using testing_support::FolderEntries;
using testing_support::kOldOutput;
using testing_support::LeftUntouched;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::TestDoc;

using Names = std::vector<std::string>;

std::string WorkedText() { return TextOf(AddWorkedLine); }

// A sink that logs the writer's calls and fails where it is told to.
class ScriptedSink : public OutputSink {
 public:
  enum class Fail { kNever, kOpen, kWrite, kFinish };

  explicit ScriptedSink(Fail fail, const char* name = "scripted")
      : fail_(fail), name_(name) {}

  const char* name() const override { return name_; }
  bool Open() override {
    calls.push_back("open");
    return fail_ != Fail::kOpen;
  }
  bool Write(std::string_view bytes) override {
    calls.push_back("write");
    bytes_ += bytes;
    return fail_ != Fail::kWrite;
  }
  bool Finish() override {
    calls.push_back("finish");
    return fail_ != Fail::kFinish;
  }
  void Discard() override { calls.push_back("discard"); }
  IoError error() const override {
    switch (fail_) {
      case Fail::kOpen:
        return IoError{IoStep::kOpen, EACCES, EACCES};
      case Fail::kWrite:
        return IoError{IoStep::kWrite, ENOSPC, ENOSPC};
      case Fail::kFinish:
        return IoError{IoStep::kRename, EXDEV, EXDEV};
      case Fail::kNever:
        break;
    }
    return {};
  }

  Names calls;
  std::string bytes_;

 private:
  Fail fail_;
  const char* name_;
};

TEST(SinkTest, EverySinkGetsTheSameBytes) {
  const std::string want = WorkedText();

  TestDoc to_string;
  AddWorkedLine(to_string);
  std::string text = "stale";
  StringSink string_sink(&text, nullptr);
  EXPECT_EQ(
      WriteGradeFile(to_string.doc, PlanMode::kConverted, 12, &string_sink),
      kConverted);
  EXPECT_EQ(text, want);

  TestDoc counted;
  AddWorkedLine(counted);
  CountingSink counting;
  EXPECT_EQ(WriteGradeFile(counted.doc, PlanMode::kConverted, 12, &counting),
            kConverted);
  EXPECT_EQ(counting.bytes(), want.size());

  TestDoc scripted_doc;
  AddWorkedLine(scripted_doc);
  ScriptedSink scripted(ScriptedSink::Fail::kNever);
  EXPECT_EQ(
      WriteGradeFile(scripted_doc.doc, PlanMode::kConverted, 12, &scripted),
      kConverted);
  EXPECT_EQ(scripted.calls, (Names{"open", "write", "finish"}));
  EXPECT_EQ(scripted.bytes_, want);

  const TempDir dir;
  TestDoc to_file;
  AddWorkedLine(to_file);
  FileSink file(dir.Path("out.grd"));
  EXPECT_EQ(WriteGradeFile(to_file.doc, PlanMode::kConverted, 12, &file),
            kConverted);
  EXPECT_EQ(ReadFileBytes(dir.Path("out.grd")), want);
}

struct FailureCase {
  const char* name;
  ScriptedSink::Fail fail;
  void (*build)(TestDoc&);
  FailureKind kind;
  IoStep step;
  Names calls;
  bool open_message;  // "UNABLE TO OPEN FILE", else "UNABLE TO WRITE FILE".
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SinkFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SinkFailureTest, IsRecordedAndReportedUnderTheSinksName) {
  const FailureCase& c = GetParam();
  for (const char* name : {"scripted", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name == nullptr ? "without a name" : name);
    TestDoc t;
    c.build(t);
    ScriptedSink sink(c.fail, name);
    EXPECT_EQ(WriteGradeFile(t.doc, PlanMode::kConverted, 12, &sink),
              kOutputNotWritten);
    EXPECT_EQ(sink.calls, c.calls);
    const RunFailure& failure = t.run.failure();
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.io.step, c.step);
    EXPECT_EQ(failure.io.code, sink.error().code);
    if (name == nullptr) {
      EXPECT_EQ(t.report, "");
    } else {
      EXPECT_EQ(t.report,
                c.open_message ? MsgCannotOpen(name) : MsgCannotWrite(name));
    }
  }
}

using Fail = ScriptedSink::Fail;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sinks, SinkFailureTest, ::testing::Values(
    // The open comes first, even when a value would not fit.
    FailureCase{"OpenFails", Fail::kOpen, AddLineThatDoesNotFit, FailureKind::kOutputNotOpened,
                IoStep::kOpen, {"open"}, true},
    // A sink that takes its bytes through Write gets none of a file that
    // does not fit.
    FailureCase{"ValueDoesNotFit", Fail::kNever, AddLineThatDoesNotFit, FailureKind::kValueDoesNotFit,
                IoStep::kNone, {"open", "discard"}, false},
    FailureCase{"WriteFails", Fail::kWrite, AddWorkedLine, FailureKind::kOutputNotWritten,
                IoStep::kWrite, {"open", "write", "discard"}, false},
    FailureCase{"FinishFails", Fail::kFinish, AddWorkedLine, FailureKind::kOutputNotWritten,
                IoStep::kRename, {"open", "write", "finish", "discard"}, false}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST(SinkTest, AStringSinkIsEmptiedWhenAValueDoesNotFit) {
  TestDoc t;
  AddLineThatDoesNotFit(t);
  std::string text = "stale";
  StringSink sink(&text, "-");
  EXPECT_EQ(WriteGradeFile(t.doc, PlanMode::kConverted, 12, &sink),
            kOutputNotWritten);
  EXPECT_EQ(text, "");
  EXPECT_EQ(t.report, MsgCannotWrite("-"));
  EXPECT_EQ(t.run.failure().kind, FailureKind::kValueDoesNotFit);
}

// The path entry point writes the path it is given through a FileSink, not
// the output path the run state holds.
TEST(SinkTest, ThePathEntryPointWritesTheGivenPath) {
  const TempDir dir;
  const std::string out = dir.Write("out.grd", kOldOutput);
  const std::string runs =
      (std::filesystem::path(dir.path()) / "the-runs.grd").string();
  TestDoc t{{"M"}, runs};
  AddWorkedLine(t);
  EXPECT_EQ(WriteGradeFile(t.doc, PlanMode::kConverted, 12, out), kConverted);
  EXPECT_EQ(ReadFileBytes(out), WorkedText());
  EXPECT_FALSE(std::filesystem::exists(runs));
  EXPECT_EQ(t.run.failure().kind, FailureKind::kNone);
}

TEST(SinkTest, AFileThatDoesNotFitLeavesTheOldOutputAndNoTemporaryFile) {
  const TempDir dir;
  const std::string out = dir.Write("out.grd", kOldOutput);
  TestDoc t{{"M"}, out};
  AddLineThatDoesNotFit(t);
  FileSink sink(out);
  EXPECT_EQ(WriteGradeFile(t.doc, PlanMode::kConverted, 12, &sink),
            kOutputNotWritten);
  EXPECT_EQ(t.report, MsgCannotWrite(out));
  EXPECT_EQ(t.run.failure().kind, FailureKind::kValueDoesNotFit);
  EXPECT_TRUE(LeftUntouched(dir.path(), {"out.grd"}, out));
}

}  // namespace
}  // namespace tolvan
