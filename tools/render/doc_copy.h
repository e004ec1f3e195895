// A copy of a loaded document, for pictures that show the file as loaded
// after the run has normalised its own document: the file as it is when it
// needs no conversion, and the grey nest under the converted one of --diff.
#ifndef TOLVAN_TOOLS_RENDER_DOC_COPY_H_
#define TOLVAN_TOOLS_RENDER_DOC_COPY_H_

#include <memory>

#include "model/grade_file.h"
#include "model/run_state.h"

namespace tolvan::render {

class DocumentCopy {
 public:
  // A copy of `doc` by CopyDocument (model/grade_file.h), with a run of its
  // own that writes no report.
  explicit DocumentCopy(const QRVGradeFile& doc);
  DocumentCopy(const DocumentCopy&) = delete;
  DocumentCopy& operator=(const DocumentCopy&) = delete;

  const QRVGradeFile& doc() const { return *doc_; }
  QRVGradeFile& doc() { return *doc_; }

 private:
  RunState run_;  // The copy's run: never used for a report.
  std::unique_ptr<QRVGradeFile> doc_;
};

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_DOC_COPY_H_
