// Same inputs, same bits: a pinned hash of a mixed run of queries and body steps. The hash must be the
// same in every build (debug, release, sanitizers) and on every machine.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/physics/body_step.h"
#include "random_scene.h"

namespace lattice::test {
namespace {

// A seeded scene with ten moving bodies runs for 90 ticks, and the state of the bodies and the
// results of random queries are folded byte by byte into one 64-bit number. That number is
// compared between two runs, against another seed and with a pinned constant. Bytes are mixed in
// the order they are added, so changing the order of the steps, draws or Add calls changes the
// result.
class Fnv1a {
 public:
  template <typename T>
  void Add(const T& value) {
    // Padding bytes have no defined value and would make the hash vary between runs, so a type
    // that contains them fails to compile here.
    static_assert(std::has_unique_object_representations_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes)
      hash = (hash ^ b) * 1099511628211ULL;
  }
  uint64_t Value() const { return hash; }

 private:
  uint64_t hash = 14695981039346656037ULL;
};

uint64_t RunMixedScene(uint64_t seed) {
  SceneBuilder scene;
  RandomScene(scene, seed, 300, 20);
  // Ten falling boxes with bodies join the entity colliders.
  const size_t firstBody = scene.entities.size();
  // The boxes start at x = -60 to 48, at y = 35, above the random positions, which end at 30.
  // Their handles from 1000 up cannot clash with those of RandomScene, which are odd numbers up to
  // 39 here.
  for (int i = 0; i < 10; ++i)
    scene.Entity(1000 + i, Box(0.4, 0.6), At(-60 + 12 * i, 35), true);
  CollisionWorld2D& world = scene.Build();

  std::vector<Transform2D> transforms;
  std::vector<PhysicsBody2D> bodies(10);
  std::vector<BodyRef2D> refs;
  for (int i = 0; i < 10; ++i) {
    transforms.push_back(scene.entities[firstBody + static_cast<size_t>(i)].Transform);
    bodies[static_cast<size_t>(i)].Velocity = V(i - 5, 0);
    bodies[static_cast<size_t>(i)].Friction = F(0.25);
  }
  // This needs its own loop: refs keep addresses of elements in transforms, and a later push_back
  // there could reallocate and leave them dangling. For the same reason scene.entities must not
  // grow from here on.
  for (int i = 0; i < 10; ++i) {
    refs.push_back({{1000 + i, 1},
                    &transforms[static_cast<size_t>(i)],
                    &bodies[static_cast<size_t>(i)],
                    &scene.entities[firstBody + static_cast<size_t>(i)].Collider,
                    static_cast<int32_t>(firstBody) + i});
  }

  Fnv1a hash;
  // A different seed from the scene's, so the queries do not replay the numbers that placed the
  // colliders.
  Lcg random(seed + 1);
  BodyStepSettings2D settings;
  for (int tick = 0; tick < 90; ++tick) {
    StepBodies(world, refs, settings);
    for (const Transform2D& t : transforms)
      hash.Add(t);
    for (const PhysicsBody2D& b : bodies)
      hash.Add(b);
    // Every value is drawn before the switch, even those a given query ignores, so the kind of
    // query does not affect the random sequence. Ten rounds give four overlaps, three line casts
    // and three shape casts.
    for (int q = 0; q < 10; ++q) {
      std::array<Hit2D, 16> hits;
      const Transform2D pose = RandomPose(random, 100);
      const FixedVec2 from = pose.Position;
      const Shape2D shape = RandomShape(random, 2);
      const FixedVec2 move = random.Point(-10, 10);
      const uint32_t options = RandomOptions(random);
      QueryCount count;
      switch (q % 3) {
        case 0:
          count = world.Overlap(shape, pose, ALL_LAYERS, options, hits);
          break;
        case 1:
          count = world.LineCast(from, from + move, ALL_LAYERS, options, hits);
          break;
        default:
          count = world.ShapeCast(shape, pose, move, ALL_LAYERS, options, hits);
          break;
      }
      // Found also covers hits beyond the 16 that fit, so they still affect the hash, while only
      // the first Count entries were written and may be added.
      hash.Add(count.Found);
      for (int32_t h = 0; h < count.Count; ++h)
        hash.Add(hits[static_cast<size_t>(h)]);
    }
  }
  return hash.Value();
}

TEST(PhysicsDeterminism, MixedRunMatchesItsPinnedHash) {
  // Repeating a seed in one process exposes leftover state or uninitialised data, and the other
  // seed shows that the hash reacts to its input.
  const uint64_t first = RunMixedScene(2024);
  EXPECT_EQ(first, RunMixedScene(2024)) << "two runs of the same inputs differ";
  EXPECT_NE(first, RunMixedScene(2025)) << "the hash should depend on the scene";
  EXPECT_EQ(first, 0xb49b70edc20badacULL)
      << "pinned hash changed: physics results differ from the recorded run";
}

}  // namespace
}  // namespace lattice::test
