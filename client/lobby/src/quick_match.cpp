/*
 * Runs a quick match from connecting to the started session. Begin creates a new relay client and
 * listens to it; the relay callbacks then move `phase` on through connecting, entering a room and
 * waiting to starting, and Update drives the waiting loop and the young session. The master
 * publishes maps and a seed as room properties and raises the start event, which each client, the
 * master included, answers by starting its own session. Fail, Close and OnCoreGameEntered end the
 * search, and Begin makes it ready for another.
 */
#include "client/lobby/quick_match.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/lobby/app_version.h"
#include "client/lobby/reconnect_information.h"
#include "client/meta/map_helper.h"
#include "client/meta/player_model.h"
#include "engine/net/return_codes.h"

namespace client {

namespace {

constexpr int64_t PASS_US = 100'000;  // one pass of the waiting loop: 0.1 s
// Reconnect information stays valid for 60 seconds after the match has started.
constexpr int64_t RECONNECT_VALIDITY_TICKS = 60 * ReconnectInformation::TICKS_PER_SECOND;

// Builds 32 hex digits grouped 8-4-4-4-12. A digit is drawn even where a fixed one replaces it, so
// each call takes the same number of digit draws.
std::string NewGuid(std::mt19937& random) {
  std::uniform_int_distribution<int> digit(0, 15);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) text += '-';
    int value = digit(random);
    if (i == 12) value = 4;                // version 4
    // Keeps the two low bits and sets the top one: 7 becomes 8 | 3 = 11, written b. The digit is
    // thus 8, 9, a or b.
    if (i == 16) value = 8 | (value & 3);  // the variant bits
    text += HEX[value];
  }
  return text;
}

std::string Describe(const relay::ClientSettings& s) {
  return "Host: " + s.Host + ", Port: " + std::to_string(s.Port) + ", AppId: " + s.AppId +
         ", AppVersion: " + s.AppVersion + ", FixedRegion: " + s.FixedRegion +
         ", TimeoutMs: " + std::to_string(s.TimeoutMs);
}

}  // namespace

// An unfinished tutorial wins over everything else, even when a first match is on record.
QuickMatchVariant ChooseQuickMatchVariant(bool tutorialDone, bool firstMatchPlayed) {
  if (!tutorialDone) return QuickMatchVariant::Tutorial;
  return firstMatchPlayed ? QuickMatchVariant::Regular : QuickMatchVariant::FirstMatch;
}

// A kind outside the four known values gives an empty id. The random generator is used just for
// the two kinds that contain a guid.
std::string MakeClientId(int32_t kind, const std::string& nickname, const std::string& userId,
                         std::mt19937& random) {
  switch (static_cast<ClientIdKind>(kind)) {
    case ClientIdKind::NewGuid:
      return NewGuid(random);
    case ClientIdKind::RelayNickname:
      return nickname;
    case ClientIdKind::RelayUserId:
      return userId;
    case ClientIdKind::RelayNicknamePlusGuid:
      return nickname + "_" + NewGuid(random);
  }
  return "";
}

// ---- The started session ----------------------------------------------------------------------------

QuickMatchSession::QuickMatchSession(relay::Client& relayClient,
                                     std::unique_ptr<lattice::NetworkedSession> networked,
                                     std::vector<uint8_t> player)
    : client(relayClient), session(std::move(networked)), localPlayer(std::move(player)) {}

std::unique_ptr<QuickMatchSession> QuickMatchSession::ForLocalPlayer(
    relay::Client& client, std::unique_ptr<lattice::NetworkedSession> session, lattice::AssetRef prototype,
    std::string nickname) {
  game::RuntimePlayer player;
  player.EntityPrototype = prototype;
  player.NickName = std::move(nickname);
  // The skin is read back from the client's player properties, where Begin put it, so the session
  // uses the same one the room sees.
  player.SkinId = relay::GetString(client.LocalPlayerProperties(), PLAYER_SKIN_PROPERTY).value_or("");
  return std::make_unique<QuickMatchSession>(client, std::move(session),
                                             game::RuntimePlayer::ToByteArray(player));
}

