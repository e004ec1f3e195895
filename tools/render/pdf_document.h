// A PDF file put together with qpdf: pages whose content streams the caller
// writes, one form (the drawing that the pages of a tiled print show, each
// a part of it), optional content groups (layers) that marked content in
// them names, and the standard fonts Helvetica and Helvetica-Bold in
// WinAnsiEncoding. qpdf writes the file's structure, compresses the streams
// and writes the cross-reference; the output is the same for the same
// content.
#ifndef TOLVAN_TOOLS_RENDER_PDF_DOCUMENT_H_
#define TOLVAN_TOOLS_RENDER_PDF_DOCUMENT_H_

#include <memory>
#include <string>

namespace tolvan::render {

// Resource names that content streams use: the fonts /F1 (Helvetica) and
// /F2 (Helvetica-Bold), the form /Nest, and /L0, /L1, ... for the layers in
// the order they were added.
class PdfDocument {
 public:
  PdfDocument();
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Adds a layer named `name` (UTF-8), on by default; returns its resource
  // name ("/L3").
  std::string AddLayer(const std::string& name);
  // Sets the form /Nest: `content` over a box of `width` by `height` points.
  // Call once, after every layer is added.
  void SetForm(const std::string& content, double width, double height);
  // Appends a page of `width` by `height` points.
  void AddPage(const std::string& content, double width, double height);

  // The file, with `title` (UTF-8) in its document information. Returns
  // false with qpdf's reason in `error`.
  bool Write(const std::string& title, std::string* bytes, std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_PDF_DOCUMENT_H_
