// tolvan inspect FILE: what a piece holds and what conversion would change.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/json_text.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "convert/piece_facts.h"
#include "files/output_guard.h"
#include "files/standard_output.h"
#include "files/standard_streams.h"
#include "files/survey.h"
#include "format/layout.h"
#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/result.h"
#include "normalise/changes.h"
#include "output/plan.h"
#include "plugin/run.h"
#include "report/piece_changes.h"

namespace tolvan::cli {
namespace {

constexpr char kFooter[] =
    "Reads FILE ('-' for standard input), runs the normalisation in memory "
    "and writes nothing. The description is of the piece as read. For a file "
    "that needs conversion, the 'conversion' part counts what the conversion "
    "changes and how many ungraded points the converted file writes as "
    "graded (promoted), and 'converted file' describes what the converted "
    "file holds. A file that needs no conversion is never written: its "
    "'conversion' part describes it as it stands (nothing changed, nothing "
    "promoted), and what the normalisation would change were the file "
    "converted for another reason is shown apart, under 'if converted'. "
    "--json prints one object, described by docs/tolvan.schema.json.\n"
    "\n"
    "Exit codes:\n"
    "  0  the file was read and described\n"
    "  2  bad command line\n"
    "  3  the file cannot be opened\n"
    "  4  standard output cannot be written (a full disk, a closed pipe)\n"
    "  5  a record of the file cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark (the "
    "description then shows the piece only up to that line)\n"
    "  7  out of memory";

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The outcome as the schema's enum: what `tolvan convert` would do.
const char* OutcomeWord(int result) {
  return result == kConverted            ? "needs_conversion"
         : result == kNoConversionNeeded ? "fine"
                                         : "failed";
}

// Every point of line `l` of `doc`, for -v.
Json DescribePoints(const QRVGradeFile& doc, std::size_t l) {
  Json points = Json::array();
  for (const auto& point : doc.lines[l]->points) {
    Json entry = Json::object(6);
    entry["number"] = point->number;
    entry["rule"] = point->IsGraded()
                        ? Json(static_cast<const QRVGPoint&>(*point).rule)
                        : Json(nullptr);
    PutText(entry, "attribute", Trimmed(point->attribute));
    entry["x"] = point->x;
    entry["y"] = point->y;
    points.push_back(std::move(entry));
  }
  return points;
}

// The piece as the file that `plan` describes holds it: the document as
// loaded (kAsLoaded), or the converted file (kConverted), whose graded
// points are the graded and the promoted ones and which leaves out the
// lines without points. With `with_points`, every point of every line.
Json DescribePiece(const QRVGradeFile& doc, const OutputPlan& plan,
                   bool with_points) {
  Json header = Json::object();
  PutText(header, "text1", Trimmed(doc.header_text1));
  PutText(header, "text2", Trimmed(doc.header_text2));
  PutText(header, "text3", Trimmed(doc.header_text3));
  header["mirrored"] = doc.mirrored != 0;
  header["number1"] = doc.header_number1;
  header["number2"] = doc.header_number2;
  header["number3"] = doc.header_number3;

  Json sizes = Json::object();
  sizes["kind"] = doc.alphanumeric != 0 ? "alphanumeric" : "numeric";
  sizes["count"] = doc.size_count;
  std::vector<std::string> names;
  for (int i = 0; i < doc.size_count && i < kMaxSizes; ++i) {
    names.push_back(Trimmed(doc.size_names[i]));
  }
  PutTexts(sizes, "names", names);
  sizes["step"] = doc.size_step;
  PutText(sizes, "digitizer", Trimmed(doc.digitizer));
  PutText(sizes, "label", Trimmed(doc.size_label));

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
    Json entry = Json::object(8);
    PutText(entry, "type", std::string(1, line->line_type));
    entry["closure"] = ClosureWord(line->closure);
    entry["points"] = line->Count();
    entry["graded"] = line_graded;
    if (with_points) entry["point_list"] = DescribePoints(doc, l);
    lines.push_back(std::move(entry));
    points += line->Count();
    graded += line_graded;
  }

