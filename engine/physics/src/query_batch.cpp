/*
 * Collects the queries of one tick, answers them together against a world and hands out the hits
 * by index. The order is Begin, the Add calls, Run, then Hits with the same tick. The queries
 * share one hit buffer of fixed size, in which each reserves its own slice when it is added.
 */
#include "engine/physics/query_batch.h"

namespace lattice {

// The hit buffer gets its full size now because Run writes straight into its slots. Negative sizes
// count as zero.
QueryBatch2D::QueryBatch2D(int32_t maxQueries_, int32_t maxHits)
    : hits(static_cast<size_t>(maxHits > 0 ? maxHits : 0)), maxQueries(maxQueries_ > 0 ? maxQueries_ : 0) {
  // Together with the limit in Add this keeps the records from being reallocated while queries are
  // added.
  queries.reserve(static_cast<size_t>(maxQueries));
}

// Indices handed out before this call no longer count, and the slots of earlier hits are free to
// be overwritten.
void QueryBatch2D::Begin(int32_t newTick) {
  tick = newTick;
  queries.clear();
  hitsUsed = 0;
}

QueryBatch2D::Query* QueryBatch2D::Add(Kind type, bool firstHitOnly, int32_t maxHits) {
  // A first-hit query takes one slot whatever maxHits says, even zero.
  const int32_t capacity = firstHitOnly ? 1 : maxHits;
  // A refused query reserves nothing. With 64 slots and 60 used, a request for 5 fails, but a
  // later one for 4 still fits. Subtracting the used slots avoids the overflow that adding a huge
  // capacity could cause.
  if (capacity <= 0 || static_cast<int32_t>(queries.size()) >= maxQueries ||
      capacity > static_cast<int32_t>(hits.size()) - hitsUsed) {
    return nullptr;
  }
  // Written in place: a query record is a few hundred bytes, and a tick registers a hundred or more.
  Query& stored = queries.emplace_back();
  stored.Type = type;
  stored.FirstHitOnly = firstHitOnly;
  stored.HitStart = hitsUsed;
  stored.HitCapacity = capacity;
  hitsUsed += capacity;
  return &stored;
}

// A refused query becomes -1, which Hits rejects as out of range.
int32_t QueryBatch2D::IndexOf(const Query* query) const {
  return query == nullptr ? -1 : static_cast<int32_t>(query - queries.data());
}

int32_t QueryBatch2D::AddOverlap(const Shape2D& shape, const Transform2D& pose, uint32_t layerMask,
                                 uint32_t options, int32_t maxHits) {
  Query* query = Add(Kind::Overlap, false, maxHits);
  if (query != nullptr) {
    query->Shape = shape;
    query->Pose = pose;
    query->LayerMask = layerMask;
    query->Options = options;
  }
  return IndexOf(query);
}

int32_t QueryBatch2D::AddLineCast(FixedVec2 from, FixedVec2 to, uint32_t layerMask, uint32_t options,
                                  bool firstHitOnly, int32_t maxHits) {
  Query* query = Add(Kind::Line, firstHitOnly, maxHits);
  if (query != nullptr) {
    query->Pose.Position = from;
    // Kept as an offset, from which Run rebuilds the end point. Shape is not set, since Run does
    // not read it for lines.
    query->Translation = to - from;
    query->LayerMask = layerMask;
    query->Options = options;
  }
  return IndexOf(query);
}

int32_t QueryBatch2D::AddShapeCast(const Shape2D& shape, const Transform2D& pose, FixedVec2 translation,
                                   uint32_t layerMask, uint32_t options, bool firstHitOnly, int32_t maxHits) {
  Query* query = Add(Kind::Shape, firstHitOnly, maxHits);
  if (query != nullptr) {
    query->Shape = shape;
    query->Pose = pose;
    query->Translation = translation;
    query->LayerMask = layerMask;
    query->Options = options;
  }
  return IndexOf(query);
}

void QueryBatch2D::Run(const CollisionWorld2D& world) {
  for (Query& query : queries) {
    const std::span<Hit2D> out(hits.data() + query.HitStart, static_cast<size_t>(query.HitCapacity));
    const FixedVec2 from = query.Pose.Position;
    switch (query.Type) {
      case Kind::Overlap:
        query.Result = world.Overlap(query.Shape, query.Pose, query.LayerMask, query.Options, out);
        break;
      case Kind::Line:
        if (query.FirstHitOnly) {
          // The first slot exists because Add refuses a capacity below one.
          const bool any =
              world.LineCastFirst(from, from + query.Translation, query.LayerMask, query.Options, &out[0]);
          // Found and Count are both one at most here, even if more colliders lie on the path.
          query.Result = {any ? 1 : 0, any ? 1 : 0};
        } else {
          query.Result = world.LineCast(from, from + query.Translation, query.LayerMask, query.Options, out);
        }
        break;
      case Kind::Shape:
        if (query.FirstHitOnly) {
          const bool any = world.ShapeCastFirst(query.Shape, query.Pose, query.Translation, query.LayerMask,
                                                query.Options, &out[0]);
          query.Result = {any ? 1 : 0, any ? 1 : 0};
        } else {
          query.Result = world.ShapeCast(query.Shape, query.Pose, query.Translation, query.LayerMask,
                                         query.Options, out);
        }
        break;
    }
    query.Answered = true;
  }
}

// A different tick or an index out of range returns the result as constructed, so an index kept
// from an earlier tick cannot read the hits of a newer query.
QueryHits2D QueryBatch2D::Hits(int32_t index, int32_t readingTick) const {
  QueryHits2D result;
  if (readingTick != tick || index < 0 || index >= static_cast<int32_t>(queries.size())) return result;
  const Query& query = queries[static_cast<size_t>(index)];
  // Told apart from a query that ran and found nothing, which gives Ok with no hits.
  if (!query.Answered) {
    result.Status = QueryStatus::NotAnswered;
    return result;
  }
  result.Status = QueryStatus::Ok;
  // Covers only the filled part of the slice. It is a view into the shared buffer, so a later Run
  // can change what it shows.
  result.Hits = {hits.data() + query.HitStart, static_cast<size_t>(query.Result.Count)};
  result.Truncated = query.Result.Truncated();
  return result;
}

}  // namespace lattice
