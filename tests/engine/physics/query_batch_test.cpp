// Registered queries: answered by Run, readable by index in the tick that registered them only.
#include <gtest/gtest.h>

#include <array>

#include "engine/physics/query_batch.h"
#include "scene_builder.h"

namespace lattice::test {
namespace {

// Queries are registered in a batch, answered together by Run and read back by index, and the
// answers are compared with immediate queries on the same world or with known distances. The calls
// must follow the order Begin with a tick number, the Add methods, Run, then Hits with that same
// tick. Registration also claims room for results from a shared budget, which the second test uses
// up.
constexpr uint32_t ALL = QueryOptions::HIT_ALL | QueryOptions::COMPUTE_DETAILED_INFO;

TEST(PhysicsQueryBatch, AnswersMatchImmediateQueriesAndStaleIndexesAreRefused) {
  SceneBuilder scene;
  scene.Static(Box(10, 0.5), At(0, -0.5)).Static(Box(0.5, 4), At(3, 2)).Entity(4, Box(0.5, 0.5), At(-2, 0.5));
  CollisionWorld2D& world = scene.Build();
  QueryBatch2D batch(8, 64);
  batch.Begin(5);
  const int32_t overlap = batch.AddOverlap(Box(0.5, 0.5), At(0, 0.4), ALL_LAYERS, ALL);
  const int32_t line = batch.AddLineCast(V(0, 1), V(0, -3), ALL_LAYERS, ALL, false);
  // The final true asks for the first hit only. The box's right face starts at 0.5 and the wall's
  // left face is at 2.5, so it travels 2 and stops at static collider 1.
  const int32_t sweep = batch.AddShapeCast(Box(0.5, 0.5), At(0, 1), V(6, 0), ALL_LAYERS, ALL, true);
  EXPECT_EQ(overlap, 0);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(sweep, 2);
  // A valid index read before Run has its own status, so it cannot be mistaken for a query that
  // hit nothing.
  EXPECT_EQ(batch.Hits(overlap, 5).Status, QueryStatus::NotAnswered);

  batch.Run(world);
  std::array<Hit2D, 8> expected;
  const QueryHits2D overlapHits = batch.Hits(overlap, 5);
  ASSERT_TRUE(overlapHits.Ok());
  const QueryCount overlapCount = world.Overlap(Box(0.5, 0.5), At(0, 0.4), ALL_LAYERS, ALL, expected);
  ASSERT_EQ(overlapHits.Hits.size(), static_cast<size_t>(overlapCount.Count));
  EXPECT_EQ(overlapHits.Hits[0], expected[0]);
  const QueryHits2D lineHits = batch.Hits(line, 5);
  ASSERT_EQ(lineHits.Hits.size(), 1u);
  EXPECT_EQ(lineHits.Hits[0].CastDistance, F(1));
  const QueryHits2D sweepHits = batch.Hits(sweep, 5);
  ASSERT_EQ(sweepHits.Hits.size(), 1u);
  EXPECT_EQ(sweepHits.Hits[0].StaticColliderIndex, 1);
  EXPECT_EQ(sweepHits.Hits[0].CastDistance, F(2));

  // The tick passed in must equal the one given to Begin, even though the answers are still held.
  EXPECT_EQ(batch.Hits(overlap, 6).Status, QueryStatus::StaleIndex) << "read in a later tick";
  EXPECT_EQ(batch.Hits(3, 5).Status, QueryStatus::StaleIndex) << "never registered";
  EXPECT_EQ(batch.Hits(-1, 5).Status, QueryStatus::StaleIndex);
  batch.Begin(6);
  // Tick and index both look right here, but Begin has emptied the batch and nothing is registered
  // yet.
  EXPECT_EQ(batch.Hits(overlap, 6).Status, QueryStatus::StaleIndex) << "registered in the previous tick";
  EXPECT_EQ(batch.AddOverlap(Box(0.5, 0.5), At(0, 0.4), ALL_LAYERS, ALL), 0) << "indexes restart each tick";
}

TEST(PhysicsQueryBatch, CapacityIsReservedAtRegistration) {
  SceneBuilder scene;
  for (int i = 0; i < 5; ++i)
    scene.Static(Box(0.5, 0.5), At(i, 0));
  CollisionWorld2D& world = scene.Build();
  // Room for 3 queries and 10 contacts. The first overlap takes 3 and leaves 7, so asking for 8 is
  // refused with -1 and uses up neither a query nor contacts. The cast then takes 1 and the last
  // overlap exactly the remaining 6.
  QueryBatch2D batch(3, 10);
  batch.Begin(1);
  const int32_t small = batch.AddOverlap(Box(3, 1), At(2, 0), ALL_LAYERS, ALL, 3);
  EXPECT_EQ(batch.AddOverlap(Box(3, 1), At(2, 0), ALL_LAYERS, ALL, 8), -1) << "only 7 contacts left";
  EXPECT_EQ(batch.AddLineCast(V(-5, 0), V(9, 0), ALL_LAYERS, ALL, true), 1) << "a first-hit cast needs one";
  EXPECT_EQ(batch.AddOverlap(Box(3, 1), At(2, 0), ALL_LAYERS, ALL, 6), 2);
  EXPECT_EQ(batch.AddOverlap(Box(3, 1), At(2, 0), ALL_LAYERS, ALL, 1), -1) << "no query left";
  batch.Run(world);
  // The query box spans x from -1 to 5 and reaches all five colliders, so three contacts are too
  // few and the result is marked truncated. The query with room for six is not.
  const QueryHits2D hits = batch.Hits(small, 1);
  EXPECT_EQ(hits.Hits.size(), 3u);
  EXPECT_TRUE(hits.Truncated);
  EXPECT_EQ(hits.Hits[2].StaticColliderIndex, 2) << "the first three in collider order";
  EXPECT_FALSE(batch.Hits(2, 1).Truncated);
}

}  // namespace
}  // namespace lattice::test
