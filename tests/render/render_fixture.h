// A small piece for the renderer's tests, as grade file text, and an XML
// reader (libxml2 with XPath) for the SVG it gives.
#ifndef TOLVAN_TESTS_RENDER_RENDER_FIXTURE_H_
#define TOLVAN_TESTS_RENDER_RENDER_FIXTURE_H_

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "support/test_support.h"

namespace tolvan::render_testing {

using testing_support::GrowthLine;
using testing_support::HeaderLine;
using testing_support::kTerminator;
using testing_support::Lines;
using testing_support::PointLine;
using testing_support::SizeNamesLine;
using testing_support::SizeTableLine;

// The square: a closed line of blank line type (it stays closed, closure 2)
// with graded corners P1 (code "N") at (0, 0) and P3 at (1000, 1000) and
// ungraded corners P2 (number 5) at (1000, 0) and P4 at (0, 1000); and an
// open line of line type "G" from (200, 500) (number 7) to (800, 500), both
// ungraded. Sizes "10" and "12": size 1 is the base, size 2 moves P1 by
// (-10, -10) and P3 by (10, 10). With `no_base`, size 1 moves P1 by (5, 5)
// and no size is the base.
//
// After normalisation P2, P3 and P4 are marked "N" (right angles), which
// promotes P2 and P4; the "G" line keeps its ungraded ends.
inline std::string SquareText(const std::string& title = "SQUARE",
                              const std::string& size2 = "12",
                              bool no_base = false) {
  const int shift = no_base ? 5 : 0;
  return Lines(
      {HeaderLine(title), PointLine().Rule(1).Code("N").At(0, 0).Build(),
       PointLine().Number(5).At(1000, 0).Build(),
       PointLine().Rule(2).At(1000, 1000).Build(),
       PointLine().At(0, 1000).Build(),
       PointLine().At(0, 0).Closure("CLOSED").Build(),
       PointLine().Number(7).At(200, 500).Class("INTER").Type('G').Build(),
       PointLine()
           .At(800, 500)
           .Class("INTER")
           .Type('G')
           .Closure("OPEN")
           .Build(),
       kTerminator, SizeTableLine(2), SizeNamesLine({"10", size2}),
       GrowthLine(-1, 1, "10", shift, shift),
       GrowthLine(-1, 2, "10", 1000, 1000), GrowthLine(-1, 1, size2, -10, -10),
       GrowthLine(-1, 2, size2, 1010, 1010)});
}

// A parsed XML document; Ok() is false when the text is not well-formed.
class Xml {
 public:
  explicit Xml(const std::string& text)
      : doc_(xmlReadMemory(
            text.data(), static_cast<int>(text.size()), "render.svg", nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {
    if (doc_ != nullptr) {
      context_ = xmlXPathNewContext(doc_);
      xmlXPathRegisterNs(context_, BAD_CAST "s",
                         BAD_CAST "http://www.w3.org/2000/svg");
    }
  }
  Xml(const Xml&) = delete;
  Xml& operator=(const Xml&) = delete;
  ~Xml() {
    if (context_ != nullptr) xmlXPathFreeContext(context_);
    if (doc_ != nullptr) xmlFreeDoc(doc_);
  }
  bool Ok() const { return doc_ != nullptr; }

  // The string value of every node `xpath` selects (namespace prefix "s"
  // for SVG), in document order.
  std::vector<std::string> All(const std::string& xpath) const {
    std::vector<std::string> values;
    xmlXPathObjectPtr result =
        xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context_);
    if (result == nullptr) return values;
    if (result->nodesetval != nullptr) {
      for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
        values.emplace_back(text != nullptr ? reinterpret_cast<char*>(text)
                                            : "");
        xmlFree(text);
      }
    }
    xmlXPathFreeObject(result);
    return values;
  }
  // The single value `xpath` selects; "" when it selects none or several.
  std::string One(const std::string& xpath) const {
    const std::vector<std::string> values = All(xpath);
    return values.size() == 1 ? values[0] : "";
  }

 private:
  xmlDocPtr doc_;
  xmlXPathContextPtr context_ = nullptr;
};

// The numbers of an SVG path's data or a transform, letters and commas
// aside.
inline std::vector<double> Numbers(std::string text) {
  for (char& c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ',' ||
        c == '(' || c == ')') {
      c = ' ';
    }
  }
  std::vector<double> numbers;
  std::istringstream in(text);
  double value = 0;
  while (in >> value) numbers.push_back(value);
  return numbers;
}

// The file-to-pixel mapping of the drawing group's transform
// "matrix(s 0 0 -s tx ty)".
struct PixelMap {
  double a = 0, d = 0, e = 0, f = 0;
  double X(double x) const { return a * x + e; }
  double Y(double y) const { return d * y + f; }
};

inline PixelMap MapOf(const Xml& xml) {
  const std::vector<double> m =
      Numbers(xml.One("/s:svg/s:g[@transform and s:g]/@transform"));
  PixelMap map;
  if (m.size() == 6) map = {m[0], m[3], m[4], m[5]};
  return map;
}

}  // namespace tolvan::render_testing

#endif  // TOLVAN_TESTS_RENDER_RENDER_FIXTURE_H_
