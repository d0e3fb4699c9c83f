// The game's components. Plain fixed-size records without padding (explicit Padding fields keep the
// bytes defined); every reference to a configuration asset is an AssetRef. Kind indices follow the
// registration order, which is alphabetical by name across the game's and the bot add-on's kinds.
#pragma once

#include "engine/ecs/component.h"
#include "engine/ecs/frame_heap.h"
#include "engine/ecs/types.h"
#include "engine/fixed/vec.h"
#include "engine/hfsm/agent_components.h"
#include "simulation/model/enums.h"
#include "simulation/model/input.h"

namespace game {

using lattice::AssetRef;
using lattice::Bool32;
using lattice::EntityHandle;
using lattice::Fixed;
using lattice::FixedVec2;
using lattice::PlayerSlot;

// Kind indices, in registration order.
namespace Kind {
inline constexpr lattice::ComponentTypeIndex FIRST = lattice::FIRST_GAME_COMPONENT;
enum : lattice::ComponentTypeIndex {
  AIBlackboard = FIRST,
  Agent,
  ApexTime,
  BetterJump,
  Bot,
  BotWait,
  CoyoteTime,
  CustomKCC,
  Damaging,
  Dash,
  DestructiblePlatform,
  DoubleJump,
  DropPlatform,
  HFSMAgent,
  JumpInputBuffer,
  MovingPlatform,
  PlayerLink,
  Push,
  SpinPlatform,
  TwoWayPlatform,
  WallJump,
  END
};
}  // namespace Kind

// A match participant and its life cycle.
struct Agent {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::Agent;
  static constexpr uint8_t IS_ALIVE = 1;
  static constexpr uint8_t IS_RESPAWNING = 2;
  static constexpr uint8_t IS_BEING_KILLED = 4;
  static constexpr uint8_t IS_FINISHED = 8;
  static constexpr uint8_t IS_ELIMINATED = 16;
  static constexpr uint8_t MOVEMENT_MASK = IS_ALIVE | IS_BEING_KILLED | IS_FINISHED | IS_ELIMINATED;  // 29

  uint8_t Flags = 0;        // life-cycle bits above; bits 5..7 stay 0
  uint8_t SpawnNumber = 0;  // spawn order, index into the map's InitialSpawns
  uint8_t Padding[2] = {};
  PlayerSlot PlayerRef;
  EntityHandle PlayerEntity;
  Fixed Timer;                     // respawn countdown, seconds
  FixedVec2 PlayerInputDirection;  // last decoded input direction

  bool IsAlive() const { return Flags & IS_ALIVE; }
  bool IsRespawning() const { return Flags & IS_RESPAWNING; }
  bool IsBeingKilled() const { return Flags & IS_BEING_KILLED; }
  bool IsFinished() const { return Flags & IS_FINISHED; }
  bool IsEliminated() const { return Flags & IS_ELIMINATED; }
  void SetIsAlive(bool v) { SetFlag(IS_ALIVE, v); }
  void SetIsRespawning(bool v) { SetFlag(IS_RESPAWNING, v); }
  void SetIsBeingKilled(bool v) { SetFlag(IS_BEING_KILLED, v); }
  void SetIsFinished(bool v) { SetFlag(IS_FINISHED, v); }
  void SetIsEliminated(bool v) { SetFlag(IS_ELIMINATED, v); }
  // True unless the agent is alive, not being killed, not finished and not eliminated.
  bool MovementDisabled() const { return (Flags & MOVEMENT_MASK) != IS_ALIVE; }

 private:
  void SetFlag(uint8_t bit, bool v) { Flags = static_cast<uint8_t>(v ? (Flags | bit) : (Flags & ~bit)); }
};

struct ApexTime {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::ApexTime;
  AssetRef Config;  // ApexTimeConfig
};

struct BetterJump {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::BetterJump;
  AssetRef Config;             // BetterJumpConfig
  AssetRef AirKCCConfig;       // stock controller configuration; no system reads it
  AssetRef GroundedKCCConfig;  // stock controller configuration; no system reads it
};

struct Bot {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::Bot;
  AssetRef CurrentBotWait;  // BotWaitConfig
  Fixed XDirection;         // +1 or -1
  EntityHandle BotWaitEntity;
  Bool32 IsActive;  // true only for bots: their Input replaces the slot's
  Bool32 WentOverActivated;
  Bool32 WentOverLedge;
  game::Input Input;  // the bot's synthesized input
  lattice::FixedUtf8String<64> NickName;
  uint8_t Padding[4] = {};
};

struct BotWait {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::BotWait;
  lattice::FrameList<AssetRef> configs;  // BotWaitConfig references, in the frame heap
  // The wait zones as authored (null for none): when the component is added, the list above is built
  // from them, since a prototype carries plain bytes and cannot hold a frame-heap list.
  AssetRef Zone1;
  AssetRef Zone2;
  AssetRef Zone3;
  AssetRef Zone4;
};

struct CoyoteTime {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::CoyoteTime;
  AssetRef Config;               // CoyoteTimeConfig
  int32_t LastGroundedTick = 0;  // tick number
  uint8_t Padding[4] = {};
};

// This tick's query bookkeeping and contact summary of a controller.
struct QueryData {
  Fixed Angle;       // degrees between straight down and the summed contact direction
  FixedVec2 Normal;  // unit, from the character into the surfaces it touches
  int32_t BroadphaseQueryIndexPlusOne = 0;
  int32_t PlayerStackingQueryDetectionIndexPlusOne = 0;
  int32_t ForwardGroundDetectionQueryIndexPlusOne = 0;
  int32_t ForwardObstacleDetectionQueryIndexPlusOne = 0;
  int32_t JumpGroundDetectionQueryIndexPlusOne = 0;
  int32_t JumpLedgeDetectionQueryIndexPlusOne = 0;
  Bool32 IsDynamic;
  Bool32 IsTouching;
  uint8_t GroundStatus = 0;  // bits: 1 contact right of centre, 2 left of centre, 3 under it, 4 advanced
  uint8_t Padding[7] = {};