void QuickMatchSession::Update() {
  session->Update();
  // Player data can go out once the session runs and has a runner. The result of the send is kept,
  // so a failed send is tried again on the next update.
  if (sentPlayer || session->State() != lattice::NetworkedSessionState::Running || !session->Runner()) return;
  spdlog::info("CustomCallbacks - sending player: {}", session->LocalSlot());
  sentPlayer = session->SendPlayerData(localPlayer);
}

// ---- The search -------------------------------------------------------------------------------------

QuickMatch::QuickMatch(std::unique_ptr<relay::Client>& slot, QuickMatchWorld matchWorld,
                       NetworkingSettings networking, uint32_t randomSeed)
    : clientSlot(slot), world(std::move(matchWorld)), settings(std::move(networking)), random(randomSeed) {}

QuickMatch::~QuickMatch() {
  // The client belongs to the slot outside and can outlive this object; it must not be left with a
  // dangling listener.
  Unregister();
}

// May be called repeatedly. The flag also covers a slot whose client has been removed in the
// meantime.
void QuickMatch::Unregister() {
  if (registered && Client() != nullptr) Client()->RemoveListener(this);
  registered = false;
}

int32_t QuickMatch::Trophies() const {
  return PlayerModel::Instance().Trophies;
}

// Resets what an earlier search left behind, so one object can serve many searches.
void QuickMatch::Begin() {
  const PlayerModel& profile = PlayerModel::Instance();
  abortWait = false;
  error.reset();
  startedConfig.reset();
  started.reset();
  waiting = gameStarterPending = false;
  timerTenths = 0;
  variant = ChooseQuickMatchVariant(profile.TutorialDone, profile.FirstMatchPlayed);
  title = "Connecting...";
  tutorialTitle = "Loading...";
  dotTextActive = true;
  dotTimer = 0;

  // A new search always talks through a new client.
  Unregister();
  // Already unregistered at this point, so the old client's disconnect can't reach OnDisconnected
  // and close the search being set up.
  if (Client() != nullptr && Client()->State() != relay::ClientState::Disconnected) Client()->Disconnect();
  clientSlot = std::make_unique<relay::Client>();
  Client()->AddListener(this);
  registered = true;

  appVersion = QuickMatchAppVersion(profile.UnlockedMaps, settings.CommitHash);
  connectSettings = relay::ClientSettings{};
  connectSettings.Host = settings.Host;
  connectSettings.Port = settings.Port;
  connectSettings.AppId = settings.AppId;
  connectSettings.AppVersion = appVersion;
  connectSettings.FixedRegion = settings.FixedRegion;
  connectSettings.Nickname = RelayNickname(profile.PlayerName.value_or(""));
  Client()->SetLocalPlayerProperties(
      {{PLAYER_SKIN_PROPERTY, relay::PropertyValue(profile.SelectedCharacter.value_or(""))}});

  // Set before Connect, because OnConnectedToMaster ignores any other phase.
  phase = Phase::Connecting;
  if (Client()->Connect(connectSettings)) {
    spdlog::info("Connect method call succes");
  } else {
    Fail("Error", "Failed to connect with app settings: '" + Describe(connectSettings) + "'");
  }
}

void QuickMatch::Fail(std::string errorTitle, std::string message) {
  QuickMatchError problem;
  problem.Title = std::move(errorTitle);
  problem.Message = std::move(message);
  Fail(std::move(problem));
}

// Stops the search but leaves the client connected and the listener registered; DismissError does
// the rest once the player has read the message. The Failed phase makes OnDisconnected ignore a
// connection lost in between, so the first error stays.
void QuickMatch::Fail(QuickMatchError problem) {
  phase = Phase::Failed;
  abortWait = true;
  waiting = false;
  error = std::move(problem);
  spdlog::error("quick match: {}: {}", error->Title, error->Message);
  if (OnError) OnError(*error);
}

void QuickMatch::Disconnect() {
  if (Client() != nullptr && Client()->State() != relay::ClientState::Disconnected) Client()->Disconnect();
}

void QuickMatch::AbortSearch() {
  abortWait = true;
  Disconnect();
  // The disconnect may already have closed the search through OnDisconnected, in which case this
  // does nothing. It is needed when the client was gone beforehand.
  Close();
}

