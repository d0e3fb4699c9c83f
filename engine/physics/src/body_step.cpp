/*
 * Advances bodies by one tick: forces become velocity, the shape is swept along the motion and
 * slides on what it meets, and remaining overlaps are pushed out. Bodies are handled one after
 * another, each writing its final pose to the world before the next starts. They collide with
 * static and kinematic colliders but not with each other.
 */
#include "engine/physics/body_step.h"

#include "engine/fixed/fixed_math.h"
#include "engine/fixed/int128.h"
#include "engine/physics/detail/world_shape.h"

namespace lattice {
namespace {

constexpr Fixed SUPPORT_NORMAL_Y = Fixed::FromRaw(45875);  // 0.7: a contact this flat holds the body up
constexpr int MAX_BODY_CONTACTS = 8;

// Expects a unit normal pointing toward the body. A normal of (0.6, 0.8) counts as ground and
// (0.8, 0.6) as wall; the limit is a slope of about 45 degrees.
uint32_t Classify(FixedVec2 normal) {
  if (normal.Y >= SUPPORT_NORMAL_Y) return BodyContacts::GROUND;
  if (normal.Y <= -SUPPORT_NORMAL_Y) return BodyContacts::CEILING;
  return BodyContacts::WALL;
}

// v * fraction, rounded toward zero so that a move never passes the contact.
FixedVec2 PartOf(FixedVec2 v, Fixed fraction) {
  // Division truncates for both signs: at half, raw 5 gives 2 and raw -5 gives -2, where a shift
  // would give -3.
  return {
      Fixed::FromRaw(static_cast<int64_t>((static_cast<Int128>(v.X.Raw) * fraction.Raw) / Fixed::ONE_RAW)),
      Fixed::FromRaw(static_cast<int64_t>((static_cast<Int128>(v.Y.Raw) * fraction.Raw) / Fixed::ONE_RAW))};
}

// Removes the part of v that points into a surface with the given normal.
FixedVec2 WithoutInward(FixedVec2 v, FixedVec2 normal) {
  const Fixed into = FixedVec2::Dot(v, normal);
  // For v = (3, -4) and normal (0, 1), into is -4 and the result is (3, 0). A v already leaving
  // the surface is unchanged.
  return into.Raw < 0 ? v - normal * into : v;
}

FixedVec2 Integrate(PhysicsBody2D& body, const BodyStepSettings2D& settings) {
  const Fixed dt = settings.DeltaTime;
  FixedVec2 velocity = body.Velocity;
  if (body.Mass.Raw > 0) {
    velocity += body.Impulse / body.Mass;
    velocity += (body.Force / body.Mass) * dt;
  }
  // Cleared even for a body without mass, so nothing piles up for a later tick.
  body.Impulse = {};
  body.Force = {};
  if ((body.Flags & BodyFlags::IGNORE_GRAVITY) == 0) velocity += settings.Gravity * body.GravityScale * dt;
  if (body.Drag.Raw > 0)
    velocity = velocity * (FixedConst::One - FPMath::Min(FixedConst::One, body.Drag * dt));
  // Frozen axes come last, so no term above can leave speed on them.
  if ((body.Flags & BodyFlags::FREEZE_X) != 0) velocity.X = Fixed{};
  if ((body.Flags & BodyFlags::FREEZE_Y) != 0) velocity.Y = Fixed{};
  return velocity;
}

void StepBody(CollisionWorld2D& world, const BodyRef2D& ref, const BodyStepSettings2D& settings) {
  PhysicsBody2D& body = *ref.Body;
  Transform2D& transform = *ref.Transform;
  // Returns before Integrate, so a disabled body keeps its pending force and impulse, and its old
  // contacts.
  if ((body.Flags & BodyFlags::DISABLED) != 0) return;
  FixedVec2 velocity = Integrate(body, settings);
  body.Contacts = 0;
  FixedVec2 remaining = velocity * settings.DeltaTime;

  const Collider2D* collider = ref.Collider;
  const bool solid = collider != nullptr && !collider->IsDisabled && !collider->IsTrigger &&
                     ValidateShape(collider->Shape) == ShapeError::None;
  if (!solid) {
    transform.Position += remaining;
    body.Velocity = velocity;
    if (ref.WorldIndex >= 0) world.MoveEntity(ref.WorldIndex, transform);
    return;
  }

  // The body is itself a dynamic collider, so leaving out HIT_DYNAMICS also keeps it from hitting
  // itself.
  const uint32_t options = QueryOptions::HIT_STATICS | QueryOptions::HIT_KINEMATICS;
  auto pose = [&] {
    return Transform2D{detail::ColliderCenter(transform.Position, transform.Rotation, collider->Offset),
                       transform.Rotation};
  };
  // Sweep, and slide what is left of the motion along each surface met.
  for (int32_t i = 0; i < settings.VelocityIterations && remaining != FixedVec2{}; ++i) {
    Hit2D hit;
    if (!world.ShapeCastFirst(collider->Shape, pose(), remaining, settings.CollisionMask, options, &hit)) {
      transform.Position += remaining;
      remaining = {};
      break;
    }
    const FixedVec2 step = PartOf(remaining, hit.CastFraction);
    transform.Position += step;
    body.Contacts |= Classify(hit.Normal);
    velocity = WithoutInward(velocity, hit.Normal);
    // Moving (4, -2) onto a floor at fraction 0.5 uses (2, -1) and leaves (2, 0) to slide. Motion
    // still left when the iterations run out is dropped.
    remaining = WithoutInward(remaining - step, hit.Normal);
  }
  // Then push out of what the body still overlaps, deepest first.
  for (int32_t i = 0; i < settings.PositionIterations; ++i) {
    Hit2D hits[MAX_BODY_CONTACTS];
    const QueryCount count = world.Overlap(collider->Shape, pose(), settings.CollisionMask,
                                           options | QueryOptions::COMPUTE_DETAILED_INFO, hits);
    const Hit2D* deepest = nullptr;
    for (int32_t h = 0; h < count.Count; ++h) {
      if (hits[h].Penetration.Raw > 0 && (deepest == nullptr || hits[h].Penetration > deepest->Penetration)) {
        deepest = &hits[h];
      }
    }
    if (deepest == nullptr) break;
    // One push can resolve or create other overlaps, so the next round queries again from the new
    // position.
    transform.Position += deepest->Normal * deepest->Penetration;
    body.Contacts |= Classify(deepest->Normal);
    velocity = WithoutInward(velocity, deepest->Normal);
  }
  // Needs the contacts of both loops. With friction 0.5, gravity -10 and a step of 0.1, the
  // slowdown is 0.5: a speed of 2 becomes 1.5, and 0.3 stops at zero.
  if ((body.Contacts & BodyContacts::GROUND) != 0 && body.Friction.Raw > 0) {
    const Fixed slowdown = body.Friction * FPMath::Abs(settings.Gravity.Y) * settings.DeltaTime;
    velocity.X = FPMath::MoveTowards(velocity.X, Fixed{}, slowdown);
  }
  body.Velocity = velocity;
  if (ref.WorldIndex >= 0) world.MoveEntity(ref.WorldIndex, transform);
}

}  // namespace

void StepBodies(CollisionWorld2D& world, std::span<const BodyRef2D> bodies,
                const BodyStepSettings2D& settings) {
  for (const BodyRef2D& ref : bodies) {
    if (ref.Body != nullptr && ref.Transform != nullptr) StepBody(world, ref, settings);
  }
}

}  // namespace lattice
