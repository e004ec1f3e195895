/*
 * Builds small pattern-piece drawings, runs the import on them and turns the results into plain
 * text that tests can compare. Block and Drawing join entities into a document, which Import hands
 * to ImportPieces by pointer. Import then has ExpectOnePassGivesTheSame write the same drawings
 * out and send the text through ImportTexts twice, once for each way of reading, and compare the
 * two reports as text. Dump and ConversionResult start from the bytes of a grade file instead, and
 * put them in a temporary directory because the loader and the conversion take a path.
 * WithoutRuleNumbers and FirstDifference work on text alone.
 */
#include "pieces/import_testing.h"

#include <cstddef>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "interchange/dxf_reader.h"
#include "interchange/dxf_writer.h"
#include "interchange/interchange_testing.h"
#include "interchange/rul_reader.h"
#include "load/loader.h"
#include "model/grade_file.h"
#include "model/run_state.h"
#include "output/sink.h"
#include "pieces/import_dxf.h"
#include "plugin/run.h"
#include "support/test_support.h"

namespace tolvan::interchange::import_testing {

using interchange_testing::D;
using interchange_testing::ReadOrFail;

DxfPoint At(const std::string& x, const std::string& y) {
  return interchange_testing::P(x, y);
}

DxfEntity Outline(const std::string& layer, const std::vector<DxfPoint>& at,
                  bool closed) {
  return MakePolyline(layer, at, closed);
}

DxfEntity Label(const std::string& layer, const DxfPoint& at,
                const std::string& text) {
  return MakeText(layer, at, D("2.5"), text);
}

DxfEntity Mark(const std::string& layer, const DxfPoint& at) {
  return MakePoint(layer, at);
}

std::vector<DxfEntity> Astm(const std::string& line_layer,
                            const std::string& point_layer, const DxfPoint& at,
                            int rule) {
  return {Label(line_layer, at, "# " + std::to_string(rule)),
          Mark(point_layer, at)};
}

std::vector<DxfEntity> Aama(const std::string& point_layer, const DxfPoint& at,
                            int rule) {
  return {Mark(point_layer, at),
          Label(point_layer, at, "# " + std::to_string(rule))};
}

DxfBlock Block(const std::string& name,
               const std::vector<std::vector<DxfEntity>>& entities) {
  DxfBlock block;
  block.name = name;
  block.layer = "1";
  // The lists are joined in the order given, so a "# n" text and its POINT from Astm or Aama stay
  // next to each other, in the order that sets the two forms apart.
  for (const std::vector<DxfEntity>& part : entities) {
    block.entities.insert(block.entities.end(), part.begin(), part.end());
  }
  return block;
}

DxfDocument Drawing(const std::vector<DxfBlock>& blocks,
                    const std::vector<std::string>& style_texts) {
  DxfDocument document;
  document.blocks = blocks;
  for (const DxfBlock& block : blocks) {
    document.entities.push_back(MakeInsert("1", block.name, At("0", "0")));
  }
  // Style texts stand one under another below the origin: the first at 0,-20, the second at 0,-30,
  // and so on.
  int y = -20;
  for (const std::string& text : style_texts) {
    document.entities.push_back(Label("1", At("0", std::to_string(y)), text));
    y -= 10;
  }
  return document;
}

DxfDocument Reread(const DxfDocument& document) {
  std::string bytes;
  InterchangeError error;
  // A failed write marks the test as failed but does not stop here; whatever bytes there are still
  // go to the reader.
  EXPECT_TRUE(WriteDxf(document, 0, &bytes, &error)) << error.ToString();
  return ReadOrFail(&ReadDxf, bytes);
}

// The text must match exactly, and the first match wins. A block name that is not in the document
// gives 0 too, just as a missing text does. The numbers come from reading a file, so pass a
// document that went through Reread.
int LineOfText(const DxfDocument& document, const std::string& block,
               const std::string& text) {
  const std::vector<DxfEntity>* entities = &document.entities;
  if (!block.empty()) {
    const DxfBlock* found = document.FindBlock(block);
    if (found == nullptr) return 0;
    entities = &found->entities;
  }
  for (const DxfEntity& entity : *entities) {
    // Null for an entity that is not a text, which is then passed over.
    const auto* label = std::get_if<DxfText>(&entity.data);
    if (label != nullptr && label->text == text) return entity.line.number;
  }
  return 0;
}

RulTable Rul(const std::string& text) { return ReadOrFail(&ReadRul, text); }

// The input holds pointers to the caller's drawings and table, not copies, so these must stay in
// place until ImportPieces returns. The report is that of the documents as passed in; the one-pass
// check makes its own.
ImportReport Import(const std::vector<DxfDocument>& dxfs,
                    const std::optional<RulTable>& rul,
                    const ImportOptions& options) {
  ImportInput input;
  for (std::size_t i = 0; i < dxfs.size(); ++i) {
    input.dxfs.push_back(
        {std::string(1, static_cast<char>('a' + i)) + ".dxf", &dxfs[i]});
  }
  if (rul) input.rul = RulSource{"in.rul", &*rul};
  ImportReport report;
  ImportPieces(input, options, &report);
  // This goes through ImportTexts, not back through Import, so the check does not call itself.
  ExpectOnePassGivesTheSame(dxfs, rul, options);
  return report;
}

// Two reports are compared through this text, so a field left out here is a difference that
// ExpectOnePassGivesTheSame cannot see.
std::string ReportText(const ImportReport& report) {
  std::ostringstream text;
  text << "failure " << static_cast<int>(report.failure) << ": "
       << report.error.ToString() << "\n";
  for (const ImportedPiece& piece : report.pieces) {
    text << "piece " << piece.name << " " << piece.file_name << " ("
         << piece.source << ") " << piece.sizes << " sizes, " << piece.lines
         << " lines, " << piece.points << " points, " << piece.graded
         << " graded\n"
         << piece.bytes;
  }
  text << "dropped:\n"
       << Notes(report.dropped) << "warnings:\n"
       << Notes(report.warnings) << "largest error " << report.largest_error
       << " at " << report.largest_error_at << "\ncurves " << report.curves
       << "\n";
  return text.str();
}

ImportReport ImportTexts(const std::vector<std::string>& dxfs,
                         const std::optional<RulTable>& rul,
                         const ImportOptions& options, bool one_pass) {
  ImportReport report;
  // Sized in full before the loop because the input keeps the address of each element, and growing
  // the vector would move them. In one-pass mode the elements stay empty.
  std::vector<DxfDocument> documents(dxfs.size());
  std::vector<ImportDxf> read;
  // Room for every reader is set aside first, so that adding the next one does not move those
  // whose source is already in the input.
  read.reserve(dxfs.size());
  ImportInput input;
  for (std::size_t i = 0; i < dxfs.size(); ++i) {
    const std::string name =
        std::string(1, static_cast<char>('a' + i)) + ".dxf";
    InterchangeError error;
    if (one_pass) {
      // The one-pass reader needs the options before it reads, and ImportPieces gets the same ones
      // below; the two must agree.
      read.emplace_back(name, options);
      EXPECT_TRUE(read.back().Read(dxfs[i], &error)) << error.ToString();
      input.dxfs.push_back(read.back().source());
    } else {
      EXPECT_TRUE(ReadDxf(dxfs[i], &documents[i], &error)) << error.ToString();
      input.dxfs.push_back({name, &documents[i]});
    }
  }
  if (rul) input.rul = RulSource{"in.rul", &*rul};
  ImportPieces(input, options, &report);
  return report;
}

void ExpectOnePassGivesTheSame(const std::vector<DxfDocument>& dxfs,
                               const std::optional<RulTable>& rul,
                               const ImportOptions& options) {
  std::vector<std::string> texts;
  for (const DxfDocument& document : dxfs) {
    std::string bytes;
    InterchangeError error;
    // A drawing our writer cannot write (an entity it does not write), or
    // not as a file that reads (a polyline without vertices), is compared
    // through the files that hold such entities instead.
    DxfDocument reread;
    if (!WriteDxf(document, 0, &bytes, &error) ||
        !ReadDxf(bytes, &reread, &error)) {
      // One such drawing ends the check for the whole set, since the drawings are imported
      // together and not one by one.
      return;
    }
    texts.push_back(std::move(bytes));
  }
  // Both sides start from the same bytes, so the entities have the same lines in both. The report
  // that Import returns is not used here, because entities built by hand need not have the lines
  // they would have in a file.
  EXPECT_EQ(ReportText(ImportTexts(texts, rul, options, true)),
            ReportText(ImportTexts(texts, rul, options, false)))
      << "the import of a DXF read in one pass differs from that of its "
         "whole document";
}

ImportOptions Options(const std::string& unit) {
  std::string error;
  const std::optional<FileUnit> parsed = FileUnit::Parse(unit, &error);
  EXPECT_TRUE(parsed) << error;
  return ImportOptions(*parsed);
}

namespace {

// Takes off spaces at both ends only: "  A B " becomes "A B", and a text of spaces alone becomes
// empty.
std::string Trimmed(const char* text) {
  std::string trimmed(text);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
  return trimmed;
}

}  // namespace

std::string Dump(const std::string& grade_file, int* result) {
  const testing_support::TempDir dir;
  const std::string path = dir.Write("in.grd", grade_file);
  RunState run;
  run.Reset("");
  QRVGradeFile doc(path.c_str(), &run);
  const int loaded = LoadGradeFile(&doc);
  // Set before the early return, so a caller also learns the result of a load that failed.
  if (result != nullptr) *result = loaded;
  if (loaded != 1) return "";
  std::string dump = "header '" + Trimmed(doc.header_text1) + "' '" +
                     Trimmed(doc.header_text2) + "'\n";
  dump += std::string("sizes ") +
          (doc.alphanumeric == 0 ? "NUMERIC" : "ALPHANUM") + " " +
          std::to_string(doc.size_step);
  for (int k = 0; k < doc.size_count; ++k) {
    dump += " " + Trimmed(doc.size_names[k]);
  }
  dump += "\n";
  for (const auto& line : doc.lines) {
    dump += std::string("line '") + line->line_type + "' " +
            ClosureWord(line->closure) + "\n";
    for (const auto& point : line->points) {
      dump += "  ";
      // Null for a point that is not graded; it is shown with "-" for its rule and gets no list of
      // positions.
      const auto* graded = dynamic_cast<const QRVGPoint*>(point.get());
      dump += graded != nullptr ? std::to_string(graded->rule) : "-";
      dump += " '" + Trimmed(point->attribute) + "' " +
              std::to_string(point->x) + " " + std::to_string(point->y);
      if (graded != nullptr) {
        dump += " :";
        // Growths are counted from 1, while the size names above are counted from 0. Each position
        // is the base plus the growth: a point at 100,200 with growths 0,0 and 5,-5 shows " :
        // 100,200 105,195".
        for (int k = 1; k <= doc.size_count; ++k) {
          const QRVGrowth& growth = graded->growth.Get(k);
          dump += " " + std::to_string(point->x + growth.dx) + "," +
                  std::to_string(point->y + growth.dy);
        }
      }
      dump += "\n";
    }
  }
  return dump;
}

int ConversionResult(const std::string& grade_file, std::string* changes) {
  const testing_support::TempDir dir;
  const std::string path = dir.Write("in.grd", grade_file);
  CountingSink sink;
  RunRequest request;
  request.input_path = path.c_str();
  request.sink = &sink;
  const RunOutcome run = RunConversion(request);
  if (changes != nullptr) {
    const NormaliseStats& stats = run.normalise.stats;
    std::string text;
    // A count of zero is left out, and the comma goes in only after earlier text: an added size
    // and 2 removed points give "size 2 added, 2 points removed", and no change at all gives an
    // empty text.
    const auto add = [&text](int count, const std::string& what) {
      if (count != 0) {
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
      }
    };
    // This assigns instead of appending, so it has to come before the counts.
    if (stats.size_added) text = "size 2 added";
    add(stats.points_removed, "points removed");
    add(stats.lines_rotated, "lines rotated");
    add(stats.end_marks_cleared, "end marks cleared");
    add(stats.lines_closed, "lines closed");
    add(stats.corners_marked, "corners marked");
    *changes = text;
  }
  return run.result;
}

std::string Notes(const std::vector<ImportNote>& notes) {
  std::string text;
  for (const ImportNote& note : notes) text += note.ToString() + "\n";
  return text;
}

ExportText WithoutRuleNumbers(const std::string& dxf, const std::string& rul) {
  // The new number of each rule: the order of its first "# n" in the DXF.
  static const std::regex kText("# ([0-9]+)");
  std::map<std::string, int> renumbered;
  // Gives an old number the next free new one when first seen and the same one after that: 12, 5,
  // 12 become 1, 2, 1. The size is taken before the insertion, hence the 1 added.
  const auto number_of = [&renumbered](const std::string& old) {
    return renumbered.try_emplace(old, static_cast<int>(renumbered.size()) + 1)
        .first->second;
  };
  ExportText out;
  // Where the text not yet copied begins. Each round copies from here up to the match, then the
  // new number, and moves past the old one.
  std::size_t last = 0;
  for (auto it = std::sregex_iterator(dxf.begin(), dxf.end(), kText);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& match = *it;
    out.dxf +=
        dxf.substr(last, static_cast<std::size_t>(match.position()) - last) +
        "# " + std::to_string(number_of(match[1].str()));
    last = static_cast<std::size_t>(match.position() + match.length());
  }
  out.dxf += dxf.substr(last);

  // The RUL's rules, each from its RULE line to the next RULE or END line,
  // renumbered and put in the order of their new numbers.
  static const std::regex kRule("RULE: DELTA ([0-9]+)");
  // Keyed by the new number, so walking the map gives the rules in their new order.
  std::map<int, std::string> rules;
  // The rule that following lines belong to, null before the first RULE line. Adding to a std::map
  // does not move its values, so the pointer stays good.
  std::string* current = nullptr;
  std::size_t first = std::string::npos;
  // Stays at the end of the text when no END line follows the rules, and then nothing is appended
  // after them.
  std::size_t end = rul.size();
  std::size_t at = 0;
  while (at < rul.size()) {
    std::size_t next = rul.find('\n', at);
    // The line keeps its newline, so the joined pieces need none added; a last line without one
    // runs to the end of the text.
    next = next == std::string::npos ? rul.size() : next + 1;
    const std::string line = rul.substr(at, next - at);
    std::smatch match;
    if (std::regex_search(line, match, kRule) && match.position() == 0) {
      if (first == std::string::npos) first = at;
      // A rule that the DXF does not mention gets the next number after those that it does, in the
      // order of the RUL.
      const int number = number_of(match[1].str());
      current = &rules[number];
      *current = "RULE: DELTA " + std::to_string(number) + match.suffix().str();
    } else if (current != nullptr && line.starts_with("END")) {
      end = at;
      break;
    } else if (current != nullptr) {
      *current += line;
    }
    at = next;
  }
  // Without a RULE line there is nothing to renumber, and the text is returned as it came.
  if (first == std::string::npos) {
    out.rul = rul;
    return out;
  }
  // Everything before the first RULE line is kept as it is, then come the sorted rules, then the
  // text from the END line on.
  out.rul = rul.substr(0, first);
  for (const auto& [number, text] : rules) out.rul += text;
  out.rul += rul.substr(end);
  return out;
}

std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream in_a(a);
  std::istringstream in_b(b);
  std::string line_a;
  std::string line_b;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
    const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
    if (!more_a && !more_b) return "";
    if (more_a != more_b || line_a != line_b) {
      return "line " + std::to_string(line) + ": '" + line_a + "' / '" +
             line_b + "'";
    }
  }
}

}  // namespace tolvan::interchange::import_testing
