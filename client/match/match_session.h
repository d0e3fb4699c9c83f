// MatchSession: the running match as the client's screens see it, local (offline against bots, tests)
// or networked (through the relay; later). The app advances it once per frame; it ticks the simulation at
// 60 ticks per second of unscaled time (a fake clock gives exactly one tick per frame), asks the local
// input for the local slot's record of each tick, and carries the developer commands.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/frame_clock.h"
#include "engine/ecs/command.h"
#include "engine/session/session_runner.h"
#include "simulation/model/model.h"
#include "tools/content/content_loader.h"

namespace client {

class MatchSession {
 public:
  virtual ~MatchSession() = default;

  virtual bool IsRunning() const = 0;
  // The platform's send-command operation: the command goes with one of the local slot's next ticks.
  virtual bool SendCommand(std::unique_ptr<lattice::SimCommand> command) = 0;
  virtual const lattice::CommandRegistry& Commands() const = 0;
  virtual lattice::SessionRunner* Runner() = 0;
  virtual int LocalSlot() const = 0;
  // Runs the ticks that are due after this frame; false and Failure() once the session stopped.
  virtual bool Advance(const lattice::app::FrameClock& clock) = 0;
  virtual const std::string& Failure() const = 0;
  // The tick the view draws and how far the next tick is (0..1), for interpolation.
  virtual float TickFraction() const = 0;
  // The room's relay did not start the session in time (a networked session only).
  virtual bool GameStartTimedOut() const { return false; }
  // The room's plugin ended the session: its reason; empty while it has not.
  virtual std::string_view PluginDisconnectReason() const { return {}; }
  // Stops the session for good: no more ticks, not running; its last frames stay readable for drawing.
  virtual void Shutdown() {}
};

// The local slot's wire input for a tick (LocalInput's poll).
using LocalInputPoll = std::function<std::array<uint8_t, 2>()>;

struct LocalMatchSetup {
  std::vector<std::string> Maps;  // scene names, 1 to 4; empty: the first-run maps of the game settings
  int32_t Seed = 1;
  std::string NickName = "You";
  std::string SkinId = "RedBlob";
  bool ScriptedLocalPlayer = false;  // the local player runs and hops by itself (headless demos)
  int32_t Players = 20;              // the local player and bots up to this count (1: alone, the tutorial)
};

// A match on this machine: the local player on slot 0, bots on the other 19.
class LocalMatchSession final : public MatchSession {
 public:
  // Builds the match from the content's game settings and maps; null and the reason when it cannot.
  static std::unique_ptr<LocalMatchSession> Create(const content::LoadedContent& content,
                                                   const game::RuntimeConfig& matchTemplate,
                                                   const LocalMatchSetup& setup, std::string* error);

  bool IsRunning() const override { return !shutDown && runner->IsRunning(); }
  bool SendCommand(std::unique_ptr<lattice::SimCommand> command) override;
  const lattice::CommandRegistry& Commands() const override { return runner->Sim().Commands(); }
  lattice::SessionRunner* Runner() override { return runner.get(); }
  int LocalSlot() const override { return 0; }
  bool Advance(const lattice::app::FrameClock& clock) override;
  const std::string& Failure() const override { return runner->Failure(); }
  float TickFraction() const override { return static_cast<float>(accumulated * TICKS_PER_SECOND); }
  void Shutdown() override { shutDown = true; }

  void SetInputPoll(LocalInputPoll poll) { inputPoll = std::move(poll); }
  // Runs exactly one tick now (tools and tests that step without a clock).
  bool StepOnce();
  const game::RuntimeConfig& Config() const { return config; }
  // The match is over: its last map is decided (nobody is left to finish or be eliminated).
  bool IsDecided();

  static constexpr double TICKS_PER_SECOND = 60;
  static constexpr int MAX_TICKS_PER_FRAME = 4;  // after a stall, catch up a little at a time

 private:
  LocalMatchSession() = default;

  std::unique_ptr<lattice::SessionRunner> runner;
  game::RuntimeConfig config;
  std::vector<uint8_t> playerData;
  LocalInputPoll inputPoll;
  std::deque<std::shared_ptr<const lattice::SimCommand>> pendingCommands;
  lattice::TickInputRecord stepRecord;  // StepOnce's, reused
  double accumulated = 0;
  bool scripted = false;
  bool shutDown = false;
};

// The content folder the client plays: LATTICE_CONTENT_ROOT, else the nearest `content` folder at or above
// the working directory, else `fallback` (the checkout the program was built from).
std::string FindContentRoot(const std::string& fallback);

}  // namespace client
