// The record every bot action and decision receives: the bot's components and the current map's layout.
#pragma once

#include "engine/hfsm/hfsm.h"
#include "simulation/model/model.h"

namespace game {

struct AIContext : lattice::AIContext {
  lattice::EntityHandle Entity;
  game::Bot* Bot = nullptr;
  game::CustomKCC* KCC = nullptr;
  lattice::Transform2D* Transform = nullptr;
  const game::LevelConfig* LevelConfig = nullptr;  // null when the map has none
  game::Agent* Agent = nullptr;
};

// The game's actions and decisions see the context as this record.
inline AIContext& ContextOf(lattice::AIContext& context) {
  return static_cast<AIContext&>(context);
}

}  // namespace game
