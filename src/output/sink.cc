#include "output/sink.h"

namespace tolvan {

bool FileSink::Open() { return file_.Open(path_); }

bool FileSink::Write(std::string_view bytes) { return file_.Write(bytes); }

bool FileSink::Finish() { return file_.Commit(); }

void FileSink::Discard() { file_.Discard(); }

IoError FileSink::error() const { return file_.error(); }

bool StringSink::Open() {
  text_->clear();
  return true;
}

bool StringSink::Write(std::string_view bytes) {
  text_->append(bytes);
  return true;
}

bool StringSink::TakeLength(std::uint64_t bytes) {
  if (bytes <= text_->max_size()) {
    text_->reserve(static_cast<std::size_t>(bytes));
  }
  return false;
}

bool CountingSink::Open() {
  bytes_ = 0;
  return true;
}

bool CountingSink::Write(std::string_view bytes) {
  bytes_ += bytes.size();
  return true;
}

bool CountingSink::TakeLength(std::uint64_t bytes) {
  bytes_ = bytes;
  return true;
}

}  // namespace tolvan
