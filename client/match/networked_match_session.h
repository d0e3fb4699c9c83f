// NetworkedMatchSession: a quick match's started session as the screens see a match. The relay runs
// the clock: Advance services the relay client and the networked session, which predicts ahead of the
// confirmed ticks; the local player's RuntimePlayer goes out once the game has started.
//
// GameQuickMatchWorld gives a quick match what it needs from this game: the content, the character
// prototype and the simulation of a session (the same 20-slot game LocalMatchSession plays).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/lobby/quick_match.h"
#include "client/match/match_session.h"

namespace client {

QuickMatchWorld GameQuickMatchWorld(const content::LoadedContent& content, const GameSettings& settings,
                                    const Foundry::Proto::ProtoData& data, LocalInputPoll poll);

class NetworkedMatchSession final : public MatchSession {
 public:
  explicit NetworkedMatchSession(std::unique_ptr<QuickMatchSession> started);

  // Starting (waiting for the room's members) counts as running: the match is on its way.
  bool IsRunning() const override;
  bool SendCommand(std::unique_ptr<lattice::SimCommand> command) override;
  const lattice::CommandRegistry& Commands() const override;
  lattice::SessionRunner* Runner() override { return session->Session().Runner(); }
  int LocalSlot() const override { return session->Session().LocalSlot(); }
  bool Advance(const lattice::app::FrameClock& clock) override;
  const std::string& Failure() const override { return failure; }
  float TickFraction() const override { return 0; }

  QuickMatchSession& Started() { return *session; }
  // Once, when the session's first frame exists. Its EventCoreGameEntered is raised while the runner
  // builds that frame, before anyone can subscribe to the new runner, so this stands in for it.
  std::function<void()> OnGameEntered;
  bool GameEntered() const { return entered; }

 private:
  std::unique_ptr<QuickMatchSession> session;
  std::string failure;
  bool entered = false;
};

}  // namespace client
