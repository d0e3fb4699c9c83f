// Physics queries on a platformer scene of 300 static colliders and 20 characters, answered by our
// fixed-point world and, side by side on the same scene, by Box2D (b2World::QueryAABB with a shape test,
// b2World::RayCast, and b2ShapeCast for the sweep). Each iteration runs one query per character.
//
// The counters report hits per iteration, so the two engines can be seen answering the same queries.
#include <benchmark/benchmark.h>
#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <vector>

#include "bench/support/bench_cli.h"
#include "engine/fixed/fixed_math.h"
#include "engine/physics/collision_world.h"

namespace {

using namespace lattice;

constexpr int STATIC_COUNT = 300;
constexpr int CHARACTER_COUNT = 20;
// Asks our world for contact details as well as hits, the counterpart of the manifolds that the
// Box2D overlap computes.
constexpr uint32_t DETAILED_ALL = QueryOptions::HIT_ALL | QueryOptions::COMPUTE_DETAILED_INFO;

// A linear congruential generator. Its state advances with each draw, so adding or removing one
// draw in MakeScene changes everything placed after it.
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : state(seed) {}
  uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the upper 31 bits, because the low bits of such a generator repeat after short
    // periods.
    return static_cast<uint32_t>(state >> 33);
  }
  // A value in [lo, hi] whole units with 1/256 steps, exact in Fixed and in float.
  Fixed Range(int lo, int hi) {
    // A raw value is in 1/65536 units, so a step of 256 is 1/256. The + 1 makes hi reachable:
    // Range(2, 8) picks one of 1537 steps, from raw 131072 (2) to 131072 + 1536 * 256 = 524288
    // (8). hi must not be below lo.
    return Fixed::FromRaw((int64_t{lo} << 16) +
                          int64_t{Next() % static_cast<uint32_t>((hi - lo) * 256 + 1)} * 256);
  }

 private:
  uint64_t state;
};

// Exact for the scene's positions: 400 units in 1/256 steps is 102400 steps, which needs 17 bits
// of the 24 a float holds.
float ToFloat(Fixed v) {
  return static_cast<float>(v.Raw) / 65536.0f;
}
b2Vec2 ToB2(FixedVec2 v) {
  return {ToFloat(v.X), ToFloat(v.Y)};
}

// Extents are half sizes, as SetAsBox takes them: 0.5 by 0.75 is a box 1 wide and 1.5 high.
struct Character {
  FixedVec2 Position;
  FixedVec2 Extents;
};

// The scene in our form; Box2D gets the same numbers converted to float.
struct Scene {
  std::vector<StaticCollider2D> Statics;
  std::vector<EntityCollider2D> Entities;
  std::vector<Character> Characters;
};

Scene MakeScene() {
  Scene scene;
  Lcg random(42);
  for (int i = 0; i < STATIC_COUNT; ++i) {
    StaticCollider2D collider;
    collider.Transform.Position = {random.Range(0, 400), random.Range(0, 30)};
    // Six cases over 300 colliders give 100 flat boxes and 50 each of ramps, slopes, circles and
    // segments.
    switch (i % 6) {
      case 0:  // long ground and platforms
      case 1:
        // Raw 16384 is 0.25. It keeps the half height above zero when the draw is 0, giving 0.25
        // to 1.25.
        collider.Shape = Shape2D::Box({random.Range(2, 8), random.Range(0, 1) + Fixed::FromRaw(16384)});
        break;
      case 2:  // ramps
        collider.Shape = Shape2D::Box({random.Range(2, 5), Fixed::FromRaw(32768)});
        collider.Transform.Rotation = random.Range(-1, 1) * Fixed::FromRaw(39322);  // within +-0.6 radians
        break;
      case 3: {  // slopes
        const Fixed w = random.Range(2, 6), h = random.Range(1, 3);
        // A right triangle listed counter-clockwise, rising to the right. w is at least 2 and h at
        // least 1, so it cannot collapse into a line.
        const std::array<FixedVec2, 3> points{FixedVec2{-w, Fixed{}}, FixedVec2{w, Fixed{}}, FixedVec2{w, h}};
        collider.Shape = Shape2D::Polygon(points);
        break;
      }
      case 4:
        // The added 0.25 keeps the radius above zero: 0.25 to 2.25.
        collider.Shape = Shape2D::Circle(random.Range(0, 2) + Fixed::FromRaw(16384));
        break;
      default: {
        const Fixed w = random.Range(1, 5);
        collider.Shape = Shape2D::Segment({-w, random.Range(-1, 1)}, {w, random.Range(-1, 1)});
        break;
      }
    }
    scene.Statics.push_back(collider);
  }
  // The characters run in a pack over a quarter of the map.
  for (int i = 0; i < CHARACTER_COUNT; ++i) {
    const Character character{{random.Range(100, 200), random.Range(1, 25)},
                              {Fixed::FromRaw(32768), Fixed::FromRaw(49152)}};
    // Characters and Entities are filled together, so one index means the same character in both;
    // the preparation benchmarks rely on that when they move them.
    scene.Characters.push_back(character);
    EntityCollider2D entity;
    entity.Entity = {i + 1, 1};
    entity.Transform.Position = character.Position;
    entity.Collider.Shape = Shape2D::Box(character.Extents);
    scene.Entities.push_back(entity);
  }
  return scene;
}

