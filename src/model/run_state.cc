#include "model/run_state.h"

#include <utility>

#include "model/messages.h"

namespace tolvan {

RunState::~RunState() { CloseReport(); }

void RunState::Reset(std::string output_path) {
  CloseReport();
  inter_flag = 0;
  failure_ = RunFailure{};
  output_path_ = std::move(output_path);
}

bool RunState::OpenReport(const char* path) {
  CloseReport();
  // Text mode: the report's line ends are the platform's.
  report_ = std::fopen(path, "w");
  return report_ != nullptr;
}

void RunState::AdoptReport(std::FILE* report) {
  CloseReport();
  report_ = report;
}

void RunState::CloseReport() {
  if (report_ != nullptr) {
    std::fclose(report_);
    report_ = nullptr;
  }
}

void RunState::Report(std::string_view message) {
  if (report_ != nullptr) {
    std::fwrite(message.data(), 1, message.size(), report_);
  }
  if (copy_ != nullptr) copy_->append(message);
  if (message_list_ != nullptr) message_list_->emplace_back(message);
}

void RunState::Fail(const RunFailure& failure) {
  if (failure_.kind == FailureKind::kNone) failure_ = failure;
}

void RunState::InputNotOpened(std::string_view path, int os_error) {
  RunFailure failure;
  failure.kind = FailureKind::kInputNotOpened;
  failure.io.step = IoStep::kOpen;
  failure.io.code = os_error;
  failure.io.native = static_cast<unsigned long>(os_error);
  Fail(failure);
  Report(MsgCannotOpen(path));
}

void RunState::RecordUnreadable(int section, std::int64_t line) {
  RunFailure failure;
  failure.kind = FailureKind::kRecordUnreadable;
  failure.section = section;
  failure.line = line;
  Fail(failure);
  if (section > 1) Report(MsgCannotReadSection(section, line));
}

void RunState::GrowthOutOfSequence(std::int64_t line) {
  RunFailure failure;
  failure.kind = FailureKind::kOutOfSequence;
  failure.section = 4;
  failure.line = line;
  Fail(failure);
  Report(kMsgGrowthOutOfSequence);
}

void RunState::OutputFailed(const char* name, const RunFailure& failure) {
  Fail(failure);
  if (name == nullptr) return;
  Report(failure.kind == FailureKind::kOutputNotOpened ? MsgCannotOpen(name)
                                                       : MsgCannotWrite(name));
}

}  // namespace tolvan
