// A replacement of the global operator new and delete for out-of-memory
// tests: a test asks for the k-th allocation from now to fail once with
// std::bad_alloc. Link the object library tolvan_failing_allocator into a
// test binary of its own, since it replaces the operators for the whole
// program.
#ifndef TOLVAN_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
#define TOLVAN_TESTS_SUPPORT_FAILING_ALLOCATOR_H_

#include <cstdint>

namespace tolvan::testing_support {

// Makes the allocation after `k` more successful ones fail, once; -1 lets
// every allocation succeed.
void FailAllocationAfter(std::int64_t k);
// True while a failure asked for is still to come.
bool AllocationFailurePending();
// Allocations made through the operators and not yet freed.
std::int64_t LiveAllocations();

}  // namespace tolvan::testing_support

#endif  // TOLVAN_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