void QuickMatch::DismissError() {
  if (!error) return;
  // Read before the reset, which destroys the error.
  const bool disconnect = error->DisconnectOnDismiss;
  error.reset();
  if (disconnect) Disconnect();
  Close();
}

void QuickMatch::Close() {
  // Several paths lead here for one search; this makes OnClosed fire once.
  if (phase == Phase::Closed) return;
  abortWait = true;
  waiting = false;
  phase = Phase::Closed;
  PlayerModel& profile = PlayerModel::Instance();
  // Closing counts the first match as played too, so the next Begin picks the regular variant.
  if (profile.TutorialDone && !profile.FirstMatchPlayed) {
    profile.FirstMatchPlayed = true;
    PlayerModel::Save();
  }
  // Comes before OnClosed, so that no relay callback reaches this object once the owner has been
  // told.
  Unregister();
  if (OnClosed) OnClosed();
}

void QuickMatch::OnCoreGameEntered() {
  // Entering the game counts just after a start event, so a late call can't revive a closed or
  // failed search.
  if (phase != Phase::Starting) return;
  PlayerModel& profile = PlayerModel::Instance();
  if (profile.TutorialDone && !profile.FirstMatchPlayed) {
    profile.FirstMatchPlayed = true;
    PlayerModel::Save();
  }
  phase = Phase::InMatch;
  // From here on a lost connection or a left room is no longer this object's business.
  Unregister();
  if (OnEnterMatch) OnEnterMatch();
}

// ---- Per frame --------------------------------------------------------------------------------------

void QuickMatch::Update(double seconds) {
  if (dotTextActive) {
    dotTimer += seconds;
    if (dotTimer > 1.0) {
      // What exceeds the second is dropped, so a long frame moves the dots by one step, not
      // several.
      dotTimer = 0;
      StepDots();
    }
  }
  if (gameStarterPending) {
    // The frame after entering the room.
    gameStarterPending = false;
    const relay::Room* room = Client() != nullptr ? Client()->CurrentRoom() : nullptr;
    // The room was left within that one frame, so the waiting loop never starts.
    if (room == nullptr) return;
    // Chosen once, at the start of the wait. A client that becomes master later keeps the limit it
    // began with.
    timeoutTenths = Client()->IsMasterClient() ? static_cast<int32_t>(START_TIMEOUT * 10)
                                               : static_cast<int32_t>(NON_MASTER_TIMEOUT * 10);
    // One client draws for everybody; the others read the result from the room when the start
    // event arrives.
    if (Client()->IsMasterClient()) {
      const auto maps = DrawMaps(*world.Assets, *world.Data, Trophies(), random);
      relay::PropertyMap update;
      for (size_t i = 0; i < 4; ++i)
        update[RoomProperty::QUICK_MATCH_MAPS[i]] = static_cast<int64_t>(maps[i]);
      Client()->SetRoomProperties(update);
    }
    waiting = true;
    nextPassUs = 0;
    WaitPass();
  } else if (waiting) {
    // Long frames catch up: with 100,000 us left, a frame of 0.25 s gives -150,000, and two passes
    // bring it back to 50,000. Whole microseconds keep rounding errors from piling up.
    nextPassUs -= std::llround(seconds * 1e6);
    while (waiting && nextPassUs <= 0)
      WaitPass();
  }
  // Keeps the session going until the match is entered; in the InMatch phase it is no longer
  // updated here.
  if (started && phase != Phase::InMatch) started->Update();
}

void QuickMatch::StepDots() {
  // The text itself holds the state: its dots go 3, 0, 1, 2 and back to 3. Both titles are set
  // together, but the one that fits the tutorial state is counted.
  const std::string& counted = PlayerModel::Instance().TutorialDone ? title : tutorialTitle;
  const auto dots = std::count(counted.begin(), counted.end(), '.');
  if (dots > 2) {
    title = "Connecting";
    tutorialTitle = "Loading";
  } else if (dots == 2) {
    title = "Connecting...";
    tutorialTitle = "Loading...";
  } else if (dots == 1) {
    title = "Connecting..";
    tutorialTitle = "Loading..";
  } else {
    title = "Connecting.";
    tutorialTitle = "Loading.";
  }
}

