// The state of one conversion run: where its report goes, whether a line
// carried the INTER mark, the output path, and why the run failed. A run
// passes it down to the loader, the record layer and the writer; nothing else
// is shared, so runs with their own RunState can go on at once in one
// process.
#ifndef TOLVAN_MODEL_RUN_STATE_H_
#define TOLVAN_MODEL_RUN_STATE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"

namespace tolvan {

class RunState {
 public:
  RunState() = default;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  ~RunState();

  // Starts a run: no report, INTER flag 0, no failure, the given output path.
  void Reset(std::string output_path);

  // Creates or truncates the report file at `path` (text mode). Returns false
  // when it cannot be created; the run then goes on without a report.
  bool OpenReport(const char* path);
  // Takes `report`, a stream open for writing text, as the report file
  // (null: the run goes on without a report). It is closed by CloseReport.
  void AdoptReport(std::FILE* report);
  // Closes the report file, if one is open.
  void CloseReport();
  bool ReportIsOpen() const {
    return report_ != nullptr || copy_ != nullptr || message_list_ != nullptr;
  }

  // Also appends every report line to `copy` (not owned; null to stop). The
  // command-line tool and the tests read the messages from there.
  void CopyReportTo(std::string* copy) { copy_ = copy; }
  std::string* report_copy() const { return copy_; }
  // Also appends every report message, whole (its line end included), to
  // `list` (not owned; null to stop): a message that names a file keeps a
  // line feed of the name inside it, where the text of CopyReportTo cannot
  // tell it from the end of the message.
  void CopyMessagesTo(std::vector<std::string>* list) { message_list_ = list; }
  std::vector<std::string>* message_list() const { return message_list_; }

  // Writes one message line to the report, if a report is open.
  void Report(std::string_view message);

  // The failures of a run, each kept as data and reported with its message
  // line. The first failure of a run is the one kept.
  //
  // The input cannot be opened: "UNABLE TO OPEN FILE [path]."
  void InputNotOpened(std::string_view path, int os_error);
  // A record of `section` (1 for the header record) cannot be read:
  // "UNABLE TO READ SECTION s - LINE n.", except for the header record,
  // which has no message.
  void RecordUnreadable(int section, std::int64_t line);
  // Growth record `line` of section 4 carries an unexpected rule number.
  void GrowthOutOfSequence(std::int64_t line);
  // The output `name` failed: `failure` is kOutputNotOpened ("UNABLE TO
  // OPEN FILE [name].") or kOutputNotWritten or kValueDoesNotFit ("UNABLE TO
  // WRITE FILE [name]."). A null `name` adds no message: the output of a dry
  // run has none.
  void OutputFailed(const char* name, const RunFailure& failure);
  // Records `failure` without a message; a later one does not replace it.
  void Fail(const RunFailure& failure);

  const RunFailure& failure() const { return failure_; }

  // Set to 1 by the record layer when a line carries the INTER mark.
  int inter_flag = 0;

  const std::string& output_path() const { return output_path_; }

 private:
  std::FILE* report_ = nullptr;
  std::string* copy_ = nullptr;
  std::vector<std::string>* message_list_ = nullptr;
  std::string output_path_;
  RunFailure failure_;
};

}  // namespace tolvan

#endif  // TOLVAN_MODEL_RUN_STATE_H_
