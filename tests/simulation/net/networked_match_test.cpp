// A networked bot match of the real game: four clients on one relay server, each with its player, the
// rest of the 20 slots bots, agree on every verified checksum, also through a lossy link.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/net/embedded_server.h"
#include "engine/net/fault_shim.h"
#include "engine/session/net/networked_session.h"
#include "simulation/game.h"
#include "simulation/model/model.h"
#include "tools/content/content_loader.h"

namespace game {
namespace {

using namespace std::chrono_literals;

// The session is built on this peer's own client. Members are destroyed in reverse order, so the
// session goes first and the client outlives it.
struct Peer {
  relay::Client client;
  std::unique_ptr<lattice::NetworkedSession> session;
  bool sentPlayer = false;
};

class NetworkedGameMatch : public ::testing::Test {
 protected:
  PlatformerGame game;
  content::LoadedContent loaded;
  relay::EmbeddedServer server;
  // Declared after the game and the loaded assets, which the session factories reach through the
  // fixture, so the sessions are destroyed before them. The unique_ptr keeps a Peer at one address
  // while the vector grows.
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<uint8_t> config;

  void SetUp() override {
    // Must point at the source tree, since the real maps and settings are read from it; when
    // unset, the test fails instead of being skipped.
    const char* source = std::getenv("LATTICE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    loaded = content::LoadContent(std::filesystem::path(source) / "content");
    ASSERT_TRUE(loaded.Ok()) << loaded.Errors.front();
    const auto* map = loaded.FindMap("RaceMeadow");
    ASSERT_NE(map, nullptr);
    RuntimeConfig match;
    ASSERT_TRUE(content::ReadMatchTemplate(
                    std::filesystem::path(source) / "content/settings/GameSettings.json", match)
                    .empty());
    match.Seed = 99;
    match.Map = lattice::AssetRef::FromPath(map->Path);
    match.MapsToPlay = 1;
    // Has to match the number of peers Play creates; 20 slots less these 4 leave 16 for bots.
    match.RealPlayers = 4;
    match.SimulationConfig = lattice::AssetRef::FromPath("configs/Simulation");
    match.BotPrototype = lattice::AssetRef::FromPath("prototypes/Bot");
    // Serialised once, so that the peers start from identical bytes.
    config = RuntimeConfig::ToByteArray(match);
    std::string error;
    ASSERT_TRUE(server.Start({}, &error)) << error;
  }

  // Services the clients and updates their sessions in turn on this one thread, until `done` holds
  // or the time is up. A time-out is not reported; it shows only in what the caller checks
  // afterwards.
  void Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until && !done()) {
      for (auto& peer : peers) {
        peer->client.Service();
        if (!peer->session) continue;
        peer->session->Update();
        if (!peer->sentPlayer && peer->session->State() == lattice::NetworkedSessionState::Running) {
          RuntimePlayer player;
          player.EntityPrototype = lattice::AssetRef::FromPath("prototypes/Player");
          player.NickName = "Peer " + std::to_string(peer->session->LocalSlot());
          peer->session->SendPlayerData(RuntimePlayer::ToByteArray(player));
          peer->sentPlayer = true;
        }
      }
      std::this_thread::sleep_for(2ms);
    }
  }

