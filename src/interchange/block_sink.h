// Where a writer's bytes go while it writes, so that a file of any size
// passes through a buffer of fixed size: blocks of about kBlockBytes, in
// order.
#ifndef TOLVAN_INTERCHANGE_BLOCK_SINK_H_
#define TOLVAN_INTERCHANGE_BLOCK_SINK_H_

#include <cstddef>
#include <functional>
#include <string_view>

namespace tolvan::interchange {

// Takes the next block of bytes; false when it cannot, and the writer then
// stops writing.
using BlockSink = std::function<bool(std::string_view bytes)>;

// A writer with a sink hands its bytes on once it holds this many.
inline constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_BLOCK_SINK_H_