// Built on first use and then only read, so both engines are set up from one set of numbers.
const Scene& TheScene() {
  static const Scene scene = MakeScene();
  return scene;
}

// ---- our world ----

struct LatticeWorld {
  // World is given a pointer to Tree, so Tree must stay in place while World is used. Declared
  // first, it is also destroyed last.
  StaticBroadPhase2D Tree;
  CollisionWorld2D World;

  // The tree is built before the world receives it, and the entities are set once here. The query
  // benchmarks then time only the queries, not this setup.
  LatticeWorld() {
    Tree.Build(TheScene().Statics);
    World.SetStatics(&Tree);
    World.SetEntities(TheScene().Entities);
  }
};

LatticeWorld& Lattice() {
  static LatticeWorld world;
  return world;
}

// ---- Box2D ----

struct Box2DWorld {
  // The world is never stepped, so gravity moves nothing and bodies stay where they are put.
  // Queries work without a step because a fixture enters the broad phase when it is created.
  b2World World{b2Vec2(0.0f, -20.0f)};
  std::vector<b2Body*> Characters;

  Box2DWorld() {
    for (const StaticCollider2D& collider : TheScene().Statics) {
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position = ToB2(collider.Transform.Position);
      def.angle = ToFloat(collider.Transform.Rotation);
      b2Body* body = World.CreateBody(&def);
      const Shape2D& shape = collider.Shape;
      switch (shape.Type) {
        case ShapeType::Box: {
          b2PolygonShape box;
          box.SetAsBox(ToFloat(shape.Extents.X), ToFloat(shape.Extents.Y));
          body->CreateFixture(&box, 0.0f);
          break;
        }
        case ShapeType::Circle: {
          b2CircleShape circle;
          circle.m_radius = ToFloat(shape.Radius);
          body->CreateFixture(&circle, 0.0f);
          break;
        }
        case ShapeType::Polygon: {
          // Set builds the convex hull of the points, so their order does not matter to Box2D; it
          // does need at least three of them.
          b2Vec2 points[MAX_POLYGON_VERTICES];
          for (int i = 0; i < shape.VertexCount; ++i)
            points[i] = ToB2(shape.Vertices[i]);
          b2PolygonShape polygon;
          polygon.Set(points, shape.VertexCount);
          body->CreateFixture(&polygon, 0.0f);
          break;
        }
        case ShapeType::Segment: {
          b2EdgeShape edge;
          // A two-sided edge can be hit from above and from below. A one-sided one would ignore
          // rays arriving from behind.
          edge.SetTwoSided(ToB2(shape.Vertices[0]), ToB2(shape.Vertices[1]));
          body->CreateFixture(&edge, 0.0f);
          break;
        }
        case ShapeType::None:
          break;
      }
    }
    for (const Character& character : TheScene().Characters) {
      b2BodyDef def;
      def.type = b2_kinematicBody;
      def.position = ToB2(character.Position);
      b2Body* body = World.CreateBody(&def);
      b2PolygonShape box;
      box.SetAsBox(ToFloat(character.Extents.X), ToFloat(character.Extents.Y));
      body->CreateFixture(&box, 0.0f);
      // Same order as the scene's characters, so that index i here is character i there.
      Characters.push_back(body);
    }
  }
};

Box2DWorld& Box2D() {
  static Box2DWorld world;
  return world;
}