// The number shown follows the time waited, not the players present. With a limit of 3 s and 20
// places, 15 tenths give 15 * 20 / 30 = 10, and the very start gives 1 instead of 0.
std::string QuickMatch::WaitingText(int32_t tenths) {
  // n = max(1, floor(timer / 3 * 20)), on tenths so that no rounding of 0.1 creeps in.
  const int32_t shown =
      std::max<int32_t>(1, tenths * SHOWN_MAX_PLAYERS / static_cast<int32_t>(START_TIMEOUT * 10));
  return "Waiting for players... (" + std::to_string(shown) + "/" + std::to_string(SHOWN_MAX_PLAYERS) + ")";
}

void QuickMatch::WaitPass() {
  relay::Client* client = Client();
  const relay::Room* room = client != nullptr ? client->CurrentRoom() : nullptr;
  // Clearing `waiting` also ends the catch-up loop in Update.
  if (room == nullptr || abortWait) {
    waiting = false;
    return;
  }
  // Out of time, the master starts with whoever is there. Others can't start a match, so for them
  // it is an error.
  if (timerTenths >= timeoutTenths) {
    waiting = false;
    if (client->IsMasterClient()) {
      title = "Waiting for players... (20/20)";
      RaiseStartGame();
    } else {
      Fail("Error", "Server matchmaking error");
    }
    return;
  }
  title = WaitingText(timerTenths);
  // The master waits for a full room, the others for the start event. Each such pass uses up a
  // tenth of a second.
  if (!client->IsMasterClient() || room->PlayerCount() < room->MaxPlayers) {
    timerTenths += 1;
    nextPassUs += PASS_US;
    return;
  }
  waiting = false;
  title = "Waiting for players... (20/20)";
  RaiseStartGame();
}

void QuickMatch::RaiseStartGame() {
  relay::Client* client = Client();
  relay::PropertyMap update;
  // The tutorial and the first match take their maps from the settings, so they publish just the
  // seed.
  if (variant == QuickMatchVariant::Regular && client->CurrentRoom() != nullptr) {
    // A master that left before publishing the maps leaves them to whoever starts the match.
    const relay::PropertyMap& properties = client->CurrentRoom()->Properties;
    std::array<std::optional<lattice::AssetId>, 4> given;
    bool missing = false;
    for (size_t i = 0; i < 4; ++i) {
      if (const auto id = relay::GetInt64(properties, RoomProperty::QUICK_MATCH_MAPS[i]))
        given[i] = static_cast<lattice::AssetId>(*id);
      else
        missing = true;
    }
    if (missing) {
      spdlog::warn("quick match: the room's maps were not all published; drawing the missing ones");
      // Maps already published are passed in and kept; just the gaps are filled and written back.
      const auto maps = DrawMaps(*world.Assets, *world.Data, Trophies(), random, given);
      for (size_t i = 0; i < 4; ++i) {
        if (!given[i]) update[RoomProperty::QUICK_MATCH_MAPS[i]] = static_cast<int64_t>(maps[i]);
      }
    }
  }
  // Any 32-bit value except the largest can come up.
  std::uniform_int_distribution<int32_t> seed(std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max() - 1);
  update[RoomProperty::SEED] = seed(random);
  // Properties go out before the event, since the receivers read them when it arrives; if they
  // can't be sent, no event is raised. The event goes to the sender as well, which is how the
  // master starts its own session.
  if (!client->SetRoomProperties(update) ||
      !client->RaiseEvent(START_GAME_EVENT, {}, relay::EventReceivers::All)) {
    Fail("Error", "Failed to send start game event");
  }
}

// ---- Map draw ---------------------------------------------------------------------------------------

