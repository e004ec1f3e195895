// What a run's observer saw of a piece as it was loaded: enough to tell a
// piece that holds nothing worth converting, and which lines of its file
// the loader never read; and the dry run that check and inspect make.
#ifndef TOLVAN_TOOLS_PIECE_FACTS_H_
#define TOLVAN_TOOLS_PIECE_FACTS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // How much of its file the loader read (QRVGradeFile::lines_read); -1
  // when not known.
  std::int64_t lines_read() const { return lines_read_; }
  std::int64_t bytes_read() const { return bytes_read_; }

  // "the piece has no lines", "the size table has no sizes", both joined
  // by "and", or empty when the piece has lines and sizes.
  std::string WhatIsMissing() const;

 private:
  bool loaded_ = false;
  std::size_t lines_ = 0;
  int size_count_ = 0;
  std::size_t graded_ = 0;
  std::int64_t lines_read_ = -1;
  std::int64_t bytes_read_ = -1;
};

// The lines `ignored` of the file after the last record the loader read,
// for the piece `facts` saw: "3 lines from line 14 on come after the last
// growth record and are never read"; empty when there are none.
std::string DescribeIgnoredLines(const PieceFacts& facts,
                                 const IgnoredLines& ignored);

// A run that writes nothing, and what the tool looks up in its input
// afterwards.
struct DryRun {
  RunOutcome outcome;
  std::string report;                 // The run report's lines.
  std::vector<std::string> messages;  // The same, one whole message each.
  // The lines after the last record, for a piece loaded whole from a
  // regular file (not after an INTER mark, which leaves the lines read out
  // of place).
  std::optional<IgnoredLines> ignored;
  // The whole input's survey, only when the outcome's words need it
  // (OutcomeNeedsSurvey) and the input is a regular file to read again.
  std::optional<FileSurvey> survey;

  // The survey, or null when there is none.
  const FileSurvey* surveyed() const { return survey ? &*survey : nullptr; }
};

// Runs the conversion of the file at `path` into nothing, with `facts` as
// its observer, and looks in the file for what the outcome needs. Like the
// conversion it holds no copy of the input or of the converted file: the
// writer checks every value and counts the bytes, and formats none.
DryRun RunDry(const std::string& path, PieceFacts* facts);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_PIECE_FACTS_H_