// Overlap of a box with full contact geometry: the candidates of the tree, then the manifold.
class Box2DOverlap : public b2QueryCallback {
 public:
  Box2DOverlap(const b2PolygonShape& box, const b2Transform& transform) : query(box), where(transform) {}
  bool ReportFixture(b2Fixture* fixture) override {
    const b2Shape* shape = fixture->GetShape();
    const b2Transform& other = fixture->GetBody()->GetTransform();
    // The tree reports fixtures whose enlarged bounds touch the query, which can be misses; this
    // is the exact test. Returning true moves on to the next candidate, while false would end the
    // whole query.
    if (!b2TestOverlap(&query, 0, shape, 0, where, other)) return true;
    b2Manifold manifold;
    switch (shape->GetType()) {
      case b2Shape::e_polygon:
        b2CollidePolygons(&manifold, static_cast<const b2PolygonShape*>(shape), other, &query, where);
        break;
      case b2Shape::e_circle:
        b2CollidePolygonAndCircle(&manifold, &query, where, static_cast<const b2CircleShape*>(shape), other);
        break;
      case b2Shape::e_edge:
        b2CollideEdgeAndPolygon(&manifold, static_cast<const b2EdgeShape*>(shape), other, &query, where);
        break;
      // Box2D's remaining shape type, the chain, is not made by Box2DWorld.
      default:
        return true;
    }
    b2WorldManifold world;
    world.Initialize(&manifold, other, 0.0f, where, 0.0f);
    // Nothing reads the contact points, so without this the compiler could drop the work of
    // computing them.
    benchmark::DoNotOptimize(world);
    ++Hits;
    return true;
  }
  int Hits = 0;

 private:
  // A reference, so the box must outlive the callback; the transform is copied.
  const b2PolygonShape& query;
  b2Transform where;
};

class Box2DRayAll : public b2RayCastCallback {
 public:
  float ReportFixture(b2Fixture*, const b2Vec2& point, const b2Vec2& normal, float) override {
    benchmark::DoNotOptimize(point);
    benchmark::DoNotOptimize(normal);
    ++Hits;
    return 1.0f;  // keep going: every hit
  }
  int Hits = 0;
};

class Box2DRayFirst : public b2RayCastCallback {
 public:
  // Fixtures arrive in tree order, not by distance. Each returned fraction shortens the ray, so a
  // later report is closer and may overwrite the last: after a hit at 0.6, one at 0.3 replaces it,
  // while after 0.3 a fixture at 0.6 is no longer reported.
  float ReportFixture(b2Fixture*, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    Point = point;
    Normal = normal;
    Found = true;
    return fraction;  // clip the ray: the closest hit wins
  }
  b2Vec2 Point{0, 0};
  b2Vec2 Normal{0, 0};
  bool Found = false;
};

// The swept box's bounds give the candidates; b2ShapeCast finds each one's time of impact. Box2D keeps
// a skin of 0.01 around polygons, so its hits come slightly earlier than ours.
class Box2DSweep : public b2QueryCallback {
 public:
  Box2DSweep(const b2PolygonShape& box, const b2Transform& transform, b2Vec2 move)
      : where(transform), translation(move) {
    // The proxy points at the box's vertices instead of copying them, so the box must live until
    // the query is over.
    proxy.Set(&box, 0);
  }
  bool ReportFixture(b2Fixture* fixture) override {
    b2ShapeCastInput input;
    input.proxyA.Set(fixture->GetShape(), 0);
    input.transformA = fixture->GetBody()->GetTransform();
    input.proxyB = proxy;
    input.transformB = where;
    input.translationB = translation;
    b2ShapeCastOutput output;
    // Box2D 2.4 reports a start inside a shape as a hit at lambda 0; like ours, skip those.
    if (b2ShapeCast(&output, &input) && output.lambda > 0.0f && output.lambda < Lambda) {
      Lambda = output.lambda;
      Found = true;
    }
    // Unlike a ray, this query is not shortened by a hit, so each candidate gets a full shape
    // cast.
    return true;
  }
  // The fraction of the move at the earliest hit so far; 1 is the whole move. Candidates at 0.7,
  // 0.4 and 0.5 leave 0.4, whatever their order.
  float Lambda = 1.0f;
  bool Found = false;

 private:
  b2DistanceProxy proxy;
  b2Transform where;
  b2Vec2 translation;
};

// ---- the benchmarks ----

const FixedVec2 OVERLAP_EXTENTS{Fixed::FromRaw(39322), Fixed::FromRaw(55706)};  // the character box + 0.1
// An offset from the start, not an end point. The line starts 1 to the right of the centre, clear
// of the character's own half width of 0.5: from (100, 20) it runs from (101, 20) to (102, -30),
// below the whole scene.
const FixedVec2 LEDGE_PROBE{Fixed::FromInt(1), Fixed::FromInt(-50)};
const FixedVec2 GROUND_PROBE{Fixed{}, Fixed::FromInt(-2)};
const FixedVec2 DASH{Fixed::FromInt(3), Fixed::FromInt(-1)};