std::array<lattice::AssetId, 4> QuickMatch::DrawMaps(
    const lattice::AssetDatabase& assets, const Foundry::Proto::ProtoData& data, int32_t trophies,
    std::mt19937& random, const std::array<std::optional<lattice::AssetId>, 4>& given) {
  // Draws one map for each round, avoiding repeats while it can. The pool depends on the trophies
  // of the player who draws.
  const std::vector<MapEntry> unlocked = MapHelper::GetUnlockedMaps(assets, data, trophies);
  std::array<lattice::AssetId, 4> drawn{};
  std::vector<lattice::AssetId> taken;
  // Maps given for later rounds count as taken from the start, so an earlier round can't draw
  // them.
  for (const auto& id : given) {
    if (id) taken.push_back(*id);
  }
  auto isTaken = [&](lattice::AssetId id) {
    return std::find(taken.begin(), taken.end(), id) != taken.end();
  };
  auto pick = [&](const std::vector<lattice::AssetId>& candidates) {
    // Needs at least one candidate, as size() - 1 would wrap around on an empty list.
    std::uniform_int_distribution<size_t> index(0, candidates.size() - 1);
    return candidates[index(random)];
  };
  for (size_t round = 0; round < 4; ++round) {
    if (given[round]) {
      drawn[round] = *given[round];
      continue;
    }
    // Three nested pools, tried from the strictest: unused and right for the round, unused, any at
    // all. With two unlocked maps that suit every round, rounds 1 and 2 take one each and rounds 3
    // and 4 repeat.
    std::vector<lattice::AssetId> eligible, fresh, any;
    for (const MapEntry& entry : unlocked) {
      const game::LevelConfig& level = *entry.Level;
      const bool roundEligible[4] = {level.Round1Eligible, level.Round2Eligible, level.Round3Eligible,
                                     level.Round4Eligible};
      const lattice::AssetId id = entry.Map->Id;
      if (level.IsTutorial) continue;
      any.push_back(id);
      if (isTaken(id)) continue;
      fresh.push_back(id);
      if (roundEligible[round]) eligible.push_back(id);
    }
    if (!eligible.empty()) {
      drawn[round] = pick(eligible);
    } else if (!fresh.empty()) {
      drawn[round] = pick(fresh);
      spdlog::warn("map draw: no unlocked map is eligible for round {}; took one not drawn yet", round + 1);
    } else if (!any.empty()) {
      drawn[round] = pick(any);
      spdlog::warn("map draw: no unlocked map is left for round {}; repeating one", round + 1);
    } else {
      spdlog::error("map draw: no unlocked map at all for round {}", round + 1);
    }
    taken.push_back(drawn[round]);
  }
  return drawn;
}

// ---- Callbacks --------------------------------------------------------------------------------------

void QuickMatch::OnConnected() {
  spdlog::info("OnConnected");
}

void QuickMatch::OnConnectedToMaster(const std::string& region) {
  relay::Client* client = Client();
  if (!region.empty())
    spdlog::info("Connected to master server in region '{}'", region);
  else
    spdlog::info("Connected to master server '{}:{}'", connectSettings.Host, connectSettings.Port);
  spdlog::info("UserId: {}", client->UserId());
  // Being back on the master server in a later phase must not start matchmaking again.
  if (phase != Phase::Connecting) return;

  const bool tutorialDone = PlayerModel::Instance().TutorialDone;
  // Kept as a member because OnJoinRandomFailed creates its room from the same options.
  _enterRoomParams = relay::RoomOptions{};
  _enterRoomParams.Visible = true;
  _enterRoomParams.MaxPlayers = tutorialDone ? 20 : 1;
  _enterRoomParams.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
  // Settings are in seconds, the relay wants milliseconds; negative values become 0 and large ones
  // the relay's maximum.
  _enterRoomParams.PlayerTtlMs = std::clamp(settings.PlayerTtlSeconds * 1000, 0, relay::MAX_TTL_MS);
  _enterRoomParams.EmptyRoomTtlMs = std::clamp(settings.EmptyRoomTtlSeconds * 1000, 0, relay::MAX_TTL_MS);
  phase = Phase::EnteringRoom;
  if (variant == QuickMatchVariant::Regular) {
    spdlog::info("Starting random matchmaking");
    if (!client->JoinRandomRoom()) {
      // Shows no error: the disconnect is reported to OnDisconnected, which closes the search when
      // the cause is the client's own logic.
      Disconnect();
      spdlog::error("Failed to send join random operation");
    }
    return;
  }
  if (variant == QuickMatchVariant::FirstMatch) {
    spdlog::info("Starting first match room creation");
  } else {
    spdlog::info("Starting tutorial room creation");
    _enterRoomParams.MaxPlayers = 1;
  }
  // A room for one person, hidden from others. In the first match it still has 20 places, and
  // StartSession passes that number to the session.
  _enterRoomParams.Visible = false;
  if (!client->CreateRoom("", _enterRoomParams)) {
    Disconnect();
    spdlog::error("Failed to send create room operation");
  }
}

