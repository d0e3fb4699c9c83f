// Broad-phase queries registered during a tick (before the physics step), answered together by the
// physics step, and read by index for the rest of that tick. Capacities are fixed at construction:
// each query reserves room for its own maximum number of contacts when it is registered, so answering
// allocates nothing. An index is only valid in the tick that registered it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/physics/collision_world.h"

namespace lattice {

enum class QueryStatus {
  Ok,
  StaleIndex,   // the index was not registered in this tick (or not at all)
  NotAnswered,  // registered, but the physics step has not answered it yet
};

struct QueryHits2D {
  QueryStatus Status = QueryStatus::StaleIndex;
  std::span<const Hit2D> Hits;  // nearest first for casts; by collider for overlaps
  bool Truncated = false;       // more contacts matched than the query reserved

  bool Ok() const { return Status == QueryStatus::Ok; }
};

class QueryBatch2D {
 public:
  static constexpr int32_t DEFAULT_MAX_HITS = 16;

  QueryBatch2D(int32_t maxQueries, int32_t maxHits);

  // Forgets the previous tick's queries; indexes start again at 0.
  void Begin(int32_t tick);
  int32_t Tick() const { return tick; }
  int32_t RegisteredCount() const { return static_cast<int32_t>(queries.size()); }

  // Each returns the query's index, or -1 when the batch has no room left (queries or contacts).
  int32_t AddOverlap(const Shape2D& shape, const Transform2D& pose, uint32_t layerMask, uint32_t options,
                     int32_t maxHits = DEFAULT_MAX_HITS);
  int32_t AddLineCast(FixedVec2 from, FixedVec2 to, uint32_t layerMask, uint32_t options, bool firstHitOnly,
                      int32_t maxHits = DEFAULT_MAX_HITS);
  int32_t AddShapeCast(const Shape2D& shape, const Transform2D& pose, FixedVec2 translation,
                       uint32_t layerMask, uint32_t options, bool firstHitOnly,
                       int32_t maxHits = DEFAULT_MAX_HITS);

  // Answers every query registered since Begin, in registration order.
  void Run(const CollisionWorld2D& world);

  // The contacts of query `index`, checked against the tick that reads them.
  QueryHits2D Hits(int32_t index, int32_t readingTick) const;

 private:
  enum class Kind : int32_t { Overlap, Line, Shape };
  struct Query {
    Kind Type = Kind::Overlap;
    Shape2D Shape;
    Transform2D Pose;
    FixedVec2 Translation;  // casts; a line's end minus its start
    uint32_t LayerMask = 0;
    uint32_t Options = 0;
    bool FirstHitOnly = false;
    bool Answered = false;
    int32_t HitStart = 0;
    int32_t HitCapacity = 0;
    QueryCount Result;
  };

  // A new query's record, or null when the batch is full.
  Query* Add(Kind type, bool firstHitOnly, int32_t maxHits);
  int32_t IndexOf(const Query* query) const;

  std::vector<Query> queries;
  std::vector<Hit2D> hits;
  int32_t maxQueries = 0;
  int32_t hitsUsed = 0;
  int32_t tick = -1;
};

}  // namespace lattice
