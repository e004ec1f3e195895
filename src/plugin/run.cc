#include "plugin/run.h"

#include "model/grade_file.h"
#include "model/result.h"

namespace tolvan {
namespace {

// Closes the report on every way out of the run, also when an allocation
// failure unwinds it.
class ReportCloser {
 public:
  explicit ReportCloser(RunState* state) : state_(state) {}
  ReportCloser(const ReportCloser&) = delete;
  ReportCloser& operator=(const ReportCloser&) = delete;
  ~ReportCloser() { state_->CloseReport(); }

 private:
  RunState* state_;
};

}  // namespace

int RunGradeMain(const char* input_path, const char* output_path,
                 bool write_report, RunState* state) {
  // The report is opened before anything else, so that a run that fails
  // early still leaves an empty report behind when one was asked for.
  // A null path from the host is treated as an empty one: it cannot be
  // opened, and the run ends with its result code instead of a crash.
  if (input_path == nullptr) input_path = "";
  if (output_path == nullptr) output_path = "";
  state->Reset(std::string(output_path));
  ReportCloser closer(state);
  if (write_report) state->OpenReport(kReportFileName);

  int result;
  {
    QRVGradeFile doc(input_path, state);
    result = doc.Load();
    if (result == kConverted) result = doc.Convert();
    state->CloseReport();
    if (state->inter_flag != 0) result = kSequenceOrInter;
  }  // The document is destroyed here, on every path.
  return result;
}

}  // namespace tolvan
