// The networked runner over a real relay server on loopback: clients that each steer their own slot
// agree on every verified checksum, also through loss, delay, duplication and reordering.
#include "engine/session/net/networked_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/net/embedded_server.h"
#include "engine/net/fault_shim.h"
#include "engine/support/test_game.h"

namespace lattice::testing {
namespace {

using namespace std::chrono_literals;

// Folds each slot's held bit and the frame's random draws into the globals.
class Accumulate : public SimSystem {
 public:
  std::string_view Name() const override { return "Accumulate"; }
  void Update(SimFrame& frame) override {
    TestGlobals& g = G(frame);
    for (int slot = 0; slot < frame.PlayerCount(); ++slot) {
      if (g.Held[slot]) g.Append(slot * 1000 + frame.Number() % 1000);
    }
    g.Padding += frame.Rng().Next(0, 1000);
  }
};

struct Peer {
  relay::Client client;
  std::unique_ptr<NetworkedSession> session;
};

class NetworkedMatch : public ::testing::Test {
 protected:
  TestGame game{[](SystemSchedule& s) { s.Add<Accumulate>(); }};
  std::shared_ptr<AssetDatabase> assets = std::make_shared<AssetDatabase>();
  relay::EmbeddedServer server;
  std::vector<std::unique_ptr<Peer>> peers;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start({}, &error)) << error;
  }

  NetworkedSession::SimulationFactory Factory() {
    return [this](std::span<const uint8_t> config, int players, std::string* error) {
      return Simulation::Create(game, assets, config, SimulationSettings{players}, error);
    };
  }

  // Each peer holds its button on a pattern of its own.
  static uint8_t HeldBy(int index, int32_t tick) { return static_cast<uint8_t>((tick / (3 + index)) % 2); }
  NetworkedSession::InputPoll Poll(int index) {
    return [index](int32_t tick) { return std::vector<uint8_t>{HeldBy(index, tick)}; };
  }
  // The same written into the session's buffer (odd peers poll this way).
  NetworkedSession::InputPollInto PollInto(int index) {
    return [index](int32_t tick, std::vector<uint8_t>& input) { input.assign(1, HeldBy(index, tick)); };
  }
  std::unique_ptr<NetworkedSession> NewSession(relay::Client& client, int index) {
    if (index % 2 == 1) return std::make_unique<NetworkedSession>(client, Factory(), PollInto(index));
    return std::make_unique<NetworkedSession>(client, Factory(), Poll(index));
  }

