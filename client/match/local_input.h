// LocalInput: the local player's input and the developer shortcuts of the match scene.
//
// Poll (each time the session asks for the local slot's record): Jump is the on-screen jump button or
// the "Jump" button held; Dash and Push are their buttons; each axis takes the keyboard/pad value when its
// magnitude is strictly greater than the joystick's, else the joystick's. The record is kept in
// CurrentInput (for inspection) and handed over.
//
// Update (every rendered frame, while a session runs): the first frame sends the three start-up system
// switches (ApexTime, DoubleJump, WallJump off) and handles no key; later frames act on the first
// shortcut key of the table that went down (1-7 switch a modifier off, K J L M O P U and keypad 0 the
// debug commands). The shortcuts send commands that every peer of an online match executes, so they work
// only in development builds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "client/match/match_session.h"
#include "client/match/sim_event_hub.h"
#include "engine/app/input_state.h"
#include "engine/app/subscription.h"
#include "simulation/model/model.h"

namespace client {

class LocalInput {
 public:
  LocalInput(const lattice::app::InputState& input, bool developmentBuild);
  ~LocalInput();
  LocalInput(const LocalInput&) = delete;
  LocalInput& operator=(const LocalInput&) = delete;

  // Writes the simulation's debug text to the log ("QD: ...") for as long as this object lives.
  void SubscribeDebugWrites(SimEventHub& hub);

  // The local slot's record for the next tick.
  game::WireInput PollInput();
  std::array<uint8_t, 2> PollWire() { return game::EncodeWireInput(PollInput()); }

  // Start-up switches and shortcuts; `session` may be null or not running (then nothing happens).
  void Update(MatchSession* session);

  bool DefaultSent() const { return defaultSent; }
  // A copy of the last record handed to the session (nothing reads it back).
  static const game::WireInput& CurrentInput() { return currentInput; }

  // The axis rule: the keyboard's value when its magnitude is strictly greater, else the joystick's.
  static float ChooseAxis(float keyboard, float joystick);

 private:
  const lattice::app::InputState& input;
  bool developmentBuild;
  bool defaultSent = false;
  lattice::app::Subscription debugWrites;
  static inline game::WireInput currentInput;
};

}  // namespace client
