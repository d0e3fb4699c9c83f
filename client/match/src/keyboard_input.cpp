/*
 * Reads the arrow or WASD keys and the action keys from SDL and packs them into the simulation's
 * wire input.
 */
#include "client/match/keyboard_input.h"

#include <SDL.h>

namespace client {

KeyboardState ReadKeyboard() {
  // SDL owns this array and refreshes it when events are pumped, so it must not be freed.
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  KeyboardState state;
  state.Left = keys[SDL_SCANCODE_LEFT] || keys[SDL_SCANCODE_A];
  state.Right = keys[SDL_SCANCODE_RIGHT] || keys[SDL_SCANCODE_D];
  state.Up = keys[SDL_SCANCODE_UP] || keys[SDL_SCANCODE_W];
  state.Down = keys[SDL_SCANCODE_DOWN] || keys[SDL_SCANCODE_S];
  state.Jump = keys[SDL_SCANCODE_SPACE];
  state.Dash = keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT];
  state.Push = keys[SDL_SCANCODE_E];
  return state;
}

game::WireInput ToWireInput(const KeyboardState& keys) {
  // Opposite keys cancel out: Left with Right gives 0, and Right with Down gives (1, -1).
  const int x = (keys.Right ? 1 : 0) - (keys.Left ? 1 : 0);
  const int y = (keys.Up ? 1 : 0) - (keys.Down ? 1 : 0);
  game::WireInput input;
  input.EncodedMovementDirection =
      game::Input::EncodeDirection({lattice::Fixed::FromInt(x), lattice::Fixed::FromInt(y)});
  input.Jump = keys.Jump;
  input.Dash = keys.Dash;
  input.Push = keys.Push;
  return input;
}

}  // namespace client
