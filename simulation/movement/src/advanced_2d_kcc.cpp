/*
 * Drives a character through three states: walking or falling, jumping, and hanging on a ledge.
 * AddBroadPhaseQuery registers an enlarged box overlap and stores its index in the controller;
 * UpdateKCC later reads those hits, clears the last contact summary and hands them to the branch
 * for the current state, which pushes the character out and moves it. Move only shapes velocity
 * from input, using the Angle, Normal and IsGrounded found by UpdateKCC. Gravity is split between
 * them: Move applies it in MOVING, UpdateJumping in JUMPING, so a character needs both calls.
 */
#include "simulation/movement/advanced_2d_kcc.h"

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
namespace FixedConst = lattice::FixedConst;

namespace {

constexpr Fixed QUERY_MARGIN = Fixed::FromRaw(6553);    // the overlap box is 0.1 larger on every side
constexpr int64_t PUSH_OUT_MIN_RAW = 6554;              // penetrations below 0.1 are left alone
constexpr Fixed PUSH_OUT_KEEP = Fixed::FromRaw(6553);   // and 0.1 of a deeper one is kept
constexpr Fixed ALONG_TURN = Fixed::FromRaw(16470960);  // 80 pi, divided by 180 below: 80 degrees
constexpr Fixed WALL_ANGLE = Fixed::FromInt(91);        // degrees
constexpr Fixed LEDGE_REACH = Fixed::FromRaw(78643);    // 1.2 half widths ahead
constexpr Fixed SLOPE_MARGIN = Fixed::FromRaw(6553);
constexpr int64_t TOWARD_RAW = 65536;  // raw products at or above: moving toward
constexpr FixedVec2 DOWN{Fixed{}, FixedConst::MinusOne};
constexpr FixedVec2 UP{Fixed{}, FixedConst::One};

const CustomKCCConfig& ConfigOf(SimFrame& frame, const CustomKCC& kcc, EntityHandle entity) {
  const auto* config = frame.FindAsset<CustomKCCConfig>(kcc.Config);
  if (config == nullptr) {
    SimFrame::Fail("character (" + std::to_string(entity.Index) + ", " + std::to_string(entity.Version) +
                   ") has no controller config: CustomKCC.Config names no CustomKCCConfig asset");
  }
  return *config;
}

// Whole degrees between straight down and `direction`, halves to even.
Fixed AngleFromDown(FixedVec2 direction) {
  // A flat floor gives 0, a wall 90, a ceiling 180. Rounding matters at the limit: 49.6 becomes 50
  // and fails a test for less than 50.
  return FPMath::Round(FPMath::DegreesBetween(DOWN, direction));
}

void Integrate(CustomKCC& kcc, Transform2D& transform, Fixed dt) {
  transform.Position.Y += kcc.Velocity.Y * dt;
  transform.Position.X += kcc.Velocity.X * dt;
}

}  // namespace

int32_t Advanced2DKCC::AddBroadPhaseQuery(SimFrame& frame, const KCCFilter& filter,
                                          const CustomKCCConfig& config) const {
  const FixedVec2 centre = filter.Transform->Position + config.Offset;
  if (config.DrawDebug) {
    lattice::Physics2D::Debug(frame).Rectangle(centre, config.ShapeExtents * Fixed::FromInt(2),
                                               lattice::DebugColors::Green);
  }
  // With the default extents the half size grows from 0.35 by 0.45 to 0.45 by 0.55, so surfaces
  // the body merely touches are still reported.
  const lattice::Shape2D box =
      lattice::Shape2D::Box(config.ShapeExtents + FixedVec2{QUERY_MARGIN, QUERY_MARGIN});
  const int32_t index = lattice::Physics2D::Batch(frame).AddOverlap(
      box, Transform2D{centre, {}}, lattice::ALL_LAYERS, Options, MAIN_QUERY_HITS);
  if (index < 0) SimFrame::Fail("the tick's physics query batch is full");
  filter.KCC->QueryResult.BroadphaseQueryIndexPlusOne = index + 1;
  return index;
}