  int32_t BroadPhaseQueryIndex() const { return BroadphaseQueryIndexPlusOne - 1; }
  int32_t PlayerStackingQueryDetectionIndex() const { return PlayerStackingQueryDetectionIndexPlusOne - 1; }
  int32_t ForwardGroundDetectionQueryIndex() const { return ForwardGroundDetectionQueryIndexPlusOne - 1; }
  int32_t ForwardObstacleDetectionQueryIndex() const { return ForwardObstacleDetectionQueryIndexPlusOne - 1; }
  int32_t JumpGroundDetectionQueryIndex() const { return JumpGroundDetectionQueryIndexPlusOne - 1; }
  int32_t JumpLedgeDetectionQueryIndex() const { return JumpLedgeDetectionQueryIndexPlusOne - 1; }
};

// The character controller state.
struct CustomKCC {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::CustomKCC;
  AssetRef Behavior;       // CustomKCCBehaviour asset
  AssetRef Config;         // CustomKCCConfig
  Fixed InputSpeed;        // desired ground speed of the advanced controller, units/s
  Fixed MaxSpeed;          // current horizontal speed limit, units/s; 0 = not yet set
  FixedVec2 LastPosition;  // squeeze-guard fall-back position; (0, 0) = none
  FixedVec2 Velocity;      // units/s
  QueryData QueryResult;
  KCCState State = KCCState::MOVING;
  Bool32 IsGrounded;
  int8_t CharacterDirection = 0;  // +1 right, -1 left, 0 initially (advanced controller)
  uint8_t Padding[7] = {};
};

struct Damaging {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::Damaging;
};

struct Dash {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::Dash;
  AssetRef Config;  // DashConfig
  FixedVec2 DashDir;
  int32_t DashDuration = 0;   // ticks
  int32_t DashRemaining = 0;  // ticks
  int32_t LastDashTick = 0;   // not read by any system
  uint8_t Padding[4] = {};
};

struct DestructiblePlatform {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::DestructiblePlatform;
  AssetRef Config;  // DestructiblePlatformConfig
  FixedVec2 InitialPosition;
  Fixed Timer;  // seconds
  Bool32 InitialPositionSet;
  Bool32 IsDropping;
  Bool32 IsOnDropTimer;
  Bool32 IsRespawning;
};

struct DoubleJump {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::DoubleJump;
  AssetRef Config;         // DoubleJumpConfig
  uint8_t JumpCounts = 0;  // air jumps used since the last grounded tick
  uint8_t Padding[7] = {};
};

struct DropPlatform {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::DropPlatform;
  int32_t TimeForDown = 0;
};

struct JumpInputBuffer {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::JumpInputBuffer;
  AssetRef Config;              // JumpInputBufferConfig
  int32_t JumpPressedTime = 0;  // tick number of a jump press while falling, -1 when consumed
  uint8_t Padding[4] = {};
};

struct MovingPlatform {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::MovingPlatform;
  AssetRef Config;  // PlatformConfig
  FixedVec2 Direction;
  FixedVec2 Root;  // start position
  Bool32 ToForward;
  uint8_t Padding[4] = {};
};

struct PlayerLink {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::PlayerLink;
  PlayerSlot Id;
};

struct Push {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::Push;
  AssetRef Config;  // PushConfig
};

struct SpinPlatform {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::SpinPlatform;
  AssetRef Config;  // SpinPlatformConfig
};

struct TwoWayPlatform {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::TwoWayPlatform;
};

struct WallJump {
  static constexpr lattice::ComponentTypeIndex TYPE_INDEX = Kind::WallJump;
  AssetRef Config;                       // WallJumpConfig
  int8_t NormalHorizontalDirection = 0;  // not read by any system
  uint8_t Padding[7] = {};
};

}  // namespace game

// The bot add-on's kinds take their places in the game's alphabetical order.
template <>
struct lattice::ComponentIndexOf<lattice::AIBlackboardComponent> {
  static constexpr ComponentTypeIndex VALUE = game::Kind::AIBlackboard;
};
template <>
struct lattice::ComponentIndexOf<lattice::HFSMAgent> {
  static constexpr ComponentTypeIndex VALUE = game::Kind::HFSMAgent;
};
