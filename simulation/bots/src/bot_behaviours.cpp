#include "simulation/bots/bot_behaviours.h"

namespace game {

const std::vector<BotBehaviourType>& BotBehaviourTypes() {
  // The bot behaviour's actions and decisions are listed here as they are written.
  static const std::vector<BotBehaviourType> types;
  return types;
}

}  // namespace game
