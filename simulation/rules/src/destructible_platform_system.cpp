/*
 * Takes a platform from idle through a delay, a sinking phase and an absence, then back to its
 * starting place. A controller hit from above arms the delay, and UpdateEntity runs the rest. One
 * Timer serves all three phases, so each transition reloads it while swapping the phase flags.
 */
#include "simulation/rules/destructible_platform_system.h"

#include "engine/physics/frame/physics_frame.h"

namespace game {

namespace {
const DestructiblePlatformConfig& ConfigOf(lattice::SimFrame& frame, const DestructiblePlatform& platform) {
  const auto* config = frame.FindAsset<DestructiblePlatformConfig>(platform.Config);
  if (config == nullptr)
    lattice::SimFrame::Fail("DestructiblePlatform.Config names no DestructiblePlatformConfig asset");
  return *config;
}
// Idle means that no phase flag is set. The callback depends on this, as a character standing on
// the platform would otherwise keep restarting the delay.
bool IsStatic(const DestructiblePlatform& p) {
  return !p.IsRespawning && !p.IsOnDropTimer && !p.IsDropping;
}

void SetColliderEnabled(lattice::SimFrame& frame, lattice::EntityHandle entity, bool enabled) {
  if (auto* collider = frame.TryGet<lattice::Collider2D>(entity)) collider->IsDisabled = !enabled;
}
}  // namespace

void DestructiblePlatformSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity,
                                              lattice::Transform2D* transform,
                                              DestructiblePlatform* platform) {
  const DestructiblePlatformConfig& config = ConfigOf(frame, *platform);
  const Fixed dt = frame.DeltaTime();
  // Captured on the first update, before any sinking, because the respawn returns the platform to
  // this spot.
  if (!platform->InitialPositionSet) {
    platform->InitialPosition = transform->Position;
    platform->InitialPositionSet = true;
  }
  // The phases chain within a tick: the tick on which the drop timer runs out already sinks.
  if (platform->IsOnDropTimer) {
    platform->Timer -= dt;
    if (platform->Timer.Raw <= 0) {
      platform->IsOnDropTimer = false;
      platform->Timer = config.DropTime;
      platform->IsDropping = true;
    }
  }
  if (platform->IsDropping) {
    platform->Timer -= dt;
    // DropDistance acts as a speed per second: a value of 2 with a DropTime of 1.5 sinks the
    // platform by about 3 units.
    transform->Position.Y -= config.DropDistance * dt;
    if (platform->Timer.Raw <= 0) {
      // The collider stays off for the whole respawn wait, while the platform remains at its
      // lowered position.
      SetColliderEnabled(frame, entity, false);
      platform->IsDropping = false;
      platform->Timer = config.RespawnTime;
      platform->IsRespawning = true;
    }
  }
  if (platform->IsRespawning) {
    platform->Timer -= dt;
    if (platform->Timer.Raw <= 0) {
      SetColliderEnabled(frame, entity, true);
      platform->IsRespawning = false;
      transform->Position = platform->InitialPosition;
    }
  }
}

void DestructiblePlatformSystem::KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character,
                                              const lattice::Hit2D& hit, bool /*isLinecast*/) {
  DestructiblePlatform* platform = frame.TryGet<DestructiblePlatform>(hit.Entity);
  if (platform == nullptr || !IsStatic(*platform)) return;
  const lattice::Transform2D* own = frame.TryGet<lattice::Transform2D>(character);
  const lattice::Transform2D* at = frame.TryGet<lattice::Transform2D>(hit.Entity);
  // Heights are compared strictly between the two transform positions, so a hit from level or
  // below does not arm the platform. Line probes count as well as contacts.
  if (own == nullptr || at == nullptr || !(own->Position.Y > at->Position.Y)) return;
  platform->IsOnDropTimer = true;
  platform->Timer = ConfigOf(frame, *platform).DestructionTime;
}

}  // namespace game
