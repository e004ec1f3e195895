// Running out of memory while the tool's JSON is made or dropped: whichever
// allocation fails, the failure is a std::bad_alloc that a caller can catch
// (batch's workers turn it into exit 7), never the end of the process. A
// binary of its own, since it replaces operator new.
#include <new>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "batch/job.h"
#include "batch/log.h"
#include "cli/json_text.h"
#include "support/failing_allocator.h"

namespace tolvan::cli {
namespace {

using testing_support::FailAllocationAfter;

// A document of nested members and elements, as the logs and reports hold.
Json NestedDocument() {
  Json document = Json::object();
  Json pieces = Json::array();
  for (int i = 0; i < 3; ++i) {
    Json piece = Json::object();
    PutText(piece, "name", "FRONT " + std::to_string(i));
    Json sizes = Json::array();
    for (const char* size : {"S", "M", "L"}) sizes.push_back(size);
    piece["sizes"] = std::move(sizes);
    Json input = Json::object();
    input["size"] = 785;
    input["modified"] = "2027-01-03T13:30:41Z";
    piece["input"] = std::move(input);
    pieces.push_back(std::move(piece));
  }
  document["pieces"] = std::move(pieces);
  return document;
}

// The whole document is released without allocating: destroying it with
// every allocation failing throws nothing (nlohmann-json alone allocates
// while it destroys a container with elements).
TEST(JsonOutOfMemoryTest, ADocumentIsDroppedWithoutAllocating) {
  std::optional<Json> document = NestedDocument();
  // Members copied out are documents of their own.
  std::optional<Json> member = Json((*document)["pieces"][1]);
  FailAllocationAfter(0);
  document.reset();
  member.reset();
  EXPECT_TRUE(testing_support::AllocationFailurePending());
  FailAllocationAfter(-1);
}

// Whichever allocation fails while a document or a batch log record is
// made, the record's maker throws std::bad_alloc and the partly made
// document is dropped with it.
TEST(JsonOutOfMemoryTest, EveryFailedAllocationWhileARecordIsMadeIsABadAlloc) {
  const Job job{"a/x.grd", "src/a/x.grd", "out/a/x.grd", "", false};
  JobOutcome outcome;
  outcome.row = kRowConverted;
  outcome.result = 1;
  outcome.failure = "none";
  outcome.detail = "converted";
  outcome.report = "FIRST.\nSECOND.\n";
  NormaliseStats passes;
  passes.lines_closed = 2;
  outcome.counts = PieceChanges{passes, 3};
  outcome.input = FileStamp{785, 1798983041, 5};
  outcome.exported = Dump(NestedDocument(), -1);
  const std::string whole = LogRecord(job, outcome, LogFormat::kJsonLines);
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(n));
    std::string record;
    bool failed = false;
    FailAllocationAfter(n);
    try {
      record = LogRecord(job, outcome, LogFormat::kJsonLines);
      const Json document = NestedDocument();
      record += Dump(document, -1);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    const bool pending = testing_support::AllocationFailurePending();
    FailAllocationAfter(-1);
    if (!failed) {
      EXPECT_TRUE(pending) << "the failure asked for came and was not seen";
      EXPECT_EQ(record, whole + Dump(NestedDocument(), -1));
      break;
    }
  }
}

}  // namespace
}  // namespace tolvan::cli