  void Play(uint16_t port) {
    for (int i = 0; i < 4; ++i) {
      auto peer = std::make_unique<Peer>();
      auto factory = [this](std::span<const uint8_t> bytes, int players, std::string* error) {
        return lattice::Simulation::Create(game, loaded.Assets, bytes, lattice::SimulationSettings{players},
                                           error);
      };
      // The third field is true once in 45 ticks, shifted by 13 ticks a peer so that the peers'
      // inputs differ: peer 0 at ticks 0 and 45, peer 1 at 32 (32 + 13 = 45), peer 2 at 19, peer 3
      // at 6.
      auto poll = [i](int32_t tick) {
        const auto bytes = EncodeWireInput(WireInput{135, false, (tick + i * 13) % 45 == 0, false});
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
      };
      peer->session = std::make_unique<lattice::NetworkedSession>(peer->client, factory, poll);
      relay::ClientSettings settings;
      settings.Port = port;
      settings.AppVersion = "match-test";
      settings.UserId = "player" + std::to_string(i);
      ASSERT_TRUE(peer->client.Connect(settings));
      peers.push_back(std::move(peer));
    }
    auto all = [&](auto predicate) { return std::all_of(peers.begin(), peers.end(), predicate); };
    Pump(
        [&] {
          return all([](auto& p) { return p->client.State() == relay::ClientState::ConnectedToMaster; });
        },
        10s);
    relay::RoomOptions options;
    options.MaxPlayers = 20;
    options.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
    ASSERT_TRUE(peers[0]->client.CreateRoom("bots", options));
    // The others join by name, so the room has to exist before they try.
    Pump([&] { return peers[0]->client.InRoom(); }, 10s);
    for (size_t i = 1; i < peers.size(); ++i)
      ASSERT_TRUE(peers[i]->client.JoinRoom("bots"));
    Pump([&] { return all([](auto& p) { return p->client.InRoom(); }); }, 10s);
    for (auto& peer : peers)
      ASSERT_TRUE(peer->session->Start(config, 20));
    // Past the start delay (9 s of countdown at 60 ticks a second) and some running.
    Pump(
        [&] {
          // A peer past Starting in a state other than Running counts as done, so a failed session
          // is not waited for and the asserts below can print its error. Tick 720 is the 540
          // countdown ticks (9 x 60) plus 180, three seconds of play.
          return all([](auto& p) {
            const auto state = p->session->State();
            if (state == lattice::NetworkedSessionState::Idle ||
                state == lattice::NetworkedSessionState::Starting) {
              return false;
            }
            return state != lattice::NetworkedSessionState::Running ||
                   (p->session->Runner() && p->session->Runner()->VerifiedTick() >= 720);
          });
        },
        60s);
    for (auto& peer : peers) {
      ASSERT_EQ(peer->session->State(), lattice::NetworkedSessionState::Running)
          << peer->session->Error() << peer->session->EndMessage();
      ASSERT_GE(peer->session->Runner()->VerifiedTick(), 720);
    }
  }

  // Takes peer 0's checksums as the reference and looks up their ticks in the other peers,
  // skipping those a peer has no checksum for. The result counts pairs, not ticks: one tick known
  // to all four adds 3, so the 30 the tests ask for can come from ten ticks. Without that minimum,
  // a match with no shared ticks would pass.
  size_t CompareChecksums() {
    size_t compared = 0;
    for (const auto& [tick, checksum] : peers[0]->session->SentChecksums()) {
      for (size_t i = 1; i < peers.size(); ++i) {
        if (const auto found = peers[i]->session->SentChecksum(tick)) {
          EXPECT_EQ(*found, checksum) << "peer " << i << " differs at tick " << tick;
          ++compared;
        }
      }
    }
    for (auto& peer : peers)
      EXPECT_TRUE(peer->session->Desyncs().empty());
    return compared;
  }
};

TEST_F(NetworkedGameMatch, FourPlayersAndSixteenBotsAgreeOnEveryVerifiedChecksum) {
  Play(server.Port());
  EXPECT_GE(CompareChecksums(), 30u);
  lattice::SimFrame frame = peers[0]->session->Runner()->View(false);
  EXPECT_EQ(frame.Count<Agent>(), 20) << "four players and sixteen bots";
}

TEST_F(NetworkedGameMatch, AgreeThroughLossDelayDuplicationAndReordering) {
  relay::FaultShim shim;
  relay::FaultConfig faults;
  faults.DropPercent = 10;
  faults.DelayMs = 100;
  faults.JitterMs = 30;
  faults.DuplicatePercent = 5;
  faults.ReorderPercent = 5;
  faults.Seed = 11;
  std::string error;
  ASSERT_TRUE(shim.Start(faults, "127.0.0.1", server.Port(), &error)) << error;
  // The clients connect to the shim's port, not the server's, so their traffic goes through the
  // faults.
  Play(shim.Port());
  EXPECT_GE(CompareChecksums(), 30u);
}

}  // namespace
}  // namespace game
