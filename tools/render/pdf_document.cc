/*
 * Builds a PDF in memory from qpdf objects kept in State and turns them into bytes at the end. The
 * constructor starts an empty document with one font dictionary and one layer dictionary, which
 * the form and the pages share. AddLayer fills the layer dictionary and SetForm makes the
 * drawing's stream. AddPage refers to that stream, so it has to come after SetForm if its content
 * uses /Nest. Pages are only collected at first; Write puts them in the page tree, adds the layer
 * settings and the title, and runs the writer.
 */
#include "render/pdf_document.h"

#include <exception>
#include <vector>

// qpdf 11 asks for its PointerHolder transition level: none of it is used.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvan::render {
namespace {

using Object = QPDFObjectHandle;

Object Name(const char* name) { return Object::newName(name); }

// A rectangle from the origin with its far corner rounded to three decimals: the A4 width of
// 595.2756 points is written as 595.276.
Object Box(double width, double height) {
  return Object::newArray({Object::newInteger(0), Object::newInteger(0),
                           Object::newReal(width, 3, true),
                           Object::newReal(height, 3, true)});
}

// The font is named but not embedded, as Helvetica is one of PDF's standard fonts. Its encoding
// has to match the WinAnsi bytes that Content::Text writes.
Object Font(const char* base) {
  Object font = Object::newDictionary();
  font.replaceKey("/Type", Name("/Font"));
  font.replaceKey("/Subtype", Name("/Type1"));
  font.replaceKey("/BaseFont", Object::newName(base));
  font.replaceKey("/Encoding", Name("/WinAnsiEncoding"));
  return font;
}

}  // namespace

// The handles refer to objects of `pdf`, which is declared first and so is destroyed last.
struct PdfDocument::State {
  QPDF pdf;
  Object fonts;
  Object properties;  // Layer resource names to their groups.
  std::vector<Object> layers;
  // Uninitialized until SetForm; AddPage tests for that.
  Object form;
  std::vector<Object> pages;
};

PdfDocument::PdfDocument() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.pdf.emptyPDF();
  s.fonts = Object::newDictionary();
  s.fonts.replaceKey("/F1", s.pdf.makeIndirectObject(Font("/Helvetica")));
  s.fonts.replaceKey("/F2", s.pdf.makeIndirectObject(Font("/Helvetica-Bold")));
  s.properties = Object::newDictionary();
}

PdfDocument::~PdfDocument() = default;

std::string PdfDocument::AddLayer(const std::string& name) {
  State& s = *state_;
  Object group = Object::newDictionary();
  group.replaceKey("/Type", Name("/OCG"));
  group.replaceKey("/Name", Object::newUnicodeString(name));
  group = s.pdf.makeIndirectObject(group);
  // Taken before the push, so the first layer is /L0 and the number is also its index in `layers`.
  const std::string key = "/L" + std::to_string(s.layers.size());
  s.properties.replaceKey(key, group);
  s.layers.push_back(group);
  return key;
}

void PdfDocument::SetForm(const std::string& content, double width,
                          double height) {
  State& s = *state_;
  s.form = Object::newStream(&s.pdf, content);
  // A handle to the stream's own dictionary, so the keys set below land in the stream.
  Object dict = s.form.getDict();
  dict.replaceKey("/Type", Name("/XObject"));
  dict.replaceKey("/Subtype", Name("/Form"));
  // The box also clips: whatever the content draws outside it is not shown.
  dict.replaceKey("/BBox", Box(width, height));
  Object resources = Object::newDictionary();
  resources.replaceKey("/Font", s.fonts);
  resources.replaceKey("/Properties", s.properties);
  dict.replaceKey("/Resources", resources);
}

void PdfDocument::AddPage(const std::string& content, double width,
                          double height) {
  State& s = *state_;
  Object page = Object::newDictionary();
  page.replaceKey("/Type", Name("/Page"));
  page.replaceKey("/MediaBox", Box(width, height));
  Object resources = Object::newDictionary();
  resources.replaceKey("/Font", s.fonts);
  resources.replaceKey("/Properties", s.properties);
  if (s.form.isInitialized() && s.form.isStream()) {
    Object forms = Object::newDictionary();
    forms.replaceKey("/Nest", s.form);
    resources.replaceKey("/XObject", forms);
  }
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", Object::newStream(&s.pdf, content));
  s.pages.push_back(s.pdf.makeIndirectObject(page));
}

bool PdfDocument::Write(const std::string& title, std::string* bytes,
                        std::string* error) {
  State& s = *state_;
  // qpdf reports failure by throwing. The exception ends here as `error`, and `bytes` is assigned
  // only once the writer has finished.
  try {
    QPDFPageDocumentHelper pages(s.pdf);
    // False appends, so the pages keep the order of the AddPage calls.
    for (const Object& page : s.pages) pages.addPage(page, false);
    Object root = s.pdf.getRoot();
    if (!s.layers.empty()) {
      Object all = Object::newArray(s.layers);
      Object defaults = Object::newDictionary();
      defaults.replaceKey("/Name", Object::newUnicodeString("as printed"));
      defaults.replaceKey("/BaseState", Name("/ON"));
      defaults.replaceKey("/ON", all);
      defaults.replaceKey("/Order", all);
      Object properties = Object::newDictionary();
      properties.replaceKey("/OCGs", all);
      properties.replaceKey("/D", defaults);
      root.replaceKey("/OCProperties", properties);
      // A reader opens with its layer panel showing.
      root.replaceKey("/PageMode", Name("/UseOC"));
    }
    Object info = Object::newDictionary();
    info.replaceKey("/Title", Object::newUnicodeString(title));
    info.replaceKey("/Creator", Object::newUnicodeString("tolvan render"));
    s.pdf.getTrailer().replaceKey("/Info", s.pdf.makeIndirectObject(info));

    QPDFWriter writer(s.pdf);
    writer.setOutputMemory();
    // Derives the file's ID from its content instead of the time, without which two runs on the
    // same input would differ.
    writer.setDeterministicID(true);
    writer.setStreamDataMode(qpdf_s_compress);
    // Optional content groups came with PDF 1.5.
    writer.setMinimumPDFVersion("1.5");
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // Copied by length, because compressed streams can hold zero bytes.
    bytes->assign(reinterpret_cast<const char*>(buffer->getBuffer()),
                  buffer->getSize());
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace tolvan::render
