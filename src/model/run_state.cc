#include "model/run_state.h"

#include <utility>

namespace tolvan {

RunState::~RunState() { CloseReport(); }

void RunState::Reset(std::string output_path) {
  CloseReport();
  inter_flag = 0;
  output_path_ = std::move(output_path);
}

bool RunState::OpenReport(const char* path) {
  CloseReport();
  // Text mode: the report's line ends are the platform's.
  report_ = std::fopen(path, "w");
  return report_ != nullptr;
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
}

}  // namespace tolvan
