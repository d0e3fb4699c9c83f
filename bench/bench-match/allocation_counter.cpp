/*
 * While one program-wide flag is set, the replaced operator new adds to a shared total and to the
 * calling thread's own; AllocationScope sets the flag and notes both totals at its start, so its
 * counts are differences.
 */
#include "bench/bench-match/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement pairs malloc with free; GCC cannot see that across the two functions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};
thread_local int64_t threadAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
  }
  // malloc(0) may return null, which would be taken for a failure.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace bench {

int64_t CountedAllocations() {
  return allocations.load(std::memory_order_relaxed);
}

int64_t CountedAllocationsOnThisThread() {
  return threadAllocations;
}

AllocationScope::AllocationScope() : start(CountedAllocations()), threadStart(threadAllocations) {
  Resume();
}
AllocationScope::~AllocationScope() {
  Pause();
}
// Stops counting for every thread and every other live scope.
void AllocationScope::Pause() {
  counting.store(false, std::memory_order_relaxed);
}
void AllocationScope::Resume() {
  counting.store(true, std::memory_order_relaxed);
}

}  // namespace bench