// Takes off at the speed that reaches JumpImpulse as a height, sqrt(2 * height * gravity). It
// checks neither ground nor state, so the caller decides whether a jump is allowed.
void Advanced2DKCC::Jump(SimFrame& frame, CustomKCC& kcc) const {
  const auto* config = frame.FindAsset<CustomKCCConfig>(kcc.Config);
  if (config == nullptr) SimFrame::Fail("a character without a controller config cannot jump");
  // Both raw values carry 16 fraction bits; shifting by 15 instead of 16 supplies the factor 2.
  // Height 2.5 and gravity 30 give the root of 150, about 12.25 units/s.
  const int64_t product = config->JumpImpulse.Raw * FPMath::Abs(config->Gravity.Y).Raw;
  kcc.Velocity.Y = FPMath::Sqrt(Fixed::FromRaw(product >> 15));
  kcc.State = KCCState::JUMPING;
  kcc.IsGrounded = false;
}

void Advanced2DKCC::Move(SimFrame& frame, EntityHandle entity, FixedVec2 direction, CustomKCC& kcc) const {
  const CustomKCCConfig& config = ConfigOf(frame, kcc, entity);
  const Fixed dt = frame.DeltaTime();
  const Fixed x = direction.X;
  const Fixed accel = kcc.IsGrounded ? config.Acceleration : config.AirAcceleration;
  const Fixed brake = kcc.IsGrounded ? config.Braking : config.AirBraking;
  // The limit is the controller's own MaxSpeed, not the config's, so a modifier such as
  // ApexTimeSystem can raise it for a while.
  const Fixed target = x.Raw != 0 ? x * kcc.MaxSpeed : Fixed{};
  const Fixed rate = (x.Raw != 0 ? accel : brake) * dt;
  kcc.InputSpeed = FPMath::MoveTowards(kcc.InputSpeed, target, rate);

  const QueryData& query = kcc.QueryResult;
  if (kcc.State == KCCState::MOVING) {
    const bool walkable = kcc.InputSpeed.Raw != 0 && query.Angle < config.SlopAngle;
    // Along the surface in the direction of motion, tilted 10 degrees into it (Normal points into it).
    const FixedVec2 along = FPMath::Rotate(query.Normal, (FPMath::Sign(kcc.InputSpeed) * ALONG_TURN) / 180);
    if (kcc.IsGrounded) {
      if (walkable) {
        // On a flat floor Normal is (0, -1), so running right at 6 units/s gives about (5.91,
        // -1.04); the downward share presses the character onto the ground.
        kcc.Velocity = FPMath::Normalize(along) * FPMath::Abs(kcc.InputSpeed);
      } else {
        kcc.Velocity.Y = FPMath::MoveTowards(kcc.Velocity.Y, Fixed{}, brake * dt);
        kcc.Velocity.X = FPMath::MoveTowards(kcc.Velocity.X, Fixed{}, brake * dt);
      }
    } else {
      kcc.Velocity.X = FPMath::MoveTowards(kcc.Velocity.X, walkable ? target : Fixed{}, rate);
      // A fall in MOVING uses twice the config's gravity: 60 units/s^2 by default, reaching 20
      // units/s from rest in a third of a second. UpdateMoving adds no gravity, so without this
      // step a walker would not start to fall.
      kcc.Velocity.Y = FPMath::MoveTowards(kcc.Velocity.Y, -config.MaxVerticalSpeed,
                                           Fixed::FromInt(2) * (FPMath::Abs(config.Gravity.Y) * dt));
    }
    if (config.DrawDebug) {
      const lattice::DebugDraw2D& debug = lattice::Physics2D::Debug(frame);
      if (const Transform2D* transform = frame.TryGet<Transform2D>(entity);
          transform != nullptr && debug.IsActive()) {
        debug.Ray(transform->Position, along * Fixed::FromInt(10), lattice::DebugColors::Yellow);
        debug.Ray(transform->Position, kcc.Velocity, lattice::DebugColors::Cyan);
      }
    }
  } else if (kcc.State == KCCState::JUMPING) {
    kcc.Velocity.X = FPMath::MoveTowards(kcc.Velocity.X, target, rate);
  }
  // GRABONEDGE: only InputSpeed follows the input.
}

