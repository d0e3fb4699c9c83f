// Offline play takes the online path: with no server configured the embedded relay starts on loopback,
// the quick match enters its room there and the started session plays the game through it.
#include "client/match/networked_match_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/lobby/relay_endpoint.h"
#include "client/meta/player_model.h"
#include "engine/app/preference_store.h"
#include "simulation/model/model.h"

namespace client {
namespace {

using namespace std::chrono_literals;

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
  ASSERT_TRUE(match && match->Runner());
  EXPECT_GT(match->Runner()->VerifiedTick(), 120);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(search.CurrentPhase(), QuickMatch::Phase::InMatch);
  EXPECT_TRUE(match->Started().SentPlayer());
  lattice::SimFrame frame = match->Runner()->View(false);
  EXPECT_EQ(frame.Count<game::Agent>(), 1) << "the player spawned from its RuntimePlayer";
  match.reset();
  PlayerModel::ClearInstance();
  lattice::PreferenceStore::SetCurrent(nullptr);
}

}  // namespace
}  // namespace client
