// tolvan inspect FILE: what a piece holds and what conversion would change.
#include <cstddef>
#include <iostream>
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
#include "plugin/run.h"

namespace tolvan::cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kFooter[] =
    "Reads FILE, runs the normalisation in memory and writes nothing. The "
    "description is of the piece as read; the 'conversion' part counts what "
    "the normalisation changes and how many ungraded points the converted "
    "file writes as graded (promoted).\n"
    "\n"
    "Exit codes:\n"
    "  0  the file was read and described\n"
    "  2  bad command line\n"
    "  3  the file cannot be opened\n"
    "  5  a record of the file cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark (the "
    "description then shows the piece only up to that line)";

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

Json DescribePiece(const QRVGradeFile& doc) {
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
  for (const auto& line : doc.lines) {
    int line_graded = 0;
    for (const auto& point : line->points) {
      if (point->IsGraded()) ++line_graded;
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
  piece["totals"] = {{"lines", static_cast<int>(doc.lines.size())},
                     {"points", points},
                     {"graded", graded}};
  return piece;
}

// What the converted file would make of the normalised document.
Json DescribeOutput(const QRVGradeFile& doc) {
  const OutputPlan plan(doc);
  int promoted = 0;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    for (std::size_t i = 0; i < doc.lines[l]->points.size(); ++i) {
      if (plan.Role(l, i) == OutputRole::kPromoted) ++promoted;
    }
  }
  return {{"points_promoted", promoted}, {"rule_numbers", plan.RuleCount()}};
}

Json DescribeConversion(const RunOutcome& run, const Json& output) {
  const NormaliseStats& stats = run.normalise.stats;
  Json conversion;
  conversion["needed"] = run.normalise.changed;
  conversion["size_added"] = stats.size_added;
  conversion["points_removed"] = stats.points_removed;
  conversion["lines_rotated"] = stats.lines_rotated;
  conversion["end_marks_cleared"] = stats.end_marks_cleared;
  conversion["lines_closed"] = stats.lines_closed;
  conversion["corners_marked"] = stats.corners_marked;
  conversion["points_promoted"] = output.value("points_promoted", 0);
  conversion["rule_numbers"] = output.value("rule_numbers", 0);
  // Whether the converted file can be written (a value may not fit its
  // columns); null when nothing would be written.
  conversion["writable"] = run.normalise.changed && !run.inter
                               ? Json(run.result == kConverted)
                               : Json(nullptr);
  return conversion;
}

void PrintText(const Json& report) {
  fmt::print("{}\n", report["file"].get<std::string>());
  fmt::print("  outcome: {} (convert gives result {})\n",
             report["outcome"].get<std::string>(), report["result"].get<int>());
  for (const auto& message : report["messages"]) {
    fmt::print("  message: {}\n", message.get<std::string>());
  }
  if (!report.contains("piece")) return;

  const Json& piece = report["piece"];
  const Json& header = piece["header"];
  fmt::print("  header: \"{}\" \"{}\" \"{}\", {}, numbers {} {} {}\n",
             header["text1"].get<std::string>(),
             header["text2"].get<std::string>(),
             header["text3"].get<std::string>(),
             header["mirrored"].get<bool>() ? "mirrored" : "not mirrored",
             header["number1"].get<int>(), header["number2"].get<int>(),
             header["number3"].get<int>());
  const Json& sizes = piece["sizes"];
  std::string names;
  for (const auto& name : sizes["names"]) {
    names += (names.empty() ? "" : " ") + name.get<std::string>();
  }
  fmt::print("  sizes: {} {}: {}; step {}; digitizer \"{}\"; label \"{}\"\n",
             sizes["count"].get<int>(), sizes["kind"].get<std::string>(),
             names.empty() ? "(none)" : names, sizes["step"].get<int>(),
             sizes["digitizer"].get<std::string>(),
             sizes["label"].get<std::string>());
  const Json& totals = piece["totals"];
  fmt::print("  lines: {}, points: {}, graded points: {}\n",
             totals["lines"].get<int>(), totals["points"].get<int>(),
             totals["graded"].get<int>());
  if (!piece["lines"].empty()) {
    fmt::print("    {:>4}  {:<4}  {:<7}  {:>6}  {:>6}\n", "line", "type",
               "closure", "points", "graded");
    int index = 0;
    for (const auto& line : piece["lines"]) {
      const std::string type = line["type"].get<std::string>();
      fmt::print("    {:>4}  {:<4}  {:<7}  {:>6}  {:>6}\n", ++index,
                 type == " " ? "-" : type, line["closure"].get<std::string>(),
                 line["points"].get<int>(), line["graded"].get<int>());
    }
  }

  const Json& c = report["conversion"];
  fmt::print("  conversion: {}\n",
             c["needed"].get<bool>() ? "needed" : "not needed");
  fmt::print("    size 2 added:          {}\n",
             c["size_added"].get<bool>() ? "yes" : "no");
  fmt::print("    points removed:        {}\n", c["points_removed"].get<int>());
  fmt::print("    lines rotated:         {}\n", c["lines_rotated"].get<int>());
  fmt::print("    end marks cleared:     {}\n",
             c["end_marks_cleared"].get<int>());
  fmt::print("    lines closed:          {}\n", c["lines_closed"].get<int>());
  fmt::print("    corners marked:        {}\n", c["corners_marked"].get<int>());
  fmt::print("    points promoted:       {}\n",
             c["points_promoted"].get<int>());
  fmt::print("    rule numbers:          {}\n",
             c["rule_numbers"].get<std::int64_t>());
  if (!c["writable"].is_null()) {
    fmt::print("    writable:              {}\n",
               c["writable"].get<bool>() ? "yes" : "no");
  }
}

class InspectCommand : public Command {
 public:
  void Configure(CLI::App& app) override {
    app.add_option("FILE", file_, "The grade file to inspect")->required();
    app.add_flag("--json", json_, "Print the description as one JSON object");
    app.footer(kFooter);
  }

  int Run() override {
    // Describes the piece as loaded, and what the converted file would make
    // of the normalised document.
    class Describer : public RunObserver {
     public:
      void Loaded(const QRVGradeFile& doc) override {
        piece = DescribePiece(doc);
      }
      void Normalised(const QRVGradeFile& doc,
                      const NormaliseOutcome&) override {
        output = DescribeOutput(doc);
      }
      Json piece;
      Json output;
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
      report["piece"] = describer.piece;
      report["conversion"] = DescribeConversion(run, describer.output);
    }
    if (json_) {
      // Header texts and paths are bytes, not always UTF-8: a sequence that
      // is not valid UTF-8 comes out as U+FFFD.
      std::cout << report.dump(2, ' ', false, Json::error_handler_t::replace)
                << "\n";
    } else {
      PrintText(report);
    }
    std::cout << std::flush;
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
