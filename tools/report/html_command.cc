// tolvan html LOG -o PAGE: the report page of a batch run from its JSON log.
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "files/output_guard.h"
#include "files/standard_output.h"
#include "files/standard_streams.h"
#include "report/log_report.h"

namespace tolvan::cli {
namespace {

constexpr char kFooter[] =
    "LOG is the JSON log of 'tolvan batch --log LOG' (a CSV log has no run "
    "record and is refused). The page holds the run's facts, the counts per "
    "outcome and a table of every file, sortable by each column and "
    "filterable by outcome and text. Each file is looked for under the SRC "
    "the log names: one that is missing, or whose size or modification time "
    "differ from the log's, is marked, and a file that was converted or "
    "failed gets a picture of its size nest as converted beside the piece as "
    "loaded, read from SRC again. The page is one HTML file that loads "
    "nothing else, and opens offline. See docs/report.md.\n"
    "\n"
    "Exit codes:\n"
    "  0  the page was written\n"
    "  2  bad command line (also: PAGE is LOG or an input of the run)\n"
    "  3  LOG cannot be opened\n"
    "  4  the page cannot be written\n"
    "  5  LOG is no JSON log of batch (a CSV log, a line that is no record, "
    "no run record)";

class HtmlCommand : public Command {
 public:
  void Configure(Arguments& arguments) override {
    arguments
        .Positional("LOG", &log_,
                    "The JSON log of a batch run (batch --log LOG)")
        .Required()
        .NamesAFile("jsonl");
    arguments
        .Option("-o,--output", &output_,
                "The page to write; '-' writes it to standard output")
        .ValueName("PAGE")
        .NamesAFile("html")
        .Required();
    arguments
        .Option("-j,--jobs", &jobs_,
                "Files read at once for the pictures (default: the number "
                "of cores)")
        .ValueName("N")
        .InRange(1, 1024);
    arguments.VerbosityFlags(&verbosity_, "Say nothing but errors",
                             "Also count what the page shows");
    arguments.Footer(kFooter);
  }

  int Run() override {
    guard_.AddInput(log_);
    guard_.RefuseInput("-", "standard output");
    if (!IsStandardStream(output_) && guard_.IsInput(output_)) {
      throw UsageError("PAGE " + Quoted(output_) + " is the log");
    }
    const Messages messages("html", verbosity_);
    std::string text;
    if (std::string why; !ReadLog(&text, &why)) {
      messages.Error("cannot read the log " + Escaped(log_) + ": " + why);
      return kExitInputNotOpened;
    }
    const unsigned workers =
        jobs_ > 0 ? static_cast<unsigned>(jobs_)
                  : std::max(1u, std::thread::hardware_concurrency());
    std::string page;
    PageFacts facts;
    if (std::string why; !PageOfLog(text, log_, workers, &page, &facts, &why)) {
      messages.Error(Escaped(log_) + ": " + why);
      return kExitUnreadable;
    }
    for (const std::string& input : facts.inputs) guard_.AddInput(input);
    if (!IsStandardStream(output_) && guard_.IsInput(output_)) {
      throw UsageError("PAGE " + Quoted(output_) +
                       " is the input of a file of the run");
    }
    const std::size_t pictures = facts.pictures;
    if (IsStandardStream(output_)) {
      WriteStandardOutput(page);
      if (std::string reason; !FlushStandardOutput(&reason)) {
        messages.Error("cannot write the page to standard output: " + reason);
        StandardOutputFailureShown();
        return kExitOutputNotWritten;
      }
    } else if (std::string why; !guard_.WriteWhole(output_, page, &why)) {
      messages.Error("cannot write " + Escaped(output_) + ": " + why);
      return kExitOutputNotWritten;
    }
    const std::string pictures_said =
        std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures");
    const std::string line = Escaped(log_) + ": report written to " +
                             OutputName(output_) + " (" + pictures_said + ")";
    if (IsStandardStream(output_)) {
      messages.Info(line);
    } else if (!messages.quiet()) {
      WriteStandardOutput(line + "\n");
    }
    messages.Detail(Escaped(log_) + ": " + std::to_string(facts.inputs.size()) +
                    " files, " + std::to_string(facts.marked) +
                    " of them marked since the run, " + pictures_said + "; " +
                    std::to_string(page.size()) + " bytes");
    return kExitOk;
  }

 private:
  // Reads LOG whole into `text`; false with the system's reason.
  bool ReadLog(std::string* text, std::string* why) const {
    std::ifstream in(log_, std::ios::binary);
    if (!in) {
      *why = SystemReason(errno);
      return false;
    }
    text->assign(std::istreambuf_iterator<char>(in),
                 std::istreambuf_iterator<char>());
    if (in.bad()) {
      *why = SystemReason(errno);
      return false;
    }
    return true;
  }

  std::string log_;
  std::string output_;
  int jobs_ = 0;
  Verbosity verbosity_ = Verbosity::kNormal;
  OutputGuard guard_;
};

}  // namespace

std::unique_ptr<Command> MakeHtmlCommand() {
  return std::make_unique<HtmlCommand>();
}

}  // namespace tolvan::cli
