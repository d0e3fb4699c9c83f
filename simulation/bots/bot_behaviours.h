// The bot actions and decisions the content's state-machine roots may name, by type name. The content
// loader builds a root's actions and decisions from this list.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/hfsm/hfsm.h"

namespace game {

struct BotBehaviourType {
  std::string_view Name;
  std::unique_ptr<lattice::HFSMAction> (*CreateAction)() = nullptr;      // set for an action
  std::unique_ptr<lattice::HFSMDecision> (*CreateDecision)() = nullptr;  // set for a decision
};

// Every action and decision type of the game's bots.
const std::vector<BotBehaviourType>& BotBehaviourTypes();

}  // namespace game
