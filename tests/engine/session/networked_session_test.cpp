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

  // Four peers in one room (through `port`), the session started with 6 slots.
  void StartMatch(uint16_t port, int count = 4) {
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
    for (auto& peer : peers)
      ASSERT_TRUE(peer->session->Start(config, 6));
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
