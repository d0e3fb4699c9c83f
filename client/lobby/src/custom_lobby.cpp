/*
 * Drives the custom lobby as a state machine over one relay client: connect or reconnect, enter a
 * room, edit its settings, start the match. Calls from the screens send relay operations, and the
 * relay's callbacks move the phase on when the answers arrive, so most handlers check the phase
 * first. Room settings live in the room's properties; the room view is a copy that Refresh
 * rebuilds from them. A start event or an already running match leads to StartSession, which
 * builds the session and stores a record that Reconnect can use later. Update has to be called
 * regularly for rejoin retries and the running session.
 */
#include "client/lobby/custom_lobby.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "client/lobby/app_version.h"
#include "client/meta/player_model.h"
#include "engine/app/preference_store.h"
#include "engine/net/return_codes.h"

namespace client {

namespace {

// 60 seconds at 10,000,000 ticks each, so a record stays valid for 600,000,000 ticks after it is
// stored.
constexpr int64_t RECONNECT_VALIDITY_TICKS = 60 * ReconnectInformation::TICKS_PER_SECOND;

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string Describe(const relay::ClientSettings& s) {
  return "Host: " + s.Host + ", Port: " + std::to_string(s.Port) + ", AppId: " + s.AppId +
         ", AppVersion: " + s.AppVersion + ", FixedRegion: " + s.FixedRegion;
}

std::string Failure(const char* what, int32_t code, const std::string& message) {
  return std::string(what) + " [" + std::to_string(code) + "]: '" + message + "'";
}

// Indexed by map selector: entry i is the property behind room.MapOptions[i].
const char* const MAP_KEYS[4] = {RoomProperty::MAP_GUID, RoomProperty::MAP_GUID2, RoomProperty::MAP_GUID3,
                                 RoomProperty::MAP_GUID4};

}  // namespace

CustomLobby::CustomLobby(std::unique_ptr<relay::Client>& slot, QuickMatchWorld matchWorld,
                         NetworkingSettings networking, LobbyAssets lobbyAssets, uint32_t randomSeed)
    : clientSlot(slot),
      world(std::move(matchWorld)),
      settings(std::move(networking)),
      assets(std::move(lobbyAssets)),
      random(randomSeed) {
  // Map options are indexes into this table. Without an asset database it stays empty, and
  // SelectMap then refuses every option.
  if (world.Assets != nullptr) mapTable = BuildMapTable(*world.Assets);
}

// The client sits in a slot the lobby only refers to, so it can outlive the lobby and must not
// keep a pointer to it as listener.
CustomLobby::~CustomLobby() {
  if (registered && Client() != nullptr) Client()->RemoveListener(this);
}

LobbyOptions CustomLobby::Regions() const {
  return RegionOptions(assets.Regions, settings.FixedRegion, Choices().Region);
}

LobbyOptions CustomLobby::AppVersions() const {
  return AppVersionOptions(assets.RelayAppVersion, assets.AppVersions, Choices().AppVersionOption);
}

bool CustomLobby::CanReconnect() const {
  return ReconnectInformation::Load().IsValid();
}

// Replaces the client in the slot and starts the connect settings afresh. The listener is removed
// before the old client disconnects, so that disconnection cannot reach OnDisconnected and change
// the phase of the new attempt. Callers set region, version and nickname afterwards, since
// anything set earlier would be overwritten here.
void CustomLobby::NewClient(const std::string& userId) {
  if (registered && Client() != nullptr) Client()->RemoveListener(this);
  if (Client() != nullptr && Client()->State() != relay::ClientState::Disconnected) Client()->Disconnect();
  clientSlot = std::make_unique<relay::Client>();
  Client()->AddListener(this);
  registered = true;
  connectSettings = relay::ClientSettings{};
  connectSettings.Host = settings.Host;
  connectSettings.Port = settings.Port;
  connectSettings.AppId = settings.AppId;
  connectSettings.FixedRegion = settings.FixedRegion;
  connectSettings.UserId = userId;
}

// Setting the current phase again does nothing and notifies nobody. Leaving the room ends the
// rejoin state, so StartSession has to read isRejoining before it moves to InMatch.
void CustomLobby::SetPhase(Phase next) {
  if (phase == next) return;
  if (phase == Phase::Room) isRejoining = false;  // the room screen hidden
  phase = next;
  if (OnPhaseChanged) OnPhaseChanged();
}

void CustomLobby::ShowDialog(std::string title, std::string message, bool disconnectOnDismiss) {
  dialog = LobbyDialog{std::move(title), std::move(message), disconnectOnDismiss};
  if (OnDialog) OnDialog(*dialog);
}

// Either disconnects, leaving the phase change to OnDisconnected, or changes the phase itself when
// there is nothing to disconnect. From the room that leads to the main menu, from any other phase
// to the connect screen.
void CustomLobby::DismissDialog() {
  if (!dialog) return;
  // Copied and cleared first, so a dialog that the disconnection opens is not wiped by this one's
  // dismissal.
  const LobbyDialog shown = *dialog;
  dialog.reset();
  if (shown.DisconnectOnDismiss && Client() != nullptr &&
      Client()->State() != relay::ClientState::Disconnected) {
    Client()->Disconnect();  // the disconnection moves on
    return;
  }
  // A dialog about a disconnection: go where the disconnection leads.
  SetPhase(phase == Phase::Room ? Phase::MainMenu : Phase::Connect);
}

// ---- Connect screen ---------------------------------------------------------------------------------

bool CustomLobby::Connect(const std::string& typed, int32_t regionOption, const std::string& skin,
                          int32_t appVersionOption) {
  // A blank name stops here, before any preference is written or the client is replaced.
  if (const std::string problem = CheckUsername(typed); !problem.empty()) {
    ShowDialog("Error", problem, false);
    return false;
  }
  // Capped as the quick match caps the nickname, so what is saved is what the relay accepts.
  const std::string name = RelayNickname(typed);
  // Choices are saved as they are applied, before the connection is tried, so they survive a
  // failed attempt.
  lattice::PreferenceStore& store = lattice::PreferenceStore::Current();
  store.SetString(LobbyPreference::LAST_USERNAME, name);
  spdlog::info("Using user name '{}'", name);
  NewClient("");
  if (!assets.SelfHosted) {
    if (settings.AppId.empty()) {
      ShowDialog("Error", "AppId not set.\n\nSearch or create RelayServerSettings and configure an AppId.",
                 false);
      return false;
    }
    // What is saved and what is sent differ for option 0: the preference gets BEST_REGION while
    // the relay gets an empty region.
    const std::string saved = SavedRegionFor(regionOption, assets.Regions, settings.FixedRegion);
    connectSettings.FixedRegion = RegionTokenFor(regionOption, assets.Regions, settings.FixedRegion);
    store.SetString(LobbyPreference::LAST_SELECTED_REGION, saved);
    spdlog::info("Using region '{}'", saved);
  } else {
    // NewClient copied the fixed region from the settings; a self-hosted relay is connected to
    // without one.
    connectSettings.FixedRegion.clear();
  }
  // Our own relay keeps the character choice on screen, so it is remembered there too.
  store.SetString(LobbyPreference::LAST_SELECTED_SKIN, skin);
  // Kept in a member as well as in the connect settings, because StoreReconnectRecord writes it
  // into the record and Reconnect must connect under the same version.
  appVersion =
      LobbyAppVersion(assets.RelayAppVersion, appVersionOption, assets.PrivateAppVersion, assets.AppVersions);
  connectSettings.AppVersion = appVersion;
  store.SetInt(LobbyPreference::LAST_SELECTED_APP_VERSION, appVersionOption);
  spdlog::info("Using app version '{}'", appVersion);
  // Other clients compare this CommitHash with the master client's to mark rows that run a
  // different build.
  Client()->SetLocalPlayerProperties({{PLAYER_SKIN_PROPERTY, relay::PropertyValue(skin)},
                                      {"CommitHash", relay::PropertyValue(settings.CommitHash)}});
  connectSettings.Nickname = name;
  // True only means the attempt has begun; the outcome comes through OnConnectedToMaster or
  // OnDisconnected, which rely on the Connecting phase set below.
  if (!Client()->Connect(connectSettings)) {
    spdlog::error("Failed to connect with app settings: '{}'", Describe(connectSettings));
    return false;
  }
  SetPhase(Phase::Connecting);
  return true;
}

// Tries two ways in turn. A client that still holds a valid ticket is reused; if there is none, or
// its request cannot be sent, a new client is built from the stored record, provided that has not
// expired. When both fail the record is erased and the result is false.
bool CustomLobby::Reconnect() {
  if (Client() != nullptr && Client()->Ticket().Valid()) {
    const bool sent = assets.RejoinAllowed ? Client()->ReconnectAndRejoin() : Client()->ReconnectToMaster();
    spdlog::info(assets.RejoinAllowed ? "Reconnecting and rejoining" : "Reconnecting to master server");
    if (sent) {
      // TryEnterRecordRoom takes the room name from this record once the master server is reached.
      record = ReconnectInformation::Load();
      SetPhase(Phase::Reconnecting);
      _rejoinIterations = 0;
      return true;
    }
  }
  record = ReconnectInformation::Load();
  if (record.IsValid()) {
    const LobbyChoices choices = Choices();
    // The record's user id is used again so that the relay can match this client to the player who
    // left the room. Region and version also come from the record, while nickname and skin come
    // from the saved choices.
    NewClient(record.UserId);
    connectSettings.FixedRegion = record.Region;
    connectSettings.AppVersion = appVersion = record.AppVersion;
    connectSettings.Nickname = RelayNickname(choices.Username);
    Client()->SetLocalPlayerProperties({{PLAYER_SKIN_PROPERTY, relay::PropertyValue(choices.Skin)},
                                        {"CommitHash", relay::PropertyValue(settings.CommitHash)}});
    if (Client()->Connect(connectSettings)) {
      spdlog::info("Reconnecting to nameserver using reconnect info {}", record.ToString());
      _rejoinIterations = 0;
      SetPhase(Phase::Reconnecting);
      return true;
    }
  }
  spdlog::error("Cannot reconnect");
  // With the record gone, CanReconnect stops offering a reconnection that has just failed.
  ReconnectInformation::Reset();
  return false;
}

void CustomLobby::Disconnect() {
  if (Client() != nullptr && Client()->State() != relay::ClientState::Disconnected) Client()->Disconnect();
}

void CustomLobby::Close() {
  Disconnect();
  SetPhase(Phase::MainMenu);
}

// ---- Connecting and reconnecting --------------------------------------------------------------------

void CustomLobby::OnConnectedToMaster(const std::string& region) {
  relay::Client* client = Client();
  if (!region.empty())
    spdlog::info("Connected to master server in region '{}'", region);
  else
    spdlog::info("Connected to master server '{}:{}'", connectSettings.Host, connectSettings.Port);
  spdlog::info("UserId: {}", client->UserId());
  if (phase == Phase::Reconnecting) {
    TryEnterRecordRoom();
    return;
  }
  if (phase != Phase::Connecting) return;
  const lattice::AssetId first =
      FirstMapOfNewRoom(mapTable, assets.ConfiguredMap,
                        lattice::PreferenceStore::Current().GetString(LobbyPreference::LAST_MAP_SELECTED,
                                                                      LobbyPreference::DEFAULT_MAP));
  // Prepared before the random join because OnJoinRandomFailed creates a room with these same
  // options when none is found.
  enterRoomParams = relay::RoomOptions{};
  enterRoomParams.Visible = true;
  enterRoomParams.MaxPlayers = LOBBY_ROOM_SIZE;
  enterRoomParams.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
  // The settings are in seconds and the relay takes milliseconds, so 20 becomes 20,000. A negative
  // setting becomes 0, and larger values stop at the relay's maximum.
  enterRoomParams.PlayerTtlMs = std::clamp(settings.PlayerTtlSeconds * 1000, 0, relay::MAX_TTL_MS);
  enterRoomParams.EmptyRoomTtlMs = std::clamp(settings.EmptyRoomTtlSeconds * 1000, 0, relay::MAX_TTL_MS);
  enterRoomParams.CustomProperties = {{RoomProperty::HIDE_ROOM, false},
                                      {RoomProperty::MAP_GUID, static_cast<int64_t>(first)}};
  spdlog::info("Starting random matchmaking");
  // Success only means the request was sent; OnJoinedRoom or OnJoinRandomFailed brings the result.
  if (!client->JoinRandomRoom()) {
    Disconnect();
    spdlog::error("Failed to send join random operation");
  }
}

// Runs on reaching the master server and again for each retry from Update. A request that cannot
// be sent ends in a disconnection, and OnDisconnected then leaves the Reconnecting phase.
void CustomLobby::TryEnterRecordRoom() {
  relay::Client* client = Client();
  if (assets.RejoinAllowed) {
    spdlog::info("Trying to rejoin room '{}", record.Room);
    if (!client->RejoinRoom(record.Room)) {
      spdlog::error("Failed to send rejoin room operation");
      Disconnect();
    }
  } else {
    spdlog::info("Trying to join room '{}'", record.Room);
    if (!client->JoinRoom(record.Room)) {
      spdlog::error("Failed to send join room operation");
      Disconnect();
    }
  }
}

void CustomLobby::OnJoinedRoom() {
  relay::Client* client = Client();
  if (phase == Phase::Connecting) {
    spdlog::info("Entered room '{}' as actor '{}'", client->CurrentRoom()->Name, client->LocalActor());
  } else if (phase == Phase::Reconnecting) {
    spdlog::info("Joined or rejoined room '{}' successfully as actor '{}'", client->CurrentRoom()->Name,
                 client->LocalActor());
    retryIn.reset();
    // Set before ShowRoom, which may start the session at once when the match is running;
    // StartSession uses the flag to decide whether to resume from a kept frame.
    isRejoining = true;
  } else {
    return;
  }
  SetPhase(Phase::Room);
  ShowRoom();
}

void CustomLobby::OnCreateRoomFailed(int32_t code, const std::string& message) {
  ShowDialog("Error", Failure("Create room failed", code, message));
}

// While reconnecting, two codes are recoverable: an unknown rejoiner joins as a newcomer, and a
// player still marked active waits and tries again. Anything else ends in a dialog.
void CustomLobby::OnJoinRoomFailed(int32_t code, const std::string& message) {
  if (phase != Phase::Reconnecting) {
    ShowDialog("Error", Failure("Joining room failed", code, message));
    return;
  }
  if (code == relay::ReturnCode::REJOINER_NOT_FOUND) {
    if (!Client()->JoinRoom(record.Room)) {
      spdlog::error("Failed to send join room operation");
      Disconnect();
    }
    return;
  }
  // The counter goes up only for this code, as the first test short-circuits. Failures 1 to
  // MAX_REJOIN_ITERATIONS each schedule a retry, and the next one falls through to the error
  // dialog. Reconnect sets the counter back to 0.
  if (code == relay::ReturnCode::USER_STILL_ACTIVE && ++_rejoinIterations <= MAX_REJOIN_ITERATIONS) {
    spdlog::info("Rejoining failed, player is still marked active in the room. Trying again ({}/10)",
                 _rejoinIterations);
    // Update counts this down and then calls TryEnterRecordRoom.
    retryIn = REJOIN_RETRY_SECONDS;
    return;
  }
  const std::string text =
      "Joining or rejoining room failed with error '" + std::to_string(code) + "': " + message;
  spdlog::error("{}", text);
  ShowDialog("Joining Room Failed", text);
}

void CustomLobby::OnJoinRandomFailed(int32_t code, const std::string& message) {
  if (phase != Phase::Connecting) return;
  // Finding no match is the normal case for the first player, who then creates the room; other
  // codes are real errors.
  if (code != relay::ReturnCode::NO_MATCH_FOUND) {
    ShowDialog("Error", Failure("Join random failed", code, message));
    return;
  }
  if (!Client()->CreateRoom("", enterRoomParams))
    ShowDialog("Error", "Failed to send join or create room operation");
}

void CustomLobby::OnLeftRoom() {
  // Other phases stay silent, so leaving the room during a match raises no dialog here.
  if (phase == Phase::Connecting || phase == Phase::Room) ShowDialog("Error", "Left the room unexpectedly");
}

// Decides by phase where a lost connection leads. A disconnection the client asked for changes the
// phase directly; any other cause shows a dialog first, and DismissDialog makes the move. Those
// dialogs pass false because there is no connection left to close.
void CustomLobby::OnDisconnected(relay::DisconnectCause cause) {
  spdlog::info("Disconnected: {}", relay::DisconnectCauseName(cause));
  const bool byClient = cause == relay::DisconnectCause::DisconnectByClientLogic;
  // A pending rejoin would have no connection to run on.
  retryIn.reset();
  switch (phase) {
    case Phase::InMatch:
      // "Reconnect within a minute" counts from leaving the match.
      StoreReconnectRecord();
      return;
    case Phase::Connecting:
      if (byClient) {
        SetPhase(Phase::Connect);
      } else {
        ShowDialog("Connection Failed", std::string(relay::DisconnectCauseName(cause)), false);
      }
      return;
    case Phase::Reconnecting:
      // Erased whatever the cause, so a broken-off reconnection is not offered again.
      ReconnectInformation::Reset();
      if (byClient) {
        SetPhase(Phase::Connect);
      } else {
        ShowDialog("Reconnecting Failed", std::string(relay::DisconnectCauseName(cause)), false);
      }
      return;
    case Phase::Room:
      if (byClient) {
        SetPhase(Phase::MainMenu);
      } else {
        ShowDialog("Disconnected", std::string(relay::DisconnectCauseName(cause)), false);
      }
      return;
    default:
      return;
  }
}

// ---- Room screen ------------------------------------------------------------------------------------

void CustomLobby::ShowRoom() {
  relay::Client* client = Client();
  const relay::PropertyMap& properties = client->CurrentRoom()->Properties;
  if (RoomMatchRuns(properties)) {
    spdlog::info("Game already running");
    // Without a readable first map no session starts, and the phase stays at Room.
    if (const auto maps = ReadRoomMaps(properties, mapTable, random)) StartSession(*maps);
    return;
  }
  const auto defaults = MapSelectorDefaults(mapTable.size());
  room = LobbyRoomView{};
  room.MapOptions = defaults;
  room.MapCountOption = LOBBY_MAX_MAPS - 1;
  room.RoomSizeOption = LOBBY_ROOM_SIZE - 1;
  const auto first = relay::GetInt64(properties, RoomProperty::MAP_GUID);
  // A first map that is absent or not in this client's table shows as option 0.
  room.MapOptions[0] = first ? MapOption(mapTable, static_cast<lattice::AssetId>(*first)).value_or(0) : 0;
  if (client->IsMasterClient() && !mapTable.empty()) {
    // The starting values become the room's settings; a room that has them already keeps them.
    relay::PropertyMap update;
    // Only missing keys are written, so a client that becomes master and enters this screen does
    // not overwrite earlier choices.
    for (size_t i = 0; i < 4; ++i) {
      if (properties.count(MAP_KEYS[i]) == 0)
        update[MAP_KEYS[i]] = static_cast<int64_t>(mapTable[static_cast<size_t>(room.MapOptions[i])].Guid);
    }
    if (properties.count(RoomProperty::MAP_AMOUNT) == 0)
      update[RoomProperty::MAP_AMOUNT] = room.MapCountOption;
    Publish(update);
  }
  Refresh();
}

// Rebuilds the view from the relay's copy of the room. Run after each change to players,
// properties, options or master client, it also settles who may edit. If the room is gone it
// disconnects instead.
void CustomLobby::Refresh() {
  relay::Client* client = Client();
  if (client == nullptr || client->CurrentRoom() == nullptr) {
    Disconnect();
    return;
  }
  const relay::Room& current = *client->CurrentRoom();
  const relay::PropertyMap& properties = current.Properties;
  room.CanEdit = client->IsMasterClient();
  room.RoomName = Upper(current.Name);
  room.Region = Upper(client->Region());
  room.HideRoomOnStart = relay::GetBool(properties, RoomProperty::HIDE_ROOM).value_or(false);
  // The property holds an option index, one less than the number of maps; clamping keeps a value
  // from another client within the list.
  if (const auto amount = relay::GetInt32(properties, RoomProperty::MAP_AMOUNT))
    room.MapCountOption = std::clamp(*amount, 0, LOBBY_MAX_MAPS - 1);
  for (size_t i = 0; i < 4; ++i) {
    if (const auto id = relay::GetInt64(properties, MAP_KEYS[i])) {
      // An id this client's table does not know leaves the selector at its previous option.
      if (const auto option = MapOption(mapTable, static_cast<lattice::AssetId>(*id)))
        room.MapOptions[i] = *option;
    }
  }
  room.ClientCount = std::to_string(current.PlayerCount());
  room.RoomSizeOption = std::max(0, current.MaxPlayers - 1);
  room.DisabledRoomSizes = DisabledRoomSizes(current.PlayerCount());
  // Rows never shrink: after a maximum of 20, lowering the room to 5 still leaves 20 rows.
  room.Rows = std::max<size_t>(room.Rows, current.MaxPlayers);
  room.Players.clear();
  // Null when the master client is not among the players; RowHasForeignBuild then marks no row.
  const relay::Player* master = current.Find(current.MasterClient);
  for (const auto& [actor, player] : current.Players) {
    const bool isMaster = actor == current.MasterClient;
    room.Players.push_back(
        {PlayerRowName(player.Nickname, actor == client->LocalActor(), isMaster),
         RowHasForeignBuild(isMaster, player.Properties, master ? &master->Properties : nullptr),
         actor == client->LocalActor()});
  }
  // Reports new room contents through the phase callback although the phase is the same, so its
  // handler must cope with repeated calls.
  if (OnPhaseChanged) OnPhaseChanged();
}

void CustomLobby::Publish(const relay::PropertyMap& update) {
  if (!update.empty()) Client()->SetRoomProperties(update);
}

// Ignored outside the room, for clients that are not master, and for indexes out of range. The
// view changes at once, and the property update carries the choice to the others.
void CustomLobby::SelectMap(int32_t selector, int32_t option) {
  if (phase != Phase::Room || !room.CanEdit || selector < 0 || selector >= 4 || option < 0 ||
      static_cast<size_t>(option) >= mapTable.size())
    return;
  room.MapOptions[static_cast<size_t>(selector)] = option;
  const auto id = static_cast<int64_t>(mapTable[static_cast<size_t>(option)].Guid);
  // Rooms carry the map's id rather than the option, since an index only has meaning within one
  // client's table.
  Publish({{MAP_KEYS[selector], id}});
  if (selector == 0)
    lattice::PreferenceStore::Current().SetString(LobbyPreference::LAST_MAP_SELECTED, std::to_string(id));
}

// The option is one less than the number of maps: 0 plays one map, 2 plays three.
void CustomLobby::SelectMapCount(int32_t option) {
  if (phase != Phase::Room || !room.CanEdit || option < 0 || option >= LOBBY_MAX_MAPS) return;
  room.MapCountOption = option;
  Publish({{RoomProperty::MAP_AMOUNT, option}});
}

// Sizes smaller than the present number of players are refused through the disabled list.
void CustomLobby::SelectRoomSize(int32_t option) {
  if (phase != Phase::Room || !room.CanEdit || option < 0 || option >= LOBBY_ROOM_SIZE) return;
  const auto& disabled = room.DisabledRoomSizes;
  if (std::find(disabled.begin(), disabled.end(), option) != disabled.end()) return;
  // Back to the current maximum until the room says otherwise.
  room.RoomSizeOption = std::max(0, Client()->CurrentRoom()->MaxPlayers - 1);
  // Options count from 0, so option 4 asks for a maximum of 5 players.
  Client()->SetRoomMaxPlayers(static_cast<uint8_t>(option + 1));
}

void CustomLobby::SetHideRoomOnStart(bool hide) {
  if (phase != Phase::Room || !room.CanEdit) return;
  room.HideRoomOnStart = hide;
  Publish({{RoomProperty::HIDE_ROOM, hide}});
}

// Only requests the start. The event goes to all receivers, this client included, and each starts
// its session in OnEvent; true means both operations were sent.
bool CustomLobby::StartMatch() {
  relay::Client* client = Client();
  if (phase != Phase::Room || !room.CanEdit || client->CurrentRoom() == nullptr ||
      !client->CurrentRoom()->Open)
    return false;
  std::uniform_int_distribution<int32_t> seed(std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max() - 1);
  // The seed goes out ahead of the event because StartSession reads it from the room's properties
  // and falls back to 0 without it.
  if (!client->SetRoomProperties({{RoomProperty::SEED, seed(random)}}) ||
      !client->RaiseEvent(START_GAME_EVENT, {}, relay::EventReceivers::All)) {
    spdlog::error("Failed to send start game event");
    return false;
  }
  return true;
}

// This and the next four callbacks refresh the view only in the Room phase; elsewhere a Refresh
// could disconnect the client when it finds no room.
void CustomLobby::OnPlayerEnteredRoom(const relay::Player&) {
  if (phase == Phase::Room) Refresh();
}
void CustomLobby::OnPlayerLeftRoom(const relay::Player&, bool) {
  if (phase == Phase::Room) Refresh();
}
void CustomLobby::OnRoomPropertiesUpdate(const relay::PropertyMap&) {
  if (phase == Phase::Room) Refresh();
}
void CustomLobby::OnRoomOptionsUpdate() {
  if (phase == Phase::Room) Refresh();
}
void CustomLobby::OnMasterClientSwitched(const relay::Player&) {
  if (phase == Phase::Room) Refresh();
}

// Handles the start on each client alike, whether or not it sent the event. The phase check makes
// a repeated event harmless once the match has been entered.
void CustomLobby::OnEvent(uint8_t code, int32_t, const relay::Bytes&) {
  if (code != START_GAME_EVENT || phase != Phase::Room) return;
  relay::Client* client = Client();
  const relay::PropertyMap& properties = client->CurrentRoom()->Properties;
  const auto maps = ReadRoomMaps(properties, mapTable, random);
  if (!maps) {
    ShowDialog("Error", "Failed to read the map guid during start");
    return;
  }
  // One client writes for the whole room. STARTED is what RoomMatchRuns looks for, so later
  // arrivals go straight into the match.
  if (client->IsMasterClient()) {
    client->SetRoomProperties({{RoomProperty::STARTED, true}});
    if (relay::GetBool(properties, RoomProperty::HIDE_ROOM).value_or(false)) client->SetRoomVisible(false);
  }
  StartSession(*maps);
}

// ---- The session ------------------------------------------------------------------------------------

void CustomLobby::StartSession(const RoomMaps& maps) {
  relay::Client* client = Client();
  const relay::Room& current = *client->CurrentRoom();
  std::unique_ptr<game::RuntimeConfig> config = world.Settings->GetRuntimeConfig();
  config->Seed = relay::GetInt32(current.Properties, RoomProperty::SEED).value_or(0);
  // Until the tutorial is done, the room's maps and player count are not applied and the config
  // keeps its own.
  if (PlayerModel::Instance().TutorialDone) {
    lattice::AssetRef* slots[] = {&config->Map, &config->Map2, &config->Map3, &config->Map4};
    config->MapsToPlay = static_cast<uint8_t>(maps.Count);
    config->RealPlayers = static_cast<uint8_t>(current.PlayerCount());
    // Slots past the count are emptied: with a count of 2, Map3 and Map4 lose whatever the config
    // held.
    for (int32_t i = 0; i < 4; ++i)
      *slots[i] = i < maps.Count ? lattice::AssetRef{maps.Maps[static_cast<size_t>(i)]} : lattice::AssetRef{};
  }
  // Ids that the asset database cannot find are replaced by the standard assets at these paths.
  if (world.Assets->Find(config->SimulationConfig.Id) == nullptr)
    config->SimulationConfig = lattice::AssetRef::FromPath("configs/Simulation");
  if (world.Assets->Find(config->BotPrototype.Id) == nullptr)
    config->BotPrototype = lattice::AssetRef::FromPath("prototypes/Bot");
  const int localPlayers = assets.Spectate ? 0 : 1;
  spdlog::info("Starting LatticeRunner with map guid '{}' and requesting {} player(s).", config->Map.Id,
               localPlayers);
  // The room's entry for the local player is preferred, as it is the name the others see; the name
  // sent on connecting is the fallback.
  const std::string nickname = client->CurrentRoom()->Find(client->LocalActor()) != nullptr
                                   ? client->CurrentRoom()->Find(client->LocalActor())->Nickname
                                   : connectSettings.Nickname;
  spdlog::info("client id: {}", MakeClientId(settings.IdProvider, nickname, client->UserId(), random));

  auto session = std::make_unique<lattice::NetworkedSession>(*client, world.Factory, world.Poll);
  const auto bytes = game::RuntimeConfig::ToByteArray(*config);
  const int players = current.MaxPlayers;
  bool requested = false;
  // Spectating takes precedence over everything else. A kept frame is asked for only when
  // rejoining, and an empty one falls through to a normal start.
  if (assets.Spectate) {
    requested = session->Spectate(bytes, players);
  } else if (lattice::KeptFrame kept = isRejoining && KeptFrame ? KeptFrame() : lattice::KeptFrame{};
             !kept.Empty()) {
    requested = session->Resume(bytes, players, std::move(kept));
  } else {  // a late joiner, or a rejoiner with no frame of its own: the room serves one
    requested = session->Start(bytes, players);
  }
  if (!requested) {
    ShowDialog("Error", "Failed to start the session");
    return;
  }
  started = QuickMatchSession::ForLocalPlayer(*client, std::move(session), world.PlayerPrototype, nickname);
  startedConfig = *config;
  // Copied because OnDisconnected writes the record again when the client may no longer have a
  // room. It must be set before StoreReconnectRecord, which does nothing while the name is empty.
  roomName = current.Name;
  StoreReconnectRecord();
  SetPhase(Phase::InMatch);
  if (OnEnterMatch) OnEnterMatch();
}

// Called on entering the match and again on losing the connection, each time with a new timeout
// counted from now.
void CustomLobby::StoreReconnectRecord() {
  relay::Client* client = Client();
  if (roomName.empty() || client == nullptr) return;
  ReconnectInformation reconnect;
  reconnect.Room = roomName;
  reconnect.Region = client->Region();
  reconnect.AppVersion = appVersion;
  reconnect.UserId = client->UserId();
  reconnect.TimeoutInTicks = ReconnectInformation::NowTicks() + RECONNECT_VALIDITY_TICKS;
  ReconnectInformation::Store(reconnect);
}

// Advances the retry countdown by the elapsed seconds, then the running session.
void CustomLobby::Update(double seconds) {
  if (retryIn) {
    *retryIn -= seconds;
    if (*retryIn <= 0) {
      retryIn.reset();
      // Checked again on expiry, because the phase or the connection may have changed during the
      // wait.
      if (phase == Phase::Reconnecting && Client() != nullptr && Client()->IsConnected())
        TryEnterRecordRoom();
    }
  }
  if (started) started->Update();
}

}  // namespace client
