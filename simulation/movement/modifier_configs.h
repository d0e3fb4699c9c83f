// Tuning records of the jump and dash modifiers and of push (asset records; values authored as content).
// Each modifier component references one of these through its Config.
#pragma once

#include "simulation/movement/custom_kcc.h"

namespace game {

namespace ModifierAssetKinds {
enum : lattice::AssetKind {
  BetterJumpConfig = MovementAssetKinds::FIRST_FREE,
  ApexTimeConfig,
  JumpInputBufferConfig,
  CoyoteTimeConfig,
  DoubleJumpConfig,
  WallJumpConfig,
  DashConfig,
  ClampYSpeedConfig,
  PushConfig,
  FIRST_FREE,
};
}  // namespace ModifierAssetKinds

// Extra gravity while falling, and while rising with the jump button released (variable jump height).
class BetterJumpConfig : public lattice::AssetOf<BetterJumpConfig, ModifierAssetKinds::BetterJumpConfig> {
 public:
  Fixed FallMultiplier;     // times the controller's gravity, added while falling
  Fixed LowJumpMultiplier;  // times the controller's gravity, added while rising without the jump held
};

// Air control near the top of a held jump.
class ApexTimeConfig : public lattice::AssetOf<ApexTimeConfig, ModifierAssetKinds::ApexTimeConfig> {
 public:
  Fixed MaxApexPointThreshold = Fixed::FromInt(3);  // units/s: |Velocity.Y| at or below counts as the apex
  Fixed ApexBonus = Fixed::FromRaw(6553);           // units/s added to Velocity.X per tick, times the input X
};

class JumpInputBufferConfig
    : public lattice::AssetOf<JumpInputBufferConfig, ModifierAssetKinds::JumpInputBufferConfig> {
 public:
  int32_t JumpTicksThreshold = 20;  // ticks a press made while falling stays buffered
};

class CoyoteTimeConfig : public lattice::AssetOf<CoyoteTimeConfig, ModifierAssetKinds::CoyoteTimeConfig> {
 public:
  int32_t CoyoteTicksThreshold = 10;  // ticks after the last grounded tick a press still jumps
};

class DoubleJumpConfig : public lattice::AssetOf<DoubleJumpConfig, ModifierAssetKinds::DoubleJumpConfig> {
 public:
  uint8_t ExtraJumps = 0;              // air jumps between two grounded ticks
  uint8_t VerticalLimiarVelocity = 0;  // whole units/s: an air jump needs Velocity.Y below this
};

class WallJumpConfig : public lattice::AssetOf<WallJumpConfig, ModifierAssetKinds::WallJumpConfig> {
 public:
  Fixed DragVelocity;  // units/s: the wall slide's speed limit
  Fixed Impulse;       // units/s: horizontal speed away from the wall after a wall jump
  Fixed MinimumAngle;  // degrees: the flattest contact angle that counts as a wall (the steepest is 91)
};

class DashConfig : public lattice::AssetOf<DashConfig, ModifierAssetKinds::DashConfig> {
 public:
  Fixed DashForce;  // units/s added to the controller's MaxSpeed while dashing
  int32_t DashDurationInTicks = 0;
  int32_t ReloadTimeTicks = 0;  // ticks after a dash before the charges come back
  int32_t DashCount = 0;        // charges, restored all at once
};

// Declared for content compatibility; no field and no user.
class ClampYSpeedConfig : public lattice::AssetOf<ClampYSpeedConfig, ModifierAssetKinds::ClampYSpeedConfig> {
};

class PushConfig : public lattice::AssetOf<PushConfig, ModifierAssetKinds::PushConfig> {
 public:
  Fixed Force;  // impulse magnitude given to a pushed body, mass * units/s; also the pusher's new speed
};

}  // namespace game
