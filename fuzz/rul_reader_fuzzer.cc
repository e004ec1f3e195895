// Fuzz target for the RUL reader. Checked on every input:
// - an error names a line of the input;
// - a table read holds what the reader promises: the sample size in the
//   size list, one pair a size in every rule, rule numbers unique and not
//   negative;
// - a table read, made writable (texts mapped to what the writer takes, its
//   other lines left out), is written in each of the three pair layouts
//   without a refusal, in printable ASCII with CR LF line ends, and reads
//   back as the same table; written again, it gives the same bytes. Tables
//   of more sizes than the writer writes are refused by it, with a reason.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "interchange/rul_reader.h"
#include "interchange/rul_writer.h"
#include "interchange/text.h"

namespace tolvan::interchange {
namespace {

// A header text as the writer takes it: printable, no blanks at its ends.
std::string Text(std::string_view text) {
  return std::string(TrimBlanks(MapToPrintableAscii(text).text));
}

RulTable Writable(RulTable table) {
  table.other_lines.clear();
  table.version_line = Text(table.version_line);
  if (SplitRulKeyLine(table.version_line)) table.version_line.clear();
  for (std::string* text : {&table.author, &table.product, &table.version,
                            &table.grade_rule_table, &table.sample_size}) {
    *text = Text(*text);
  }
  for (std::optional<std::string>* text :
       {&table.creation_date, &table.creation_time}) {
    if (*text) **text = Text(**text);
  }
  for (std::string& size : table.sizes) size = Text(size);
  return table;
}

}  // namespace
}  // namespace tolvan::interchange

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace tolvan::interchange;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int lines = CountLines(bytes);

  RulTable table;
  InterchangeError error;
  if (!ReadRul(bytes, &table, &error)) {
    FUZZ_CHECK(error.line >= 0 && error.line <= lines && !error.message.empty(),
               "error on line %d of %d: %s", error.line, lines,
               error.message.c_str());
    return 0;
  }
  FUZZ_CHECK(!table.sizes.empty() && table.SampleIndex(),
             "sample size not in the %zu sizes", table.sizes.size());
  std::set<int> numbers;
  for (const RulRule& rule : table.rules) {
    FUZZ_CHECK(rule.deltas.size() == table.sizes.size(),
               "rule %d has %zu pairs for %zu sizes", rule.number,
               rule.deltas.size(), table.sizes.size());
    FUZZ_CHECK(rule.number >= 0 && numbers.insert(rule.number).second,
               "rule number %d negative or repeated", rule.number);
    FUZZ_CHECK(rule.line.number >= 1 && rule.line.number <= lines,
               "rule on line %d of %d", rule.line.number, lines);
  }

  const RulTable writable = Writable(table);
  for (const RulPairLayout layout :
       {RulPairLayout::kOnePerLine, RulPairLayout::kOnRuleLine,
        RulPairLayout::kNextLine}) {
    const RulWriteOptions options{layout, static_cast<int>(size % 5) - 1};
    std::string written;
    const bool wrote = WriteRul(writable, options, &written, &error);
    if (writable.sizes.size() > kMaxRulSizes) {
      FUZZ_CHECK(!wrote && !error.message.empty(),
                 "a table of %zu sizes written", writable.sizes.size());
      return 0;
    }
    FUZZ_CHECK(wrote, "a writable table refused: %s", error.message.c_str());
    FUZZ_CHECK(IsPrintableAsciiWithCrLf(written),
               "written bytes outside ASCII");
    RulTable back;
    FUZZ_CHECK(ReadRul(written, &back, &error), "written table not read: %s",
               error.ToString().c_str());
    FUZZ_CHECK(back == writable, "written table reads back differently");
    std::string again;
    FUZZ_CHECK(WriteRul(back, options, &again, &error) && again == written,
               "written again, the table differs");
  }
  return 0;
}
