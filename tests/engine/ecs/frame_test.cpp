/*
 * Exercises entities, components, filters, the frame heap and checksums directly on a SimFrame,
 * without running any system. The fixture builds a game, its simulation and a buffer, and the
 * frame works on the buffer's memory, so changes made through it show up in the buffer's checksum.
 * SetUp has to fill the first frame before a test touches it. Entities are addressed by index and
 * version, components by entity.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ecs/simulation.h"
#include "engine/support/test_game.h"

namespace lattice::testing {
namespace {

// A frame with its simulation, for exercising the entity and component operations directly.
struct FrameFixture : ::testing::Test {
  // The order of these members matters: the simulation is built from the game, the buffer from the
  // simulation, and the frame from the buffer and scope.
  TestGame game{[](SystemSchedule&) {}};
  std::unique_ptr<Simulation> sim = MakeSimulation(game);
  FrameBuffer buffer = sim->NewFrame();
  EventBuffer events;
  TickScope scope;
  SimFrame frame{buffer.Data(), *sim, scope};

  void SetUp() override {
    ASSERT_TRUE(sim->CreateFirstFrame(buffer, events).Ok);
    // Connected after the first frame is made, so that operations called directly by a test have
    // an event buffer to write to.
    scope.Events = &events;
  }
};

TEST_F(FrameFixture, HandlesCarryVersionsSoStaleHandlesStopMatching) {
  const EntityHandle a = frame.Create();
  EXPECT_FALSE(a.IsNull());
  EXPECT_TRUE(frame.Exists(a));
  frame.Destroy(a);
  EXPECT_FALSE(frame.Exists(a));
  const EntityHandle b = frame.Create();
  EXPECT_EQ(b.Index, a.Index) << "the lowest free index is reused";
  // The version is what tells the two apart: a and b share an index, so without it the old handle
  // would reach the new entity.
  EXPECT_NE(b.Version, a.Version);
  EXPECT_FALSE(frame.Exists(a));
  EXPECT_FALSE(frame.Exists(EntityHandle::Null()));
  frame.Destroy(a);  // destroying a stale handle is harmless
  EXPECT_TRUE(frame.Exists(b));
}

TEST_F(FrameFixture, ComponentsAddGetOverwriteRemove) {
  const EntityHandle e = frame.Create();
  EXPECT_EQ(frame.TryGet<Counter>(e), nullptr);
  frame.Add(e, Counter{5});
  EXPECT_EQ(frame.Get<Counter>(e).Value, 5);
  // Adding a component the entity already has replaces its value and uses no second slot, so the
  // count stays at 1.
  frame.Add(e, Counter{7});
  EXPECT_EQ(frame.Get<Counter>(e).Value, 7);
  EXPECT_EQ(frame.Count<Counter>(), 1);
  frame.Add<Tag>(e);
  EXPECT_TRUE(frame.Has<Tag>(e));
  EXPECT_TRUE(frame.Remove<Counter>(e));
  // Remove tells whether there was something to remove; a second call is allowed and returns
  // false.
  EXPECT_FALSE(frame.Remove<Counter>(e));
  EXPECT_FALSE(frame.Has<Counter>(e));
  EXPECT_EQ(frame.Count<Counter>(), 0);
}

TEST_F(FrameFixture, PointersStayValidWhenOtherEntitiesGainTheSameComponent) {
  const EntityHandle first = frame.Create();
  const EntityHandle second = frame.Create();
  frame.Add(second, Counter{1});
  // The pointer is taken before the other insert. Only the sorted index may shift then; the stored
  // component has to stay where it is.
  Counter* counter = &frame.Get<Counter>(second);
  frame.Add(first, Counter{2});  // sorts before `second` in the pool's index
  EXPECT_EQ(counter->Value, 1);
  EXPECT_EQ(&frame.Get<Counter>(second), counter);
  EXPECT_EQ(frame.Get<Counter>(first).Value, 2);
}

TEST_F(FrameFixture, FiltersWalkAscendingAndSurviveRemovalDuringTheWalk) {
  std::vector<EntityHandle> made;
  for (int i = 0; i < 6; ++i)
    made.push_back(frame.Create());
  // Add in descending order: iteration must still be ascending by entity index.
  for (int i = 5; i >= 0; --i) {
    frame.Add(made[static_cast<size_t>(i)], Counter{i});
    // Tags go to entities 0, 2 and 4, so the filter for both components would match three.
    if (i % 2 == 0) frame.Add<Tag>(made[static_cast<size_t>(i)]);
  }
  auto filter = frame.MakeFilter<Counter, Tag>();
  EntityHandle e;
  Counter* counter;
  Tag* tag;
  std::vector<int> seen;
  while (filter.Next(e, counter, tag)) {
    seen.push_back(counter->Value);
    frame.Destroy(made[4]);  // removing an entity ahead of the walk skips it cleanly
  }
  // Entity 4 is destroyed while the walk is at 0, so it is not visited. The second pass destroys
  // it again through a handle that is stale by then, which has no effect.
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
}

TEST_F(FrameFixture, CulledEntitiesAreSkippedOnlyWhenTheFilterHonoursCulling) {
  const EntityHandle a = frame.Create();
  const EntityHandle b = frame.Create();
  frame.Add(a, Counter{1});
  frame.Add(b, Counter{2});
  frame.SetCulled(a, true);
  // Counts the matches of a fresh filter. The culled entity keeps its component and stays
  // reachable when culling is off.
  auto count = [&](bool culling) {
    auto filter = frame.MakeFilter<Counter>(culling);
    EntityHandle e;
    Counter* c;
    int n = 0;
    while (filter.Next(e, c))
      ++n;
    return n;
  };
  EXPECT_EQ(count(true), 1);
  EXPECT_EQ(count(false), 2);
}

TEST_F(FrameFixture, FullPoolAndMissingComponentStopWithClearMessages) {
  // The pool holds 8, so this loop fills it exactly and the next Add must throw.
  for (int i = 0; i < 8; ++i)
    frame.Add(frame.Create(), Counter{i});
  try {
    frame.Add(frame.Create(), Counter{});
    FAIL() << "a ninth Counter must not fit";
  } catch (const SimulationError& e) {
    EXPECT_NE(std::string(e.what()).find("pool of component 'Counter' is full (capacity 8)"),
              std::string::npos);
  }
  const EntityHandle bare = frame.Create();
  try {
    frame.Get<Tag>(bare);
    FAIL();
  } catch (const SimulationError& e) {
    EXPECT_NE(std::string(e.what()).find("has no component 'Tag'"), std::string::npos) << e.what();
  }
}

TEST_F(FrameFixture, RemovalCallbackReleasesFrameHeapLists) {
  FrameHeap heap = frame.Heap();
  const size_t before = heap.UnitsInUse();
  const EntityHandle e = frame.Create();
  Listed listed;
  listed.Items = heap.AllocateList<int32_t>(10);
  ASSERT_FALSE(listed.Items.IsNull());
  EXPECT_TRUE(heap.Append(listed.Items, 42));
  // From here the component holds the list, and the test does not free it: destroying the entity
  // does, through the removal callback.
  frame.Add(e, listed);
  EXPECT_GT(heap.UnitsInUse(), before);
  EXPECT_EQ(heap.Elements(frame.Get<Listed>(e).Items)[0], 42);
  frame.Destroy(e);
  EXPECT_EQ(heap.UnitsInUse(), before);
}

TEST_F(FrameFixture, FrameHeapReusesFreedSpaceAndReportsFull) {
  FrameHeap heap = frame.Heap();
  const uint32_t a = heap.Allocate(100);
  const uint32_t b = heap.Allocate(100);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  heap.Free(a, 100);
  // The freed block of 100 lies before b and is large enough for 64, so the same offset comes
  // back.
  EXPECT_EQ(heap.Allocate(64), a) << "first fit";
  // A request that cannot fit returns 0, which is therefore not a valid offset. Unlike a full
  // pool, it does not throw.
  EXPECT_EQ(heap.Allocate(100000), 0u);
}

TEST_F(FrameFixture, ChecksumDependsOnlyOnTheWrittenValues) {
  // A second first frame from the same simulation starts out equal, so later differences come from
  // the test's own changes.
  FrameBuffer other = sim->NewFrame();
  ASSERT_TRUE(sim->CreateFirstFrame(other, events).Ok);
  SimFrame otherFrame(other.Data(), *sim, scope);
  const EntityHandle e1 = frame.Create();
  const EntityHandle e2 = otherFrame.Create();
  frame.Add(e1, Counter{3});
  frame.Add<Tag>(e1);
  otherFrame.Add<Tag>(e2);  // same components in another order
  otherFrame.Add(e2, Counter{3});
  EXPECT_EQ(buffer.Checksum(), other.Checksum());
  // Changing one value is enough to change the checksum, so the match above is not a coincidence
  // of ignored data.
  frame.Get<Counter>(e1).Value = 4;
  EXPECT_NE(buffer.Checksum(), other.Checksum());
  // Removing and re-adding leaves no trace of the old bytes.
  frame.Get<Counter>(e1).Value = 3;
  frame.Remove<Tag>(e1);
  frame.Add<Tag>(e1);
  EXPECT_EQ(buffer.Checksum(), other.Checksum());
}

TEST(FixedUtf8String, TruncatesAtACharacterBoundary) {
  // The text has 4 bytes and 3 fit. A cut after the third would leave the first byte of a two-byte
  // character, so that character is dropped whole.
  auto s = FixedUtf8String<4>::From("ab\xC3\xA9");  // capacity 3: "ab" + half of "é" would break it
  EXPECT_EQ(s.View(), "ab");
  EXPECT_EQ(FixedUtf8String<64>::From("Gullyway").View(), "Gullyway");
}

}  // namespace
}  // namespace lattice::testing
