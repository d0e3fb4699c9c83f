// Counts the heap allocations of this program (the binary replaces the global operator new) while a
// scope asks for them, so a benchmark can report what its timed part allocates.
#pragma once

#include <cstdint>

namespace bench {

// Allocations counted since the program started, in the scopes that counted: in every thread, and in
// the calling thread alone.
int64_t CountedAllocations();
int64_t CountedAllocationsOnThisThread();

// Counts allocations from construction to destruction; Pause/Resume leave out the untimed parts.
class AllocationScope {
 public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;

  void Pause();
  void Resume();
  int64_t Count() const { return CountedAllocations() - start; }
  // Those of the thread that made the scope.
  int64_t CountOnThisThread() const { return CountedAllocationsOnThisThread() - threadStart; }

 private:
  int64_t start;
  int64_t threadStart;
};

}  // namespace bench
