#include "render/doc_copy.h"

namespace tolvan::render {

DocumentCopy::DocumentCopy(const QRVGradeFile& doc)
    : doc_(std::make_unique<QRVGradeFile>(doc.input_path.c_str(), &run_)) {
  CopyDocument(doc, doc_.get());
}

}  // namespace tolvan::render
