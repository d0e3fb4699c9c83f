// NetworkedMatchSession: a match through the relay, as the screens see it. It either asks the room the
// client is in to start the session itself (every member asks; the relay starts it once all have) and
// sends the local player's RuntimePlayer once the session runs, or carries on a session another flow
// started (a quick match's, which sends its own player record). It polls the local input for each
// predicted tick and reports the relay's start time-out and a plugin's end of the session to the match
// screen; a lost connection is the match screen's to handle (MatchConnection hears the client).
//
// GameQuickMatchWorld gives a quick match what it needs from this game: the content, the character
// prototype and the simulation of a session (the same 20-slot game LocalMatchSession plays).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/lobby/quick_match.h"
#include "client/match/match_session.h"
#include "engine/net/client.h"
#include "engine/session/net/networked_session.h"

namespace client {

QuickMatchWorld GameQuickMatchWorld(const content::LoadedContent& content, const GameSettings& settings,
                                    const Foundry::Proto::ProtoData& data, LocalInputPoll poll);

class NetworkedMatchSession final : public MatchSession {
 public:
  // `client` must be in a room with the input relay and outlive the session.
  NetworkedMatchSession(relay::Client& client, const content::LoadedContent& content,
                        game::RuntimePlayer player, lattice::NetworkedSessionSettings settings = {});
  // Carries on a session started elsewhere; its player record is that flow's to send.
  explicit NetworkedMatchSession(std::unique_ptr<lattice::NetworkedSession> started);
  // Carries on a quick match's session; Advance also services its relay client.
  explicit NetworkedMatchSession(std::unique_ptr<QuickMatchSession> started);
  // Logs the verified checksums the session sent ("match: verified checksums TICK:CHECKSUM ..."), so
  // the logs of a match's members can be compared afterwards.
  ~NetworkedMatchSession() override;

  // Asks the room to start a session of `config` with `players` slots.
  bool Start(const game::RuntimeConfig& config, int players = 20);
  void SetInputPoll(LocalInputPoll poll) { inputPoll = std::move(poll); }

  bool IsRunning() const override;
  bool SendCommand(std::unique_ptr<lattice::SimCommand> command) override;
  const lattice::CommandRegistry& Commands() const override;
  lattice::SessionRunner* Runner() override { return session->Runner(); }
  int LocalSlot() const override { return session->LocalSlot(); }
  bool Advance(const lattice::app::FrameClock& clock) override;
  const std::string& Failure() const override { return session->Error(); }
  float TickFraction() const override { return 0; }
  bool GameStartTimedOut() const override;
  std::string_view PluginDisconnectReason() const override;
  void Shutdown() override { shutDown = true; }

  lattice::NetworkedSession& Session() { return *session; }
  QuickMatchSession* Quick() { return quick.get(); }  // the quick match's, when it started the session
  // Once, when the session's first frame exists. Its EventCoreGameEntered is raised while the runner
  // builds that frame, before anyone can subscribe to the new runner, so this stands in for it.
  std::function<void()> OnGameEntered;
  bool GameEntered() const { return entered; }

 private:
  const content::LoadedContent* content = nullptr;
  std::vector<uint8_t> playerData;
  LocalInputPoll inputPoll;
  std::unique_ptr<lattice::NetworkedSession> owned;
  std::unique_ptr<QuickMatchSession> quick;
  lattice::NetworkedSession* session = nullptr;  // owned's or quick's
  bool playerSent = false;
  bool shutDown = false;
  bool entered = false;
};

}  // namespace client
