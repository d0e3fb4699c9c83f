// The two operations a game needs of the state-machine framework: initialise a bot with a root, and
// update it once per tick. Both work on the bot's HFSMAgent component in the frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/ecs/sim_frame.h"
#include "engine/hfsm/agent_components.h"
#include "engine/hfsm/hfsm.h"

namespace lattice {

// What the debugger is told when a watched bot changes state.
struct HFSMStateChange {
  EntityHandle Entity;
  int32_t Tick = 0;
  bool Verified = true;   // false on a predicted tick (it may be computed again)
  std::string_view From;  // state names; empty for none
  std::string_view To;
  std::string_view Decision;  // the decision that fired; "initialise" when the bot was (re)initialised
};

// Development aid: watches registered bots and reports their state changes to a listener. It is not
// part of the frame and has no effect on the simulation; without a listener it does nothing.
class HFSMDebugger {
 public:
  static constexpr int CAPACITY = 64;

  void Register(EntityHandle entity);
  void Unregister(EntityHandle entity);
  bool IsWatching(EntityHandle entity) const;
  void Report(const HFSMStateChange& change) const;

  std::function<void(const HFSMStateChange&)> Listener;
  bool WatchAll = false;  // report every bot, registered or not

 private:
  std::array<EntityHandle, CAPACITY> watched{};
  int count = 0;
};

struct HFSM {
  // Stores the root on the bot's agent component and enters the root's initial state. A null or
  // unknown root leaves the agent without a state (its updates then do nothing).
  static void Init(SimFrame& frame, EntityHandle entity, HFSMAgent& agent, AssetRef root,
                   HFSMDebugger* debugger = nullptr);

  // Evaluates the transitions of the active states, runs the actions of the active states and adds the
  // tick duration to the time in state.
  static void Update(SimFrame& frame, Fixed deltaTime, EntityHandle entity, HFSMAgent& agent,
                     AIContext& context, HFSMDebugger* debugger = nullptr);

  // The same, finding the agent component on the entity (the game gives HFSMAgent its kind index);
  // stops the tick when the entity has none.
  template <typename Agent = HFSMAgent>
  static void Init(SimFrame& frame, EntityHandle entity, AssetRef root, HFSMDebugger* debugger = nullptr) {
    Init(frame, entity, frame.template Get<Agent>(entity), root, debugger);
  }
  template <typename Agent = HFSMAgent>
  static void Update(SimFrame& frame, Fixed deltaTime, EntityHandle entity, AIContext& context,
                     HFSMDebugger* debugger = nullptr) {
    Update(frame, deltaTime, entity, frame.template Get<Agent>(entity), context, debugger);
  }

  // The name of the active leaf, empty when there is none.
  static std::string_view CurrentStateName(const SimFrame& frame, const HFSMAgent& agent);
};

}  // namespace lattice
