// Offline play takes the online path: with no server configured the embedded relay starts on loopback,
// the quick match enters its room there and the started session plays the game through it.
#include "client/match/networked_match_session.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "client/lobby/relay_endpoint.h"
#include "client/meta/player_model.h"
#include "engine/app/log_capture.h"
#include "engine/app/preference_store.h"
#include "simulation/model/model.h"

namespace client {
namespace {

using namespace std::chrono_literals;

// Both peers run in one thread against one embedded relay. The first is already waiting in a room
// when the second begins, which makes it the master client.
TEST(NetworkedMatchSession, TwoPlayersQuickMatchIntoOneRoomAndAgreeOnEveryChecksum) {
  auto store = lattice::PreferenceStore::InMemory();
  lattice::PreferenceStore::SetCurrent(store.get());
  PlayerModel::ClearInstance();
  PlayerModel& profile = PlayerModel::Instance();
  // With the tutorial done the search leads to a full match. The other test leaves these flags
  // alone and gets the tutorial, with one agent instead of 20.
  profile.TutorialDone = profile.FirstMatchPlayed = true;
  profile.PlayerName = "Peer";
  const content::LoadedContent loaded = content::LoadContent(LATTICE_TEST_CONTENT);
  ASSERT_TRUE(loaded.Ok());
  std::ifstream file(std::string(LATTICE_TEST_CONTENT) + "/settings/GameSettings.json");
  std::stringstream text;
  text << file.rdbuf();
  const auto settings = GameSettings::FromJson(text.str());
  const Foundry::Proto::ProtoData data;
  // Declared before the peers so that it is destroyed after them, as their clients talk to it.
  relay::EmbeddedServer embedded;
  std::string error;
  const auto endpoint = ResolveRelayEndpoint("", embedded, &error);
  ASSERT_TRUE(endpoint) << error;

  struct Peer {
    // The search takes this pointer by reference, so a Peer must stay in place and slot must
    // outlive search. Members are destroyed from last to first, which gives that order.
    std::unique_ptr<relay::Client> slot;
    std::unique_ptr<QuickMatch> search;
    std::unique_ptr<NetworkedMatchSession> match;
  };
  Peer peers[2];
  for (uint32_t i = 0; i < 2; ++i) {
    NetworkingSettings networking;
    networking.Host = endpoint->Host;
    networking.Port = endpoint->Port;
    Peer& peer = peers[i];
    peer.search = std::make_unique<QuickMatch>(peer.slot, GameQuickMatchWorld(loaded, *settings, data, {}),
                                               networking, 10 + i);
    peer.search->OnMatchStarting = [&peer] {
      peer.match = std::make_unique<NetworkedMatchSession>(peer.search->TakeSession());
    };
  }
  lattice::app::FrameClock clock;
  // Frames of 1/60 s on the searches' clocks; the relay runs on real time.
  auto frames = [&](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 40s;
    while (!done() && std::chrono::steady_clock::now() < until) {
      clock.Advance(1.0 / 60);
      for (Peer& peer : peers) {
        // A started match is driven by Advance alone; until then the client is serviced and then
        // the search updated. The slot is still null for a peer that has not begun.
        if (peer.match) {
          EXPECT_TRUE(peer.match->Advance(clock)) << peer.match->Failure();
        } else if (peer.slot) {
          peer.slot->Service();
          peer.search->Update(1.0 / 60);
        }
      }
      // Gives the relay real time to work: a pass adds 16.7 ms to the frame clock but can take
      // little more than 2 ms.
      std::this_thread::sleep_for(2ms);
    }
    return done();
  };
  auto waiting = [](Peer& peer) { return peer.search->CurrentPhase() == QuickMatch::Phase::Waiting; };
  peers[0].search->Begin();
  ASSERT_TRUE(frames([&] { return waiting(peers[0]); }));
  peers[1].search->Begin();
  // An error ends the wait too, instead of using up the 40 s.
  ASSERT_TRUE(frames([&] { return waiting(peers[1]) || peers[1].search->Error(); }));
  EXPECT_TRUE(peers[0].slot->IsMasterClient());
  EXPECT_FALSE(peers[1].slot->IsMasterClient());
  auto verified = [](Peer& peer) {
    return peer.match && peer.match->Runner() && peer.match->Runner()->VerifiedTick() >= 300;
  };
  ASSERT_TRUE(frames([&] { return verified(peers[0]) && verified(peers[1]); }));
  for (Peer& peer : peers) {
    ASSERT_TRUE(peer.search->StartedConfig());
    EXPECT_EQ(peer.search->StartedConfig()->RealPlayers, 2);
  }
  EXPECT_EQ(game::RuntimeConfig::ToByteArray(*peers[0].search->StartedConfig()),
            game::RuntimeConfig::ToByteArray(*peers[1].search->StartedConfig()));
  size_t compared = 0;
  for (const auto& [tick, checksum] : peers[0].match->Session().SentChecksums()) {
    // The peers need not have reached the same tick, so only ticks both have sent are compared;
    // the count below proves there were some.
    if (const auto other = peers[1].match->Session().SentChecksum(tick)) {
      EXPECT_EQ(*other, checksum) << "tick " << tick;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0u);
  EXPECT_EQ(peers[0].match->Runner()->View(false).Count<game::Agent>(), 20) << "two players and 18 bots";
  // Ending the session logs every verified checksum it sent, for comparing the members' logs.
  const std::vector<std::pair<uint32_t, uint64_t>> sent(peers[0].match->Session().SentChecksums().begin(),
                                                        peers[0].match->Session().SentChecksums().end());
  // Must exist before the sessions end, since it is to catch the lines they log then. The
  // checksums were copied above because reset destroys the session holding them.
  const lattice::LogCapture log;
  for (Peer& peer : peers)
    peer.match.reset();
  std::string logged;
  for (const lattice::LogLine& line : log.Lines()) {
    // The added space closes the last entry of a line, as the search below wants a space on both
    // sides. Without the leading one, 60: would also be found inside 160:.
    if (line.Message.starts_with("match: verified checksums ")) logged += line.Message + " ";
  }
  for (const auto& [tick, checksum] : sent)
    EXPECT_NE(logged.find(fmt::format(" {}:{:016x} ", tick, checksum)), std::string::npos) << tick;
  // The profile goes first, while the store is still current. The store is a local that dies on
  // return, so the global pointer to it is cleared.
  PlayerModel::ClearInstance();
  lattice::PreferenceStore::SetCurrent(nullptr);
}

TEST(NetworkedMatchSession, TheTutorialPlaysOfflineThroughTheEmbeddedRelay) {
  auto store = lattice::PreferenceStore::InMemory();
  lattice::PreferenceStore::SetCurrent(store.get());
  PlayerModel::ClearInstance();
  PlayerModel::Instance().PlayerName = "Offline";
  const content::LoadedContent loaded = content::LoadContent(LATTICE_TEST_CONTENT);
  ASSERT_TRUE(loaded.Ok());
  std::ifstream file(std::string(LATTICE_TEST_CONTENT) + "/settings/GameSettings.json");
  std::stringstream text;
  text << file.rdbuf();
  const auto settings = GameSettings::FromJson(text.str());
  const Foundry::Proto::ProtoData data;

  relay::EmbeddedServer embedded;
  std::string error;
  const auto endpoint = ResolveRelayEndpoint("", embedded, &error);
  ASSERT_TRUE(endpoint) << error;
  EXPECT_TRUE(endpoint->Embedded);
  NetworkingSettings networking;
  networking.Host = endpoint->Host;
  networking.Port = endpoint->Port;
  // Declared before the search, which keeps using it by reference and so has to be destroyed
  // first.
  std::unique_ptr<relay::Client> slot;
  QuickMatch search(slot, GameQuickMatchWorld(loaded, *settings, data, {}), networking);
  std::unique_ptr<NetworkedMatchSession> match;
  search.OnMatchStarting = [&] { match = std::make_unique<NetworkedMatchSession>(search.TakeSession()); };
  search.Begin();

  lattice::app::FrameClock clock;
  int entered = 0;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < until) {
    clock.Advance(1.0 / 60);
    if (match) {
      // Set before the first Advance so that the entry can't be missed. It also tells the search,
      // which the InMatch phase checked below depends on.
      if (!match->OnGameEntered) match->OnGameEntered = [&] { ++entered, search.OnCoreGameEntered(); };
      ASSERT_TRUE(match->Advance(clock)) << match->Failure();
      if (match->Runner() && match->Runner()->VerifiedTick() > 120) break;
    } else {
      slot->Service();
      search.Update(1.0 / 60);
      ASSERT_FALSE(search.Error()) << search.Error()->Message;
    }
    std::this_thread::sleep_for(2ms);
  }
  // The loop also ends at its deadline, so these checks tell a match that got past tick 120 from
  // one that never started or fell short.
  ASSERT_TRUE(match && match->Runner());
  EXPECT_GT(match->Runner()->VerifiedTick(), 120);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(search.CurrentPhase(), QuickMatch::Phase::InMatch);
  EXPECT_TRUE(match->Quick()->SentPlayer());
  lattice::SimFrame frame = match->Runner()->View(false);
  EXPECT_EQ(frame.Count<game::Agent>(), 1) << "the player spawned from its RuntimePlayer";
  // Ends the session while the profile and the store still exist.
  match.reset();
  PlayerModel::ClearInstance();
  lattice::PreferenceStore::SetCurrent(nullptr);
}

}  // namespace
}  // namespace client
