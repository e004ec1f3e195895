/*
 * Turns the text of a JSON batch log into a report page. PageOfLog refuses a CSV log, has ReadLog
 * split the text into a run record and the file records after it, then has ExamineFiles compare
 * the inputs on disk with their records and, where a picture is wanted, run the conversion again
 * into a counting sink to draw it. They share the Report, which ReadLog must fill first, since the
 * files are found through the run's source and destination paths.
 */
#include "report/log_report.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "cli/run_on_threads.h"
#include "output/sink.h"
#include "plugin/run.h"
#include "render/doc_copy.h"
#include "report/file_stamp.h"
#include "report/piece_picture.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

// `text` from base64; nullopt when it is none.
std::optional<std::string> FromBase64(std::string_view text) {
  // Each character adds 6 bits to value, and a byte leaves once 8 are waiting: "TQ==" gives 19 and
  // 16, so 12 bits, of which the top 8 make 77 ("M") and the last 4 are dropped. Padding is not
  // required and ends the reading; a blank or a line break makes the whole text invalid.
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (const char c : text) {
    int digit;
    if (c >= 'A' && c <= 'Z') {
      digit = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      digit = c - '0' + 52;
    } else if (c == '+') {
      digit = 62;
    } else if (c == '/') {
      digit = 63;
    } else if (c == '=') {
      break;
    } else {
      return std::nullopt;
    }
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

// object[key], or its exact bytes from key_bytes when the log has them.
std::string BytesOf(const JsonValue& object, const std::string& key) {
  // Bytes that are not a string or not base64 fall through to the plain text. With neither, the
  // result is empty, which callers cannot tell from an empty path.
  if (const auto bytes = object.find(key + "_bytes");
      bytes != object.end() && bytes->is_string()) {
    if (auto decoded = FromBase64(bytes->get_ref<const std::string&>())) {
      return *decoded;
    }
  }
  const auto text = object.find(key);
  return text != object.end() && text->is_string() ? text->get<std::string>()
                                                   : "";
}

// Keeps the loaded piece until the passes have run, then draws both.
class PictureTaker : public RunObserver {
 public:
  void Loaded(const QRVGradeFile& doc) override {
    loaded_ = std::make_unique<render::DocumentCopy>(doc);
  }
  void Normalised(const QRVGradeFile& doc,
                  const NormaliseOutcome& outcome) override {
    // Without the loaded copy there is nothing to draw against, so picture stays empty, which
    // Examine reports as a piece that does not load.
    if (loaded_ == nullptr) return;
    picture = DrawPiece(doc, outcome.highest, loaded_->doc());
    loaded_.reset();
  }
  std::optional<PiecePicture> picture;

 private:
  std::unique_ptr<render::DocumentCopy> loaded_;
};

// Whether the page shows a picture of the file: it changed, or it failed.
bool WantsPicture(const JsonValue& record) {
  const auto outcome = record.find("outcome");
  if (outcome == record.end() || !outcome->is_string()) return false;
  const std::string& word = outcome->get_ref<const std::string&>();
  return word == "converted" || word == "exported" || word == "failed";
}

// Compares the input with its record: "missing", "changed since the run"
// or "".
std::string StateOf(const JsonValue& record, const std::string& path) {
  const std::optional<FileStamp> now = StampOf(path);
  if (!now) return "missing";
  const auto input = record.find("input");
  if (input == record.end() || !input->is_object()) return "";
  const auto size = input->find("size");
  const auto modified = input->find("modified");
  // A record without a full stamp gives nothing to compare, so the input passes as unchanged.
  if (size == input->end() || modified == input->end()) return "";
  // Size and time must both match. The time is compared as text, so UtcTime has to write it just
  // as the log does, down to the nanoseconds. A negative or fractional size counts as a change.
  if (!size->is_number_unsigned() || size->get<std::uint64_t>() != now->size ||
      !modified->is_string() ||
      modified->get_ref<const std::string&>() !=
          UtcTime(now->seconds, now->nanoseconds)) {
    return "changed since the run";
  }
  return "";
}

// Whether the file's output should be under DEST: it was converted,
// exported or copied there.
bool HasOutput(const JsonValue& record) {
  const auto outcome = record.find("outcome");
  if (outcome == record.end() || !outcome->is_string()) return false;
  const std::string& word = outcome->get_ref<const std::string&>();
  return word == "converted" || word == "exported" || word == "copied";
}

void Examine(const fs::path& source, const fs::path& destination,
             ReportFile* file) {
  const std::string relative = RecordPath(file->record);
  if (relative.empty() || relative.back() == '/') return;  // A folder.
  const std::string path = (source / relative).string();
  file->state = StateOf(file->record, path);
  if (file->state.empty() && !destination.empty() && HasOutput(file->record)) {
    // The output's name under DEST: the record's, which an export gives
    // another extension.
    fs::path output = destination / relative;
    // For a record path "a/b.x" and a recorded destination ending in "c.y" this looks for "a/b.y"
    // under DEST: the record's destination gives the extension and nothing else.
    output.replace_extension(
        fs::path(BytesOf(file->record, "destination")).extension());
    if (!StampOf(output.string())) file->state = "output missing";
  }
  if (!WantsPicture(file->record)) return;
  // A missing output does not stop the picture, since that is drawn from the input, which has not
  // been found to differ from its record.
  if (!file->state.empty() && file->state != "output missing") {
    file->no_picture = file->state == "missing"
                           ? "no picture: the input is missing"
                           : "no picture: the input changed since the run";
    return;
  }
  PictureTaker taker;
  CountingSink sink;  // Nothing is written.
  RunRequest request;
  request.input_path = path.c_str();
  request.sink = &sink;
  request.observer = &taker;
  const RunOutcome run = RunConversion(request);
  if (!run.loaded || !taker.picture) {
    file->no_picture = "no picture: the piece does not load";
  } else if (run.inter) {
    file->no_picture =
        "no picture: the INTER mark cut the piece short, so it was not read "
        "whole";
  } else {
    file->picture = PictureJson(*taker.picture);
  }
}

}  // namespace

bool IsCsvLog(std::string_view text) {
  return text.substr(0, 12) == "path,source,";
}

std::string RecordPath(const JsonValue& record) {
  return BytesOf(record, "path");
}

std::string RunPath(const JsonValue& run, const char* key) {
  return BytesOf(run, key);
}

bool ReadLog(std::string_view text, Report* report, std::string* why) {
  std::size_t line_number = 0;
  bool have_run = false;
  while (!text.empty()) {
    // Without a final newline, end is npos: line takes all that is left and text becomes empty,
    // which ends the loop. Blank lines are counted though skipped, so the numbers in why match the
    // log.
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
    ++line_number;
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(line_number);
    // With exceptions off, bad JSON comes back as a discarded value, which the next test turns
    // into a message.
    Json record = Json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
      *why = where + " is not a JSON object";
      return false;
    }
    if (const auto run = record.find("run"); run != record.end()) {
      if (have_run || !report->files.empty() || !run->is_object()) {
        *why = where + ": a run record may only be the first line";
        return false;
      }
      report->run = *run;
      have_run = true;
      continue;
    }
    if (!have_run) {
      *why =
          "the log has no run record on its first line (a log of an older "
          "tolvan?): the page needs the run's SRC to find the files";
      return false;
    }
    const auto path = record.find("path");
    const auto outcome = record.find("outcome");
    if (path == record.end() || !path->is_string() || outcome == record.end() ||
        !outcome->is_string()) {
      *why = where + " is no file record (it has no path or no outcome)";
      return false;
    }
    // The record is moved last, as path and outcome are iterators into it.
    report->files.push_back(ReportFile{std::move(record), "", {}, ""});
  }
  // With no run record, this point is reached only when the text had nothing but blank lines. A
  // run record with no files after it is accepted.
  if (!have_run) {
    *why = "the log is empty";
    return false;
  }
  return true;
}

