// tolvan inspect FILE: what a piece holds and what conversion would change.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "command.h"
#include "format/layout.h"
#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/result.h"
#include "outcome.h"
#include "output/plan.h"
#include "output/sink.h"
#include "output_guard.h"
#include "plugin/run.h"
#include "standard_output.h"

namespace tolvan::cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kFooter[] =
    "Reads FILE, runs the normalisation in memory and writes nothing. The "
    "description is of the piece as read. For a file that needs conversion, "
    "the 'conversion' part counts what the conversion changes and how many "
    "ungraded points the converted file writes as graded (promoted), and "
    "'converted file' describes what the converted file holds. A file that "
    "needs no conversion is never written: its 'conversion' part describes "
    "it as it stands (nothing changed, nothing promoted), and what the "
    "normalisation would change were the file converted for another reason "
    "is shown apart, under 'if converted'.\n"
    "\n"
    "Exit codes:\n"
    "  0  the file was read and described\n"
    "  2  bad command line\n"
    "  3  the file cannot be opened\n"
    "  4  standard output cannot be written (a full disk, a closed pipe)\n"
    "  5  a record of the file cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark (the "
    "description then shows the piece only up to that line)";

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The piece as the file that `plan` describes holds it: the document as
// loaded (kAsLoaded), or the converted file (kConverted), whose graded
// points are the graded and the promoted ones and which leaves out the
// lines without points.
Json DescribePiece(const QRVGradeFile& doc, const OutputPlan& plan) {
  Json header;
  header["text1"] = Trimmed(doc.header_text1);
  header["text2"] = Trimmed(doc.header_text2);
  header["text3"] = Trimmed(doc.header_text3);
  header["mirrored"] = doc.mirrored != 0;
  header["number1"] = doc.header_number1;
  header["number2"] = doc.header_number2;
  header["number3"] = doc.header_number3;

  Json sizes;
  sizes["kind"] = doc.alphanumeric != 0 ? "alphanumeric" : "numeric";
  sizes["count"] = doc.size_count;
  Json names = Json::array();
  for (int i = 0; i < doc.size_count && i < kMaxSizes; ++i) {
    names.push_back(Trimmed(doc.size_names[i]));
  }
  sizes["names"] = names;
  sizes["step"] = doc.size_step;
  sizes["digitizer"] = Trimmed(doc.digitizer);
  sizes["label"] = Trimmed(doc.size_label);

  Json lines = Json::array();
  int points = 0;
  int graded = 0;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList* line = doc.lines[l].get();
    if (plan.mode() == PlanMode::kConverted && line->Empty()) continue;
    int line_graded = 0;
    for (std::size_t i = 0; i < line->points.size(); ++i) {
      if (plan.Role(l, i) != OutputRole::kUngraded) ++line_graded;
    }
    Json entry;
    entry["type"] = std::string(1, line->line_type);
    entry["closure"] = ClosureWord(line->closure);
    entry["points"] = line->Count();
    entry["graded"] = line_graded;
    lines.push_back(entry);
    points += line->Count();
    graded += line_graded;
  }

  Json piece;
  piece["header"] = header;
  piece["sizes"] = sizes;
  piece["lines"] = lines;
  piece["totals"] = {{"lines", static_cast<int>(lines.size())},
                     {"points", points},
                     {"graded", graded}};
  return piece;
}

// Points that `plan` writes as graded although the document has them
// ungraded.
int PromotedPoints(const QRVGradeFile& doc, const OutputPlan& plan) {
  int promoted = 0;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    for (std::size_t i = 0; i < doc.lines[l]->points.size(); ++i) {
      if (plan.Role(l, i) == OutputRole::kPromoted) ++promoted;
    }
  }
  return promoted;
}

// The counts of the conversion part: what the passes changed (`stats`), and
// the promoted points and rule numbers of the file described.
Json DescribeChanges(const NormaliseStats& stats, int promoted,
                     std::int64_t rule_numbers) {
  Json changes;
  changes["size_added"] = stats.size_added;
  changes["points_removed"] = stats.points_removed;
  changes["lines_rotated"] = stats.lines_rotated;
  changes["end_marks_cleared"] = stats.end_marks_cleared;
  changes["lines_closed"] = stats.lines_closed;
  changes["corners_marked"] = stats.corners_marked;
  changes["points_promoted"] = promoted;
  changes["rule_numbers"] = rule_numbers;
  return changes;
}

