// CustomLobby: the manual lobby's flow, free of widgets. The player connects with a name, region,
// app-version option and character; the client joins a random public room or creates one; the room's
// master client picks the maps, their count, the room size and whether to hide the room at start, and
// starts the match; and a player who left a running match less than a minute ago reconnects to it.
//
// Driven like QuickMatch: the relay client (a slot the owner gives it) is serviced by its owner, and
// Update(seconds) runs the rejoin retries and the started session, so a fake clock steps the retries.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "client/lobby/lobby_rules.h"
#include "client/lobby/quick_match.h"
#include "client/lobby/reconnect_information.h"

namespace client {

// What the lobby is set up with besides the networking settings (editor settings in the game).
struct LobbyAssets {
  const RelayRegions* Regions = nullptr;
  const RelayAppVersions* AppVersions = nullptr;
  std::string PrivateAppVersion;        // empty: none
  std::string RelayAppVersion = "1.0";  // the settings' app version
  lattice::AssetId ConfiguredMap = 0;   // the runtime-config container's map; 0: none
  bool SelfHosted = true;               // a server of our own (no region or character choice)
  bool RejoinAllowed = true;
  bool Spectate = false;
};

struct LobbyDialog {
  std::string Title;
  std::string Message;
  bool DisconnectOnDismiss = true;
};

// One row of the room screen's player grid.
struct LobbyPlayerRow {
  std::string Name;
  bool ForeignBuild = false;  // tinted dark red
  bool IsLocal = false;
};

// What the room screen shows.
struct LobbyRoomView {
  std::string RoomName, Region;  // upper case
  bool CanEdit = false;          // the master client: selectors, hide toggle and start button
  std::array<int32_t, 4> MapOptions{};
  int32_t MapCountOption = 3;   // maps - 1
  int32_t RoomSizeOption = 19;  // size - 1
  std::vector<int32_t> DisabledRoomSizes;
  bool HideRoomOnStart = false;
  std::string ClientCount;
  std::vector<LobbyPlayerRow> Players;
  size_t Rows = 0;  // rows created (up to the room's maximum); the ones past Players are hidden
};

class CustomLobby : public relay::ClientListener {
 public:
  enum class Phase { Connect, Connecting, Room, Reconnecting, InMatch, MainMenu };
  static constexpr int32_t MAX_REJOIN_ITERATIONS = 10;
  static constexpr double REJOIN_RETRY_SECONDS = 1.0;

  CustomLobby(std::unique_ptr<relay::Client>& clientSlot, QuickMatchWorld world, NetworkingSettings settings,
              LobbyAssets assets, uint32_t randomSeed = std::random_device{}());
  ~CustomLobby() override;
  CustomLobby(const CustomLobby&) = delete;
  CustomLobby& operator=(const CustomLobby&) = delete;

  // The connect screen's choices as saved; the reconnect button's state.
  LobbyChoices Choices() const { return LobbyChoices::Load(settings.FixedRegion); }
  LobbyOptions Regions() const;
  LobbyOptions AppVersions() const;
  bool CanReconnect() const;

  // OnConnectClicked; false (with the dialog or the log line) when nothing was sent.
  bool Connect(const std::string& name, int32_t regionOption, const std::string& skin,
               int32_t appVersionOption);
  // OnReconnectClicked.
  bool Reconnect();
  // The connecting or room screen's disconnect button.
  void Disconnect();
  // CloseRelayUi.
  void Close();
  void DismissDialog();

  // The room's master-client controls (ignored for everyone else); each publishes its room property.
  void SelectMap(int32_t selector, int32_t option);
  void SelectMapCount(int32_t option);
  void SelectRoomSize(int32_t option);
  void SetHideRoomOnStart(bool hide);
  bool StartMatch();  // OnStartClicked

  void Update(double seconds);

  Phase CurrentPhase() const { return phase; }
  const std::optional<LobbyDialog>& Dialog() const { return dialog; }
  const std::vector<MapInfo>& MapTable() const { return mapTable; }
  const LobbyRoomView& Room() const { return room; }
  bool IsRejoining() const { return isRejoining; }
  int32_t RejoinIterations() const { return _rejoinIterations; }
  const std::string& AppVersion() const { return appVersion; }
  const std::optional<game::RuntimeConfig>& StartedConfig() const { return startedConfig; }
  QuickMatchSession* Session() { return started.get(); }
  std::unique_ptr<QuickMatchSession> TakeSession() { return std::move(started); }

  // Screen hooks, each optional.
  std::function<void()> OnPhaseChanged;
  std::function<void(const LobbyDialog&)> OnDialog;
  std::function<void()> OnEnterMatch;             // hide the lobby, show the match screen
  std::function<lattice::KeptFrame()> KeptFrame;  // the match screen's frame, to rejoin from

  // ClientListener
  void OnConnectedToMaster(const std::string& region) override;
  void OnJoinedRoom() override;
  void OnCreateRoomFailed(int32_t code, const std::string& message) override;
  void OnJoinRoomFailed(int32_t code, const std::string& message) override;
  void OnJoinRandomFailed(int32_t code, const std::string& message) override;
  void OnLeftRoom() override;
  void OnPlayerEnteredRoom(const relay::Player& player) override;
  void OnPlayerLeftRoom(const relay::Player& player, bool becameInactive) override;
  void OnRoomPropertiesUpdate(const relay::PropertyMap& changed) override;
  void OnRoomOptionsUpdate() override;
  void OnMasterClientSwitched(const relay::Player& newMaster) override;
  void OnEvent(uint8_t code, int32_t sender, const relay::Bytes& payload) override;
  void OnDisconnected(relay::DisconnectCause cause) override;

 private:
  relay::Client* Client() { return clientSlot.get(); }
  void NewClient(const std::string& userId);
  void SetPhase(Phase next);
  void ShowDialog(std::string title, std::string message, bool disconnectOnDismiss = true);
  void ShowRoom();
  void Refresh();
  void Publish(const relay::PropertyMap& update);
  void TryEnterRecordRoom();
  void StartSession(const RoomMaps& maps);
  void StoreReconnectRecord();

  std::unique_ptr<relay::Client>& clientSlot;
  QuickMatchWorld world;
  NetworkingSettings settings;
  LobbyAssets assets;
  std::mt19937 random;
  relay::ClientSettings connectSettings;
  relay::RoomOptions enterRoomParams;
  Phase phase = Phase::Connect;
  std::optional<LobbyDialog> dialog;
  std::vector<MapInfo> mapTable;
  LobbyRoomView room;
  bool isRejoining = false;
  int32_t _rejoinIterations = 0;
  std::optional<double> retryIn;  // seconds until the next rejoin attempt
  ReconnectInformation record;    // what the reconnecting screen enters
  std::string appVersion;
  std::string roomName;  // of the started match
  std::optional<game::RuntimeConfig> startedConfig;
  std::unique_ptr<QuickMatchSession> started;
  bool registered = false;
};

}  // namespace client