// An item is one character's query, so items per second compare directly between engines. The
// counter is the sum over the 20 characters of one pass. Call it after the loop, when the
// iteration count is final.
void Finish(benchmark::State& state, int64_t hits) {
  state.SetItemsProcessed(state.iterations() * CHARACTER_COUNT);
  state.counters["hits/iter"] =
      benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}

void BM_Overlap_Lattice(benchmark::State& state) {
  // Fetched before the loop, so that building the world on first use is not timed.
  const CollisionWorld2D& world = Lattice().World;
  std::array<Hit2D, 32> hits;
  int64_t total = 0;
  for (auto _ : state) {
    for (const Character& c : TheScene().Characters) {
      total +=
          world.Overlap(Shape2D::Box(OVERLAP_EXTENTS), {c.Position, Fixed{}}, ALL_LAYERS, DETAILED_ALL, hits)
              .Count;
    }
    benchmark::DoNotOptimize(hits);
  }
  Finish(state, total);
}

void BM_Overlap_Box2D(benchmark::State& state) {
  b2World& world = Box2D().World;
  b2PolygonShape box;
  box.SetAsBox(ToFloat(OVERLAP_EXTENTS.X), ToFloat(OVERLAP_EXTENTS.Y));
  int64_t total = 0;
  for (auto _ : state) {
    // The character's own body stands in the middle of the query box and is not filtered out, so
    // each query counts at least one hit.
    for (const Character& c : TheScene().Characters) {
      const b2Transform where(ToB2(c.Position), b2Rot(0.0f));
      b2AABB bounds;
      // QueryAABB takes bounds, not a shape, so these only choose the candidates; the callback
      // tests the box itself.
      box.ComputeAABB(&bounds, where, 0);
      Box2DOverlap callback(box, where);
      world.QueryAABB(&callback, bounds);
      total += callback.Hits;
    }
  }
  Finish(state, total);
}

void BM_LineAll_Lattice(benchmark::State& state) {
  const CollisionWorld2D& world = Lattice().World;
  std::array<Hit2D, 32> hits;
  int64_t total = 0;
  for (auto _ : state) {
    for (const Character& c : TheScene().Characters) {
      const FixedVec2 from = c.Position + FixedVec2{Fixed::FromInt(1), Fixed{}};
      total += world.LineCast(from, from + LEDGE_PROBE, ALL_LAYERS, DETAILED_ALL, hits).Count;
    }
    benchmark::DoNotOptimize(hits);
  }
  Finish(state, total);
}

void BM_LineAll_Box2D(benchmark::State& state) {
  b2World& world = Box2D().World;
  int64_t total = 0;
  for (auto _ : state) {
    for (const Character& c : TheScene().Characters) {
      const FixedVec2 from = c.Position + FixedVec2{Fixed::FromInt(1), Fixed{}};
      // A new callback per query, so its count starts at zero.
      Box2DRayAll callback;
      world.RayCast(&callback, ToB2(from), ToB2(from + LEDGE_PROBE));
      total += callback.Hits;
    }
  }
  Finish(state, total);
}

void BM_LineFirst_Lattice(benchmark::State& state) {
  const CollisionWorld2D& world = Lattice().World;
  int64_t total = 0;
  for (auto _ : state) {
    for (const Character& c : TheScene().Characters) {
      // From the character's feet, so that its own box is not where the line starts.
      const FixedVec2 from = c.Position - FixedVec2{Fixed{}, c.Extents.Y + Fixed::FromRaw(1)};
      Hit2D hit;
      total += world.LineCastFirst(from, from + GROUND_PROBE, ALL_LAYERS, DETAILED_ALL, &hit) ? 1 : 0;
      benchmark::DoNotOptimize(hit);
    }
  }
  Finish(state, total);
}

void BM_LineFirst_Box2D(benchmark::State& state) {
  b2World& world = Box2D().World;
  int64_t total = 0;
  for (auto _ : state) {
    for (const Character& c : TheScene().Characters) {
      // One raw unit (1/65536) below the bottom edge: a character at y = 10 starts the line at
      // about 9.24998 and ends it 2 lower.
      const FixedVec2 from = c.Position - FixedVec2{Fixed{}, c.Extents.Y + Fixed::FromRaw(1)};
      Box2DRayFirst callback;
      world.RayCast(&callback, ToB2(from), ToB2(from + GROUND_PROBE));
      total += callback.Found ? 1 : 0;
      benchmark::DoNotOptimize(callback.Point);
    }
  }
  Finish(state, total);
}

