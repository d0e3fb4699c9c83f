// Enumerations of the game's simulation state.
#pragma once

#include <cstdint>

namespace game {

enum class KCCState : int32_t { MOVING = 0, JUMPING = 1, SLOPING = 2, GRABONEDGE = 3 };

// Switchable modifier systems; 0 names no system.
enum class SystemIndex : int32_t {
  None = 0,
  BetterJump = 1,
  ApexTime = 2,
  CoyoteTime = 3,
  JumpInputBuffer = 4,
  DoubleJump = 5,
  WallJump = 6,
  Dash = 7,
};

// Bit names of the input buttons; no rule uses them.
enum class InputButtons : int32_t { Jump = 1, Dash = 2, Push = 4 };

enum class MapType : int32_t { None = 0, Race = 1, Elimination = 2 };

// World-state flags of the bot add-on's goal planner; no rule uses them.
enum class EWorldState : uint32_t { None = 0, Idle = 1, CarryingTarget = 2, TargetDelivered = 4 };

}  // namespace game
