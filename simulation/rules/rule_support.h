// Helpers the match rules share: the current map's layout record, start positions, and the session's
// instance of a system (for the hooks a host sets on it).
#pragma once

#include "simulation/model/model.h"

namespace game {

// The LevelConfig of the current map (the map asset's user asset), null when the map has none.
const LevelConfig* CurrentLevel(const lattice::SimFrame& frame);

// Start position of a spawn number on a map: InitialSpawns[spawnNumber]. A map with fewer start
// positions than characters reuses them from the first, one unit higher per round, so no two
// characters start inside each other; without a layout record (or without start positions) the
// position is (0, spawnNumber).
FixedVec2 StartPosition(const LevelConfig* level, int32_t spawnNumber);

// The session's system of type S; stops the tick when the system list has none.
template <typename S>
S& SystemOf(lattice::SimFrame& frame) {
  const int index = frame.Sim().Schedule().IndexOf<S>();
  if (index < 0) lattice::SimFrame::Fail("the session's system list has no " + std::string(typeid(S).name()));
  return static_cast<S&>(frame.Sim().Schedule().At(static_cast<size_t>(index)));
}

// The command a slot sent for this tick, or null. Slots outside the session's players (bots take the
// slot numbers after the humans, up to 20) never send one.
template <typename C>
const C* CommandOf(const lattice::SimFrame& frame, PlayerSlot slot) {
  if (slot.Index < 0 || slot.Index >= frame.PlayerCount()) return nullptr;
  return frame.GetPlayerCommand<C>(slot);
}

}  // namespace game
