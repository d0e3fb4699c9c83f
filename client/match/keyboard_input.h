// Keyboard to the game's per-tick input: arrows or WASD steer, Space jumps, Shift dashes, E pushes.
#pragma once

#include "simulation/model/input.h"

namespace client {

struct KeyboardState {
  bool Left = false, Right = false, Up = false, Down = false;
  bool Jump = false, Dash = false, Push = false;
};

// Reads SDL's current keyboard state.
KeyboardState ReadKeyboard();
// The wire input of a keyboard state: the held direction as its code and the held buttons.
game::WireInput ToWireInput(const KeyboardState& keys);

}  // namespace client
