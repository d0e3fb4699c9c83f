// The life cycle of a match participant: killed by hazards, lying dead, counting down its respawn and
// coming back at the checkpoint behind it. Elimination and qualification are decided by FinishSystem.
#pragma once

#include "simulation/model/model.h"
#include "simulation/movement/custom_kcc.h"

namespace game {

// The components AgentSystem works on for one character.
struct AgentContext {
  lattice::EntityHandle Entity;
  game::Agent* Agent = nullptr;
  game::Bot* Bot = nullptr;
  game::PlayerLink* PlayerLink = nullptr;
  lattice::Transform2D* Transform = nullptr;
  game::CustomKCC* KCC = nullptr;
};

struct AgentLifeCycle {
  static constexpr Fixed DEAD_TIME = Fixed::FromRaw(65536);          // 1 s dead before the respawn countdown
  static constexpr Fixed RESPAWN_TIME = Fixed::FromRaw(21845);       // 0.333 s respawn countdown
  static constexpr Fixed STACKING_PER_SPAWN = Fixed::FromRaw(6553);  // respawn lift per spawn number, units
  static constexpr Fixed FREE_SPOT_STEP = Fixed::FromRaw(65536);     // upward step past a blocked spot, units
  // The upward search for a free respawn spot gives up after this many steps; the character then
  // respawns on the checkpoint itself and the controller pushes it out of what it overlaps.
  static constexpr int MAX_FREE_SPOT_STEPS = 32;

  // Sets IsAlive and clears IsFinished, leaving the other flags (spawning).
  static void Initialize(Agent& agent);
  // Requests a kill; only an agent that is alive and not already being killed accepts it.
  static bool Kill(Agent& agent);
  // One tick of the life cycle.
  static void Update(lattice::SimFrame& frame, const AgentContext& context);

  // The respawn checkpoint of a character at `position`: the nearest of the checkpoints at or behind it,
  // the first in the list on a tie. ClosestIndex gives its index, -1 when no checkpoint is at or behind
  // the position; GetClosest gives the checkpoint, the first one when none is behind.
  static int32_t ClosestIndex(const LevelConfig& level, FixedVec2 position);
  static const SpawnPointData& GetClosest(const LevelConfig& level, FixedVec2 position);

  // Where the character respawns: its checkpoint lifted by its spawn number, then moved up in whole
  // units past anything but triggers and itself (see MAX_FREE_SPOT_STEPS).
  static FixedVec2 RespawnPosition(lattice::SimFrame& frame, const AgentContext& context,
                                   const CustomKCCConfig& config);
};

}  // namespace game
