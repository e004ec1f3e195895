// The run's sequence, and ConvertGradeFile, its second half.
#include "plugin/run.h"

#include <new>
#include <utility>

#include "load/loader.h"
#include "model/messages.h"
#include "output/file_identity.h"
#include "output/writer.h"

namespace tolvan {
namespace {

// After a successful load: the passes, the decision, and the write to `sink`
// or, when it is null, to the run's output path.
int NormaliseAndWrite(QRVGradeFile& doc, OutputSink* sink,
                      RunObserver* observer, NormaliseOutcome* outcome) {
  *outcome = Normalise(doc);
  if (observer != nullptr) observer->Normalised(doc, *outcome);
  RunState& run = *doc.run;
  if (!outcome->changed) {
    run.Report(kMsgConversionNotNeeded);
    return kNoConversionNeeded;
  }
  // After an INTER-marked line everything was read out of place; writing
  // would put a cut-down piece at the output path, perhaps over the input.
  // The run ends with 6 and touches nothing.
  if (run.inter_flag != 0) return kSequenceOrInter;
  if (sink != nullptr)
    return WriteGradeFile(doc, PlanMode::kConverted, outcome->highest, sink);
  return WriteGradeFile(doc, PlanMode::kConverted, outcome->highest,
                        run.output_path());
}

const char* PathOrEmpty(const char* path) {
  return path != nullptr ? path : "";
}

}  // namespace

int ConvertGradeFile(QRVGradeFile* doc) {
  NormaliseOutcome outcome;
  return NormaliseAndWrite(*doc, nullptr, nullptr, &outcome);
}

RunOutcome RunConversion(const RunRequest& request, RunState* state) noexcept {
  RunOutcome outcome;
  std::string* const earlier_copy = state->report_copy();
  std::vector<std::string>* const earlier_list = state->message_list();
  if (request.messages != nullptr) state->CopyReportTo(request.messages);
  if (request.message_list != nullptr) {
    state->CopyMessagesTo(request.message_list);
  }
  try {
    // A null path from the host is treated as an empty one: it cannot be
    // opened, and the run ends with its result code instead of a crash.
    const char* output_name =
        request.sink != nullptr ? request.sink->name() : request.output_path;
    state->Reset(PathOrEmpty(output_name));
    // The report is opened before anything else, so that a run that fails
    // early still leaves an empty report behind when one was asked for;
    // but never over the run's own input or output (a link to one of them,
    // a hard link, or one of them named QRVGRADE.REP): the run then goes on
    // without a report.
    if (request.write_report) {
      const char* const own_files[] = {
          request.input_path,
          request.sink != nullptr ? nullptr : request.output_path};
      state->AdoptReport(OpenTextApartFrom(kReportFileName, own_files));
    }
    QRVGradeFile doc(PathOrEmpty(request.input_path), state);
    outcome.result = LoadGradeFile(&doc);
    if (outcome.result == kConverted) {
      outcome.loaded = true;
      if (request.observer != nullptr) request.observer->Loaded(doc);
      outcome.result = NormaliseAndWrite(doc, request.sink, request.observer,
                                         &outcome.normalise);
    }
    state->CloseReport();
    outcome.failure = state->failure();
  } catch (const std::bad_alloc&) {
    // The document, the input and any temporary output were cleaned up on
    // the way here.
    outcome.result = kRunFailedInLibrary;
    outcome.failure = RunFailure{};
    outcome.failure.kind = FailureKind::kOutOfMemory;
  } catch (...) {
    outcome.result = kRunFailedInLibrary;
    outcome.failure = RunFailure{};
    outcome.failure.kind = FailureKind::kInternalError;
  }
  state->CloseReport();
  state->CopyReportTo(earlier_copy);
  state->CopyMessagesTo(earlier_list);
  outcome.inter = state->inter_flag != 0;
  if (outcome.inter && outcome.result != kRunFailedInLibrary) {
    outcome.result = kSequenceOrInter;
    outcome.failure = RunFailure{};
    outcome.failure.kind = FailureKind::kInterMark;
  }
  return outcome;
}

RunOutcome RunConversion(const RunRequest& request) noexcept {
  RunState state;
  return RunConversion(request, &state);
}

int RunGradeMain(const char* input_path, const char* output_path,
                 bool write_report, RunState* state) noexcept {
  RunRequest request;
  request.input_path = input_path;
  request.output_path = output_path;
  request.write_report = write_report;
  return RunConversion(request, state).result;
}

}  // namespace tolvan
