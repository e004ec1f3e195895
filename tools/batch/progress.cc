#include "batch/progress.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "batch/summary.h"
#include "cli/messages.h"

namespace tolvan::cli {

std::string Duration(double seconds) {
  const auto whole = static_cast<std::int64_t>(seconds + 0.5);
  if (whole >= 3600) {
    return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60,
                       whole % 60);
  }
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

std::string ProgressBar(std::size_t done, std::size_t total, double seconds,
                        std::size_t columns) {
  constexpr std::size_t kWidest = 30;
  constexpr std::size_t kNarrowest = 10;
  const std::size_t room = columns > 1 ? columns - 1 : 0;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  const std::string left =
      rate > 0 ? Duration(static_cast<double>(total - done) / rate) : "--:--";
  const std::string counts = fmt::format("{}/{}", done, total);
  const std::string text =
      fmt::format("{} files  {:.1f} files/s  {} left", counts, rate, left);
  // "[" bar "] " text.
  if (room >= text.size() + kNarrowest + 3) {
    const std::size_t width = std::min(kWidest, room - text.size() - 3);
    const std::size_t filled =
        total == 0 ? width : std::min(width, done * width / total);
    std::string bar;
    bar.reserve(width + 3 + text.size());
    bar += '[';
    bar.append(filled, '#');
    bar.append(width - filled, '.');
    bar += "] ";
    bar += text;
    return bar;
  }
  if (room >= text.size()) return text;
  const std::string brief = counts + " files  " + left + " left";
  if (room >= brief.size()) return brief;
  return counts.substr(0, room);
}

Progress::Progress(std::ostream& out, std::size_t total,
                   ProgressDisplay display)
    : out_(out), total_(total), display_(display) {}

void Progress::FileDone(const Job& job, const JobOutcome& outcome) {
  if (display_.style == ProgressDisplay::kNone) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  if (display_.style == ProgressDisplay::kLines) {
    std::string line = fmt::format("[{}/{}] {} {}", done_, total_,
                                   outcome.word(), ShownPath(job));
    if (outcome.failed()) {
      line += ": " + Escaped(outcome.detail);
    } else if (display_.details) {
      // What the word does not say already.
      line += ": " + (outcome.changes.empty() ? Escaped(outcome.detail)
                                              : "changed: " + outcome.changes);
    }
    out_ << line << "\n" << std::flush;
    return;
  }
  const Clock::time_point now = Clock::now();
  if (done_ != total_ && now - last_draw_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const int columns = display_.columns != nullptr ? display_.columns() : 80;
  const std::string bar = ProgressBar(
      done_, total_, seconds, static_cast<std::size_t>(std::max(columns, 1)));
  // What a longer earlier drawing left on the line goes: erased where the
  // terminal can, else overwritten with blanks.
  std::string erase = "\x1b[K";
  if (!display_.can_erase) {
    // Not past the last column but one, which would wrap the line.
    const std::size_t room =
        std::max<std::size_t>(static_cast<std::size_t>(std::max(columns, 1)),
                              1) -
        1;
    const std::size_t until = std::min(drawn_, room);
    erase = std::string(until > bar.size() ? until - bar.size() : 0, ' ');
  }
  drawn_ = bar.size();
  out_ << "\r" << bar << erase << std::flush;
}

void Progress::Finish() {
  if (display_.style != ProgressDisplay::kBar || total_ == 0) return;
  out_ << "\n" << std::flush;
}

}  // namespace tolvan::cli
