// AISystem: bot population (filling the match with named bots once, resetting them on every map) and
// the per-tick update of each bot's state machine, early in the tick so that the input it writes is
// used on the same tick.
#pragma once

#include "engine/hfsm/hfsm_manager.h"
#include "simulation/model/model.h"

namespace game {

class AISystem : public lattice::SystemFilter<Bot, CustomKCC, lattice::Transform2D, Agent>,
                 public lattice::ISignalOnComponentAdded<BotWait>,
                 public ISignalOnBotsWanted,
                 public ISignalOnBotMapStarted {
 public:
  std::string_view Name() const override { return "AISystem"; }
  // Builds a wait-zone entity's list of zones in the frame heap from the zones it was authored with.
  void OnAdded(lattice::SimFrame& frame, lattice::EntityHandle entity, BotWait* component) override;
  void OnBotsWanted(lattice::SimFrame& frame) override { FillWithBots(frame); }
  void OnBotMapStarted(lattice::SimFrame& frame, lattice::EntityHandle bot) override {
    ResetForMap(bot, frame);
  }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, Bot* bot, CustomKCC* customKCC,
                    lattice::Transform2D* transform2D, Agent* agent) override;

  // Creates bots until every player slot of the session is taken. A session without a bot prototype
  // (RuntimeConfig.BotPrototype null) is played without bots.
  static void FillWithBots(lattice::SimFrame& frame);
  // Creates one bot from RuntimeConfig.BotPrototype for a slot and spawns it.
  static lattice::EntityHandle CreateBot(lattice::SimFrame& frame, lattice::PlayerSlot player);
  // Turns a spawned character into a bot: state-machine agent, bot logic on, a name, the map's machine.
  static void Botify(lattice::SimFrame& frame, lattice::EntityHandle entity);
  // (Re)starts the bot's state machine with the current map's root; on elimination maps draws the
  // running direction.
  static void ResetForMap(lattice::EntityHandle entity, lattice::SimFrame& frame);

  // Watches bots' state changes for a developer view; no effect on the simulation.
  // determinism: reviewed (written by the machines, never read by a tick)
  lattice::HFSMDebugger Debugger;
};

}  // namespace game
