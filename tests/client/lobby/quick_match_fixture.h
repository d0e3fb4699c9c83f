// The quick match's surroundings: the content, an in-memory profile and store, the embedded relay, and
// searches and plain relay clients serviced together on real time while the waiting clock stays put.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "client/lobby/app_version.h"
#include "client/lobby/quick_match.h"
#include "client/meta/player_model.h"
#include "engine/app/preference_store.h"
#include "engine/net/embedded_server.h"
#include "simulation/game.h"
#include "simulation/model/model.h"
#include "tools/content/content_loader.h"

namespace client {

using namespace std::chrono_literals;

// The environment variable has to name the root of the source tree, because the content folder and
// the settings JSON are found relative to it.
inline std::filesystem::path Source() {
  return std::getenv("LATTICE_SOURCE_DIR");
}

// A file that cannot be opened yields an empty string and no error here, so the failure shows up
// in whatever parses the text.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A plain relay client standing in for another person's game.
struct Stranger {
  relay::Client client;
  bool Connect(uint16_t port, const std::string& appVersion) {
    relay::ClientSettings settings;
    settings.Port = port;
    settings.AppId = "lattice-party";
    settings.AppVersion = appVersion;
    // True does not yet mean connected. The tests pump until the client reports ConnectedToMaster
    // before they create or join a room with it.
    return client.Connect(settings);
  }
};

// Shared base for tests that need real relay traffic but a controlled waiting time. The content
// and settings are loaded once for the suite, while the store, profile and server are fresh for
// each test. NewMatch and NewStranger add clients to the lists, Pump and Service move their
// traffic in real time, and Step alone gives a match seconds to count.
class QuickMatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    loaded = new content::LoadedContent(content::LoadContent(Source() / "content"));
    // Ownership passes to the raw static pointer; TearDownTestSuite deletes it after the last
    // test.
    settings = GameSettings::FromJson(ReadFile(Source() / "content/settings/GameSettings.json")).release();
  }
  static void TearDownTestSuite() {
    delete loaded;
    delete settings;
  }

  void SetUp() override {
    ASSERT_TRUE(loaded->Ok()) << loaded->Errors.front();
    store = lattice::PreferenceStore::InMemory();
    // The store is installed before the profile singleton is cleared, so the next Instance() call
    // loads from this test's empty store and not from values left by an earlier test.
    lattice::PreferenceStore::SetCurrent(store.get());
    PlayerModel::ClearInstance();
    std::string error;
    ASSERT_TRUE(server.Start({}, &error)) << error;
  }
  void TearDown() override {
    // Matches go before slots because each one holds a reference to its slot. The server stops
    // once its clients are gone, and the current store is unset before the member that owns it is
    // destroyed.
    matches.clear();
    slots.clear();
    strangers.clear();
    server.Stop();
    PlayerModel::ClearInstance();
    lattice::PreferenceStore::SetCurrent(nullptr);
  }

  // The flags choose the variant that Begin takes: tutorial not done gives Tutorial, tutorial done
  // without a first match gives FirstMatch, and both done gives Regular. UnlockedMaps is left as
  // it was.
  static PlayerModel& Profile(bool tutorialDone, bool firstMatchPlayed) {
    PlayerModel& profile = PlayerModel::Instance();
    profile.TutorialDone = tutorialDone;
    profile.FirstMatchPlayed = firstMatchPlayed;
    profile.PlayerName = "Tester";
    return profile;
  }

  // The world mostly borrows: assets, data and settings are raw pointers into the fixture, so a
  // match must not outlive it.
  QuickMatchWorld World() {
    QuickMatchWorld world;
    world.Assets = loaded->Assets.get();
    world.Data = &data;
    world.Settings = settings;
    world.PlayerPrototype = lattice::AssetRef::FromPath("prototypes/Player");
    world.Factory = [](std::span<const uint8_t> bytes, int players, std::string* error) {
      // Static, so the one game object outlives every simulation created from it.
      static const game::PlatformerGame GAME;
      return lattice::Simulation::Create(GAME, loaded->Assets, bytes, lattice::SimulationSettings{players},
                                         error);
    };
    // Every local player sends a default, idle input whatever index is asked for.
    world.Poll = [](int32_t) {
      const auto bytes = game::EncodeWireInput(game::WireInput{});
      return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    return world;
  }
  // The fixed default seed makes a match's random choices repeatable. A slot and a match are added
  // together, so as long as nothing else adds slots, ClientOf(i) is the client of matches[i].
  QuickMatch& NewMatch(uint32_t seed = 7) {
    QuickMatchWorld world = World();
    NetworkingSettings networking;
    networking.Port = server.Port();
    networking.CommitHash = "test";
    slots.push_back(std::make_unique<std::unique_ptr<relay::Client>>());
    matches.push_back(std::make_unique<QuickMatch>(*slots.back(), world, networking, seed));
    return *matches.back();
  }
  Stranger& NewStranger(const std::string& appVersion) {
    strangers.push_back(std::make_unique<Stranger>());
    // EXPECT is used because ASSERT needs a function returning void, and this one returns a
    // reference.
    EXPECT_TRUE(strangers.back()->Connect(server.Port(), appVersion));
    return *strangers.back();
  }

  // Services every client (the network runs on real time) without advancing the waiting clock.
  bool Pump(const std::function<bool()>& done) {
    // The deadline is real time and is looked at only after the condition failed, so a condition
    // that has just come true still counts. On false the caller's ASSERT ends the test.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Service();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  void Service() {
    for (auto& slot : slots) {
      // A slot stays empty until its match or lobby creates the client, hence the null check.
      if (*slot) (*slot)->Service();
    }
    for (auto& stranger : strangers)
      stranger->client.Service();
    // Zero seconds let a match react to what arrived without moving its waiting clock.
    for (auto& match : matches)
      match->Update(0);
  }
  // One fake-clock step of the waiting loop, with the traffic it caused delivered.
  void Step(QuickMatch& match, double seconds) {
    match.Update(seconds);
    for (int i = 0; i < 5; ++i) {
      Service();
      std::this_thread::sleep_for(1ms);
    }
  }
  // The slot must already hold a client, so call this only after the match has begun connecting.
  relay::Client& ClientOf(size_t index) { return **slots[index]; }

  static inline content::LoadedContent* loaded = nullptr;
  static inline GameSettings* settings = nullptr;
  Foundry::Proto::ProtoData data;
  std::unique_ptr<lattice::PreferenceStore> store;
  relay::EmbeddedServer server;
  std::vector<std::unique_ptr<std::unique_ptr<relay::Client>>> slots;
  std::vector<std::unique_ptr<QuickMatch>> matches;
  std::vector<std::unique_ptr<Stranger>> strangers;
};

}  // namespace client