  void Pump(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
      for (auto& peer : peers) {
        peer->client.Service();
        peer->session->Update();
      }
      std::this_thread::sleep_for(2ms);
    }
  }

  template <typename Done>
  bool PumpUntil(Done done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      for (auto& peer : peers) {
        peer->client.Service();
        peer->session->Update();
      }
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return done();
  }

  // Four peers in one room (through `port`), the session started with 6 slots. With a time-to-live, a
  // peer that disconnects keeps its place, and the room lives on without its players, that long. The last
  // `spectators` peers watch instead of playing.
  void StartMatch(uint16_t port, int count = 4, int32_t ttlMs = 0, int spectators = 0) {
    for (int i = 0; i < count; ++i) {
      auto peer = std::make_unique<Peer>();
      peer->session = NewSession(peer->client, i);
      relay::ClientSettings settings;
      settings.Port = port;
      settings.AppVersion = "test";
      settings.UserId = "user" + std::to_string(i);
      settings.Nickname = "Peer " + std::to_string(i);
      settings.TimeoutMs = 4000;
      ASSERT_TRUE(peer->client.Connect(settings));
      peers.push_back(std::move(peer));
    }
    ASSERT_TRUE(PumpUntil(
        [&] {
          return std::all_of(peers.begin(), peers.end(), [](auto& p) {
            return p->client.State() == relay::ClientState::ConnectedToMaster;
          });
        },
        8s));
    relay::RoomOptions options;
    options.MaxPlayers = 8;
    options.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
    options.PlayerTtlMs = ttlMs;
    options.EmptyRoomTtlMs = ttlMs;
    ASSERT_TRUE(peers[0]->client.CreateRoom("match", options));
    ASSERT_TRUE(PumpUntil([&] { return peers[0]->client.InRoom(); }, 8s));
    for (size_t i = 1; i < peers.size(); ++i)
      ASSERT_TRUE(peers[i]->client.JoinRoom("match"));
    ASSERT_TRUE(PumpUntil(
        [&] {
          return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->client.InRoom(); }) &&
                 peers[0]->client.CurrentRoom()->PlayerCount() == peers.size();
        },
        8s));
    const std::vector<uint8_t> config = TestConfigBytes(42);
    for (size_t i = 0; i < peers.size(); ++i) {
      NetworkedSession& session = *peers[i]->session;
      const bool watches = static_cast<int>(i) >= count - spectators;
      ASSERT_TRUE(watches ? session.Spectate(config, 6) : session.Start(config, 6));
    }
    ASSERT_TRUE(PumpUntil(
        [&] {
          return std::all_of(peers.begin(), peers.end(),
                             [](auto& p) { return p->session->State() == NetworkedSessionState::Running; });
        },
        10s));
  }

  // Runs until every peer verified `ticks` ticks (or the time-out passes on a machine far too busy).
  bool VerifyAtLeast(int32_t ticks, std::chrono::milliseconds timeout) {
    return PumpUntil(
        [&] {
          return std::all_of(peers.begin(), peers.end(), [&](auto& p) {
            return p->session->State() != NetworkedSessionState::Running ||
                   p->session->Runner()->VerifiedTick() >= ticks;
          });
        },
        timeout);
  }

  // The last peer loses its connection, the room goes on (its input repeats), and it comes back with the
  // verified frame it kept, catching up from it without anybody serving a snapshot; without a kept frame,
  // from the room's whole history (the session is young) or another peer's snapshot.
  void LeaveAndComeBack(int count, bool withKeptFrame = true) {
    StartMatch(server.Port(), count, 10000);
    ASSERT_TRUE(VerifyAtLeast(120, 20s));
    Peer& leaver = *peers.back();
    KeptFrame kept = leaver.session->KeepFrame();
    ASSERT_FALSE(kept.Empty());
    const int32_t keptNumber = kept.Number;
    leaver.client.Disconnect();
    ASSERT_TRUE(
        PumpUntil([&] { return leaver.session->State() == NetworkedSessionState::Disconnected; }, 8s));
    Pump(500ms);  // the room goes on without the peer

    leaver.session = std::make_unique<NetworkedSession>(leaver.client, Factory(), Poll(count - 1));
    ASSERT_TRUE(leaver.client.ReconnectAndRejoin());
    ASSERT_TRUE(PumpUntil([&] { return leaver.client.InRoom(); }, 8s));
    if (withKeptFrame) {
      ASSERT_TRUE(leaver.session->Resume(TestConfigBytes(42), 6, std::move(kept)));
    } else {
      ASSERT_TRUE(leaver.session->Start(TestConfigBytes(42), 6));
    }
    ASSERT_TRUE(PumpUntil(
        [&] {
          const NetworkedSessionState state = leaver.session->State();
          if (state != NetworkedSessionState::Starting && state != NetworkedSessionState::Running)
            return true;
          const SessionRunner* runner = leaver.session->Runner();
          return runner && runner->IsRunning() && runner->VerifiedTick() > keptNumber + 120;
        },
        20s));
    ASSERT_EQ(leaver.session->State(), NetworkedSessionState::Running) << leaver.session->Error();
    EXPECT_EQ(leaver.session->ResumedFromKeptFrame(), withKeptFrame);
    ASSERT_TRUE(VerifyAtLeast(leaver.session->Runner()->VerifiedTick() + 120, 20s));
    EXPECT_TRUE(leaver.session->Desyncs().empty());
    if (count > 1) {
      EXPECT_GE(CompareChecksums(), 2u);
    }
  }

  // A spectator, from the start or joining the running session, takes no slot, sends nothing and verifies
  // the same frames as the players.
  void WatchMatch(bool joinsRunningSession) {
    if (joinsRunningSession) {
      StartMatch(server.Port(), 2);
      ASSERT_TRUE(VerifyAtLeast(120, 20s));
      auto watcher = std::make_unique<Peer>();
      watcher->session = std::make_unique<NetworkedSession>(watcher->client, Factory(), Poll(7));
      relay::ClientSettings settings;
      settings.Port = server.Port();
      settings.AppVersion = "test";
      settings.UserId = "watcher";
      ASSERT_TRUE(watcher->client.Connect(settings));
      peers.push_back(std::move(watcher));
      Peer& joiner = *peers.back();
      ASSERT_TRUE(
          PumpUntil([&] { return joiner.client.State() == relay::ClientState::ConnectedToMaster; }, 8s));
      ASSERT_TRUE(joiner.client.JoinRoom("match"));
      ASSERT_TRUE(PumpUntil([&] { return joiner.client.InRoom(); }, 8s));
      ASSERT_TRUE(joiner.session->Spectate(TestConfigBytes(42), 6));
    } else {
      StartMatch(server.Port(), 3, 0, 1);
    }
    NetworkedSession& watcher = *peers.back()->session;
    ASSERT_TRUE(PumpUntil(
        [&] {
          return watcher.Runner() && watcher.Runner()->IsRunning() && watcher.Runner()->VerifiedTick() > 240;
        },
        30s))
        << watcher.Error();
    ASSERT_TRUE(VerifyAtLeast(watcher.Runner()->VerifiedTick() + 120, 20s));
    EXPECT_TRUE(watcher.IsSpectator());
    EXPECT_EQ(watcher.LocalSlot(), -1);
    EXPECT_EQ(watcher.Runner()->PredictedTick(), watcher.Runner()->VerifiedTick()) << "nothing predicted";
    EXPECT_EQ(peers[0]->session->LocalSlot() + peers[1]->session->LocalSlot(), 1)
        << "players in slots 0 and 1";
    size_t compared = 0;
    for (const auto& [tick, checksum] : watcher.SentChecksums()) {
      if (const auto found = peers[0]->session->SentChecksum(tick)) {
        EXPECT_EQ(*found, checksum) << "tick " << tick;
        ++compared;
      }
    }
    EXPECT_GE(compared, 2u);
  }

  // Every tick that two peers both checksummed has the same checksum; returns how many were compared.
  size_t CompareChecksums() {
    size_t compared = 0;
    for (const auto& [tick, checksum] : peers[0]->session->SentChecksums()) {
      for (size_t i = 1; i < peers.size(); ++i) {
        const auto found = peers[i]->session->SentChecksum(tick);
        if (!found) continue;
        EXPECT_EQ(*found, checksum) << "peer " << i << " differs at tick " << tick;
        ++compared;
      }
    }
    for (auto& peer : peers)
      EXPECT_TRUE(peer->session->Desyncs().empty());
    return compared;
  }
};

