// NetworkedMatchSession: a match through the relay, as the screens see it. It asks the room the client is
// in to start the session (every member asks; the relay starts it once all have), polls the local input for
// each predicted tick, sends the local player's RuntimePlayer once the session runs, and reports the
// relay's start time-out and a plugin's end of the session to the match screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/match/match_session.h"
#include "engine/net/client.h"
#include "engine/session/net/networked_session.h"

namespace client {

class NetworkedMatchSession final : public MatchSession {
 public:
  // `client` must be in a room with the input relay and outlive the session.
  NetworkedMatchSession(relay::Client& client, const content::LoadedContent& content,
                        game::RuntimePlayer player, lattice::NetworkedSessionSettings settings = {});

  // Wraps a session started elsewhere (the quick match): its player record is that flow's to send.
  explicit NetworkedMatchSession(std::unique_ptr<lattice::NetworkedSession> started);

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

 private:
  const content::LoadedContent* content = nullptr;
  std::vector<uint8_t> playerData;
  LocalInputPoll inputPoll;
  std::unique_ptr<lattice::NetworkedSession> session;
  bool playerSent = false;
  bool shutDown = false;
};

}  // namespace client
