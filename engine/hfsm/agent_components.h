// Components of the bot add-on: the blackboard and the state-machine agent the game's bots run on.
#pragma once

#include <cstdint>

#include "engine/ecs/asset.h"
#include "engine/ecs/frame_heap.h"
#include "engine/fixed/fixed.h"

namespace lattice {

struct BlackboardEntry {
  uint32_t Key = 0;
  uint32_t Padding = 0;
  int64_t Value = 0;
};

struct AIBlackboardComponent {
  AssetRef Layout;                     // blackboard layout asset
  FrameList<BlackboardEntry> Entries;  // values, in the frame heap
};

// State of one bot's hierarchical state machine (engine/hfsm/hfsm.h runs it). Lives in the frame, so
// rollback restores it with everything else.
struct HFSMAgent {
  AssetRef Root;                // the state-machine root asset
  int32_t CurrentState = -1;    // index of the active leaf state in the root, -1 before initialisation
  int32_t PreviousState = -1;   // the leaf that was active before the last change, -1 for none
  Fixed TimeInState;            // seconds since the active leaf was entered
  int32_t LastTransition = -1;  // root-wide index of the transition taken last, -1 after initialisation
  int32_t LastChangeTick = 0;   // tick number of the last initialisation or state change
};

}  // namespace lattice