TEST_F(NetworkedMatch, PeersSteeringTheirOwnSlotsAgreeOnEveryVerifiedChecksum) {
  StartMatch(server.Port());
  // Every peer's polled input, whichever way it polls, is what the others verify for its slot (or,
  // where it came too late, the slot's input before it, which the relay repeats).
  std::vector<TickInputRecord> confirmed;
  peers[0]->session->Runner()->OnConfirmedTick(
      [&](const TickInputRecord& record) { confirmed.push_back(record); });
  ASSERT_TRUE(VerifyAtLeast(240, 30s));
  for (size_t index = 0; index < peers.size(); ++index) {
    const auto slot = static_cast<size_t>(peers[index]->session->LocalSlot());
    std::vector<uint8_t> before;
    size_t onTime = 0;
    for (const TickInputRecord& record : confirmed) {
      const std::vector<uint8_t>& input = record.Slots[slot].Input;
      const std::vector<uint8_t> polled{HeldBy(static_cast<int>(index), record.Tick)};
      ASSERT_TRUE(input == polled || input == before) << "peer " << index << " at tick " << record.Tick;
      if (input == polled) ++onTime;
      before = input;
    }
    EXPECT_GT(onTime, 0u) << "peer " << index;
  }
  for (auto& peer : peers) {
    ASSERT_EQ(peer->session->State(), NetworkedSessionState::Running) << peer->session->Error();
    EXPECT_GE(peer->session->Runner()->PredictedTick(), peer->session->Runner()->VerifiedTick());
  }
  EXPECT_GE(CompareChecksums(), 3u);
  std::set<int> slots;
  for (auto& peer : peers)
    slots.insert(peer->session->LocalSlot());
  EXPECT_EQ(slots.size(), peers.size()) << "every peer has a slot of its own";
}

TEST_F(NetworkedMatch, AgreeThroughLossDelayDuplicationAndReordering) {
  relay::FaultShim shim;
  relay::FaultConfig faults;
  faults.DropPercent = 10;
  faults.DelayMs = 100;
  faults.JitterMs = 30;
  faults.DuplicatePercent = 5;
  faults.ReorderPercent = 5;
  faults.Seed = 7;
  std::string error;
  ASSERT_TRUE(shim.Start(faults, "127.0.0.1", server.Port(), &error)) << error;
  StartMatch(shim.Port());
  ASSERT_TRUE(VerifyAtLeast(300, 40s));
  for (auto& peer : peers) {
    ASSERT_EQ(peer->session->State(), NetworkedSessionState::Running) << peer->session->Error();
  }
  EXPECT_GE(CompareChecksums(), 3u);
}

