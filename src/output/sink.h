// Where a converted file's bytes go: a file replaced on success, a string,
// or nowhere (a dry run that only needs to know whether the file could be
// written); callers add their own (the tool's standard output). The writer
// and the run function see only OutputSink.
#ifndef TOLVAN_OUTPUT_SINK_H_
#define TOLVAN_OUTPUT_SINK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "model/result.h"
#include "output/replace_file.h"

namespace tolvan {

// The writer calls, in order: Open (only when a converted file is due: a run
// that writes nothing opens nothing), then Write with the bytes in blocks,
// then Finish. It checks every value before the first Write, so a file that
// does not fit gets Open and Discard only; when a Write or Finish fails it
// calls Discard too.
class OutputSink {
 public:
  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  virtual ~OutputSink() = default;

  // What the run's messages call the output ("UNABLE TO WRITE FILE
  // [name]."), or null for an output without a name, whose failures add no
  // message.
  virtual const char* name() const = 0;

  // Prepares the output. False when it cannot be opened; error() says why.
  [[nodiscard]] virtual bool Open() = 0;

  // Takes the next bytes. False when they cannot be written.
  [[nodiscard]] virtual bool Write(std::string_view bytes) = 0;

  // Ends the output: what was written is now the output. False when that
  // fails; the output then is as it was before Open where the sink can
  // manage it.
  [[nodiscard]] virtual bool Finish() = 0;

  // Gives up the output: what was written is dropped where the sink can
  // take it back.
  virtual void Discard() = 0;

  // Offered the file's length before any Write, once every value was
  // checked: a sink that keeps no bytes takes it and returns true, and the
  // writer then formats nothing and goes on to Finish. By default false:
  // the bytes come through Write (a sink may make room for them).
  [[nodiscard]] virtual bool TakeLength(std::uint64_t /*bytes*/) {
    return false;
  }

  // Why Open, Write or Finish failed; step kNone when nothing failed.
  virtual IoError error() const { return {}; }
};

// The file at a path, replaced only when the whole converted file was written
// (see ReplaceFile).
class FileSink : public OutputSink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {}

  const char* name() const override { return path_.c_str(); }
  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool Finish() override;
  void Discard() override;
  IoError error() const override;

 private:
  std::string path_;
  ReplaceFile file_;
};

// A string the caller owns (not owned; it must outlive the sink). Open
// empties it; Discard empties it again.
class StringSink : public OutputSink {
 public:
  // `name` (may be null) is what messages call this output.
  StringSink(std::string* text, const char* name) : text_(text), name_(name) {}

  const char* name() const override { return name_; }
  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool Finish() override { return true; }
  void Discard() override { text_->clear(); }
  // Makes room for the whole file at once, so that the string never grows
  // by copies (which would hold up to twice the file); the bytes still
  // come through Write.
  bool TakeLength(std::uint64_t bytes) override;

 private:
  std::string* text_;
  const char* name_;
};

// Counts the bytes and keeps none: the output of a dry run, which has no
// name. It takes the length the writer's check found, so nothing is
// formatted for it.
class CountingSink : public OutputSink {
 public:
  const char* name() const override { return nullptr; }
  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool TakeLength(std::uint64_t bytes) override;
  bool Finish() override { return true; }
  void Discard() override { bytes_ = 0; }

  // Bytes of the converted file, once the write succeeded.
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::uint64_t bytes_ = 0;
};

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_SINK_H_
