// Counts the heap allocations of this program (the binary replaces the global operator new) while a
// scope asks for them, so a benchmark can report what its timed part allocates.
#pragma once

#include <cstdint>

namespace bench {

// Allocations counted since the program started, in the scopes that counted.
int64_t CountedAllocations();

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

 private:
  int64_t start;
};

}  // namespace bench