TEST_F(NetworkedMatch, APeerThatDropsOutMidMatchLeavesTheOthersPlaying) {
  StartMatch(server.Port(), 3);
  ASSERT_TRUE(VerifyAtLeast(60, 20s));
  peers.back()->session.reset();
  peers.back()->client.Disconnect();
  peers.pop_back();
  const int32_t before = peers[0]->session->Runner()->VerifiedTick();
  ASSERT_TRUE(VerifyAtLeast(before + 240, 30s));
  for (auto& peer : peers)
    EXPECT_EQ(peer->session->State(), NetworkedSessionState::Running) << peer->session->Error();
  EXPECT_GE(CompareChecksums(), 2u);
}

TEST_F(NetworkedMatch, ALateJoinerStartsFromASnapshotCatchesUpAndAgrees) {
  StartMatch(server.Port(), 2);
  ASSERT_TRUE(VerifyAtLeast(120, 20s));
  auto late = std::make_unique<Peer>();
  late->session = NewSession(late->client, 5);
  relay::ClientSettings settings;
  settings.Port = server.Port();
  settings.AppVersion = "test";
  settings.UserId = "late";
  ASSERT_TRUE(late->client.Connect(settings));
  peers.push_back(std::move(late));
  Peer& joiner = *peers.back();
  ASSERT_TRUE(PumpUntil([&] { return joiner.client.State() == relay::ClientState::ConnectedToMaster; }, 8s));
  ASSERT_TRUE(joiner.client.JoinRoom("match"));
  ASSERT_TRUE(PumpUntil([&] { return joiner.client.InRoom(); }, 8s));
  ASSERT_TRUE(joiner.session->Start(TestConfigBytes(42), 6));
  const int32_t reached = peers[0]->session->Runner()->VerifiedTick();
  ASSERT_TRUE(PumpUntil(
      [&] {
        return joiner.session->State() == NetworkedSessionState::Running && joiner.session->Runner() &&
               joiner.session->Runner()->VerifiedTick() > reached + 180;
      },
      30s))
      << joiner.session->Error();
  EXPECT_GT(joiner.session->Runner()->VerifiedTick(), reached) << "started from a snapshot, not from tick 0";
  ASSERT_TRUE(VerifyAtLeast(joiner.session->Runner()->VerifiedTick() + 120, 20s));
  // The joiner's checksums after its start agree with the others'.
  size_t compared = 0;
  for (const auto& [tick, checksum] : joiner.session->SentChecksums()) {
    if (const auto found = peers[0]->session->SentChecksum(tick)) {
      EXPECT_EQ(*found, checksum) << "tick " << tick;
      ++compared;
    }
  }
  EXPECT_GE(compared, 2u);
}

// A peer alone with bots has nobody who could serve a snapshot; beside another peer, their checksums
// agree after it came back.
TEST_F(NetworkedMatch, APeerAloneComesBackFromItsOwnFrame) {
  LeaveAndComeBack(1);
}
TEST_F(NetworkedMatch, APeerComesBackFromItsOwnFrameAndAgreesWithTheOthers) {
  LeaveAndComeBack(2);
}
TEST_F(NetworkedMatch, APeerAloneWithoutAFrameReplaysTheYoungSession) {
  LeaveAndComeBack(1, false);
}

TEST_F(NetworkedMatch, ASpectatorFromTheStartTakesNoSlotAndAgrees) {
  WatchMatch(false);
}
TEST_F(NetworkedMatch, ASpectatorOfARunningSessionTakesNoSlotAndAgrees) {
  WatchMatch(true);
}

TEST_F(NetworkedMatch, AServerThatDiesIsReportedAsADisconnection) {
  StartMatch(server.Port(), 2);
  Pump(1s);
  server.Kill();
  ASSERT_TRUE(PumpUntil(
      [&] {
        return std::all_of(peers.begin(), peers.end(), [](auto& p) {
          return p->session->State() == NetworkedSessionState::Disconnected;
        });
      },
      12s));
}

}  // namespace
}  // namespace lattice::testing
