/*
 * Moves a box-shaped character by overlap contacts instead of a rigid body. AddBroadPhaseQuery
 * must run first in a tick, since UpdateKCC reads the hits through the indices it stored, then
 * pushes the box out, works out the ground state and integrates the velocity. Jump and Move change
 * only the velocity, relying on the IsGrounded and Angle that the latest UpdateKCC left in the
 * component.
 */
#include "simulation/movement/simple_2d_kcc.h"

#include <algorithm>
#include <array>

#include "engine/fixed/fixed_math.h"
#include "engine/fixed/int128.h"
#include "engine/physics/frame/physics_frame.h"
#include "simulation/movement/detail/contact_order.h"

namespace game {

using lattice::EntityHandle;
using lattice::Hit2D;
using lattice::SimFrame;
using lattice::Transform2D;
namespace FPMath = lattice::FPMath;
namespace QueryOptions = lattice::QueryOptions;

namespace {

constexpr uint32_t EVERY_KIND = QueryOptions::HIT_ALL;
constexpr uint32_t DETAILED = QueryOptions::HIT_ALL | QueryOptions::COMPUTE_DETAILED_INFO;
constexpr Fixed STACKING_DROP = Fixed::FromRaw(6553);      // the stacking box sits 0.09999 lower
constexpr Fixed PUSH_OUT = Fixed::FromRaw(58983);          // 0.9 of the penetration
constexpr int64_t FLAT_NORMAL_Y_RAW = 6552;                // |normal.Y| at or below: push horizontally only
constexpr int64_t EDGE_NORMAL_Y_RAW = 64881;               // 0.99: a flat-ground contact
constexpr int64_t EDGE_SIDE_X_RAW = 45874;                 // 0.7
constexpr Fixed ANGLE_HYSTERESIS = Fixed::FromRaw(66192);  // 1.01 degrees
constexpr Fixed WALL_ANGLE = Fixed::FromRaw(5963776);      // 91 degrees
constexpr Fixed CEILING_ANGLE = Fixed::FromRaw(8847360);   // 135 degrees
constexpr int64_t DEAD_ZONE_RAW = 6552;
constexpr int64_t MOVE_THRESHOLD_RAW = 6554;         // 0.1
constexpr Fixed RIDE_SHARE = Fixed::FromRaw(49152);  // 0.75
// About 0.9, so a direction counts as along an axis when it is within roughly 26 degrees of it.
constexpr int64_t WALL_PAIR_RAW = 58984;

const CustomKCCConfig& ConfigOf(SimFrame& frame, const CustomKCC& kcc, EntityHandle entity) {
  const auto* config = frame.FindAsset<CustomKCCConfig>(kcc.Config);
  if (config == nullptr) {
    SimFrame::Fail("character (" + std::to_string(entity.Index) + ", " + std::to_string(entity.Version) +
                   ") has no controller config: CustomKCC.Config names no CustomKCCConfig asset");
  }
  return *config;
}

lattice::Shape2D Box(FixedVec2 halfExtents) {
  return lattice::Shape2D::Box(halfExtents);
}

// A negative index must stop here: callers add one before storing it, and -1 would become an
// ordinary looking 0.
int32_t Register(int32_t index) {
  if (index < 0) SimFrame::Fail("the tick's physics query batch is full");
  return index;
}

bool IsCharacter(SimFrame& frame, EntityHandle entity) {
  return !entity.IsNull() && frame.Has<PlayerLink>(entity);
}

}  // namespace

int32_t Simple2DKCC::AddBroadPhaseQuery(SimFrame& frame, const KCCFilter& filter,
                                        const CustomKCCConfig& config) const {
  CustomKCC& kcc = *filter.KCC;
  QueryData& query = kcc.QueryResult;
  const FixedVec2 centre = filter.Transform->Position + config.Offset;
  const lattice::Shape2D box = Box(config.ShapeExtents);
  if (config.DrawDebug) {
    lattice::DebugDraw2D& debug = lattice::Physics2D::Debug(frame);
    if (debug.IsActive()) debug.Shape(box, Transform2D{centre, {}}, lattice::DebugColors::Green);
  }
  lattice::QueryBatch2D& batch = lattice::Physics2D::Batch(frame);
  const int32_t main = Register(
      batch.AddOverlap(box, Transform2D{centre, {}}, lattice::ALL_LAYERS, DETAILED, MAIN_QUERY_HITS));
  // Indices are stored plus one, so query 0 becomes 1 and a zeroed field never points at it.
  query.BroadphaseQueryIndexPlusOne = main + 1;
  // The slightly lower box finds a character just underneath that the main box no longer overlaps.
  query.PlayerStackingQueryDetectionIndexPlusOne =
      Register(batch.AddOverlap(box, Transform2D{centre - FixedVec2{Fixed{}, STACKING_DROP}, {}},
                                lattice::ALL_LAYERS, DETAILED, MAIN_QUERY_HITS)) +
      1;
  // Look-ahead for active bots only; for other characters these four fields keep their old values.
  if (filter.BotData != nullptr && filter.BotData->IsActive) {
    const Fixed s = filter.BotData->XDirection;
    const Fixed half = config.ShapeExtents.X;
    // With a half width of 0.5 and XDirection 1 this ray starts 1 unit ahead of the centre and
    // reaches 2 down; the ledge ray starts 2.5 ahead and reaches 50 down.
    const FixedVec2 ground = centre + FixedVec2{(half + lattice::FixedConst::Half) * s, Fixed{}};
    query.ForwardGroundDetectionQueryIndexPlusOne =
        Register(batch.AddLineCast(ground, ground + FixedVec2{Fixed{}, Fixed::FromInt(-2)},
                                   lattice::ALL_LAYERS, EVERY_KIND, false, LOOKAHEAD_QUERY_HITS)) +
        1;
    const FixedVec2 ledge = centre + FixedVec2{(half + Fixed::FromInt(2)) * s, Fixed{}};
    query.JumpLedgeDetectionQueryIndexPlusOne =
        Register(batch.AddLineCast(ledge, ledge + FixedVec2{Fixed{}, Fixed::FromInt(-50)},
                                   lattice::ALL_LAYERS, EVERY_KIND, false, LOOKAHEAD_QUERY_HITS)) +
        1;
    // Half extents of 0.25 give a box 0.5 wide, centred on the leading side and raised so that its
    // bottom lies at the centre's height.
    const FixedVec2 quarter{Fixed::FromRaw(16384), Fixed::FromRaw(16384)};
    query.ForwardObstacleDetectionQueryIndexPlusOne =
        Register(batch.AddOverlap(Box(quarter), Transform2D{centre + FixedVec2{half * s, quarter.Y}, {}},
                                  lattice::ALL_LAYERS, DETAILED, LOOKAHEAD_QUERY_HITS)) +
        1;
    query.JumpGroundDetectionQueryIndexPlusOne =
        Register(batch.AddLineCast(centre, centre + FixedVec2{Fixed{}, Fixed::FromInt(-50)},
                                   lattice::ALL_LAYERS, EVERY_KIND, false, LOOKAHEAD_QUERY_HITS)) +
        1;
  }
  return main;
}

void Simple2DKCC::Jump(SimFrame& frame, CustomKCC& kcc) const {
  const auto* config = frame.FindAsset<CustomKCCConfig>(kcc.Config);
  if (config == nullptr) SimFrame::Fail("a character without a controller config cannot jump");
  // The take-off speed is sqrt(2 * JumpImpulse * |gravity|). The raw product has 32 fraction bits;
  // shifting by 15 instead of 16 supplies the factor 2. JumpImpulse 2 and gravity -9 give sqrt(36)
  // = 6, which rises 2 units under that gravity alone.
  const int64_t product = config->JumpImpulse.Raw * FPMath::Abs(config->Gravity.Y).Raw;
  // Overwrites the vertical speed, so a jump during a fall is as strong as one from rest.
  kcc.Velocity.Y = FPMath::Sqrt(Fixed::FromRaw(product >> 15));
}

void Simple2DKCC::Move(SimFrame& frame, EntityHandle entity, FixedVec2 direction, CustomKCC& kcc) const {
  const CustomKCCConfig& config = ConfigOf(frame, kcc, entity);
  const Fixed dt = frame.DeltaTime();
  Fixed target, rate;
  // Input below about 0.1 counts as released and brakes toward zero.
  if (FPMath::Abs(direction.X).Raw < MOVE_THRESHOLD_RAW) {
    target = Fixed{};
    rate = (kcc.IsGrounded ? config.Braking : config.AirBraking) * dt;
  } else {
    // With no vertical part, normalizing turns an input of 0.5 into 1, so a half-tilted stick
    // still aims for full MaxSpeed.
    target = FPMath::Normalize(direction).X * kcc.MaxSpeed;
    rate = (kcc.IsGrounded ? config.Acceleration : config.AirAcceleration) * dt;
  }
  kcc.Velocity.X = FPMath::MoveTowards(kcc.Velocity.X, target, rate);
  if (kcc.Velocity.Y.Raw > 0 && !kcc.IsGrounded) {
    // Angle is measured from straight down: floor 0, wall 90, ceiling 180.
    if (kcc.QueryResult.Angle > CEILING_ANGLE) kcc.Velocity.Y = Fixed{};  // the head hit a ceiling
  } else if (kcc.Velocity.Y.Raw < 0) {
    kcc.Velocity.Y = FPMath::Max(kcc.Velocity.Y, -config.MaxVerticalSpeed);
  }
}

// Stops horizontal motion in a corner, where one contact lies mostly above or below and the other
// beside. The chosen direction points from the side contact to the character: with a wall on the
// right it is (-1, 0), so velocity (3, 0) is stopped and (-3, 0) may leave.
void Simple2DKCC::StopMovementOnWall(const Hit2D& hit1, const Hit2D& hit2, const KCCFilter& filter) const {
  const FixedVec2 position = filter.Transform->Position;
  const FixedVec2 dirA = FPMath::Normalize(position - hit1.Point);
  const FixedVec2 dirB = FPMath::Normalize(position - hit2.Point);
  FixedVec2 side;
  if (FPMath::Abs(dirA.Y).Raw >= WALL_PAIR_RAW && FPMath::Abs(dirB.X).Raw >= WALL_PAIR_RAW) {
    side = dirB;  // hit1 below or above, hit2 beside
  } else if (FPMath::Abs(dirB.Y).Raw >= WALL_PAIR_RAW - 1 && FPMath::Abs(dirA.X).Raw >= WALL_PAIR_RAW) {
    side = dirA;
  } else {
    return;
  }
  if (FixedVec2::Dot(filter.KCC->Velocity, side).Raw <= 0) filter.KCC->Velocity.X = Fixed{};
}

void Simple2DKCC::UpdateKCC(SimFrame& frame, const KCCFilter& filter) const {
  CustomKCC& kcc = *filter.KCC;
  QueryData& query = kcc.QueryResult;
  const EntityHandle own = filter.Entity;
  const CustomKCCConfig& config = ConfigOf(frame, kcc, own);
  Transform2D& transform = *filter.Transform;
  const Fixed dt = frame.DeltaTime();

  // 1. This tick's contacts.
  query.GroundStatus = 0;
  // The contact pass only raises this flag and adds bits to GroundStatus, so both must start
  // cleared each tick.
  query.IsDynamic = false;
  const Input& input = *InputHelper::GetInput(frame, *filter.Link, own);
  const std::span<const Hit2D> main = lattice::Physics2D::Hits(frame, query.BroadPhaseQueryIndex());
  const std::span<const Hit2D> stacking =
      lattice::Physics2D::Hits(frame, query.PlayerStackingQueryDetectionIndex());

  // 2. Standing on characters.
  bool onCharacter = false;
  // Sums the velocities of all characters stood on; step 15 uses it.
  FixedVec2 carry;
  for (const Hit2D& hit : stacking) {
    if (hit.Entity == own || hit.IsTrigger) continue;
    if (!IsCharacter(frame, hit.Entity)) continue;
    const Agent* agent = frame.TryGet<Agent>(hit.Entity);
    const Transform2D* other = frame.TryGet<Transform2D>(hit.Entity);
    // Only a living character whose centre is no higher than this one's can carry it.
    if (agent == nullptr || other == nullptr || !agent->IsAlive() || other->Position.Y > transform.Position.Y)
      continue;
    if (const CustomKCC* otherKcc = frame.TryGet<CustomKCC>(hit.Entity)) carry += otherKcc->Velocity;
    onCharacter = true;
  }

  // 3. Nearest contacts first; ties keep the physics order (static colliders by index, then entities).
  std::array<Hit2D, MAX_SORTED_CONTACTS> sorted;
  // The array must outlive the span and the wall pointers taken from it. The order is fixed by the
  // position before any push-out.
  const std::span<const Hit2D> contacts = detail::SortByDistance(main, transform.Position, sorted);

  // 4. The wall pair: the first two contacts that are not characters.
  const Hit2D* wall[2] = {nullptr, nullptr};
  int walls = 0;
  for (const Hit2D& hit : contacts) {
    // The own collider is skipped as well, because this character has a PlayerLink.
    if (IsCharacter(frame, hit.Entity)) continue;
    wall[walls++] = &hit;
    if (walls == 2) break;
  }

  // 5. The contact pass.
  FixedVec2 sum;
  for (const Hit2D& hit : contacts) {
    if (hit.Entity == own) continue;
    if (!hit.IsStatic()) query.IsDynamic = true;
    // Dead agents neither push nor signal here, though they have already set IsDynamic.
    if (const Agent* agent = frame.TryGet<Agent>(hit.Entity); agent != nullptr && !agent->IsAlive()) continue;
    // Sent before the trigger test so that listeners hear about triggers too. A listener may
    // change this character's velocity, as PushSystem does, and the rest of the step works with
    // the new value.
    frame.Signal(&ISignalKCCCallbacks::KCCCallbacks, own, hit, false);
    if (hit.IsTrigger) continue;
    if (IsCharacter(frame, hit.Entity)) {
      const Transform2D* other = frame.TryGet<Transform2D>(hit.Entity);
      // A character whose centre is above the top of this box does not push it. With a half height
      // of 0.5, one that is 0.6 higher is ignored and one 0.4 higher still pushes.
      if (other != nullptr && other->Position.Y > transform.Position.Y + config.ShapeExtents.Y) continue;
    }
    // A penetration of 0.1 moves the box by 0.09. The remaining overlap matters because grounding
    // below needs a contact.
    const Fixed push = hit.Penetration * PUSH_OUT;
    Fixed ny = -hit.Normal.Y;
    // Nearly vertical surfaces push purely sideways, so a wall neither lifts the character nor
    // tilts the summed angle.
    if (hit.Normal.X.Raw != 0 && FPMath::Abs(hit.Normal.Y).Raw <= FLAT_NORMAL_Y_RAW) ny = Fixed{};
    // The two minus signs cancel: the box moves along the hit normal, away from the surface.
    transform.Position.X = transform.Position.X - ((-hit.Normal.X) * push);
    transform.Position.Y = transform.Position.Y - (ny * push);
    if (walls == 2 && !input.Push.IsDown()) StopMovementOnWall(*wall[0], *wall[1], filter);
    sum.X -= hit.Normal.X;
    sum.Y += ny;
    if (hit.Normal.Y.Raw >= EDGE_NORMAL_Y_RAW) {
      // Points from the contact to the centre, so a positive X means ground under the left part. A
      // contact 0.4 left and 0.5 below gives about (0.62, 0.78) and sets bit 2; one on the right
      // sets bit 1. Both sides, or a contact near the middle, give 3.
      const FixedVec2 v = FPMath::Normalize(transform.Position - hit.Point);
      if (FPMath::Abs(v.X).Raw <= EDGE_SIDE_X_RAW) {
        if (v.X >= lattice::FixedConst::Half) {
          query.GroundStatus |= 2;
        } else if (v.X <= -lattice::FixedConst::Half) {
          query.GroundStatus |= 1;
        } else if (v.Y.Raw > 0) {
          query.GroundStatus |= 3;
        }
      }
    }
  }

  // 6. Squeeze guard.
  PreventTunnelling(frame, contacts, filter);

  // 7. Contact summary, with a hysteresis on the angle.
  const FixedVec2 direction = FPMath::Normalize(sum);
  // The sum was built from negated hit normals, so this points into the surface; standing on a
  // floor gives (0, -1).
  query.Normal = direction;
  const Fixed angle =
      sum == FixedVec2{}
          ? Fixed{}
          : FPMath::Round(FPMath::DegreesBetween(FixedVec2{Fixed{}, -lattice::FixedConst::One}, direction));
  // Rounded angles that differ by one degree are ignored: a stored 45 stays at 46 and changes at
  // 47. Without contacts the angle is 0 like on a flat floor, and IsTouching tells the two apart.
  if (FPMath::Abs(angle - query.Angle) >= ANGLE_HYSTERESIS) query.Angle = angle;

  // 8. Grounded.
  query.IsTouching = sum != FixedVec2{};
  // Standing on a character grounds at any angle, but still needs a contact from the main query.
  kcc.IsGrounded = query.IsTouching && (query.Angle < config.SlopAngle || onCharacter);

  // 9. Stop against a wall in the air.
  if (!kcc.IsGrounded && query.Angle <= WALL_ANGLE && FixedVec2::Dot(kcc.Velocity, query.Normal).Raw > 0) {
    // A positive dot product means moving into the surface, since Normal points that way. The
    // angle limit leaves ceilings to Move.
    kcc.InputSpeed = Fixed{};
    kcc.Velocity.X = Fixed{};
  }

  // 10. Gravity.
  if (!kcc.IsGrounded) {
    // Uses only the size of gravity and cannot pass the fall limit, however long the fall.
    kcc.Velocity.Y =
        FPMath::MoveTowards(kcc.Velocity.Y, -config.MaxVerticalSpeed, FPMath::Abs(config.Gravity.Y) * dt);
  } else if (kcc.Velocity.Y.Raw < 0) {
    // Only downward speed is removed. A jump made while the box still overlaps the floor keeps its
    // upward speed.
    kcc.Velocity.Y = Fixed{};
  }

  // 11. Dead zone.
  if (FPMath::Abs(kcc.Velocity.X).Raw <= DEAD_ZONE_RAW) kcc.Velocity.X = Fixed{};
  // Gravity must add more than about 0.1 per tick, or a fall from rest would be erased here each
  // time.
  if (FPMath::Abs(kcc.Velocity.Y).Raw <= DEAD_ZONE_RAW) kcc.Velocity.Y = Fixed{};

  // 12. Sweep fast motion.
  if (config.CCDVelocityThreshold.has_value()) {
    // Without a threshold the sweep is off; with one, only faster motion pays for it.
    const Fixed speed = FPMath::Sqrt(kcc.Velocity.Y * kcc.Velocity.Y + kcc.Velocity.X * kcc.Velocity.X);
    if (speed > *config.CCDVelocityThreshold) {
      Hit2D hit;
      const lattice::CollisionWorld2D& world = lattice::Physics2D::World(frame);
      // Sweeps this tick's displacement from the position already pushed out of contacts.
      if (world.ShapeCastFirst(Box(config.ShapeExtents), Transform2D{transform.Position + config.Offset, {}},
                               kcc.Velocity * dt, lattice::ALL_LAYERS, DETAILED, &hit)) {
        transform.Position = hit.Point + hit.Normal * (config.ShapeExtents.Y >> 1);
        // With the velocity cleared, step 14 adds no motion to the corrected position.
        kcc.Velocity = {};
        // Sent after the correction; DashSystem uses it to end a running dash, which would
        // otherwise set the speed again.
        frame.Signal(&ISignalOnKCCTunnelingCorrection::OnKCCTunnelingCorrection, own);
      }
    }
  }

  // 13. Triggers hear about the contact once more.
  for (const Hit2D& hit : contacts) {
    // Dead agents are not filtered here, so a trigger on one is signalled only this time, while
    // other triggers are signalled twice per tick.
    if (hit.Entity != own && hit.IsTrigger) frame.Signal(&ISignalKCCCallbacks::KCCCallbacks, own, hit, false);
  }

  // 14. Integrate.
  transform.Position.Y += kcc.Velocity.Y * dt;
  transform.Position.X += kcc.Velocity.X * dt;

  // 15. Ride a character below.
  if (onCharacter) {
    // Only upward motion is passed on; when the carrier sinks, gravity brings the rider down.
    if (carry.Y.Raw > 0) transform.Position.Y += FPMath::Min(config.MaxVerticalSpeed, carry.Y) * dt;
    // With MaxSpeed 5, a carrier at 4 moves the rider at 3 units/s and one at 8 at 3.75. The
    // position changes and not the velocity, so the ride leaves no momentum.
    transform.Position.X += (FPMath::Min(config.MaxSpeed, carry.X) * dt) * RIDE_SHARE;
  }
}

}  // namespace game
