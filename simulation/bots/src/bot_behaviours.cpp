/*
 * Keeps the table that leads from a behaviour's type name to a factory for it. An entry fills one
 * of its two function pointers and leaves the other null, so a caller must check which is set.
 */
#include "simulation/bots/bot_behaviours.h"

#include "simulation/bots/bot_behaviour.h"

namespace game {

namespace {
// Returning the base pointer lets the factories of all action types share one function pointer
// type.
template <typename T>
std::unique_ptr<lattice::HFSMAction> MakeAction() {
  return std::make_unique<T>();
}
template <typename T>
std::unique_ptr<lattice::HFSMDecision> MakeDecision() {
  return std::make_unique<T>();
}
}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. A new
// behaviour needs an entry here to be found by name.
const std::vector<BotBehaviourType>& BotBehaviourTypes() {
  // determinism: reviewed (a constant table, built once from constants)
  static const std::vector<BotBehaviourType> types = {
      {"RunAction", &MakeAction<RunAction>, nullptr},
      {"EliminationRunAction", &MakeAction<EliminationRunAction>, nullptr},
      {"JumpAction", &MakeAction<JumpAction>, nullptr},
      {"LandOnPlatformAction", &MakeAction<LandOnPlatformAction>, nullptr},
      {"WaitAction", &MakeAction<WaitAction>, nullptr},
      {"RunJumpTransitionDecision", nullptr, &MakeDecision<RunJumpTransitionDecision>},
      {"JumpLandOnPlatformTransitionDecision", nullptr, &MakeDecision<JumpLandOnPlatformTransitionDecision>},
      {"LandOnPlatformRunTransitionDecision", nullptr, &MakeDecision<LandOnPlatformRunTransitionDecision>},
      {"RunWaitTransitionDecision", nullptr, &MakeDecision<RunWaitTransitionDecision>},
      {"WaitRunTransitionDecision", nullptr, &MakeDecision<WaitRunTransitionDecision>},
  };
  return types;
}

}  // namespace game