void Advanced2DKCC::UpdateKCC(SimFrame& frame, const KCCFilter& filter) const {
  CustomKCC& kcc = *filter.KCC;
  QueryData& query = kcc.QueryResult;
  const CustomKCCConfig& config = ConfigOf(frame, kcc, filter.Entity);
  const std::span<const Hit2D> hits = lattice::Physics2D::Hits(frame, query.BroadPhaseQueryIndex());
  std::array<Hit2D, MAX_SORTED_CONTACTS> sorted;
  const std::span<const Hit2D> contacts = detail::SortByDistance(hits, filter.Transform->Position, sorted);

  // Cleared on each update because the branches only set these or add bits to them. Normal is not
  // cleared and keeps its last value until a contact or ray replaces it.
  kcc.IsGrounded = false;
  query.Angle = Fixed{};
  query.GroundStatus = 0;
  query.IsTouching = false;
  for (const Hit2D& hit : contacts) {
    if (hit.Entity != filter.Entity) query.IsTouching = true;  // triggers count
  }
  if (kcc.Velocity.X.Raw != 0) kcc.CharacterDirection = kcc.Velocity.X.Raw > 0 ? int8_t{1} : int8_t{-1};

  // Each branch reads State afresh: a grab found while moving or jumping hangs on in this same update,
  // a landing of the jump branch moves on the next tick.
  if (kcc.State == KCCState::MOVING) UpdateMoving(frame, filter, config, contacts);
  if (kcc.State == KCCState::JUMPING) UpdateJumping(frame, filter, config, contacts);
  if (kcc.State == KCCState::GRABONEDGE) UpdateGrabbing(frame, filter, contacts);
}

// The order matters: push-outs come first so that the rays start from the corrected position, and
// the slope and ledge checks may zero the velocity before Integrate uses it.
void Advanced2DKCC::UpdateMoving(SimFrame& frame, const KCCFilter& filter, const CustomKCCConfig& config,
                                 std::span<const Hit2D> contacts) const {
  CustomKCC& kcc = *filter.KCC;
  QueryData& query = kcc.QueryResult;
  Transform2D& transform = *filter.Transform;

  FixedVec2 lowest;  // (0, 0) counts as none
  for (const Hit2D& hit : contacts) {
    if (hit.Entity == filter.Entity) continue;
    if (lowest == FixedVec2{} || hit.Point.Y < lowest.Y) lowest = hit.Point;
    PushOutMesh(frame, filter, hit);
  }

  if (query.IsTouching) {
    Hit2D ground;
    const FixedVec2 position = transform.Position;
    // The direction is not normalised: 2 means twice the way to the lowest contact, so a point
    // 0.45 below gives a line of 0.9 that can cross the surface.
    if (TryRaycast(frame, position, lowest - position, Fixed::FromInt(2), ground, &config,
                   lattice::DebugColors::Green)) {
      query.Normal = -ground.Normal;
      query.Angle = AngleFromDown(query.Normal);
      kcc.IsGrounded = query.Angle < config.SlopAngle;
      frame.Signal(&ISignalKCCCallbacks::KCCCallbacks, filter.Entity, ground, true);
      DetectEdges(filter, lowest);
    }
    if (kcc.IsGrounded) {
      Hit2D forward;
      // The reach is three seconds of travel, 18 units at 6 units/s. At rest the line has no
      // length and the slope check is skipped.
      if (TryRaycast(frame, transform.Position, FixedVec2{kcc.Velocity.X, Fixed{}}, Fixed::FromInt(3),
                     forward, &config, lattice::DebugColors::Green)) {
        DetectSlopes(filter, config, forward);
      }
    } else {
      DetectLedges(frame, filter, config);
    }
    PreventTunnelling(frame, contacts, filter);
  } else {
    // A walker that touches nothing may not rise: upward speed left from running up a slope is cut
    // to 0 here.
    kcc.Velocity.Y = FPMath::Clamp(kcc.Velocity.Y, -config.MaxVerticalSpeed, Fixed{});
  }
  Integrate(kcc, transform, frame.DeltaTime());
}