  Json totals = Json::object();
  totals["lines"] = static_cast<int>(lines.size());
  totals["points"] = points;
  totals["graded"] = graded;
  // Moved, not copied: a copy that runs out of memory cannot drop what it
  // had copied of a nested value (json_text.h).
  Json piece = Json::object();
  piece["header"] = std::move(header);
  piece["sizes"] = std::move(sizes);
  piece["lines"] = std::move(lines);
  piece["totals"] = std::move(totals);
  return piece;
}

// The counts of the conversion part: what the passes changed (`stats`), and
// the promoted points and rule numbers of the file described.
Json ChangeCounts(const NormaliseStats& stats, int promoted,
                  std::int64_t rule_numbers) {
  Json changes = ChangesJson(stats, promoted);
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
void DescribeConversion(const RunOutcome& run, Views* views, Json* report) {
  const bool needed = run.normalise.changed;
  Json conversion = Json::object();
  conversion["needed"] = needed;
  if (needed) {
    conversion.update(ChangeCounts(run.normalise.stats, views->promoted,
                                   views->converted_rules));
  } else {
    // Nothing is written: the file stands as it is.
    conversion.update(ChangeCounts({}, 0, views->loaded_rules));
  }
  // Whether the converted file can be written (a value may not fit its
  // columns); null when nothing would be written.
  conversion["writable"] =
      needed && !run.inter ? Json(run.result == kConverted) : Json(nullptr);
  (*report)["conversion"] = std::move(conversion);
  if (!needed) {
    (*report)["if_converted"] = ChangeCounts(
        run.normalise.stats, views->promoted, views->converted_rules);
  } else if (run.result == kConverted) {
    (*report)["converted"] = std::move(views->converted);
  }
}

// The record that could not be read: its section and line as the report
// counts them, its line of the file, and why.
Json DescribeUnreadableRecord(const RunFailure& failure,
                              const FileSurvey* survey) {
  Json record = Json::object();
  record["section"] = failure.section;
  record["line"] = failure.line;
  Json file_line(nullptr);
  Json reason(nullptr);
  if (survey != nullptr) {
    const std::size_t at = survey->RecordLineOf(failure.section, failure.line);
    if (at != 0 && at <= survey->lines().size()) {
      file_line = survey->lines()[at - 1].file_line;
    }
    if (const std::string why = survey->WhyUnreadable(failure); !why.empty()) {
      reason = why;
    }
  }
  record["file_line"] = file_line;
  record["reason"] = reason;
  return record;
}

Json DescribeInterMark(const FileSurvey* survey) {
  Json mark = Json::object();
  const std::optional<InterMarkPlace> place =
      survey != nullptr ? survey->FirstInterMark() : std::nullopt;
  mark["line"] = place ? Json(place->file_line) : Json(nullptr);
  mark["section"] = place ? Json(place->section) : Json(nullptr);
  return mark;
}

// A text of the report, fit for a terminal.
std::string Text(const JsonValue& value) {
  return Escaped(value.get<std::string>());
}

// The lines of `piece`, each line of text after `indent`.
void PrintLines(const JsonValue& piece, std::string_view indent,
                std::string* out) {
  auto to = std::back_inserter(*out);
  const JsonValue& totals = piece["totals"];
  fmt::format_to(to, "{}lines: {}, points: {}, graded points: {}\n", indent,
                 totals["lines"].get<int>(), totals["points"].get<int>(),
                 totals["graded"].get<int>());
  if (piece["lines"].empty()) return;
  fmt::format_to(to, "{}  {:>4}  {:<4}  {:<7}  {:>6}  {:>6}\n", indent, "line",
                 "type", "closure", "points", "graded");
  int index = 0;
  for (const auto& line : piece["lines"]) {
    const std::string type = line["type"].get<std::string>();
    fmt::format_to(to, "{}  {:>4}  {:<4}  {:<7}  {:>6}  {:>6}\n", indent,
                   ++index, type == " " ? "-" : Escaped(type),
                   line["closure"].get<std::string>(),
                   line["points"].get<int>(), line["graded"].get<int>());
    if (!line.contains("point_list")) continue;
    for (const auto& point : line["point_list"]) {
      const int number = point["number"].get<int>();
      fmt::format_to(
          to, "{}          point {:>5}  rule {:>5}  x {:>10}  y {:>10}  {}\n",
          indent, number == -1 ? "-" : std::to_string(number),
          point["rule"].is_null() ? "-"
                                  : std::to_string(point["rule"].get<int>()),
          point["x"].get<int>(), point["y"].get<int>(),
          Text(point["attribute"]));
    }
  }
}

void PrintSizes(const JsonValue& sizes, std::string_view indent,
                std::string* out) {
  std::string names;
  for (const auto& name : sizes["names"]) {
    names += (names.empty() ? "" : " ") + Text(name);
  }
  fmt::format_to(
      std::back_inserter(*out),
      "{}sizes: {} {}: {}; step {}; digitizer \"{}\"; label \"{}\"\n", indent,
      sizes["count"].get<int>(), sizes["kind"].get<std::string>(),
      names.empty() ? "(none)" : names, sizes["step"].get<int>(),
      Text(sizes["digitizer"]), Text(sizes["label"]));
}

// One count of the conversion part, in its column.
void PrintCount(const std::string& heading, const std::string& value,
                std::string* out) {
  fmt::format_to(std::back_inserter(*out), "    {:<23}{}\n", heading + ":",
                 value);
}

void PrintChanges(const JsonValue& c, std::string* out) {
  for (const PassChange& change : PassChanges()) {
    const JsonValue& count = c[change.key];
    PrintCount(ChangeHeading(change),
               change.once ? (count.get<bool>() ? "yes" : "no")
                           : std::to_string(count.get<int>()),
               out);
  }
  PrintCount("points promoted", std::to_string(c["points_promoted"].get<int>()),
             out);
  PrintCount("rule numbers",
             std::to_string(c["rule_numbers"].get<std::int64_t>()), out);
}

// The description as text. `ignored` says which lines are never read;
// empty when none are.
std::string ReportText(const JsonValue& report, const std::string& ignored) {
  std::string out;
  auto to = std::back_inserter(out);
  fmt::format_to(to, "{}\n", InputName(report["source"].get<std::string>()));
  fmt::format_to(to, "  outcome: {} (convert gives result {})\n",
                 Text(report["message"]), report["result"].get<int>());
  for (const auto& line : report["report"]) {
    fmt::format_to(to, "  report: {}\n", Text(line));
  }
  if (const JsonValue& mark = report["inter_mark"];
      mark.is_object() && mark["section"] == 2) {
    fmt::format_to(to,
                   "  inter mark: line {} ended section 2 (the point "
                   "records); the lines after it were read as the size "
                   "table\n",
                   mark["line"].get<std::int64_t>());
  }
  if (!ignored.empty()) fmt::format_to(to, "  ignored: {}\n", ignored);
  if (!report.contains("piece")) return out;

  const JsonValue& piece = report["piece"];
  const JsonValue& header = piece["header"];
  fmt::format_to(to, "  header: \"{}\" \"{}\" \"{}\", {}, numbers {} {} {}\n",
                 Text(header["text1"]), Text(header["text2"]),
                 Text(header["text3"]),
                 header["mirrored"].get<bool>() ? "mirrored" : "not mirrored",
                 header["number1"].get<int>(), header["number2"].get<int>(),
                 header["number3"].get<int>());
  PrintSizes(piece["sizes"], "  ", &out);
  PrintLines(piece, "  ", &out);

  const JsonValue& c = report["conversion"];
  fmt::format_to(to, "  conversion: {}\n",
                 c["needed"].get<bool>()
                     ? "needed"
                     : "not needed (the file stays as it is)");
  PrintChanges(c, &out);
  if (!c["writable"].is_null()) {
    PrintCount("writable", c["writable"].get<bool>() ? "yes" : "no", &out);
  }
  if (report.contains("if_converted")) {
    const JsonValue& if_converted = report["if_converted"];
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
  void Configure(Arguments& arguments) override {
    arguments
        .Positional("FILE", &file_,
                    "The grade file to inspect; '-' for standard input")
        .Required()
        .NamesAFile("grd");
    arguments.Flag("--json", &json_,
                   "Print the description as one JSON object");
    arguments.VerbosityFlags(&verbosity_,
                             "Say nothing but errors on standard error (the "
                             "description is still printed)",
                             "Also list every point of every line");
    arguments.Footer(kFooter);
  }

  int Run() override {
    OutputGuard guard;
    guard.AddInput(file_);
    guard.RefuseInput(kStandardStream, "standard output");
    const Messages messages("inspect", verbosity_);
    std::string path;
    if (std::string why; !standard_input_.PathFor(file_, &path, &why)) {
      messages.Error(why);
      return kExitInputNotOpened;
    }
    // Describes the piece as loaded, and what the converted file would make
    // of the normalised document.
    class Describer : public PieceFacts {
     public:
      explicit Describer(bool with_points) : with_points_(with_points) {}
      void Loaded(const QRVGradeFile& doc) override {
        PieceFacts::Loaded(doc);
        const OutputPlan plan(doc, PlanMode::kAsLoaded);
        views.piece = DescribePiece(doc, plan, with_points_);
        views.loaded_rules = plan.RuleCount();
      }
      void Normalised(const QRVGradeFile& doc,
                      const NormaliseOutcome&) override {
        const OutputPlan plan(doc, PlanMode::kConverted);
        views.converted = DescribePiece(doc, plan, false);
        views.promoted = PromotedPoints(doc, plan);
        views.converted_rules = plan.RuleCount();
      }
      Views views;

     private:
      bool with_points_;
    } describer(messages.verbose());
    const DryRun dry = RunDry(path, &describer);  // Nothing is written.
    const RunOutcome& run = dry.outcome;
    const FileSurvey* surveyed = dry.surveyed();

    Json report = Json::object();
    PutText(report, "source", file_);
    report["result"] = run.result;
    report["outcome"] = OutcomeWord(run.result);
    report["failure"] = FailureName(run.failure.kind);
    ResultContext context;
    context.survey = surveyed;
    report["message"] = run.result == kConverted ? "would be converted"
                                                 : DescribeResult(run, context);
    report["report"] = WholeMessages(dry.messages);
    report["unreadable"] = run.failure.kind == FailureKind::kRecordUnreadable
                               ? DescribeUnreadableRecord(run.failure, surveyed)
                               : Json(nullptr);
    report["inter_mark"] =
        run.inter ? DescribeInterMark(surveyed) : Json(nullptr);
    std::string ignored;
    if (run.loaded) {
      report["ignored_lines"] = Json(nullptr);
      // After an INTER mark the lines were read out of place, and the dry
      // run does not look.
      if (dry.ignored && dry.ignored->count > 0) {
        Json lines = Json::object();
        lines["count"] = dry.ignored->count;
        lines["first_line"] = dry.ignored->first_line;
        report["ignored_lines"] = std::move(lines);
        ignored = DescribeIgnoredLines(describer, *dry.ignored);
      }
      report["piece"] = std::move(describer.views.piece);
      DescribeConversion(run, &describer.views, &report);
    }
    WriteStandardOutput(json_ ? Dump(report, 2) + "\n"
                              : ReportText(report, ignored));
    if (!run.loaded || run.inter) return ExitCodeForResult(run.result);
    return kExitOk;
  }

 private:
  std::string file_;
  bool json_ = false;
  Verbosity verbosity_ = Verbosity::kNormal;
  StandardInput standard_input_;
};

}  // namespace

std::unique_ptr<Command> MakeInspectCommand() {
  return std::make_unique<InspectCommand>();
}

}  // namespace tolvan::cli
