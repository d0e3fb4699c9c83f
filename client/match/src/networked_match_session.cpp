/*
 * Drives one networked match through a lattice::NetworkedSession that is built here, handed in
 * already started, or owned by a quick match. Each constructor fills one owner and aims the raw
 * pointer session at it, and the other methods work through that pointer. Advance pumps the
 * session, sends the local player's data once the match runs, and reports the entry into the game
 * a single time. IsRunning gates both the commands and that player data.
 */
#include "client/match/networked_match_session.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "simulation/game.h"

namespace client {

namespace {
constexpr const char* PLAYER_PROTOTYPE = "prototypes/Player";
const game::PlatformerGame GAME;  // the game's fixed description; stateless
}  // namespace

QuickMatchWorld GameQuickMatchWorld(const content::LoadedContent& content, const GameSettings& settings,
                                    const Foundry::Proto::ProtoData& data, LocalInputPoll poll) {
  QuickMatchWorld world;
  // Assets, Data and Settings are borrowed as raw pointers, so content, settings and data must
  // outlive the returned world. The factory lambda holds its own copy of content.Assets and
  // doesn't need content afterwards.
  world.Assets = content.Assets.get();
  world.Data = &data;
  world.Settings = &settings;
  world.PlayerPrototype = lattice::AssetRef::FromPath(PLAYER_PROTOTYPE);
  world.Factory = [assets = content.Assets](std::span<const uint8_t> bytes, int players, std::string* error) {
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
    // An empty poll yields the encoding of a default WireInput, so the session still gets a full
    // two-byte input.
    const std::array<uint8_t, 2> input = poll ? poll() : game::EncodeWireInput(game::WireInput{});
    return std::vector<uint8_t>(input.begin(), input.end());
  };
  return world;
}

NetworkedMatchSession::NetworkedMatchSession(relay::Client& client, const content::LoadedContent& loaded,
                                             game::RuntimePlayer player,
                                             lattice::NetworkedSessionSettings settings)
    : content(&loaded), playerData(game::RuntimePlayer::ToByteArray(player)) {
  // Both lambdas capture this and read content and inputPoll only when the session calls them. The
  // object therefore has to stay at its address while owned exists, and a poll set after
  // construction still takes effect.
  auto factory = [this](std::span<const uint8_t> config, int players, std::string* error) {
    return lattice::Simulation::Create(GAME, content->Assets, config, lattice::SimulationSettings{players},
                                       error);
  };
  auto poll = [this](int32_t) {
    static const auto IDLE = game::EncodeWireInput(game::WireInput{});
    const auto bytes = inputPoll ? inputPoll() : IDLE;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  owned = std::make_unique<lattice::NetworkedSession>(client, factory, poll, settings);
  session = owned.get();
}

// With playerSent true, Advance sends no player data for a session that was started elsewhere;
// this constructor doesn't fill playerData.
NetworkedMatchSession::NetworkedMatchSession(std::unique_ptr<lattice::NetworkedSession> started)
    : owned(std::move(started)), session(owned.get()), playerSent(true) {}

NetworkedMatchSession::NetworkedMatchSession(std::unique_ptr<QuickMatchSession> started)
    : quick(std::move(started)), session(&quick->Session()), playerSent(true) {}

NetworkedMatchSession::~NetworkedMatchSession() {
  const auto sent = session->SentChecksums();
  if (sent.empty()) return;
  spdlog::info("match: {} verified checksums, ticks {} to {}", sent.size(), sent.front().first,
               sent.back().first);
  constexpr size_t PER_LINE = 16;
  // Sixteen pairs go on a log line: 40 checksums give lines of 16, 16 and 8, with std::min ending
  // the last one at the end of the list.
  for (size_t first = 0; first < sent.size(); first += PER_LINE) {
    std::string pairs;
    for (size_t i = first; i < std::min(sent.size(), first + PER_LINE); ++i)
      pairs += fmt::format("{}{}:{:016x}", i == first ? "" : " ", sent[i].first, sent[i].second);
    spdlog::info("match: verified checksums {}", pairs);
  }
}

bool NetworkedMatchSession::Start(const game::RuntimeConfig& config, int players) {
  // Without a quick match the flag drops to false, so a new start makes Advance send the player
  // data again.
  playerSent = quick != nullptr;
  return session->Start(game::RuntimeConfig::ToByteArray(config), players);
}

bool NetworkedMatchSession::IsRunning() const {
  if (shutDown) return false;
  // Waiting for the room's members counts for a quick match's session: the match is on its way.
  if (quick && session->State() == lattice::NetworkedSessionState::Starting) return true;
  return session->State() == lattice::NetworkedSessionState::Running && session->Runner() != nullptr &&
         session->Runner()->IsRunning();
}

bool NetworkedMatchSession::SendCommand(std::unique_ptr<lattice::SimCommand> command) {
  return command && IsRunning() && session->Runner() != nullptr && session->SendCommand(*command);
}

const lattice::CommandRegistry& NetworkedMatchSession::Commands() const {
  static const lattice::CommandRegistry NONE;  // before the session's simulation exists
  return session->Runner() != nullptr ? session->Runner()->Sim().Commands() : NONE;
}

bool NetworkedMatchSession::Advance(const lattice::app::FrameClock&) {
  if (shutDown) return false;
  if (quick) {
    quick->Client().Service();
    quick->Update();
  } else {
    session->Update();
    // A refused send leaves playerSent false and is tried again on the next Advance.
    if (!playerSent && IsRunning()) playerSent = session->SendPlayerData(playerData);
  }
  if (!entered && session->State() == lattice::NetworkedSessionState::Running &&
      session->Runner() != nullptr) {
    entered = true;
    if (OnGameEntered) OnGameEntered();
  }
  // Ended and StartTimedOut still return true here; callers learn of them through
  // PluginDisconnectReason and GameStartTimedOut.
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