void QuickMatch::OnJoinedRoom() {
  if (phase != Phase::EnteringRoom) return;
  relay::Client* client = Client();
  spdlog::info("joined room '{}' as actor {}{}", client->CurrentRoom()->Name, client->LocalActor(),
               client->IsMasterClient() ? " (master)" : "");
  // Set before RaiseStartGame, because OnEvent accepts the start event in this phase alone.
  phase = Phase::Waiting;
  if (variant != QuickMatchVariant::Regular) {
    RaiseStartGame();
    return;
  }
  timerTenths = 0;
  // The waiting loop now writes the title; the dots would overwrite it.
  dotTextActive = false;
  gameStarterPending = true;  // wait one frame
}

void QuickMatch::OnCreateRoomFailed(int32_t code, const std::string& message) {
  Fail("Error", "Create room failed [" + std::to_string(code) + "]: '" + message + "'");
}

void QuickMatch::OnJoinRoomFailed(int32_t code, const std::string& message) {
  Fail("Error", "Joining room failed [" + std::to_string(code) + "]: '" + message + "'");
}

void QuickMatch::OnJoinRandomFailed(int32_t code, const std::string& message) {
  // Finding no open room is normal: this client then opens one, and the phase stays at
  // EnteringRoom so that OnJoinedRoom accepts it. Other codes are errors.
  if (code != relay::ReturnCode::NO_MATCH_FOUND) {
    Fail("Error", "Join random failed [" + std::to_string(code) + "]: '" + message + "'");
    return;
  }
  if (Client()->CreateRoom("", _enterRoomParams)) return;
  QuickMatchError problem;
  problem.Title = "Error";
  problem.Message = "Joining room failed [" + std::to_string(code) + "]: '" + message + "'";
  problem.DialogHeadline = "Error";
  problem.DialogText = "Failed to send join or create room operation";
  Fail(std::move(problem));
}

void QuickMatch::OnLeftRoom() {
  if (phase != Phase::InMatch) Close();
}

void QuickMatch::OnDisconnected(relay::DisconnectCause cause) {
  spdlog::info("Disconnected: {}", relay::DisconnectCauseName(cause));
  // Ended searches and running matches ignore the loss, and a failed one keeps its first error.
  if (phase == Phase::Closed || phase == Phase::InMatch || phase == Phase::Failed) return;
  if (cause == relay::DisconnectCause::DisconnectByClientLogic) {
    Close();
    return;
  }
  QuickMatchError problem;
  problem.Title = "Connection Failed";
  problem.Message = std::string(relay::DisconnectCauseName(cause));
  // The connection is already gone, so dismissing this error just closes the search.
  problem.DisconnectOnDismiss = false;
  Fail(std::move(problem));
}

void QuickMatch::OnEvent(uint8_t code, int32_t /*sender*/, const relay::Bytes& /*payload*/) {
  // The phase also filters out a second start event, since the first moves it on to Starting.
  if (code != START_GAME_EVENT || phase != Phase::Waiting) return;
  relay::Client* client = Client();
  // A started match takes no more players from matchmaking.
  if (client->IsMasterClient()) client->SetRoomVisible(false);
  abortWait = true;
  waiting = false;
  std::array<lattice::AssetId, 4> maps{};
  if (variant == QuickMatchVariant::Regular) {
    const relay::PropertyMap& properties = client->CurrentRoom()->Properties;
    for (size_t i = 0; i < 4; ++i) {
      const auto id = relay::GetInt64(properties, RoomProperty::QUICK_MATCH_MAPS[i]);
      // A match with a missing map would differ between clients, so the search fails before
      // anything starts.
      if (!id) {
        Fail("Error", std::string("Failed to load ") + RoomProperty::QUICK_MATCH_MAPS[i]);
        return;
      }
      maps[i] = static_cast<lattice::AssetId>(*id);
    }
  }
  phase = Phase::Starting;
  StartSession(maps);
  // Begin cleared `started` and StartSession sets it on success alone, so a failed start isn't
  // announced.
  if (started && OnMatchStarting) OnMatchStarting();
}

