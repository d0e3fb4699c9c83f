// The game's part of the frame's single match-wide record. The platform part (tick number, current map,
// random generator, tick duration, system enable bits, player connection bits, physics settings) is
// lattice::PlatformGlobals, reached through the frame.
#pragma once

#include "engine/ecs/types.h"
#include "engine/fixed/fixed.h"
#include "simulation/model/input.h"

namespace lattice {
class SimFrame;
}

namespace game {

struct Globals {
  uint8_t FinishedCount = 0;         // agents that finished (qualified or eliminated) on the current map
  uint8_t MapsFinished = 0;          // maps completed before the current one
  uint8_t PlayersJoined = 0;         // humans whose data arrived and who were spawned
  uint8_t SpawnedCount = 0;          // agents spawned so far; the next spawn number
  int32_t LastCounterEvent = 0;      // last countdown value announced; 2147483647 after each map start
  lattice::Bool32 AllPlayersJoined;  // the start countdown of the match has begun
  lattice::Bool32 BotsCreated;
  lattice::Bool32 InputEnabled;        // the current map is running
  lattice::Bool32 IsMapFinished;       // the current map is over, the switch is pending
  lattice::Fixed MapFinishTimer;       // seconds since the current map ended
  lattice::Fixed MatchTimeoutCounter;  // remaining time of the current map for the time-out finish
  lattice::Fixed StartingCounter;      // remaining start delay of the current map, seconds
  Input Inputs[Input::MAX_COUNT];      // stored input of every slot
};
static_assert(std::has_unique_object_representations_v<Globals>);

}  // namespace game

namespace game {
// The game's globals of a frame.
Globals& GlobalsOf(lattice::SimFrame& frame);
}  // namespace game
