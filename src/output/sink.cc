#include "output/sink.h"

#include "format/record_file.h"

namespace tolvan {

bool FileSink::Open() { return file_.Open(path_); }

bool FileSink::Attach(QRVRecordFile* file) {
  // A device or a pipe cannot take back what it got.
  if (file_.direct() || file_.stream() == nullptr) return false;
  AttachRecordFile(file, file_.stream());
  return true;
}

bool FileSink::Write(std::string_view bytes) { return file_.Write(bytes); }

bool FileSink::Finish() { return file_.Commit(); }

void FileSink::Discard() { file_.Discard(); }

IoError FileSink::error() const { return file_.error(); }

bool StringSink::Open() {
  text_->clear();
  return true;
}

bool StringSink::Attach(QRVRecordFile* file) {
  AttachRecordFile(file, nullptr);
  file->sink = text_;
  return true;
}

bool StringSink::Write(std::string_view bytes) {
  text_->append(bytes);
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
