// QuickMatch: the one-button way into a match, free of widgets. It connects to the relay with the
// profile's matchmaking version, enters a room (a private one for the tutorial and the first match, a
// random public one otherwise), lets the room's master client draw the maps and the seed, raises the
// start-game event and starts the networked session from the RuntimeConfig template.
//
// Driven from outside: the relay client is serviced by its owner (UIMain's relay step), Update() is
// called once per frame with the frame's seconds, and the screen shows Title(), the error and the close.
// Waiting is counted on those seconds only, so a fake clock steps it exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "client/meta/game_settings.h"
#include "engine/ecs/asset_database.h"
#include "engine/net/client.h"
#include "engine/session/net/networked_session.h"
#include "framework/data/proto_data.h"
#include "simulation/model/runtime_config.h"

namespace client {

enum class QuickMatchVariant { Tutorial, FirstMatch, Regular };

// From the profile: no tutorial yet, then the first match, then regular matches.
QuickMatchVariant ChooseQuickMatchVariant(bool tutorialDone, bool firstMatchPlayed);

// Which client id the session is started with.
enum class ClientIdKind : int32_t {
  NewGuid = 0,
  RelayNickname = 1,
  RelayUserId = 2,
  RelayNicknamePlusGuid = 3
};
std::string MakeClientId(int32_t kind, const std::string& nickname, const std::string& userId,
                         std::mt19937& random);

// Room property keys and the start-game event.
namespace RoomProperty {
inline constexpr const char* SEED = "SEED";
inline constexpr const char* MAP_GUID1 = "MAP-GUID1";
inline constexpr const char* MAP_GUID2 = "MAP-GUID2";
inline constexpr const char* MAP_GUID3 = "MAP-GUID3";
inline constexpr const char* MAP_GUID4 = "MAP-GUID4";
inline constexpr const char* MAP_GUID = "MAP-GUID";
inline constexpr const char* MAP_AMOUNT = "MAP-AMOUNT";
inline constexpr const char* HIDE_ROOM = "HIDE-ROOM";
inline constexpr const char* STARTED = "STARTED";
inline constexpr const char* QUICK_MATCH_MAPS[4] = {MAP_GUID1, MAP_GUID2, MAP_GUID3, MAP_GUID4};
}  // namespace RoomProperty
inline constexpr const char* PLAYER_SKIN_PROPERTY = "SkinId";
inline constexpr uint8_t START_GAME_EVENT = 110;

// The networking settings: where the relay is and what rooms are asked for.
struct NetworkingSettings {
  std::string Host = "127.0.0.1";
  uint16_t Port = 0;
  std::string AppId = "lattice-party";
  std::string FixedRegion;
  int32_t PlayerTtlSeconds = 60;
  int32_t EmptyRoomTtlSeconds = 0;
  std::string CommitHash;  // the build's; part of the app version
  int32_t IdProvider = static_cast<int32_t>(ClientIdKind::NewGuid);
};

// What the match needs from the game: the content, the data, and how to build its simulation.
struct QuickMatchWorld {
  const lattice::AssetDatabase* Assets = nullptr;
  const Foundry::Proto::ProtoData* Data = nullptr;  // the trophy road that holds maps back
  const GameSettings* Settings = nullptr;
  lattice::AssetRef PlayerPrototype;  // the character every player's RuntimePlayer names
  lattice::NetworkedSession::SimulationFactory Factory;
  lattice::NetworkedSession::InputPoll Poll;
};

struct QuickMatchError {
  std::string Title;
  std::string Message;
  bool DisconnectOnDismiss = true;  // otherwise only close
  // Shown beside the pop-up for a room creation that could not be sent after a failed random join.
  std::string DialogHeadline, DialogText;
};

// The started match: the networked session and the game-start hand-over of the local player's record.
class QuickMatchSession {
 public:
  QuickMatchSession(relay::Client& client, std::unique_ptr<lattice::NetworkedSession> session,
                    std::vector<uint8_t> localPlayer);
  // The local player's record: the character prototype, the nickname and the "SkinId" the client
  // announced as its player property.
  static std::unique_ptr<QuickMatchSession> ForLocalPlayer(relay::Client& client,
                                                           std::unique_ptr<lattice::NetworkedSession> session,
                                                           lattice::AssetRef prototype, std::string nickname);
  // Advances the session; once the game has started, sends the local player's RuntimePlayer (once).
  void Update();
  lattice::NetworkedSession& Session() { return *session; }
  relay::Client& Client() { return client; }
  bool SentPlayer() const { return sentPlayer; }

 private:
  relay::Client& client;
  std::unique_ptr<lattice::NetworkedSession> session;
  std::vector<uint8_t> localPlayer;
  bool sentPlayer = false;
};

class QuickMatch : public relay::ClientListener {
 public:
  static constexpr double START_TIMEOUT = 3.0;       // the master's wait, and the count's climb to 20
  static constexpr double NON_MASTER_TIMEOUT = 8.0;  // then "Server matchmaking error"
  static constexpr int32_t SHOWN_MAX_PLAYERS = 20;

