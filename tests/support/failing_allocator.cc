#include "support/failing_allocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace tolvan::testing_support {
namespace {

// Allocations left before one fails; -1: never fail.
std::int64_t g_allocations_left = -1;
std::int64_t g_live_allocations = 0;

void* Allocate(std::size_t size) {
  if (g_allocations_left == 0) {
    g_allocations_left = -1;  // One failure; what follows may work.
    throw std::bad_alloc();
  }
  if (g_allocations_left > 0) --g_allocations_left;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  ++g_live_allocations;
  return p;
}

void* AllocateNoThrow(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  --g_live_allocations;
  std::free(p);
}

}  // namespace

void FailAllocationAfter(std::int64_t k) { g_allocations_left = k; }
bool AllocationFailurePending() { return g_allocations_left >= 0; }
std::int64_t LiveAllocations() { return g_live_allocations; }

}  // namespace tolvan::testing_support

namespace support = tolvan::testing_support;

void* operator new(std::size_t size) { return support::Allocate(size); }
void* operator new[](std::size_t size) { return support::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return support::AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return support::AllocateNoThrow(size);
}
void operator delete(void* p) noexcept { support::Free(p); }
void operator delete[](void* p) noexcept { support::Free(p); }
void operator delete(void* p, std::size_t) noexcept { support::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { support::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept {
  support::Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  support::Free(p);
}
