// Random but reproducible scenes and queries for the broad-phase and determinism tests.
#pragma once

#include <array>
#include <cstdint>

#include "engine/fixed/fixed_math.h"
#include "scene_builder.h"

namespace lattice::test {

// A small linear congruential generator: the same numbers on every machine. C++ leaves the order of
// function arguments and of operands unspecified, so every draw below is its own statement (or an
// element of a braced list, which is evaluated left to right): each compiler draws the same scene.
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : state(seed * 2862933555777941757ULL + 3037000493ULL) {}
  uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  }
  // A raw value in [lo, hi] units.
  Fixed Range(long double lo, long double hi) {
    const int64_t a = F(lo).Raw, b = F(hi).Raw;
    return Fixed::FromRaw(a + static_cast<int64_t>(Next() % static_cast<uint64_t>(b - a + 1)));
  }
  FixedVec2 Point(long double lo, long double hi) {
    const Fixed x = Range(lo, hi);
    return {x, Range(lo, hi)};
  }
  bool Chance(uint32_t percent) { return Next() % 100 < percent; }

 private:
  uint64_t state;
};

inline Shape2D RandomShape(Lcg& random, long double maxSize) {
  switch (random.Next() % 4) {
    case 0:
      return Shape2D::Box({random.Range(0.1L, maxSize), random.Range(0.1L, maxSize)});
    case 1:
      return Shape2D::Circle(random.Range(0.1L, maxSize));
    case 2: {
      // A regular polygon of 3 to 8 corners, turned at random.
      const int count = 3 + static_cast<int>(random.Next() % 6);
      const Fixed radius = random.Range(0.3L, maxSize);
      const Fixed turn = random.Range(0, 6.28L);
      std::array<FixedVec2, MAX_POLYGON_VERTICES> points{};
      for (int i = 0; i < count; ++i) {
        const Fixed angle = turn + FixedConst::PiTimes2 * i / count;
        points[static_cast<size_t>(i)] = {FPMath::Cos(angle) * radius, FPMath::Sin(angle) * radius};
      }
      const Shape2D polygon = Shape2D::Polygon(std::span(points).first(static_cast<size_t>(count)));
      return ValidateShape(polygon) == ShapeError::None ? polygon : Shape2D::Box({radius, radius});
    }
    default: {
      const FixedVec2 from = random.Point(-maxSize, maxSize);
      const FixedVec2 to = random.Point(-maxSize, maxSize);
      return Shape2D::Segment(from, to);
    }
  }
}

// A position in 200 x 60 units, turned in `turnedPercent` of the draws.
inline Transform2D RandomPose(Lcg& random, uint32_t turnedPercent) {
  const FixedVec2 near = random.Point(-30, 30);
  const Fixed shift = random.Range(-70, 70);
  const Fixed angle = random.Chance(turnedPercent) ? random.Range(-3.14L, 3.14L) : Fixed{};
  return {near + FixedVec2{shift, Fixed{}}, angle};
}

// `statics` map colliders and `entities` entity colliders spread over 200 x 60 units.
inline void RandomScene(SceneBuilder& scene, uint64_t seed, int statics, int entities) {
  Lcg random(seed);
  for (int i = 0; i < statics; ++i) {
    const Transform2D pose = RandomPose(random, 50);
    const Shape2D shape = RandomShape(random, 4);
    const auto layer = static_cast<int32_t>(random.Next() % 4);
    const bool trigger = random.Chance(10);
    scene.Static(shape, pose, layer, trigger);
  }
  for (int i = 0; i < entities; ++i) {
    const Transform2D pose = RandomPose(random, 20);
    const Shape2D shape = RandomShape(random, 1.5L);
    const bool dynamic = random.Chance(30);
    const auto layer = static_cast<int32_t>(random.Next() % 4);
    const bool trigger = random.Chance(10);
    scene.Entity(2 * i + 1, shape, pose, dynamic, layer, trigger);
    scene.entities.back().Collider.Offset = random.Chance(30) ? random.Point(-0.5L, 0.5L) : FixedVec2{};
  }
}

inline uint32_t RandomOptions(Lcg& random) {
  const uint32_t kinds[] = {QueryOptions::HIT_ALL, QueryOptions::HIT_STATICS,
                            QueryOptions::HIT_KINEMATICS | QueryOptions::HIT_DYNAMICS,
                            QueryOptions::HIT_STATICS | QueryOptions::HIT_TRIGGERS};
  return kinds[random.Next() % 4] | (random.Chance(70) ? QueryOptions::COMPUTE_DETAILED_INFO : 0u);
}

inline uint32_t RandomMask(Lcg& random) {
  return random.Chance(60) ? ALL_LAYERS : (random.Next() & 0xFu);
}

}  // namespace lattice::test