void ExamineFiles(Report* report, unsigned workers) {
  const fs::path source(RunPath(report->run, "source"));
  const fs::path destination(RunPath(report->run, "destination"));
  // Each call writes to its own files[i] alone, so no lock is needed as long as the vector is not
  // resized meanwhile.
  RunOnThreads(report->files.size(), workers, [&](std::size_t i) {
    // An exception must not leave a worker: a file that cannot be looked
    // at for want of memory has no picture.
    try {
      Examine(source, destination, &report->files[i]);
    } catch (const std::exception&) {
      // A picture already stored is dropped, so that the file does not carry both a picture and a
      // reason for having none.
      report->files[i].picture.reset();
      report->files[i].no_picture = "no picture: out of memory";
    }
  });
}

bool PageOfLog(std::string_view text, const std::string& log_name,
               unsigned workers, std::string* page, PageFacts* facts,
               std::string* why) {
  Report report;
  report.log_name = log_name;
  if (IsCsvLog(text)) {
    *why =
        "it is a CSV log, which has no run record and no changes: the page "
        "is made from a JSON log (batch --log FILE with a name that does not "
        "end in .csv)";
    return false;
  }
  if (!ReadLog(text, &report, why)) return false;
  ExamineFiles(&report, workers);
  const fs::path source(RunPath(report.run, "source"));
  // The counts are added to and inputs is appended to, so facts should come in fresh. When the log
  // is refused it is left untouched.
  for (const ReportFile& file : report.files) {
    if (file.picture) ++facts->pictures;
    if (!file.state.empty()) ++facts->marked;
    facts->inputs.push_back((source / RecordPath(file.record)).string());
  }
  *page = ReportPage(report);
  return true;
}

}  // namespace tolvan::cli
