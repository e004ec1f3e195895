// What a run's observer saw of a piece as it was loaded: enough to tell a
// piece that holds nothing worth converting, and which lines of its file
// the loader never read; and the dry run that check and inspect make.
#ifndef TOLVAN_TOOLS_PIECE_FACTS_H_
#define TOLVAN_TOOLS_PIECE_FACTS_H_

#include <cstddef>
#include <optional>
#include <string>

#include "files/survey.h"
#include "model/grade_file.h"
#include "plugin/run.h"

namespace tolvan::cli {

class PieceFacts : public RunObserver {
 public:
  void Loaded(const QRVGradeFile& doc) override;

  bool loaded() const { return loaded_; }
  std::size_t lines() const { return lines_; }
  int size_count() const { return size_count_; }
  std::size_t graded() const { return graded_; }

  // "the piece has no lines", "the size table has no sizes", both joined
  // by "and", or empty when the piece has lines and sizes.
  std::string WhatIsMissing() const;

 private:
  bool loaded_ = false;
  std::size_t lines_ = 0;
  int size_count_ = 0;
  std::size_t graded_ = 0;
};

// The lines of `survey`'s file after the last record the loader read, for
// the piece `facts` saw: "3 lines from line 14 on come after the last
// growth record and are never read"; empty when there are none.
std::string DescribeIgnoredLines(const PieceFacts& facts,
                                 const FileSurvey& survey);

// A run that writes nothing, and the survey of its input afterwards.
struct DryRun {
  RunOutcome outcome;
  std::string report;                 // The run report's lines.
  std::vector<std::string> messages;  // The same, one whole message each.
  std::optional<FileSurvey> survey;

  // The survey, or null when the input is no regular file to read again.
  const FileSurvey* surveyed() const { return survey ? &*survey : nullptr; }
};

// Runs the conversion of the file at `path` into nothing, with `observer`
// (may be null), and surveys the file.
DryRun RunDry(const std::string& path, RunObserver* observer);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_PIECE_FACTS_H_
