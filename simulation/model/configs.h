// Configuration asset records of the match: the map layout and the small records components reference.
// Asset kinds of the game start at 100.
#pragma once

#include <string>
#include <vector>

#include "engine/ecs/asset.h"
#include "engine/ecs/types.h"
#include "engine/fixed/vec.h"
#include "simulation/model/enums.h"

namespace game {

using lattice::AssetRef;
using lattice::Fixed;
using lattice::FixedVec2;

namespace AssetKinds {
enum : lattice::AssetKind {
  LevelConfig = 100,
  BotWaitConfig,
  TeleportPositionsConfig,
  PlatformConfig,
  SpinPlatformConfig,
  DestructiblePlatformConfig,
  FIRST_FREE,  // later kinds of the game continue from here
};
}  // namespace AssetKinds

struct SpawnPointData {
  FixedVec2 Position;
};

// The layout record of one map (the map asset's user asset).
class LevelConfig : public lattice::AssetOf<LevelConfig, AssetKinds::LevelConfig> {
 public:
  game::MapType MapType = game::MapType::None;
  std::vector<SpawnPointData> InitialSpawns;  // start positions by spawn number
  std::vector<SpawnPointData> SpawnPoints;    // respawn checkpoints, ascending X
  FixedVec2 FinishLinePosition;
  AssetRef BotHfsmRoot;  // bot state-machine root
  Fixed EliminationLeftBoundX;
  Fixed EliminationRightBoundX;
  bool Round1Eligible = true;
  bool Round2Eligible = true;
  bool Round3Eligible = true;
  bool Round4Eligible = true;
  bool IsTutorial = false;
  // View-only fields of the level configuration asset; the simulation never reads them.
  std::string DisplayName;
  std::string MapPreviewImage;
};

class BotWaitConfig : public lattice::AssetOf<BotWaitConfig, AssetKinds::BotWaitConfig> {
 public:
  Fixed WaitAreaLeftX;
  Fixed WaitAreaRightX;
  bool WaitAreaUseVertical = false;
  Fixed WaitAreaTopY;
  Fixed WaitAreaBottomY;
  bool TargetEntityPositionMoreThan = false;  // true: waiting holds while the coordinate is below the trigger
  bool TargetEntityUseVertical = false;
  Fixed TargetEntityTriggerY;
  bool TargetEntityUseHorizontal = false;
  Fixed TargetEntityTriggerX;
  bool TargetEntityUseRotation = false;
  Fixed TargetEntityRotationTriggerStart;  // radians, in [0, 2 pi)
  Fixed TargetEntityRotationTriggerEnd;
};

struct LevelPosition {
  std::string Name;  // shown in the developer drop-down
  FixedVec2 Position;
};

class TeleportPositionsConfig
    : public lattice::AssetOf<TeleportPositionsConfig, AssetKinds::TeleportPositionsConfig> {
 public:
  std::vector<LevelPosition> Positions;
};

class PlatformConfig : public lattice::AssetOf<PlatformConfig, AssetKinds::PlatformConfig> {
 public:
  FixedVec2 position1;  // turning points, offsets from the platform's root
  FixedVec2 position2;
  Fixed Velocity;  // units/s
};

class SpinPlatformConfig : public lattice::AssetOf<SpinPlatformConfig, AssetKinds::SpinPlatformConfig> {
 public:
  Fixed Speed;  // radians/s, must not be negative
  bool CounterClockWise = false;
};

class DestructiblePlatformConfig
    : public lattice::AssetOf<DestructiblePlatformConfig, AssetKinds::DestructiblePlatformConfig> {
 public:
  Fixed DestructionTime;  // seconds from the first landing to the drop
  Fixed DropTime;         // seconds the platform drops
  Fixed DropDistance;     // drop speed, units/s
  Fixed RespawnTime;      // seconds gone before it reappears
};

}  // namespace game