void BM_BoxCast_Lattice(benchmark::State& state) {
  const CollisionWorld2D& world = Lattice().World;
  int64_t total = 0;
  for (auto _ : state) {
    for (const Character& c : TheScene().Characters) {
      Hit2D hit;
      total += world.ShapeCastFirst(Shape2D::Box(c.Extents), {c.Position, Fixed{}}, DASH, ALL_LAYERS,
                                    DETAILED_ALL, &hit)
                   ? 1
                   : 0;
      benchmark::DoNotOptimize(hit);
    }
  }
  Finish(state, total);
}

void BM_BoxCast_Box2D(benchmark::State& state) {
  b2World& world = Box2D().World;
  int64_t total = 0;
  for (auto _ : state) {
    for (const Character& c : TheScene().Characters) {
      b2PolygonShape box;
      box.SetAsBox(ToFloat(c.Extents.X), ToFloat(c.Extents.Y));
      const b2Transform where(ToB2(c.Position), b2Rot(0.0f));
      const b2Vec2 move = ToB2(DASH);
      b2AABB bounds;
      box.ComputeAABB(&bounds, where, 0);
      b2AABB swept;
      // The union of the bounds at the start and the end of the move. Ignoring the skin, a
      // character at (100, 20) covers x 99.5 to 100.5 and y 19.25 to 20.75; the dash of (3, -1)
      // extends that to x 103.5 and y 18.25. Anything the box can touch on the way lies inside.
      swept.lowerBound = b2Min(bounds.lowerBound, bounds.lowerBound + move);
      swept.upperBound = b2Max(bounds.upperBound, bounds.upperBound + move);
      Box2DSweep callback(box, where, move);
      world.QueryAABB(&callback, swept);
      total += callback.Found ? 1 : 0;
      benchmark::DoNotOptimize(callback.Lambda);
    }
  }
  Finish(state, total);
}

// The per-tick preparation of the entity colliders, against moving Box2D's kinematic proxies. Every
// pass moves the characters by a raw unit, as Box2D's does, so that no world shape is kept from the pass
// before; the other entity colliders stand still, as they do in a tick.
void BM_PrepareEntities_Lattice(benchmark::State& state) {
  // A world of its own, so that the shared one keeps the entities the query benchmarks expect. It
  // has no statics, as only SetEntities is timed.
  CollisionWorld2D world;
  std::vector<EntityCollider2D> nudged = TheScene().Entities;
  for (size_t i = 0; i < nudged.size() && i < TheScene().Characters.size(); ++i)
    nudged[i].Transform.Position.X.Raw += 1;
  bool even = false;
  for (auto _ : state) {
    even = !even;
    // Both lists exist before the loop and differ by one raw unit in x, so each pass sees every
    // character moved since the pass before.
    world.SetEntities(even ? TheScene().Entities : nudged);
    benchmark::ClobberMemory();
  }
  Finish(state, 0);
}

void BM_PrepareEntities_Box2D(benchmark::State& state) {
  Box2DWorld& box2d = Box2D();
  float nudge = 0.0f;
  for (auto _ : state) {
    nudge = nudge == 0.0f ? 0.001f : 0.0f;  // a real move, so the broad phase updates its proxies
    for (size_t i = 0; i < box2d.Characters.size(); ++i) {
      // The offset is added to the scene's position, not the body's current one, so the nudges do
      // not add up over the passes.
      box2d.Characters[i]->SetTransform(ToB2(TheScene().Characters[i].Position) + b2Vec2(nudge, 0.0f), 0.0f);
    }
    benchmark::ClobberMemory();
  }
  Finish(state, 0);
}

// Benchmarks run in registration order by default. The Box2D preparation comes last because it
// moves bodies in the world that the Box2D queries share.
BENCHMARK(BM_Overlap_Lattice);
BENCHMARK(BM_Overlap_Box2D);
BENCHMARK(BM_LineAll_Lattice);
BENCHMARK(BM_LineAll_Box2D);
BENCHMARK(BM_LineFirst_Lattice);
BENCHMARK(BM_LineFirst_Box2D);
BENCHMARK(BM_BoxCast_Lattice);
BENCHMARK(BM_BoxCast_Box2D);
BENCHMARK(BM_PrepareEntities_Lattice);
BENCHMARK(BM_PrepareEntities_Box2D);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks("bench-physics", argc, argv);
}
