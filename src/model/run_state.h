// The state of one conversion run: where its report goes, whether a line
// carried the INTER mark, and the output path. A run passes it down to the
// loader, the record layer and the writer; nothing else is shared, so runs
// with their own RunState can go on at once in one process.
#ifndef TOLVAN_MODEL_RUN_STATE_H_
#define TOLVAN_MODEL_RUN_STATE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace tolvan {

class RunState {
 public:
  RunState() = default;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  ~RunState();

  // Starts a run: no report, INTER flag 0, the given output path.
  void Reset(std::string output_path);

  // Creates or truncates the report file at `path` (text mode). Returns false
  // when it cannot be created; the run then goes on without a report.
  bool OpenReport(const char* path);
  // Closes the report file, if one is open.
  void CloseReport();
  bool ReportIsOpen() const { return report_ != nullptr || copy_ != nullptr; }

  // Also appends every report line to `copy` (not owned; null to stop). The
  // command-line tool and the tests read the messages from there.
  void CopyReportTo(std::string* copy) { copy_ = copy; }

  // Writes one message line to the report, if a report is open.
  void Report(std::string_view message);

  // Set to 1 by the record layer when a line carries the INTER mark.
  int inter_flag = 0;

  const std::string& output_path() const { return output_path_; }

 private:
  std::FILE* report_ = nullptr;
  std::string* copy_ = nullptr;
  std::string output_path_;
};

}  // namespace tolvan

#endif  // TOLVAN_MODEL_RUN_STATE_H_
