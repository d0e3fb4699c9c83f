/*
 * Moves platforms back and forth between two offsets from the place where they were added, and
 * carries characters that touch them. Root anchors both offsets, Direction holds the unit heading,
 * and ToForward tells which end is the current target.
 */
#include "simulation/rules/moving_platform_system.h"

#include "engine/fixed/fixed_math.h"

namespace game {

namespace FPMath = lattice::FPMath;

namespace {
const PlatformConfig& ConfigOf(lattice::SimFrame& frame, const MovingPlatform& platform) {
  const auto* config = frame.FindAsset<PlatformConfig>(platform.Config);
  if (config == nullptr) lattice::SimFrame::Fail("MovingPlatform.Config names no PlatformConfig asset");
  return *config;
}
}  // namespace

void MovingPlatformSystem::OnAdded(lattice::SimFrame& frame, lattice::EntityHandle entity,
                                   MovingPlatform* platform) {
  const lattice::Transform2D* transform = frame.TryGet<lattice::Transform2D>(entity);
  const auto* config = frame.FindAsset<PlatformConfig>(platform->Config);
  // Without a transform or config the fields stay as they are; a missing config then makes
  // ConfigOf fail on the first moving tick.
  if (transform == nullptr || config == nullptr) return;
  // Root has to be stored first: the difference below is then zero and the heading is minus
  // position1, so (-3, 0) gives (1, 0).
  platform->Root = transform->Position;
  // Heading away from position1, toward position2; a zero offset leaves the platform still.
  platform->Direction = FPMath::Normalize(transform->Position - platform->Root - config->position1);
}

void MovingPlatformSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle /*entity*/,
                                        lattice::Transform2D* transform, MovingPlatform* platform) {
  if (!GlobalsOf(frame).InputEnabled) return;  // platforms stand still during every start delay
  const PlatformConfig& config = ConfigOf(frame, *platform);
  const FixedVec2 step = (platform->Direction * config.Velocity) * frame.DeltaTime();
  transform->Position += step;
  InvertDirection(config, *transform, *platform, step);
}

// Turns the platform once it is farther from Root than the target is. With ends at -3 and 3 and a
// step of 0.2, reaching 3.1 puts it back at 2.8, inside the range, so the next check does not turn
// it again.
void MovingPlatformSystem::InvertDirection(const PlatformConfig& config, lattice::Transform2D& transform,
                                           MovingPlatform& platform, FixedVec2 step) {
  const FixedVec2 target = platform.ToForward ? config.position1 : config.position2;
  const FixedVec2 origin = platform.ToForward ? config.position2 : config.position1;
  if (FPMath::Magnitude(target) < FPMath::Distance(transform.Position, platform.Root)) {
    platform.ToForward = !platform.ToForward;
    transform.Position = platform.Root + target - step;
    platform.Direction = FPMath::Normalize(origin);
  }
}

void MovingPlatformSystem::KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character,
                                        const lattice::Hit2D& hit, bool isLinecast) {
  if (isLinecast) return;
  const MovingPlatform* platform = frame.TryGet<MovingPlatform>(hit.Entity);
  lattice::Transform2D* transform = frame.TryGet<lattice::Transform2D>(character);
  if (platform == nullptr || transform == nullptr) return;
  const PlatformConfig& config = ConfigOf(frame, *platform);
  // Adds the displacement of one platform step, so the character keeps pace with the platform
  // under it.
  transform->Position += platform->Direction * (config.Velocity * frame.DeltaTime());
}

}  // namespace game