void Advanced2DKCC::UpdateJumping(SimFrame& frame, const KCCFilter& filter, const CustomKCCConfig& config,
                                  std::span<const Hit2D> contacts) const {
  CustomKCC& kcc = *filter.KCC;
  QueryData& query = kcc.QueryResult;
  for (const Hit2D& hit : contacts) {
    if (hit.Entity == filter.Entity) continue;
    PushOutMesh(frame, filter, hit);
    query.Normal = -hit.Normal;
    query.Angle = AngleFromDown(query.Normal);
    // With the default limit of 50, angles from 51 to 91 count as a wall, and only when moving
    // into it; moving away keeps the horizontal speed.
    if (query.Angle <= WALL_ANGLE && query.Angle > config.SlopAngle &&
        FixedVec2::Dot(kcc.Velocity, query.Normal).Raw > 0) {
      kcc.InputSpeed = Fixed{};  // a wall
      kcc.Velocity.X = Fixed{};
    }
    // Triggers do not stop a rise, so a character can jump up through one and land on it coming
    // down.
    const bool headHit = hit.Normal.Y.Raw < 0 && kcc.Velocity.Y.Raw > 0 && !hit.IsTrigger;
    const bool landing = hit.Normal.Y.Raw > 0 && kcc.Velocity.Y.Raw < 0;  // triggers too
    if (headHit || landing) {
      kcc.Velocity.Y = Fixed{};
      kcc.State = KCCState::MOVING;
    }
  }
  // Also runs when a contact has just ended the jump, so that tick's gravity step starts from 0.
  // UpdateJumping leaves IsGrounded false even on a landing; UpdateMoving finds the ground later.
  kcc.Velocity.Y = FPMath::MoveTowards(kcc.Velocity.Y, -config.MaxVerticalSpeed,
                                       FPMath::Abs(config.Gravity.Y) * frame.DeltaTime());
  Hit2D landing;
  if (TryRaycast(frame, filter.Transform->Position, FPMath::Normalize(kcc.Velocity), FixedConst::One, landing,
                 nullptr, lattice::DebugColors::White)) {
    CheckTwoWayPlatform(frame, filter, landing);
  }
  DetectLedges(frame, filter, config);
  Integrate(kcc, *filter.Transform, frame.DeltaTime());
}

void Advanced2DKCC::UpdateGrabbing(SimFrame& frame, const KCCFilter& filter,
                                   std::span<const Hit2D> contacts) const {
  CustomKCC& kcc = *filter.KCC;
  for (const Hit2D& hit : contacts) {
    if (hit.Entity != filter.Entity) PushOutMesh(frame, filter, hit);
  }
  // Only Y is integrated, so X changes through push-outs alone. DetectLedges set Velocity.Y to 0,
  // and Move leaves velocity untouched in this state.
  filter.Transform->Position.Y += kcc.Velocity.Y * frame.DeltaTime();
  kcc.IsGrounded = true;  // hangs until a jump
}

void Advanced2DKCC::PushOutMesh(SimFrame& frame, const KCCFilter& filter, const Hit2D& hit) const {
  // Raised before the filter below, so listeners also hear of triggers and of contacts too shallow
  // to move the character.
  frame.Signal(&ISignalKCCCallbacks::KCCCallbacks, filter.Entity, hit, false);
  if (hit.IsTrigger || hit.Penetration.Raw < PUSH_OUT_MIN_RAW) return;
  // A penetration of 0.25 moves the character by 0.15. The 0.1 kept matches the margin of the
  // query box, so the next overlap can still find the surface.
  const Fixed depth = hit.Penetration - PUSH_OUT_KEEP;
  filter.Transform->Position.X += hit.Normal.X * depth;
  filter.Transform->Position.Y += hit.Normal.Y * depth;
}

bool Advanced2DKCC::TryRaycast(SimFrame& frame, FixedVec2 start, FixedVec2 direction, Fixed distance,
                               Hit2D& hit, const CustomKCCConfig* config, lattice::DebugColor colour) const {
  const FixedVec2 end = start + direction * distance;
  if (config != nullptr && config->DrawDebug) lattice::Physics2D::Debug(frame).Line(start, end, colour);
  if (end == start) return false;  // a line of no length enters nothing
  return lattice::Physics2D::World(frame).LineCastFirst(start, end, RAY_LAYERS, Options, &hit);
}