// What the run saw: the piece as loaded and as the converted file would
// hold it.
struct Views {
  Json piece;                     // As loaded.
  std::int64_t loaded_rules = 0;  // Rule numbers of the file as it stands.
  Json converted;                 // The converted file's piece.
  int promoted = 0;               // Of the converted file.
  std::int64_t converted_rules = 0;
};

// The conversion part, and beside it "if_converted" (a file that is not
// written) or "converted" (the converted file, when it was written whole).
void DescribeConversion(const RunOutcome& run, const Views& views,
                        Json* report) {
  const bool needed = run.normalise.changed;
  Json conversion = {{"needed", needed}};
  if (needed) {
    conversion.update(DescribeChanges(run.normalise.stats, views.promoted,
                                      views.converted_rules));
  } else {
    // Nothing is written: the file stands as it is.
    conversion.update(DescribeChanges({}, 0, views.loaded_rules));
  }
  // Whether the converted file can be written (a value may not fit its
  // columns); null when nothing would be written.
  conversion["writable"] =
      needed && !run.inter ? Json(run.result == kConverted) : Json(nullptr);
  (*report)["conversion"] = conversion;
  if (!needed) {
    (*report)["if_converted"] = DescribeChanges(
        run.normalise.stats, views.promoted, views.converted_rules);
  } else if (run.result == kConverted) {
    (*report)["converted"] = views.converted;
  }
}

// The lines of `piece`, each line of text after `indent`.
void PrintLines(const Json& piece, std::string_view indent, std::string* out) {
  const Json& totals = piece["totals"];
  fmt::format_to(std::back_inserter(*out),
                 "{}lines: {}, points: {}, graded points: {}\n", indent,
                 totals["lines"].get<int>(), totals["points"].get<int>(),
                 totals["graded"].get<int>());
  if (piece["lines"].empty()) return;
  fmt::format_to(std::back_inserter(*out),
                 "{}  {:>4}  {:<4}  {:<7}  {:>6}  {:>6}\n", indent, "line",
                 "type", "closure", "points", "graded");
  int index = 0;
  for (const auto& line : piece["lines"]) {
    const std::string type = line["type"].get<std::string>();
    fmt::format_to(std::back_inserter(*out),
                   "{}  {:>4}  {:<4}  {:<7}  {:>6}  {:>6}\n", indent, ++index,
                   type == " " ? "-" : type, line["closure"].get<std::string>(),
                   line["points"].get<int>(), line["graded"].get<int>());
  }
}

void PrintSizes(const Json& sizes, std::string_view indent, std::string* out) {
  std::string names;
  for (const auto& name : sizes["names"]) {
    names += (names.empty() ? "" : " ") + name.get<std::string>();
  }
  fmt::format_to(
      std::back_inserter(*out),
      "{}sizes: {} {}: {}; step {}; digitizer \"{}\"; label "
      "\"{}\"\n",
      indent, sizes["count"].get<int>(), sizes["kind"].get<std::string>(),
      names.empty() ? "(none)" : names, sizes["step"].get<int>(),
      sizes["digitizer"].get<std::string>(), sizes["label"].get<std::string>());
}

void PrintChanges(const Json& c, std::string* out) {
  auto to = std::back_inserter(*out);
  fmt::format_to(to, "    size 2 added:          {}\n",
                 c["size_added"].get<bool>() ? "yes" : "no");
  fmt::format_to(to, "    points removed:        {}\n",
                 c["points_removed"].get<int>());
  fmt::format_to(to, "    lines rotated:         {}\n",
                 c["lines_rotated"].get<int>());
  fmt::format_to(to, "    end marks cleared:     {}\n",
                 c["end_marks_cleared"].get<int>());
  fmt::format_to(to, "    lines closed:          {}\n",
                 c["lines_closed"].get<int>());
  fmt::format_to(to, "    corners marked:        {}\n",
                 c["corners_marked"].get<int>());
  fmt::format_to(to, "    points promoted:       {}\n",
                 c["points_promoted"].get<int>());
  fmt::format_to(to, "    rule numbers:          {}\n",
                 c["rule_numbers"].get<std::int64_t>());
}

