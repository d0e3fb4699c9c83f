// SimSignals of the game (the platform's own are in engine/ecs/signals.h).
#pragma once

#include "engine/ecs/signals.h"
#include "engine/physics/hit.h"

namespace game {

// Raised by the character controllers for each contact they resolve.
struct ISignalKCCCallbacks {
  static constexpr int SIGNAL_ID = lattice::FIRST_GAME_SIGNAL;
  virtual ~ISignalKCCCallbacks() = default;
  virtual void KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character,
                            const lattice::Hit2D& hit, bool isLinecast) = 0;
};

// Raised by the simple controller after its fast-motion correction moved the character.
struct ISignalOnKCCTunnelingCorrection {
  static constexpr int SIGNAL_ID = lattice::FIRST_GAME_SIGNAL + 1;
  virtual ~ISignalOnKCCTunnelingCorrection() = default;
  virtual void OnKCCTunnelingCorrection(lattice::SimFrame& frame, lattice::EntityHandle character) = 0;
};

// Raised by the start sequence once, when the countdown runs: the empty player slots want bots. The
// rules know no bots; the bot system implements it.
struct ISignalOnBotsWanted {
  static constexpr int SIGNAL_ID = lattice::FIRST_GAME_SIGNAL + 2;
  virtual ~ISignalOnBotsWanted() = default;
  virtual void OnBotsWanted(lattice::SimFrame& frame) = 0;
};

// Raised by the map change for every active bot it places on the new map.
struct ISignalOnBotMapStarted {
  static constexpr int SIGNAL_ID = lattice::FIRST_GAME_SIGNAL + 3;
  virtual ~ISignalOnBotMapStarted() = default;
  virtual void OnBotMapStarted(lattice::SimFrame& frame, lattice::EntityHandle bot) = 0;
};

}  // namespace game
