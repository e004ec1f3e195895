// Fuzz target for the whole conversion: the bytes are written as the input
// file of a run (in a temporary folder of this process, with an old output
// file beside it) and converted by RunGradeMain with a run state of its own.
// Checked for every input:
// - the result is one of the documented codes, and never 3 (the input
//   exists);
// - the report holds the messages that go with the result;
// - a run that does not convert leaves the old output byte for byte as it
//   was, and no run leaves a temporary file behind;
// - a converted output has lines of at most 79 columns, loads back with
//   result 1 and without the INTER mark, and holds exactly the bytes that the
//   in-memory writer makes of the same normalised document.
// With TOLVAN_FUZZ_PRINT_RESULTS set, every result code is printed (to see
// what a corpus reaches).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "load/loader.h"
#include "model/grade_file.h"
#include "model/messages.h"
#include "model/result.h"
#include "model/run_state.h"
#include "normalise/passes.h"
#include "output/writer.h"
#include "plugin/run.h"
#include "support/files.h"

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using testing_support::FolderEntries;
using testing_support::kOldOutput;
using testing_support::ReadBytes;
using testing_support::ScopedFolder;
using testing_support::WriteBytes;

// A tag that no other process of the fuzzer has.
std::string UniqueTag() {
  std::random_device random;
  return std::to_string(random()) + std::to_string(random());
}

// The folder of this process's runs, removed when the process ends.
class RunFolder {
 public:
  RunFolder()
      : folder_("tolvan-fuzz-run-" + UniqueTag()),
        input_((folder_.path() / "in.grd").string()),
        output_((folder_.path() / "out.grd").string()) {}

  const fs::path& path() const { return folder_.path(); }
  const std::string& input() const { return input_; }
  const std::string& output() const { return output_; }

 private:
  ScopedFolder folder_;
  std::string input_;
  std::string output_;
};

RunFolder& Folder() {
  static RunFolder folder;
  return folder;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  FUZZ_CHECK(WriteBytes(path, bytes), "cannot write %s", path.c_str());
}

// What the run must return and write, worked out from the same steps taken
// one by one: load, normalise, write into memory.
struct Expected {
  int result = 0;
  std::string output;  // For result 1.
};

Expected ExpectedRun(const std::string& input, const std::string& output) {
  Expected want;
  RunState state;
  state.Reset(output);
  QRVGradeFile doc(input.c_str(), &state);
  want.result = LoadGradeFile(&doc);
  if (want.result == kConverted) {
    const NormaliseOutcome outcome = Normalise(doc);
    if (!outcome.changed) {
      want.result = kNoConversionNeeded;
    } else if (state.inter_flag == 0) {
      want.result = WriteGradeFileTo(doc, PlanMode::kConverted, outcome.highest,
                                     &want.output);
    }
  }
  if (state.inter_flag != 0) want.result = kSequenceOrInter;
  return want;
}

bool IsLoadMessage(const std::string& report) {
  if (report == kMsgGrowthOutOfSequence) return true;
  for (int section = 2; section <= 4; ++section) {
    const std::string prefix = MsgCannotReadSection(section, 0);
    const std::string head = prefix.substr(0, prefix.find("LINE ") + 5);
    if (report.compare(0, head.size(), head) != 0) continue;
    std::size_t i = head.size();
    const std::size_t digits = i;
    while (i < report.size() && report[i] >= '0' && report[i] <= '9') ++i;
    if (i > digits && report.substr(i) == ".\n") return true;
  }
  return false;
}

void CheckReport(int result, const std::string& report,
                 const std::string& output) {
  switch (result) {
    case kConverted:
      FUZZ_CHECK(report.empty(), "result 1 reported [%s]", report.c_str());
      break;
    case kNoConversionNeeded:
      FUZZ_CHECK(report == kMsgConversionNotNeeded, "result 2 reported [%s]",
                 report.c_str());
      break;
    case kOutputNotWritten:
      // The output folder is writable: only a value that does not fit.
      FUZZ_CHECK(report == MsgCannotWrite(output), "result 4 reported [%s]",
                 report.c_str());
      break;
    case kRecordUnreadable:
      // A bad header record has no message; every other one has its own.
      FUZZ_CHECK(report.empty() || (IsLoadMessage(report) &&
                                    report != kMsgGrowthOutOfSequence),
                 "result 5 reported [%s]", report.c_str());
      break;
    case kSequenceOrInter:
      // Out of sequence, or an INTER mark on top of any other outcome
      // (except a write, which the mark forbids).
      FUZZ_CHECK(report.empty() || IsLoadMessage(report) ||
                     report == kMsgConversionNotNeeded,
                 "result 6 reported [%s]", report.c_str());
      break;
    default:
      FUZZ_CHECK(false, "result %d", result);
  }
}

void CheckWrittenFile(const std::string& bytes, const std::string& path) {
  std::size_t start = 0;
  int line = 0;
  while (start < bytes.size()) {
    ++line;
    const std::size_t end = bytes.find('\n', start);
    FUZZ_CHECK(end != std::string::npos, "output line %d has no line end",
               line);
    std::size_t width = end - start;
    if (width > 0 && bytes[end - 1] == '\r') --width;
    FUZZ_CHECK(width <= 79, "output line %d has %zu columns", line, width);
    start = end + 1;
  }
  RunState state;
  std::string report;
  state.CopyReportTo(&report);
  state.Reset(path + ".unused");
  QRVGradeFile doc(path.c_str(), &state);
  const int loaded = LoadGradeFile(&doc);
  FUZZ_CHECK(loaded == kConverted && state.inter_flag == 0,
             "the output loads with %d, INTER flag %d, report [%s]", loaded,
             state.inter_flag, report.c_str());
}

void RunOne(const std::uint8_t* data, std::size_t size) {
  const RunFolder& folder = Folder();
  const std::string& in = folder.input();
  const std::string& out = folder.output();
  WriteAll(in, std::string(reinterpret_cast<const char*>(data), size));
  WriteAll(out, kOldOutput);

  RunState state;
  std::string report;
  state.CopyReportTo(&report);
  const int result = RunGradeMain(in.c_str(), out.c_str(), false, &state);

  FUZZ_CHECK(result >= kConverted && result <= kSequenceOrInter &&
                 result != kInputNotOpened,
             "result %d", result);
  CheckReport(result, report, out);

  const std::vector<std::string> entries = FolderEntries(folder.path());
  FUZZ_CHECK(entries == (std::vector<std::string>{"in.grd", "out.grd"}),
             "%zu files in the run folder, %s first", entries.size(),
             entries.empty() ? "none" : entries.front().c_str());

  if (std::getenv("TOLVAN_FUZZ_PRINT_RESULTS") != nullptr) {
    std::fprintf(stderr, "result %d\n", result);
  }

  const std::string written = ReadBytes(out).value_or("");
  const Expected want = ExpectedRun(in, out);
  FUZZ_CHECK(result == want.result, "result %d, step by step %d", result,
             want.result);
  if (result == kConverted) {
    CheckWrittenFile(written, out);
    FUZZ_CHECK(written == want.output,
               "the output file differs from the writer's bytes");
  } else {
    FUZZ_CHECK(written == kOldOutput, "result %d changed the output", result);
  }
}

}  // namespace
}  // namespace tolvan

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  tolvan::RunOne(data, size);
  return 0;
}
