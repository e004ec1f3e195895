// Where a writer's bytes go while it writes, so that a file of any size
// passes through a buffer of fixed size: blocks of about kBlockBytes, in
// order.
#ifndef TOLVAN_INTERCHANGE_BLOCK_SINK_H_
#define TOLVAN_INTERCHANGE_BLOCK_SINK_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvan::interchange {

// Takes the next block of bytes; false when it cannot, and the writer then
// stops writing.
using BlockSink = std::function<bool(std::string_view bytes)>;

// A writer with a sink hands its bytes on once it holds this many.
inline constexpr std::size_t kBlockBytes = 64 * 1024;

// A writer's output: a string that, with a sink, is handed on in blocks.
class BlockOutput {
 public:
  explicit BlockOutput(BlockSink sink) : sink_(std::move(sink)) {
    if (sink_) text_.reserve(kBlockBytes + kBlockBytes / 4);
  }

  // What is written goes here.
  std::string& text() { return text_; }

  // With a sink: hands it the text once it holds kBlockBytes. False when the
  // sink refuses the block.
  bool Spill() {
    if (!sink_ || text_.size() < kBlockBytes) return true;
    const bool taken = sink_(text_);
    text_.clear();
    return taken;
  }

  // The end: hands the sink the rest (`bytes`, when given, is cleared), or
  // without a sink moves the whole text into `bytes`. False when the sink
  // refuses it.
  bool Finish(std::string* bytes) {
    bool taken = true;
    if (sink_) {
      taken = sink_(text_);
      if (bytes != nullptr) bytes->clear();
    } else {
      *bytes = std::move(text_);
    }
    text_.clear();
    return taken;
  }

 private:
  BlockSink sink_;
  std::string text_;
};

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_BLOCK_SINK_H_
