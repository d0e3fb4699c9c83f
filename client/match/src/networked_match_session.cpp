#include "client/match/networked_match_session.h"

#include "simulation/game.h"

namespace client {

NetworkedMatchSession::NetworkedMatchSession(relay::Client& client, const content::LoadedContent& loaded,
                                             game::RuntimePlayer player,
                                             lattice::NetworkedSessionSettings settings)
    : content(&loaded), playerData(game::RuntimePlayer::ToByteArray(player)) {
  static const game::PlatformerGame GAME;  // the game's fixed description; stateless
  auto factory = [this](std::span<const uint8_t> config, int players, std::string* error) {
    return lattice::Simulation::Create(GAME, content->Assets, config, lattice::SimulationSettings{players},
                                       error);
  };
  auto poll = [this](int32_t) {
    static const auto IDLE = game::EncodeWireInput(game::WireInput{});
    const auto bytes = inputPoll ? inputPoll() : IDLE;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  session = std::make_unique<lattice::NetworkedSession>(client, factory, poll, settings);
}

NetworkedMatchSession::NetworkedMatchSession(std::unique_ptr<lattice::NetworkedSession> started)
    : session(std::move(started)), playerSent(true) {}

bool NetworkedMatchSession::Start(const game::RuntimeConfig& config, int players) {
  playerSent = false;
  return session->Start(game::RuntimeConfig::ToByteArray(config), players);
}

bool NetworkedMatchSession::IsRunning() const {
  auto* self = const_cast<NetworkedMatchSession*>(this);  // Runner() is not const on the session
  return !shutDown && session->State() == lattice::NetworkedSessionState::Running &&
         self->session->Runner() != nullptr && self->session->Runner()->IsRunning();
}

bool NetworkedMatchSession::SendCommand(std::unique_ptr<lattice::SimCommand> command) {
  return command && IsRunning() && session->SendCommand(*command);
}

const lattice::CommandRegistry& NetworkedMatchSession::Commands() const {
  static const lattice::CommandRegistry NONE;
  auto* self = const_cast<NetworkedMatchSession*>(this);
  return self->session->Runner() != nullptr ? self->session->Runner()->Sim().Commands() : NONE;
}

bool NetworkedMatchSession::Advance(const lattice::app::FrameClock&) {
  if (shutDown) return false;
  session->Update();
  if (!playerSent && IsRunning()) playerSent = session->SendPlayerData(playerData);
  return session->State() != lattice::NetworkedSessionState::Failed;
}

bool NetworkedMatchSession::GameStartTimedOut() const {
  return session->State() == lattice::NetworkedSessionState::StartTimedOut;
}

std::string_view NetworkedMatchSession::PluginDisconnectReason() const {
  if (session->State() != lattice::NetworkedSessionState::Ended) return {};
  return session->EndMessage();
}

}  // namespace client