std::string ReportText(const Json& report) {
  std::string out;
  auto to = std::back_inserter(out);
  fmt::format_to(to, "{}\n", report["file"].get<std::string>());
  fmt::format_to(to, "  outcome: {} (convert gives result {})\n",
                 report["outcome"].get<std::string>(),
                 report["result"].get<int>());
  for (const auto& message : report["messages"]) {
    fmt::format_to(to, "  message: {}\n", message.get<std::string>());
  }
  if (!report.contains("piece")) return out;

  const Json& piece = report["piece"];
  const Json& header = piece["header"];
  fmt::format_to(to, "  header: \"{}\" \"{}\" \"{}\", {}, numbers {} {} {}\n",
                 header["text1"].get<std::string>(),
                 header["text2"].get<std::string>(),
                 header["text3"].get<std::string>(),
                 header["mirrored"].get<bool>() ? "mirrored" : "not mirrored",
                 header["number1"].get<int>(), header["number2"].get<int>(),
                 header["number3"].get<int>());
  PrintSizes(piece["sizes"], "  ", &out);
  PrintLines(piece, "  ", &out);

  const Json& c = report["conversion"];
  fmt::format_to(to, "  conversion: {}\n",
                 c["needed"].get<bool>()
                     ? "needed"
                     : "not needed (the file stays as it is)");
  PrintChanges(c, &out);
  if (!c["writable"].is_null()) {
    fmt::format_to(to, "    writable:              {}\n",
                   c["writable"].get<bool>() ? "yes" : "no");
  }
  if (report.contains("if_converted")) {
    const Json& if_converted = report["if_converted"];
    Json as_is = c;
    as_is.erase("needed");
    as_is.erase("writable");
    if (if_converted == as_is) {
      fmt::format_to(to, "  if converted for another reason: the same\n");
    } else {
      fmt::format_to(to, "  if converted for another reason:\n");
      PrintChanges(if_converted, &out);
    }
  }
  if (report.contains("converted")) {
    fmt::format_to(to, "  converted file:\n");
    PrintSizes(report["converted"]["sizes"], "    ", &out);
    PrintLines(report["converted"], "    ", &out);
  }
  return out;
}

class InspectCommand : public Command {
 public:
  void Configure(CLI::App& app) override {
    app.add_option("FILE", file_, "The grade file to inspect")->required();
    app.add_flag("--json", json_, "Print the description as one JSON object");
    app.footer(kFooter);
  }

  int Run() override {
    OutputGuard guard;
    guard.AddInput(file_);
    guard.RefuseInput("-", "standard output");
    // Describes the piece as loaded, and what the converted file would make
    // of the normalised document.
    class Describer : public RunObserver {
     public:
      void Loaded(const QRVGradeFile& doc) override {
        const OutputPlan plan(doc, PlanMode::kAsLoaded);
        views.piece = DescribePiece(doc, plan);
        views.loaded_rules = plan.RuleCount();
      }
      void Normalised(const QRVGradeFile& doc,
                      const NormaliseOutcome&) override {
        const OutputPlan plan(doc, PlanMode::kConverted);
        views.converted = DescribePiece(doc, plan);
        views.promoted = PromotedPoints(doc, plan);
        views.converted_rules = plan.RuleCount();
      }
      Views views;
    } describer;
    std::string messages;
    CountingSink sink;  // Nothing is written.
    RunRequest request;
    request.input_path = file_.c_str();
    request.sink = &sink;
    request.messages = &messages;
    request.observer = &describer;
    const RunOutcome run = RunConversion(request);

    Json report;
    report["file"] = file_;
    report["result"] = run.result;
    report["outcome"] = run.result == kConverted ? "would be converted"
                                                 : DescribeResult(run, file_);
    report["messages"] = ReportLines(messages);
    if (run.loaded) {
      report["inter_mark"] = run.inter;
      report["piece"] = describer.views.piece;
      DescribeConversion(run, describer.views, &report);
    }
    if (json_) {
      // Header texts and paths are bytes, not always UTF-8: a sequence that
      // is not valid UTF-8 comes out as U+FFFD.
      WriteStandardOutput(
          report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    } else {
      WriteStandardOutput(ReportText(report));
    }
    if (!run.loaded || run.inter) return ExitCodeForResult(run.result);
    return kExitOk;
  }

 private:
  std::string file_;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeInspectCommand() {
  return std::make_unique<InspectCommand>();
}

}  // namespace tolvan::cli
