// The report page's units: text made safe for HTML and for JSON inside a
// script, SHA-256 for the page's policy, the pictures' encoding against the
// render's positions, reading a log back, and the page itself with hostile
// records.
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/grade_file.h"
#include "output/plan.h"
#include "output/sink.h"
#include "plugin/run.h"
#include "render/doc_copy.h"
#include "render/picture.h"
#include "report/html_text.h"
#include "report/log_report.h"
#include "report/page_assets.h"
#include "report/piece_picture.h"
#include "report/report_page.h"
#include "report/sha256.h"
#include "support/test_support.h"

namespace tolvan::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Valid UTF-8 such as the two bytes of ï passes through unchanged. A lone byte that is no UTF-8
// (E9) and a control character come out as a visible \x and two hex digits, so such names stay
// readable on one line.
TEST(HtmlTextTest, LeavesNoMarkupAndShowsControlsAsEscapes) {
  struct Case {
    const char* text;
    const char* html;
  };
  for (const Case& c : {
           Case{"plain.grd", "plain.grd"},
           Case{"<script>x=1</script>", "&lt;script&gt;x=1&lt;/script&gt;"},
           Case{"\"><img src=x onerror=f()>",
                "&quot;&gt;&lt;img src=x "
                "onerror=f()&gt;"},
           Case{"it's & so", "it&#39;s &amp; so"},
           Case{"a\nb.grd", "a\\x0ab.grd"},
           Case{"caf\xE9.grd", "caf\\xe9.grd"},
           Case{"na\xC3\xAFve", "na\xC3\xAFve"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HtmlText(c.text), c.html);
  }
}

// With no '<' in the output, neither a closing script tag nor a comment opener can appear in it,
// whatever the document holds. The escapes are JSON's own, so parsing gives back the same
// document.
TEST(ScriptJsonTest, CannotEndItsScriptAndReadsBackTheSame) {
  Json document;
  document["text"] =
      "</script><script>x=1</script><!-- & \xE2\x80\xA8\xE2\x80\xA9 \xC3\xA9";
  const std::string json = ScriptJson(document);
  for (const char c : json) {
    EXPECT_NE(c, '<');
    EXPECT_NE(c, '>');
    EXPECT_NE(c, '&');
    // The cast matters: where char is signed, a byte of 0x80 or more is negative and would pass
    // the comparison unnoticed.
    EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  }
  EXPECT_THAT(json, HasSubstr("\\u2028\\u2029"));
  EXPECT_EQ(Json::parse(json), document);
}

// The high four bits come first, as digests are printed: the byte 0xe3 gives 'e', then '3'.
std::string Hex(const std::array<std::uint8_t, 32>& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

TEST(Sha256Test, GivesTheStandardsDigests) {
  struct Case {
    std::string text;
    const char* digest;
  };
  // The million bytes are exactly 15625 blocks of 64, so there the padding takes a block of its
  // own.
  for (const Case& c : {
           Case{"",
                "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b"
                "7852b855"},
           Case{"abc",
                "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff"
                "61f20015ad"},
           // 56 bytes: the length no longer fits the first padding block.
           Case{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db"
                "06c1"},
           Case{std::string(1000000, 'a'),
                "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112c"
                "d0"},
       }) {
    // The trace gives the length, as one of the texts is a million bytes long.
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(Hex(Sha256(c.text)), c.digest);
  }
}

// The positions of one nest as the page's script reads them.
struct DecodedNest {
  // The number of computed sets; `sets` holds one more, the base.
  std::size_t sizes = 0;
  // One entry per line; the low two bits are the line's style.
  std::vector<std::uint64_t> kinds;
  // One entry per line, its number of points; their sum is the length of each set.
  std::vector<std::size_t> points;
  // Per set (sizes, then the base), per point in line order.
  std::vector<std::vector<render::Spot>> sets;
};

// Undoes the zigzag coding, which keeps small steps of either sign small: 0, 1, 2, 3, 4 stand for
// 0, -1, 1, -2, 2.
std::int64_t Unzigzag(std::uint64_t v) {
  return (v & 1) != 0 ? -static_cast<std::int64_t>((v + 1) / 2)
                      : static_cast<std::int64_t>(v / 2);
}

// Reads the number of nests, then for each nest its number of sizes, its number of lines, a kind
// and a point count per line, and sizes + 1 sets of points. A point is a lone 0 when it has no
// place. Otherwise its first number v gives the step in x as (v - 1) / 2 and the next number the
// step in y, both in zigzag. From (10, 10) the numbers 3, 2 lead to (9, 11).
std::vector<DecodedNest> Decode(const std::string& bytes) {
  const std::vector<std::uint64_t> numbers = Varints(bytes);
  std::size_t at = 0;
  // at() throws when the numbers run out, so an encoding cut short fails the test instead of
  // reading past the end.
  const auto next = [&] { return numbers.at(at++); };
  std::vector<DecodedNest> nests(next());
  for (DecodedNest& nest : nests) {
    nest.sizes = next();
    const std::uint64_t lines = next();
    std::size_t total = 0;
    for (std::uint64_t l = 0; l < lines; ++l) {
      nest.kinds.push_back(next());
      nest.points.push_back(next());
      total += nest.points.back();
    }
    // The running position starts at zero for each nest but carries on from set to set: the first
    // step of a set is taken from the last placed point before it. Resetting it per set would
    // shift every later set.
    std::int64_t x = 0;
    std::int64_t y = 0;
    // One round more than there are sizes, for the base set at the end.
    for (std::size_t s = 0; s <= nest.sizes; ++s) {
      std::vector<render::Spot> set;
      for (std::size_t i = 0; i < total; ++i) {
        const std::uint64_t v = next();
        if (v == 0) {
          // An unplaced point still takes its slot, so that indices match the render's, and leaves
          // the running position alone.
          set.push_back({});
          continue;
        }
        x += Unzigzag((v - 1) / 2);
        y += Unzigzag(next());
        set.push_back({static_cast<int>(x), static_cast<int>(y), true});
      }
      nest.sets.push_back(set);
    }
  }
  // Numbers left over would mean that the layout was read wrongly, even if the positions happened
  // to agree.
  EXPECT_EQ(at, numbers.size());
  return nests;
}

// Runs the conversion of a fixture into nothing and keeps, at the point the
// passes ran, the page's picture and the render's own positions.
class Capture : public RunObserver {
 public:
  // Keeps a copy, since Normalised compares the document with its state at this point. This call
  // has to come first: Normalised dereferences the copy.
  void Loaded(const QRVGradeFile& doc) override {
    loaded_ = std::make_unique<render::DocumentCopy>(doc);
  }
  void Normalised(const QRVGradeFile& doc,
                  const NormaliseOutcome& outcome) override {
    picture = DrawPiece(doc, outcome.highest, loaded_->doc());
    const render::Nest after(doc, PlanMode::kConverted, outcome.highest,
                             render::SizesOf(doc, {}));
    const render::Nest before(loaded_->doc(), PlanMode::kAsLoaded, 0,
                              render::SizesOf(loaded_->doc(), {}));
    // The converted nest goes first and the loaded one second, the order in which the test matches
    // them with the decoded nests.
    for (const render::Nest* nest : {&after, &before}) {
      std::vector<std::vector<render::Spot>> sets(nest->sizes.size());
      for (std::size_t s = 0; s < nest->sizes.size(); ++s) {
        for (std::size_t l = 0; l < nest->doc.lines.size(); ++l) {
          for (std::size_t i = 0; i < nest->doc.lines[l]->points.size(); ++i) {
            sets[s].push_back(nest->positions.At(s, l, i));
          }
        }
      }
      std::vector<render::Spot> base;
      // The base comes straight from the document's own points, each of them placed, and goes last
      // as in the encoding.
      for (const auto& line : nest->doc.lines) {
        for (const auto& point : line->points) {
          base.push_back({point->x, point->y, true});
        }
      }
      sets.push_back(base);
      render_sets.push_back(sets);
    }
  }
  PiecePicture picture;
  // Indexed by nest, then set, then point in line order.
  std::vector<std::vector<std::vector<render::Spot>>> render_sets;

 private:
  std::unique_ptr<render::DocumentCopy> loaded_;
};

TEST(PiecePictureTest, HoldsTheRendersPositionsOfBothNests) {
  // Each fixture's one line's style, in both nests: the closed line of
  // type A that the export takes as the boundary is the outline.
  for (const auto& [fixture, style] :
       std::vector<std::pair<const char*, std::uint64_t>>{
           {"e2e/road.grd", 0},
           {"e2e/worked.grd", 1},
           {"e2e/worked_g.grd", 2},
           {"e2e/open_line.grd", 1},
           {"e2e/worked_average.grd", 1}}) {
    SCOPED_TRACE(fixture);
    const std::string path = testing_support::FixturePath(fixture);
    Capture capture;
    CountingSink sink;
    RunRequest request;
    // The request holds a pointer into `path`, which therefore has to outlive the run.
    request.input_path = path.c_str();
    request.sink = &sink;
    request.observer = &capture;
    ASSERT_TRUE(RunConversion(request).loaded);
    ASSERT_EQ(capture.render_sets.size(), 2u);
    const std::vector<DecodedNest> nests = Decode(capture.picture.positions);
    ASSERT_EQ(nests.size(), 2u);
    EXPECT_EQ(nests[0].sizes, capture.picture.sizes.size());
    EXPECT_EQ(nests[0].sizes, capture.picture.colours.size());
    EXPECT_EQ(nests[1].sizes, capture.picture.loaded_sizes.size());
    for (std::size_t n = 0; n < 2; ++n) {
      // An assertion that stops the test, as the next line indexes the first kind.
      ASSERT_EQ(nests[n].kinds.size(), 1u);
      EXPECT_EQ(nests[n].kinds[0] & 3, style) << n;
      ASSERT_EQ(nests[n].sets.size(), capture.render_sets[n].size());
      for (std::size_t s = 0; s < nests[n].sets.size(); ++s) {
        const auto& want = capture.render_sets[n][s];
        const auto& got = nests[n].sets[s];
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
          EXPECT_EQ(got[i].placed, want[i].placed);
          // The encoding has no coordinates for an unplaced point, so only the flag can be
          // compared.
          if (!want[i].placed) continue;
          EXPECT_EQ(got[i].x, want[i].x) << n << " " << s << " " << i;
          EXPECT_EQ(got[i].y, want[i].y) << n << " " << s << " " << i;
        }
      }
    }
    // Through gzip and back.
    EXPECT_EQ(Gunzip(Gzip(capture.picture.positions)),
              capture.picture.positions);
  }
}

TEST(ReadLogTest, RefusesWhatIsNoJsonLogOfBatch) {
  const std::string run =
      "{\"run\":{\"source\":\"/s\",\"destination\":\"/d\"}}\n";
  const std::string file = "{\"path\":\"a.grd\",\"outcome\":\"converted\"}\n";
  struct Case {
    std::string text;
    const char* says;  // Empty: read.
  };
  for (const Case& c : {
           Case{"", "the log is empty"},
           Case{file, "has no run record on its first line"},
           Case{run + "not json\n", "line 2 is not a JSON object"},
           Case{run + "[1,2]\n", "line 2 is not a JSON object"},
           Case{run + file + run, "line 3: a run record may only be the first"},
           Case{run + "{\"path\":\"a.grd\"}\n", "line 2 is no file record"},
           Case{run + file + "\n" + file, ""},
           Case{run, ""},
       }) {
    SCOPED_TRACE(c.text);
    Report report;
    std::string why;
    const bool read = ReadLog(c.text, &report, &why);
    EXPECT_EQ(read, std::string(c.says).empty()) << why;
    if (!read) {
      EXPECT_THAT(why, HasSubstr(c.says));
    }
  }
  EXPECT_TRUE(IsCsvLog("path,source,destination,outcome\n"));
  EXPECT_FALSE(IsCsvLog(run));
}

// JSON text has to be UTF-8, so the byte E9 stands in `path` as the replacement character U+FFFD.
// The Base64 in `path_bytes` keeps the real name and wins when present; without it `path` is taken
// as it is.
TEST(ReadLogTest, TakesPathsAsTheirExactBytes) {
  Json record;
  record["path"] = "caf\xEF\xBF\xBD.grd";
  record["path_bytes"] = Base64("caf\xE9.grd");
  EXPECT_EQ(RecordPath(record), "caf\xE9.grd");
  record.erase("path_bytes");
  EXPECT_EQ(RecordPath(record), "caf\xEF\xBF\xBD.grd");
}

// The inline elements' texts, in order.
std::vector<std::string> Elements(const std::string& page,
                                  const std::string& open,
                                  const std::string& close) {
  std::vector<std::string> found;
  // The search resumes at the closing text, so matches never overlap. If the closing text is
  // missing, the rest of the page is returned as the last element and the loop ends.
  for (std::size_t at = 0; (at = page.find(open, at)) != std::string::npos;) {
    const std::size_t start = at + open.size();
    const std::size_t end = page.find(close, start);
    found.push_back(page.substr(start, end - start));
    at = end;
  }
  return found;
}

TEST(ReportPageTest, HostileTextsStayTextAndOnlyItsOwnScriptMayRun) {
  Report report;
  report.run = Json::parse(R"({"source":"/s<script>","destination":"/d",)"
                           R"("jobs":2,"started":"x","seconds":0.5,)"
                           R"("version":"1"})");
  report.log_name = "log\"><b>.jsonl";
  const std::vector<std::string> hostile = {
      "<script>window.__pwned=1</script>",
      "\"><img src=x onerror=window.__pwned=1>",
      "a\nb.grd",
      "</script><!--",
      "' onmouseover='window.__pwned=1",
  };
  // Each text goes into every free-text place of a file's row: the path, the message, the report
  // lines and the reason for having no picture.
  for (const std::string& text : hostile) {
    ReportFile file;
    file.record["path"] = text;
    file.record["outcome"] = "failed";
    file.record["result"] = 5;
    file.record["message"] = "cannot be read: " + text;
    file.record["report"] = Json::array({text});
    file.no_picture = text;
    report.files.push_back(file);
  }
  ReportFile pictured;
  pictured.record["path"] = "ok.grd";
  pictured.record["outcome"] = "<converted>";
  pictured.picture =
      Json{{"header", {"</script><script>x=1</script>"}}, {"data", "AAAA"}};
  // Added last, so that its row number differs from its picture number.
  report.files.push_back(pictured);
  const std::string page = ReportPage(report);
  // Failures name what was looked for, not the whole page.
  const auto has = [&](const std::string& text) {
    return page.find(text) != std::string::npos;
  };

  // Two script elements (the data and ours) and one style, none other.
  EXPECT_EQ(Elements(page, "<script", ">").size(), 2u);
  for (const char* markup :
       {"<img", "<b>", "onerror=window.__pwned=1>", "' onmouseover"}) {
    EXPECT_FALSE(has(markup)) << markup;
  }
  EXPECT_TRUE(has("<td class=\"path\">a\\x0ab.grd</td>"));
  // The policy allows the page's own script and style by their hashes and
  // nothing from anywhere else.
  const std::vector<std::string> scripts =
      Elements(page, "<script>", "</script>");
  // The search for a bare script tag finds one element although the page has two: the other one's
  // tag carries attributes.
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], kPageScript);
  const std::vector<std::string> styles = Elements(page, "<style>", "</style>");
  ASSERT_EQ(styles.size(), 1u);
  // A policy names an inline element by the Base64 of the raw digest, not of its hex form, in
  // single quotes. The hash covers the exact text between the tags, so one changed space would
  // keep the script from running.
  const auto hash = [](const std::string& text) {
    const auto digest = Sha256(text);
    return "'sha256-" +
           Base64(std::string_view(reinterpret_cast<const char*>(digest.data()),
                                   digest.size())) +
           "'";
  };
  const std::string policy =
      Elements(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"")
          .at(0);
  EXPECT_THAT(policy, HasSubstr("default-src 'none'"));
  EXPECT_THAT(policy, HasSubstr("script-src " + hash(scripts[0]) + ";"));
  EXPECT_THAT(policy, HasSubstr("style-src " + hash(styles[0]) + ";"));
  EXPECT_THAT(policy, Not(HasSubstr("unsafe")));
  // One row per record, the picture's button on its row.
  EXPECT_EQ(Elements(page, "<tr data-outcome=", ">").size(),
            report.files.size());
  // Pictures are numbered apart from rows: this is the sixth record but the first with a picture,
  // hence 0.
  EXPECT_TRUE(has("data-p=\"0\" aria-label=\"picture of ok.grd\""));
}

}  // namespace
}  // namespace tolvan::cli
