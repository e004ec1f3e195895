#include "convert/piece_facts.h"

#include "cli/outcome.h"
#include "output/sink.h"

namespace tolvan::cli {

void PieceFacts::Loaded(const QRVGradeFile& doc) {
  loaded_ = true;
  lines_ = doc.lines.size();
  size_count_ = doc.size_count;
  graded_ = doc.graded.size();
  lines_read_ = doc.lines_read;
  bytes_read_ = doc.bytes_read;
}

std::string PieceFacts::WhatIsMissing() const {
  const bool no_lines = lines_ == 0;
  const bool no_sizes = size_count_ < 1;
  if (no_lines && no_sizes) {
    return "the piece has no lines, and its size table no sizes";
  }
  if (no_lines) return "the piece has no lines";
  if (no_sizes) return "the size table has no sizes";
  return "";
}

std::string DescribeIgnoredLines(const PieceFacts& facts,
                                 const IgnoredLines& ignored) {
  if (ignored.count == 0) return "";
  const char* last = facts.size_count() >= 1 && facts.graded() > 0
                         ? "the last growth record"
                         : "the size table";
  const std::string first = std::to_string(ignored.first_line);
  if (ignored.count == 1) {
    return "line " + first + " comes after " + last + " and is never read";
  }
  return std::to_string(ignored.count) + " lines from line " + first +
         " on come after " + last + " and are never read";
}

DryRun RunDry(const std::string& path, PieceFacts* facts) {
  DryRun run;
  CountingSink sink;  // The converted bytes go nowhere.
  RunRequest request;
  request.input_path = path.c_str();
  request.sink = &sink;
  request.messages = &run.report;
  request.message_list = &run.messages;
  request.observer = facts;
  run.outcome = RunConversion(request);
  // Every record the loader read is one line of the file, so the lines it
  // never read start at the line after the last of them.
  if (run.outcome.loaded && !run.outcome.inter && facts->bytes_read() >= 0) {
    run.ignored =
        LinesFrom(path, static_cast<std::uint64_t>(facts->bytes_read()),
                  facts->lines_read() + 1);
  }
  if (OutcomeNeedsSurvey(run.outcome)) run.survey = FileSurvey::OfFile(path);
  return run;
}

}  // namespace tolvan::cli
