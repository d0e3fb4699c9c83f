/*
 * Turns platforms at a constant speed and swings touching characters around the platform's centre.
 * The tick and the contact callback both derive their angle from the config's Speed and the frame
 * time.
 */
#include "simulation/rules/spin_platform_system.h"

#include "engine/fixed/fixed_math.h"

namespace game {

namespace FPMath = lattice::FPMath;

namespace {
// One turn in radians with 16 fraction bits: 6.28318 * 65536, cut to a whole number.
constexpr Fixed FULL_TURN = Fixed::FromRaw(411774);

const SpinPlatformConfig& ConfigOf(lattice::SimFrame& frame, const SpinPlatform& platform) {
  const auto* config = frame.FindAsset<SpinPlatformConfig>(platform.Config);
  if (config == nullptr) lattice::SimFrame::Fail("SpinPlatform.Config names no SpinPlatformConfig asset");
  // The sense of rotation comes from CounterClockWise, so Speed is a plain amount.
  if (config->Speed.Raw < 0) lattice::SimFrame::Fail("Negative speed not allowed");
  return *config;
}
}  // namespace

void SpinPlatformSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle /*entity*/,
                                      lattice::Transform2D* transform, SpinPlatform* platform) {
  const SpinPlatformConfig& config = ConfigOf(frame, *platform);
  const Fixed angle = config.Speed * frame.DeltaTime();
  if (config.CounterClockWise) {
    transform->Rotation -= angle;
    // One added turn is enough while a tick turns less than that: 0.1 - 0.3 = -0.2 becomes about
    // 6.08.
    if (transform->Rotation.Raw < 0) transform->Rotation += FULL_TURN;
  } else {
    transform->Rotation += angle;  // grows without wrapping
  }
}

void SpinPlatformSystem::KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character,
                                      const lattice::Hit2D& hit, bool isLinecast) {
  if (isLinecast) return;
  const SpinPlatform* platform = frame.TryGet<SpinPlatform>(hit.Entity);
  const lattice::Transform2D* centre = frame.TryGet<lattice::Transform2D>(hit.Entity);
  lattice::Transform2D* transform = frame.TryGet<lattice::Transform2D>(character);
  if (platform == nullptr || centre == nullptr || transform == nullptr) return;
  const Fixed theta = ConfigOf(frame, *platform).Speed * frame.DeltaTime();
  Fixed s, c;
  FPMath::SinCos(theta, s, c);
  // Both offsets are taken before X is written, since the new Y needs the old dx.
  const Fixed dx = transform->Position.X - centre->Position.X;
  const Fixed dy = transform->Position.Y - centre->Position.Y;
  transform->Position.X = centre->Position.X + c * dx - s * dy;
  const Fixed turnedY = c * dy + s * dx;
  // For an offset of (2, 1) and an angle of 0.1, turnedY is about 1.19 and Y stays; for (-2, 1) it
  // is about 0.80 and Y drops.
  if (turnedY < dy) transform->Position.Y = centre->Position.Y + turnedY;  // only ever downward
}

}  // namespace game
