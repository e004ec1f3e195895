// Helpers of the import tests: drawings of pattern pieces built entity by
// entity (and read back, so that every entity has its line), the import run
// on them, and the grade files it makes, loaded by the grade file's own
// loader and shown in one line a point.
#ifndef TOLVAN_TESTS_PIECES_IMPORT_TESTING_H_
#define TOLVAN_TESTS_PIECES_IMPORT_TESTING_H_

#include <optional>
#include <string>
#include <vector>

#include "interchange/dxf_document.h"
#include "interchange/rul_table.h"
#include "pieces/piece_import.h"

namespace tolvan::interchange::import_testing {

// A point from number texts.
DxfPoint At(const std::string& x, const std::string& y);

// Entities of a piece block.
DxfEntity Outline(const std::string& layer, const std::vector<DxfPoint>& at,
                  bool closed);
DxfEntity Label(const std::string& layer, const DxfPoint& at,
                const std::string& text);
DxfEntity Mark(const std::string& layer, const DxfPoint& at);
// A grade point as ASTM writes it: "# n" on its line's layer, then the
// POINT (on layer 2, a turn point, or 3).
std::vector<DxfEntity> Astm(const std::string& line_layer,
                            const std::string& point_layer, const DxfPoint& at,
                            int rule);
// As AAMA writes it: the POINT, then "# n" on the point's layer.
std::vector<DxfEntity> Aama(const std::string& point_layer, const DxfPoint& at,
                            int rule);

// A block of `entities` (lists joined).
DxfBlock Block(const std::string& name,
               const std::vector<std::vector<DxfEntity>>& entities);

// A drawing of `blocks`, each inserted at 0,0, with the style texts in
// ENTITIES.
DxfDocument Drawing(const std::vector<DxfBlock>& blocks,
                    const std::vector<std::string>& style_texts = {
                        "Units: METRIC"});

// `document` written by our writer and read back: every entity then has
// the line it stands on.
DxfDocument Reread(const DxfDocument& document);
// The line of the first entity of block `block` (or of ENTITIES when
// empty) whose text is `text`; 0 when there is none.
int LineOfText(const DxfDocument& document, const std::string& block,
               const std::string& text);

// A RUL table from its text (which must read).
RulTable Rul(const std::string& text);

// Runs the import of `dxfs` (named a.dxf, b.dxf, ... in messages) and
// `rul` (named in.rul) with `options`; and checks that the same drawings,
// written out and each read in one pass, import alike.
ImportReport Import(const std::vector<DxfDocument>& dxfs,
                    const std::optional<RulTable>& rul,
                    const ImportOptions& options);
// The options with --units `unit`.
ImportOptions Options(const std::string& unit = "0.1mm");

// Everything a report says (the grade files' bytes included), as text.
std::string ReportText(const ImportReport& report);
// The import of DXF texts (a.dxf, b.dxf, ... in messages, each of which
// must read) and `rul`: each DXF read in one pass (ImportDxf) with
// `one_pass`, else read whole (ReadDxf).
ImportReport ImportTexts(const std::vector<std::string>& dxfs,
                         const std::optional<RulTable>& rul,
                         const ImportOptions& options, bool one_pass);
// Expects the import of `dxfs`, written by our writer, to say the same when
// each is read in one pass as when it is read whole. Import calls it.
void ExpectOnePassGivesTheSame(const std::vector<DxfDocument>& dxfs,
                               const std::optional<RulTable>& rul,
                               const ImportOptions& options);

// A grade file as the loader reads it, one line of text a header, size
// table, line and point:
//   header 'TEXT1' 'TEXT2'
//   sizes NUMERIC|ALPHANUM STEP NAME...
//   line 'T' OPEN|CLOSED|NO
//     RULE|- 'ATTRIBUTE' X Y[ : X,Y X,Y ...]   (graded: its position in
//                                              every size)
// Attributes and names without their padding. `result` receives the
// loader's result (1 when loaded); the dump is empty unless it is 1.
std::string Dump(const std::string& grade_file, int* result = nullptr);

// The result of converting `grade_file` (2 when it needs no conversion),
// and in `changes` what the passes did, in the words of inspect.
int ConversionResult(const std::string& grade_file,
                     std::string* changes = nullptr);

// The notes' texts, one a line.
std::string Notes(const std::vector<ImportNote>& notes);

// An export's DXF and RUL with their rule numbers counted afresh: each rule
// numbered by where its first "# n" text stands in the DXF, and the RUL's
// rules in the order of those numbers. Two exports that differ only in how
// they number their rules give the same texts.
struct ExportText {
  std::string dxf;
  std::string rul;
};
ExportText WithoutRuleNumbers(const std::string& dxf, const std::string& rul);

// The first line where `a` and `b` differ, with both texts of it; empty
// when they are equal.
std::string FirstDifference(const std::string& a, const std::string& b);

}  // namespace tolvan::interchange::import_testing

#endif  // TOLVAN_TESTS_PIECES_IMPORT_TESTING_H_
