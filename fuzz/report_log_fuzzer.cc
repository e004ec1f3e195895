// Fuzz target for the report page's reader of batch logs and the page made
// of what it reads. Checked on every input:
// - a refusal says why;
// - a log read gives a page with one row per file record, exactly two
//   script elements (the page's data and its own script, the latter the
//   page's script byte for byte) and one style element, whatever the
//   records' texts hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "report/log_report.h"
#include "report/page_assets.h"
#include "report/report_page.h"

namespace tolvan::cli {
namespace {

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos;
       at += what.size()) {
    ++count;
  }
  return count;
}

}  // namespace
}  // namespace tolvan::cli

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace tolvan::cli;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Report report;
  std::string why;
  if (!ReadLog(text, &report, &why)) {
    FUZZ_CHECK(!why.empty(), "refused without a reason");
    return 0;
  }
  // The files are not looked for: the page is made of the records alone.
  for (ReportFile& file : report.files)
    file.no_picture = RecordPath(file.record);
  const std::string page = ReportPage(report);
  FUZZ_CHECK(Count(page, "<tr data-outcome=") == report.files.size(),
             "%zu rows for %zu records", Count(page, "<tr data-outcome="),
             report.files.size());
  FUZZ_CHECK(Count(page, "<script") == 2, "%zu script elements",
             Count(page, "<script"));
  FUZZ_CHECK(Count(page, "<style") == 1, "%zu style elements",
             Count(page, "<style"));
  const std::size_t script = page.rfind("<script>");
  FUZZ_CHECK(page.compare(script + 8, std::string_view(kPageScript).size(),
                          kPageScript) == 0,
             "the page's script is not its own");
  return 0;
}
