// A tick allocates nothing on the heap: counted with a replacement of the global allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "simulation/game_fixture.h"

// The replacement pairs malloc with free; GCC cannot see that across the two functions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// Not inlined: GCC's bounds analysis misreads vector moves through an inlined malloc at -O3.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace game {
namespace {

TEST(TickAllocation, TicksOfTwentyCharactersAndThreeHundredMapEntitiesAllocateNothing) {
  PlatformerGame game;
  auto sim = testing::MakeGameSimulation(game);
  lattice::FrameBuffer frame = sim->NewFrame();
  lattice::EventBuffer events;
  ASSERT_TRUE(sim->CreateFirstFrame(frame, events).Ok);
  {
    lattice::TickScope scope;
    lattice::SimFrame view(frame.Data(), *sim, scope);
    testing::AddCharacters(view);
  }
  lattice::TickInput input;
  const auto held = EncodeWireInput(WireInput{135, false, true, false});
  for (auto& slot : input.Slots) {
    slot.Input = held;
    slot.Connected = true;
  }
  ASSERT_TRUE(sim->Tick(frame, input, true, events).Ok);  // warm-up
  allocations = 0;
  counting = true;
  for (int i = 0; i < 100; ++i) {
    if (!sim->Tick(frame, input, i % 2 == 0, events).Ok) break;
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(frame.Number(), 101);
}

}  // namespace
}  // namespace game