  enum class Phase { Idle, Connecting, EnteringRoom, Waiting, Starting, InMatch, Failed, Closed };

  // `clientSlot` holds the shared relay client (UIMain::Client); a search replaces it.
  QuickMatch(std::unique_ptr<relay::Client>& clientSlot, QuickMatchWorld world, NetworkingSettings settings,
             uint32_t randomSeed = std::random_device{}());
  ~QuickMatch() override;
  QuickMatch(const QuickMatch&) = delete;
  QuickMatch& operator=(const QuickMatch&) = delete;

  // Starts a search for the live profile (PlayerModel::Instance()).
  void Begin();
  // Waits, dot animation, the session; `seconds` is the frame's time.
  void Update(double seconds);
  // The disconnect button: disconnect by client logic, then close.
  void AbortSearch();
  // The screen closes (also after an error): FirstMatchPlayed is set when leaving the first match.
  void Close();
  // The error pop-up was dismissed: disconnect (as its row says) and close.
  void DismissError();
  // EventCoreGameEntered: the match screen takes over.
  void OnCoreGameEntered();

  // The started session, for the app to drive from now on (null before the start or after taking it).
  std::unique_ptr<QuickMatchSession> TakeSession() { return std::move(started); }
  QuickMatchSession* Session() { return started.get(); }

  Phase CurrentPhase() const { return phase; }
  QuickMatchVariant Variant() const { return variant; }
  const std::string& Title() const { return title; }
  const std::string& TutorialTitle() const { return tutorialTitle; }
  const std::string& AppVersion() const { return appVersion; }
  const std::optional<QuickMatchError>& Error() const { return error; }
  // What the session was started with (after the start-game event).
  const std::optional<game::RuntimeConfig>& StartedConfig() const { return startedConfig; }
  int32_t StartedPlayerCount() const { return startedPlayers; }
  // Seconds of the waiting clock (regular variant).
  double WaitingSeconds() const { return timerTenths / 10.0; }

  // Screen hooks, each optional.
  std::function<void(const QuickMatchError&)> OnError;
  std::function<void()> OnClosed;         // show the main menu
  std::function<void()> OnMatchStarting;  // the start-game event arrived: hide the main menu
  std::function<void()> OnEnterMatch;     // hide the searching screen, show the match screen
  std::function<void()> OnMatchMusic;

  // The draw of a regular match: round k among the unlocked maps eligible for it, none drawn before.
  // A round with no candidate takes any unlocked, non-tutorial map not drawn yet, else repeats one.
  static std::array<lattice::AssetId, 4> DrawMaps(
      const lattice::AssetDatabase& assets, const Foundry::Proto::ProtoData& data, int32_t trophies,
      std::mt19937& random, const std::array<std::optional<lattice::AssetId>, 4>& given = {});
  // "Waiting for players... (n/20)" after `tenths` tenths of a second.
  static std::string WaitingText(int32_t tenths);

  // ClientListener
  void OnConnected() override;
  void OnConnectedToMaster(const std::string& region) override;
  void OnJoinedRoom() override;
  void OnCreateRoomFailed(int32_t code, const std::string& message) override;
  void OnJoinRoomFailed(int32_t code, const std::string& message) override;
  void OnJoinRandomFailed(int32_t code, const std::string& message) override;
  void OnLeftRoom() override;
  void OnEvent(uint8_t code, int32_t sender, const relay::Bytes& payload) override;
  void OnDisconnected(relay::DisconnectCause cause) override;

 private:
  relay::Client* Client() { return clientSlot.get(); }
  void Fail(QuickMatchError problem);
  void Fail(std::string errorTitle, std::string message);
  void Disconnect();
  void Unregister();
  void StepDots();
  void WaitPass();
  void RaiseStartGame();
  void StartSession(const std::array<lattice::AssetId, 4>& maps);
  int32_t Trophies() const;

  std::unique_ptr<relay::Client>& clientSlot;
  QuickMatchWorld world;
  NetworkingSettings settings;
  std::mt19937 random;
  relay::ClientSettings connectSettings;
  relay::RoomOptions _enterRoomParams;
  QuickMatchVariant variant = QuickMatchVariant::Regular;
  Phase phase = Phase::Idle;
  std::string appVersion;
  std::string title, tutorialTitle;
  bool abortWait = false;
  bool dotTextActive = false;
  double dotTimer = 0;
  bool gameStarterPending = false;  // entered a room: the starter runs on the next frame
  bool waiting = false;
  int32_t timerTenths = 0;  // the waiting clock in tenths of a second
  int32_t timeoutTenths = 0;
  int64_t nextPassUs = 0;  // microseconds until the next pass of the waiting loop
  std::optional<QuickMatchError> error;
  std::optional<game::RuntimeConfig> startedConfig;
  int32_t startedPlayers = 0;
  std::unique_ptr<QuickMatchSession> started;
  bool registered = false;
};

}  // namespace client