// Ends a falling jump up to one unit before the platform is reached, while a rising one stays
// JUMPING; Move then applies its doubled fall gravity.
void Advanced2DKCC::CheckTwoWayPlatform(SimFrame& frame, const KCCFilter& filter,
                                        const Hit2D& lineHit) const {
  CustomKCC& kcc = *filter.KCC;
  if (lineHit.Entity.IsNull() || !frame.Has<TwoWayPlatform>(lineHit.Entity)) return;
  if (kcc.State == KCCState::JUMPING && kcc.Velocity.Y.Raw < 0) kcc.State = KCCState::MOVING;
}

void Advanced2DKCC::DetectEdges(const KCCFilter& filter, FixedVec2 point) const {
  QueryData& query = filter.KCC->QueryResult;
  const FixedVec2 position = filter.Transform->Position;
  if (query.Normal.Y.Raw != -FixedConst::One.Raw || point.X == position.X) return;
  const FixedVec2 v = FPMath::Normalize(position - point);
  // With the centre at (0, 0) and the lowest contact at (-0.35, -0.45), v.X is about 0.61 and sets
  // bit 2; a contact at (-0.1, -0.45) gives 0.22 and sets both bits.
  if (v.X >= FixedConst::Half) {
    query.GroundStatus |= 2;
  } else if (v.X <= -FixedConst::Half) {
    query.GroundStatus |= 1;
  } else if (v.Y.Raw > 0) {
    query.GroundStatus |= 3;
  }
}

void Advanced2DKCC::DetectSlopes(const KCCFilter& filter, const CustomKCCConfig& config,
                                 const Hit2D& forwardLineHit) const {
  CustomKCC& kcc = *filter.KCC;
  const Fixed angle = AngleFromDown(-forwardLineHit.Normal);
  // The cotangent of the slope angle: how far ahead of the box the slope may start and still block it.
  const Fixed cotangent = FPMath::Tan(((Fixed::FromInt(90) - angle) * FixedConst::Pi) / 180);
  const Fixed distance = FPMath::Distance(filter.Transform->Position, forwardLineHit.Point);
  const lattice::Int128 toward = -(lattice::Int128{kcc.Velocity.X.Raw} * forwardLineHit.Normal.X.Raw);
  // For a 60 degree slope and half width 0.35 the cotangent is 0.577, so it blocks from about 0.65
  // away; for a vertical wall it is 0, leaving 0.45.
  if (angle >= config.SlopAngle &&
      distance - config.ShapeExtents.X - SLOPE_MARGIN <= config.ShapeExtents.X * cotangent &&
      toward >= TOWARD_RAW && kcc.IsGrounded) {
    // Clearing InputSpeed as well makes the next Move accelerate from 0 instead of restoring the
    // old speed at once.
    kcc.Velocity = {};  // too steep, and close
    kcc.InputSpeed = Fixed{};
  }
}

void Advanced2DKCC::DetectLedges(SimFrame& frame, const KCCFilter& filter,
                                 const CustomKCCConfig& config) const {
  CustomKCC& kcc = *filter.KCC;
  const Fixed reach = LEDGE_REACH * int64_t{kcc.CharacterDirection};
  // With default extents the line starts 0.42 ahead and 0.35 above the centre and ends 0.1 below
  // it, so only ledge tops within that band are found.
  const FixedVec2 start =
      filter.Transform->Position + (UP + FixedVec2{reach, Fixed{}}) * config.ShapeExtents.X;
  Hit2D hit;
  if (!TryRaycast(frame, start, DOWN, config.ShapeExtents.Y, hit, nullptr, lattice::DebugColors::White))
    return;
  if (hit.Normal.Y.Raw == FixedConst::One.Raw && kcc.Velocity.Y.Raw < 0 && !hit.IsTrigger) {
    kcc.Velocity.Y = Fixed{};
    kcc.State = KCCState::GRABONEDGE;
  }
  if (kcc.Velocity.Y.Raw == 0) kcc.QueryResult.GroundStatus |= 4;
}

}  // namespace game