// ---- The session ------------------------------------------------------------------------------------

void QuickMatch::StartSession(const std::array<lattice::AssetId, 4>& maps) {
  // Needs the client to be in a room, as OnEvent ensures by its phase check.
  relay::Client* client = Client();
  const relay::Room& room = *client->CurrentRoom();
  std::unique_ptr<game::RuntimeConfig> config = world.Settings->GetRuntimeConfig();
  // Each client reads the same seed from the room, so their simulations begin alike.
  config->Seed = relay::GetInt32(room.Properties, RoomProperty::SEED).value_or(0);
  lattice::AssetRef* slots[] = {&config->Map, &config->Map2, &config->Map3, &config->Map4};
  if (variant == QuickMatchVariant::Tutorial) {
    spdlog::info("Tutorial map config set");
    config->Map = MapHelper::GetTutorialMapId(*world.Assets);
    config->Map2 = config->Map3 = config->Map4 = {};
    config->MapsToPlay = 1;
    config->RealPlayers = 1;
    config->PlayerJoinTimeout = lattice::Fixed::FromRaw(65536);
    config->QualifiedShowingTime = lattice::Fixed::FromRaw(0);
    config->MapShowingTime = lattice::Fixed::FromRaw(0);
    config->CountDownTime = lattice::Fixed::FromRaw(196608);
    config->IsTutorial = true;
  } else {
    std::array<lattice::AssetId, 4> chosen = maps;
    if (variant == QuickMatchVariant::FirstMatch) {
      spdlog::info("First match map config set");
      try {
        const auto firstRun = world.Settings->FirstRunMapIds(*world.Assets);
        for (size_t i = 0; i < 4; ++i)
          chosen[i] = firstRun[i].Id;
      } catch (const GameSettingsError& problem) {
        Fail("Error", problem.what());
        return;
      }
    }
    config->MapsToPlay = 4;
    // The people present at the start, as opposed to the room's places, which go to the session as
    // its player count.
    config->RealPlayers = static_cast<uint8_t>(room.PlayerCount());
    for (size_t i = 0; i < 4; ++i)
      *slots[i] = i < config->MapsToPlay ? lattice::AssetRef{chosen[i]} : lattice::AssetRef{};
  }
  // Falls back to the standard asset when the configured one isn't in the database; the bot
  // prototype below is treated the same way.
  if (world.Assets->Find(config->SimulationConfig.Id) == nullptr)
    config->SimulationConfig = lattice::AssetRef::FromPath("configs/Simulation");
  if (world.Assets->Find(config->BotPrototype.Id) == nullptr)
    config->BotPrototype = lattice::AssetRef::FromPath("prototypes/Bot");

  startedPlayers = room.MaxPlayers;
  spdlog::info("Starting LatticeRunner with map guid '{}' and requesting {} player(s).", config->Map.Id, 1);
  const PlayerModel& profile = PlayerModel::Instance();
  const std::string nickname = RelayNickname(profile.PlayerName.value_or(""));
  spdlog::info("client id: {}", MakeClientId(settings.IdProvider, nickname, client->UserId(), random));
  if (OnMatchMusic) OnMatchMusic();

  // Held locally until it has started, so a failed start destroys it and leaves `started` empty.
  auto session = std::make_unique<lattice::NetworkedSession>(*client, world.Factory, world.Poll);
  if (!session->Start(game::RuntimeConfig::ToByteArray(*config), startedPlayers)) {
    Fail("Error", "Failed to start the session");
    return;
  }
  started = QuickMatchSession::ForLocalPlayer(*client, std::move(session), world.PlayerPrototype, nickname);
  startedConfig = *config;

  // Stored after a successful start, so a failed one doesn't replace what was saved before.
  ReconnectInformation reconnect;
  reconnect.Room = room.Name;
  reconnect.Region = client->Region();
  reconnect.AppVersion = appVersion;
  reconnect.UserId = client->UserId();
  reconnect.TimeoutInTicks = ReconnectInformation::NowTicks() + RECONNECT_VALIDITY_TICKS;
  ReconnectInformation::Store(reconnect);
  spdlog::info("reconnect information: {}", reconnect.ToString());
}

}  // namespace client
