#include "client/match/networked_match_session.h"

#include <spdlog/spdlog.h>

#include "simulation/game.h"

namespace client {

namespace {
constexpr const char* PLAYER_PROTOTYPE = "prototypes/Player";
}

QuickMatchWorld GameQuickMatchWorld(const content::LoadedContent& content, const GameSettings& settings,
                                    const Foundry::Proto::ProtoData& data, LocalInputPoll poll) {
  QuickMatchWorld world;
  world.Assets = content.Assets.get();
  world.Data = &data;
  world.Settings = &settings;
  world.PlayerPrototype = lattice::AssetRef::FromPath(PLAYER_PROTOTYPE);
  world.Factory = [assets = content.Assets](std::span<const uint8_t> bytes, int players, std::string* error) {
    static const game::PlatformerGame GAME;  // the game's fixed description; stateless
    auto simulation =
        lattice::Simulation::Create(GAME, assets, bytes, lattice::SimulationSettings{players}, error);
    if (simulation) {
      simulation->SetLogSink([](lattice::LogLevel level, std::string_view text) {
        if (level != lattice::LogLevel::Info) spdlog::warn("simulation: {}", text);
      });
    }
    return simulation;
  };
  world.Poll = [poll = std::move(poll)](int32_t) {
    const std::array<uint8_t, 2> input = poll ? poll() : game::EncodeWireInput(game::WireInput{});
    return std::vector<uint8_t>(input.begin(), input.end());
  };
  return world;
}

NetworkedMatchSession::NetworkedMatchSession(std::unique_ptr<QuickMatchSession> started)
    : session(std::move(started)) {}

bool NetworkedMatchSession::IsRunning() const {
  if (!failure.empty()) return false;
  const auto state = session->Session().State();
  return state == lattice::NetworkedSessionState::Starting ||
         state == lattice::NetworkedSessionState::Running;
}

bool NetworkedMatchSession::SendCommand(std::unique_ptr<lattice::SimCommand> command) {
  return command && session->Session().SendCommand(*command);
}

const lattice::CommandRegistry& NetworkedMatchSession::Commands() const {
  static const lattice::CommandRegistry NONE;  // before the session's simulation exists
  lattice::SessionRunner* runner = session->Session().Runner();
  return runner != nullptr ? runner->Sim().Commands() : NONE;
}

bool NetworkedMatchSession::Advance(const lattice::app::FrameClock&) {
  if (!failure.empty()) return false;
  session->Client().Service();
  session->Update();
  lattice::NetworkedSession& networked = session->Session();
  switch (networked.State()) {
    case lattice::NetworkedSessionState::Running:
      if (!entered && networked.Runner() != nullptr) {
        entered = true;
        if (OnGameEntered) OnGameEntered();
      }
      return true;
    case lattice::NetworkedSessionState::Idle:
    case lattice::NetworkedSessionState::Starting:
      return true;
    case lattice::NetworkedSessionState::StartTimedOut:
      failure = "game start timed out";
      break;
    case lattice::NetworkedSessionState::Ended:
      failure = "the room ended the session: " + networked.EndMessage();
      break;
    case lattice::NetworkedSessionState::Disconnected:
      failure = "the connection to the relay is gone: " + session->Client().LastErrorMessage();
      break;
    case lattice::NetworkedSessionState::Failed:
      failure = networked.Error();
      break;
  }
  spdlog::error("match: {}", failure);
  return false;
}

}  // namespace client
