#include "batch/progress.h"

#include <cstdint>

#include <fmt/format.h>

namespace tolvan::cli {

std::string Duration(double seconds) {
  const auto whole = static_cast<std::int64_t>(seconds + 0.5);
  if (whole >= 3600) {
    return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60,
                       whole % 60);
  }
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

std::string ProgressBar(std::size_t done, std::size_t total, double seconds) {
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = total == 0 ? kWidth : done * kWidth / total;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  const std::string left =
      rate > 0 ? Duration(static_cast<double>(total - done) / rate) : "--:--";
  return fmt::format(
      "[{}{}] {}/{} files  {:.1f} files/s  {} left", std::string(filled, '#'),
      std::string(kWidth - filled, '.'), done, total, rate, left);
}

Progress::Progress(std::ostream& out, std::size_t total, bool terminal,
                   bool quiet)
    : out_(out), total_(total), terminal_(terminal), quiet_(quiet) {}

void Progress::FileDone(const Job& job, const JobOutcome& outcome) {
  if (quiet_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  if (!terminal_) {
    out_ << fmt::format("[{}/{}] {} {}{}", done_, total_, outcome.word(),
                        job.relative.generic_string(), job.folder ? "/" : "");
    if (outcome.failed()) out_ << ": " << outcome.detail;
    out_ << "\n";
    return;
  }
  const Clock::time_point now = Clock::now();
  if (done_ == total_ || now - last_draw_ >= std::chrono::milliseconds(100)) {
    last_draw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // "\x1b[K" erases what a longer earlier drawing left on the line.
    out_ << "\r" << ProgressBar(done_, total_, seconds) << "\x1b[K"
         << std::flush;
  }
}

void Progress::Finish() {
  if (quiet_ || !terminal_ || total_ == 0) return;
  out_ << "\n" << std::flush;
}

}  // namespace tolvan::cli
