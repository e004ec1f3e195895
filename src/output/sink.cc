#include "output/sink.h"

#include <cerrno>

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

bool StreamSink::Open() {
  error_ = IoError{};
  return true;
}

bool StreamSink::Write(std::string_view bytes) {
  if (failed() || bytes.empty()) return true;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    const int code = errno;
    error_ = IoError{IoStep::kWrite, code, static_cast<unsigned long>(code)};
  }
  return true;
}

bool StreamSink::Finish() {
  if (!failed() && (std::fflush(stream_) != 0 || std::ferror(stream_) != 0)) {
    const int code = errno;
    error_ = IoError{IoStep::kWrite, code, static_cast<unsigned long>(code)};
  }
  return true;
}

bool CountingSink::Open() {
  bytes_ = 0;
  return true;
}

bool CountingSink::Write(std::string_view bytes) {
  bytes_ += bytes.size();
  return true;
}

}  // namespace tolvan
