// relay::Client: connection, handshake, region choice, matchmaking and the room view.
#include "engine/net/client.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

#include "engine/net/detail/enet_support.h"

namespace relay {

// Drives one client connection from the first request through hello, region choice and matchmaking
// to a live view of the joined room. Calls by the application check State, send a message and
// return; answers arrive in Service, which passes packets to HandlePacket and from there to
// HandleRoomPacket or the input relay, then runs Tick for the time limits. Impl holds the shared
// state: State says what may be done now, Leg says whether the peer is a master or a game node.
// Nothing advances unless Service is called repeatedly, and listeners run inside these calls.
const Player* Room::Find(std::int32_t actor) const {
  const auto it = Players.find(actor);
  return it == Players.end() ? nullptr : &it->second;
}

// State and Leg change separately. During a hand-over to a game node State stays Joining while Leg
// goes from Master to ToGameNode to OnGameNode, so the application sees one pending operation
// although the connection underneath is replaced. Code that replaces the connection must set both
// to a matching pair.
struct Client::Impl {
  explicit Impl(Client& owner) : Self(owner), RelayPart(owner) {}
  ~Impl() {
    // A client dropped while connected says goodbye at once, so the server does not keep a ghost
    // player until its time-out (one unacknowledged notice: the host goes away right after).
    if (Peer != nullptr && State != ClientState::Disconnected && State != ClientState::Connecting) {
      enet_peer_disconnect_now(Peer, static_cast<enet_uint32>(DisconnectCause::DisconnectByClientLogic));
      enet_host_flush(Host);
    }
    Close();
  }

  // The peer lives in memory owned by the host, so both pointers are cleared together. It sends
  // nothing; callers that want the server told must disconnect and flush first.
  void Close() {
    if (Host != nullptr) enet_host_destroy(Host);
    Host = nullptr;
    Peer = nullptr;
  }

  template <typename F>
  void Notify(F&& call) {
    // Each entry is also looked up in the live list before its call, so a listener that an earlier
    // callback removed is skipped. One added during the pass is first called by the next
    // notification.
    const auto snapshot = Listeners;  // a listener may remove itself during the call
    for (ClientListener* listener : snapshot)
      if (std::find(Listeners.begin(), Listeners.end(), listener) != Listeners.end()) call(*listener);
  }

  bool Send(std::uint8_t channel, const Bytes& bytes, bool reliable = true) {
    // Empty bytes count as a failure, so an encoding that yields nothing is reported to the caller
    // instead of being sent.
    if (Peer == nullptr || bytes.empty()) return false;
    if (!detail::Send(Peer, channel, bytes, reliable)) return false;
    // Sends the queued packet now; otherwise it would wait for the next Service call.
    enet_host_flush(Host);
    return true;
  }

  // A new ENet host and a connection request to `host`:`port`, replacing any connection.
  bool OpenPeer(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs) {
    detail::EnsureEnet();
    ENetAddress address{};
    // Resolved before Close, so an unknown host name leaves the present host and peer in place.
    if (!detail::ResolveAddress(host, port, address)) {
      ErrorMessage = "cannot resolve host '" + host + "'";
      return false;
    }
    Close();
    // A host without a bind address and with a single peer slot: one connection at a time, with no
    // bandwidth limit in either direction.
    Host = enet_host_create(nullptr, 1, CHANNEL_COUNT, 0, 0);
    if (Host == nullptr) {
      ErrorMessage = "cannot open a UDP socket";
      return false;
    }
    Host->maximumPacketSize = MAX_PACKET_BYTES;
    Host->maximumWaitingData = MAX_PACKET_BYTES * 2;
    Peer = enet_host_connect(Host, &address, CHANNEL_COUNT, CONNECT_MAGIC);
    if (Peer == nullptr) {
      Close();
      ErrorMessage = "cannot start the connection";
      return false;
    }
    // The throttle settings travel to the server, so they wait for the connection; the time-out does not.
    enet_peer_timeout(Peer, 0, timeoutMs, timeoutMs);
    // Starts the silence clock at the request. Without this, a hop to a game node, which Tick
    // watches because State is still Joining, would be measured from the old connection's last
    // event.
    LastHeardMs = enet_time_get();
    return true;
  }

  // Opens the peer before touching the rest, so a failed start keeps the earlier settings.
  // UserIdValue and TicketValue are deliberately not among the fields cleared here:
  // ReconnectToMaster and RejoinRoom read them from the previous connection.
  bool StartConnect(const ClientSettings& settings) {
    if (State != ClientState::Disconnected) return false;
    if (!OpenPeer(settings.Host, settings.Port, settings.TimeoutMs)) return false;
    Settings = settings;
    Leg = Route::Master;
    ErrorMessage.clear();
    Cause = DisconnectCause::None;
    RegionName.clear();
    RegionList.clear();
    Pings.clear();
    CurrentRoom.reset();
    LocalActorNumber = 0;
    State = ClientState::Connecting;
    return true;
  }

  // The master servers in the order the reconnect calls try them.
  void SetMasters(const ClientSettings& settings) {
    Masters = {{settings.Host, settings.Port}};
    for (const std::string& server : settings.FallbackServers) {
      const auto colon = server.rfind(':');
      // An entry without a colon gets port 0, and atoi also gives 0 for text that is not a number;
      // both fail the range check below and the entry is dropped. For example "backup:7000"
      // becomes host "backup" with port 7000, while "backup" alone is left out.
      const int port = colon == std::string::npos ? 0 : std::atoi(server.c_str() + colon + 1);
      if (port > 0 && port < 65536)
        Masters.emplace_back(server.substr(0, colon), static_cast<std::uint16_t>(port));
    }
    MasterIndex = 0;
  }

  // The last settings with host and port replaced by the master whose turn it is. Before a
  // successful Connect has filled Masters, the settings come back unchanged.
  ClientSettings CurrentMasterSettings() const {
    ClientSettings settings = Settings;
    if (!Masters.empty()) {
      settings.Host = Masters[MasterIndex % Masters.size()].first;
      settings.Port = Masters[MasterIndex % Masters.size()].second;
    }
    return settings;
  }

  // A master answered a room operation with a game node: connect there and perform it with the ticket.
  void GoToGameNode(GoToGameNodeMsg message) {
    // Ticket and operation are encoded now, while the master's answer is at hand, and sent only
    // when the game node's Welcome arrives. State is left at Joining for the whole hop, which is
    // what GameNodeLost and the OperationFailed handler rely on.
    PresentTicketMsg ticket{std::move(message.Ticket)};
    NodeTicket = Encode(MessageType::PresentTicket, ticket);
    switch (message.Kind) {
      case JoinKind::Created: {
        // The master's answer names the room but carries no options in the fields used here, so
        // the creation takes those saved when the application made its request.
        CreateRoomMsg create{message.RoomName, PendingOptions};
        NodeOperation = Encode(MessageType::CreateRoom, create);
        break;
      }
      case JoinKind::Joined: {
        JoinRoomMsg join{message.RoomName};
        NodeOperation = Encode(MessageType::JoinRoom, join);
        break;
      }
      case JoinKind::Rejoined: {
        RejoinRoomMsg rejoin{message.RoomName,
                             TicketValue.Room == message.RoomName ? TicketValue.Secret : std::string()};
        NodeOperation = Encode(MessageType::RejoinRoom, rejoin);
        break;
      }
    }
    // The operation the application asked for may differ from the one sent to the node: a random
    // join can become a plain join here. Failures are reported under this one.
    NodeOp = message.Op;
    // Leave the master at once: the game node is where this client goes on.
    if (Peer != nullptr) {
      enet_peer_disconnect_now(Peer, static_cast<enet_uint32>(DisconnectCause::DisconnectByClientLogic));
      enet_host_flush(Host);
    }
    if (!OpenPeer(message.Host, message.Port, Settings.TimeoutMs)) {
      Disconnected(DisconnectCause::ConnectFailed);
      return;
    }
    // Set only once the new peer exists. From here the connect event sends a hello without calling
    // OnConnected, and a loss leads back to a master.
    Leg = Route::ToGameNode;
  }

  // Back from a game node to a master: after a failed operation there (reported once the master is
  // reached, as if the master had refused it) or after leaving the room.
  void ReturnToMaster(std::optional<OperationFailedMsg> failure) {
    if (Peer != nullptr) {
      enet_peer_disconnect_now(Peer, static_cast<enet_uint32>(DisconnectCause::DisconnectByClientLogic));
      enet_host_flush(Host);
    }
    // The same user, in the same region, as a reconnect would.
    if (!RegionName.empty()) Settings.FixedRegion = RegionName;
    if (!UserIdValue.empty()) Settings.UserId = UserIdValue;
    const ClientSettings settings = CurrentMasterSettings();
    CurrentRoom.reset();
    LocalActorNumber = 0;
    RelayPart.Reset();
    if (!OpenPeer(settings.Host, settings.Port, settings.TimeoutMs)) {
      Disconnected(DisconnectCause::ConnectFailed);
      return;
    }
    // With a failure, the route BackToMaster silences OnConnected, OnRegionListReceived and
    // OnConnectedToMaster, and the failure callback comes instead. Without one, as after leaving a
    // room, the usual callbacks run again.
    DeferredFailure = std::move(failure);
    Leg = DeferredFailure ? Route::BackToMaster : Route::Master;
    State = ClientState::Connecting;
  }

  void ReportFailure(const OperationFailedMsg& m) {
    switch (m.Op) {
      case Operation::CreateRoom:
        Notify([&](ClientListener& l) { l.OnCreateRoomFailed(m.Code, m.Message); });
        break;
      case Operation::JoinRoom:
      case Operation::RejoinRoom:
        Notify([&](ClientListener& l) { l.OnJoinRoomFailed(m.Code, m.Message); });
        break;
      case Operation::JoinRandom:
        Notify([&](ClientListener& l) { l.OnJoinRandomFailed(m.Code, m.Message); });
        break;
      case Operation::SelectRegion:
        // Without a region there is nothing to go on with, so this failure ends the connection.
        // The message is stored first because the disconnect keeps it for LastErrorMessage.
        ErrorMessage = m.Message;
        Disconnect();
        break;
      default:
        Notify([&](ClientListener& l) { l.OnOperationFailed(m.Op, m.Code, m.Message); });
        break;
    }
  }

  // The game node a master sent this client to was lost before the operation was answered (gone, or
  // shutting down): back to a master, where the operation fails with a code that says so.
  bool GameNodeLost(DisconnectCause cause) {
    if (Leg != Route::ToGameNode && !(Leg == Route::OnGameNode && State == ClientState::Joining))
      return false;
    const bool draining = cause == DisconnectCause::ServerShutdown;
    OperationFailedMsg failure{NodeOp,
                               draining ? ReturnCode::SERVER_DRAINING : ReturnCode::GAME_NODE_UNREACHABLE,
                               draining ? "the game node is shutting down" : "the game node does not answer"};
    spdlog::warn("relay client: {}; back to the master server", failure.Message);
    ReturnToMaster(std::move(failure));
    return true;
  }

  // A master that cannot be reached: the same connection attempt goes on with the next one, once
  // around the list.
  bool TryNextMaster() {
    // The counter is raised last in the condition, so only a failed connection attempt with at
    // least two masters counts. With three masters the first two failures give 1 and 2 and move
    // on; the third gives 3, resets the counter and returns false.
    if (Leg == Route::ToGameNode || Leg == Route::OnGameNode || State != ClientState::Connecting ||
        Masters.size() < 2 || ++MastersFailed >= Masters.size()) {
      MastersFailed = 0;
      return false;
    }
    MasterIndex = (MasterIndex + 1) % Masters.size();
    const ClientSettings settings = CurrentMasterSettings();
    spdlog::warn("relay client: master {}:{} unreachable; trying {}:{}",
                 Masters[(MasterIndex + Masters.size() - 1) % Masters.size()].first,
                 Masters[(MasterIndex + Masters.size() - 1) % Masters.size()].second, settings.Host,
                 settings.Port);
    if (!OpenPeer(settings.Host, settings.Port, settings.TimeoutMs)) return false;
    return true;
  }

  // The one way into the Disconnected state. Called again when already disconnected, it tidies up
  // but notifies nobody. User id, region name and rejoin ticket stay, since the reconnect calls
  // build on them.
  void Disconnected(DisconnectCause cause) {
    // A lost or unreachable master: the reconnect calls go on with the next one.
    if ((cause == DisconnectCause::ServerTimeout || cause == DisconnectCause::ConnectFailed) &&
        Leg != Route::ToGameNode && Leg != Route::OnGameNode && !Masters.empty())
      MasterIndex = (MasterIndex + 1) % Masters.size();
    Leg = Route::Master;
    DeferredFailure.reset();
    const bool wasConnected = State != ClientState::Disconnected;
    if (wasConnected) {
      Cause = cause;
      // A disconnection this client did not ask for always says why, even when the server said nothing.
      if (ErrorMessage.empty() && cause != DisconnectCause::DisconnectByClientLogic)
        ErrorMessage = DescribeCause(cause);
    }
    // Everything is released and State is final before the listeners run, so a listener may start
    // a new connection from inside OnDisconnected.
    Close();
    State = ClientState::Disconnected;
    CurrentRoom.reset();
    LocalActorNumber = 0;
    PendingRejoin = false;
    // Read before Reset, so that the relay's own listener is told only when a session was running.
    const bool relayRunning = RelayPart.running_;
    RelayPart.Reset();
    if (!wasConnected) return;
    Notify([&](ClientListener& l) { l.OnDisconnected(cause); });
    if (relayRunning && RelayPart.listener_ != nullptr) RelayPart.listener_->OnDisconnected(cause);
  }

  std::string DescribeCause(DisconnectCause cause) const {
    const std::string server = Settings.Host + ":" + std::to_string(Settings.Port);
    std::string text;
    switch (cause) {
      case DisconnectCause::ConnectFailed:
        text = "no relay server answered at " + server;
        break;
      case DisconnectCause::ServerTimeout:
        text = "the server at " + server + " stopped answering (nothing heard for " +
               std::to_string(Settings.TimeoutMs) + " ms)";
        break;
      case DisconnectCause::ServerShutdown:
        text = "the server at " + server + " shut down";
        break;
      case DisconnectCause::HandshakeRefused:
        text = "the server at " + server + " refused the connection";
        break;
      case DisconnectCause::ProtocolError:
        text = "the server at " + server + " closed the connection: a malformed message";
        break;
      case DisconnectCause::Flooding:
        text = "the server at " + server + " closed the connection: too many messages";
        break;
      default:
        // Covers the causes without a text of their own; the cause name appended below still tells
        // them apart.
        text = "the server at " + server + " closed the connection";
        break;
    }
    return text + " (" + std::string(DisconnectCauseName(cause)) + ")";
  }

  void SendHello() {
    HelloMsg hello{PROTOCOL_VERSION, Settings.AppId,    Settings.AppVersion,
                   Settings.UserId,  Settings.Nickname, LocalProperties};
    // A game node gets the id the master's Welcome assigned, since the one in Settings may be
    // empty or different.
    if (Leg == Route::ToGameNode) hello.UserId = UserIdValue;
    // The master's Welcome is accepted only in this state. On the way to a game node State must
    // remain Joining instead.
    if (Leg != Route::ToGameNode) State = ClientState::Authenticating;
    if (!Send(CHANNEL_CONTROL, Encode(MessageType::Hello, hello))) {
      ErrorMessage = "the hello breaks a bound (app id, app version, user id or nickname too long)";
      Disconnect();
    }
  }

  void ChooseRegion() {
    State = ClientState::SelectingRegion;
    // A fixed region is requested even when the server's list does not contain it; the server's
    // answer then decides. A single region needs no measurement either.
    if (!Settings.FixedRegion.empty() || RegionList.size() == 1) {
      SelectRegion(Settings.FixedRegion.empty() ? RegionList.front() : Settings.FixedRegion);
      return;
    }
    PingStartUs = detail::NowUs();
    for (std::size_t i = 0; i < RegionList.size(); ++i) {
      // The nonce is the region's index in RegionList, which lets the pong be matched to the
      // question. All pings share one start time.
      PingMsg ping{static_cast<std::uint32_t>(i), RegionList[i]};
      Send(CHANNEL_CONTROL, Encode(MessageType::Ping, ping));
    }
  }

  void SelectRegion(const std::string& region) {
    RegionMsg message{region};
    Send(CHANNEL_CONTROL, Encode(MessageType::SelectRegion, message));
    // Zero marks the measurement as over: late pongs are then ignored, and the two-second limit in
    // Tick does not choose a second time.
    PingStartUs = 0;
  }

  void PickBestRegion() {
    std::string best;
    std::uint32_t bestMs = UINT32_MAX;
    for (const auto& [region, ms] : Pings)
      if (ms < bestMs) {
        best = region;
        bestMs = ms;
      }
    if (best.empty() && !RegionList.empty()) best = RegionList.front();
    SelectRegion(best);
  }

  void Disconnect() {
    if (State == ClientState::Disconnected || State == ClientState::Disconnecting) return;
    // While still connecting there is nobody to say goodbye to, so the peer is dropped and
    // OnDisconnected runs inside this very call. In the other states the end comes through a later
    // Service call, by ENet's event or the one-second limit in Tick.
    if (Peer == nullptr || State == ClientState::Connecting) {
      if (Peer != nullptr) enet_peer_reset(Peer);
      Disconnected(DisconnectCause::DisconnectByClientLogic);
      return;
    }
    enet_peer_disconnect(Peer, static_cast<enet_uint32>(DisconnectCause::DisconnectByClientLogic));
    enet_host_flush(Host);
    State = ClientState::Disconnecting;
    DisconnectStartUs = detail::NowUs();
  }

  // Builds the whole view aside and then replaces the old one, so nothing of a previous room
  // remains. LocalActorNumber must be set beforehand, because ToPlayer compares against it to mark
  // the local player.
  void ApplyRoom(RoomInfo info) {
    Room room;
    room.Name = std::move(info.Name);
    room.Visible = info.Options.Visible;
    room.Open = info.Options.Open;
    room.MaxPlayers = info.Options.MaxPlayers;
    room.PlayerTtlMs = info.Options.PlayerTtlMs;
    room.EmptyRoomTtlMs = info.Options.EmptyRoomTtlMs;
    room.Properties = std::move(info.Options.CustomProperties);
    room.LobbyProperties = std::move(info.Options.LobbyProperties);
    room.Plugins = std::move(info.Options.Plugins);
    room.MasterClient = info.MasterActor;
    for (auto& p : info.Players)
      room.Players[p.ActorNumber] = ToPlayer(std::move(p));
    CurrentRoom = std::move(room);
  }

  Player ToPlayer(PlayerInfo info) const {
    return Player{info.ActorNumber,
                  std::move(info.UserId),
                  std::move(info.Nickname),
                  info.Inactive,
                  info.ActorNumber == LocalActorNumber,
                  std::move(info.Properties)};
  }

  void HandlePacket(std::uint8_t channel, std::span<const std::uint8_t> bytes);
  void HandleRoomPacket(MessageType type, std::span<const std::uint8_t> bytes, bool& malformed);
  void Tick();

  Client& Self;
  InputRelay RelayPart;
  std::vector<ClientListener*> Listeners;
  // Beyond what Connect was given, it picks up the region and user id when ReturnToMaster runs.
  ClientSettings Settings;
  ClientState State = ClientState::Disconnected;
  ENetHost* Host = nullptr;
  ENetPeer* Peer = nullptr;
  std::string UserIdValue;
  std::string RegionName;
  std::vector<std::string> RegionList;
  std::map<std::string, std::uint32_t> Pings;
  // Start of the ping round; 0 when none is running.
  std::int64_t PingStartUs = 0;
  std::int64_t DisconnectStartUs = 0;
  // End of the previous gap between Service calls, or 0 before the first call; Service measures
  // from it whether the process was paused.
  std::int64_t LastServiceUs = 0;
  enet_uint32 LastHeardMs = 0;  // last event from the server (ENet time); its acknowledgements count too
  PropertyMap LocalProperties;
  std::optional<Room> CurrentRoom;
  std::int32_t LocalActorNumber = 0;
  // Replaced on each successful join and kept after leaving or disconnecting, so a place can be
  // reclaimed later.
  RejoinTicket TicketValue;
  bool PendingRejoin = false;  // rejoin the ticket's room once the master server is reached
  std::string ErrorMessage;
  DisconnectCause Cause = DisconnectCause::None;
  Operation PendingOp = Operation::JoinRoom;
  // Against a cluster: where this connection leads, and the operation a master handed to a game node.
  enum class Route { Master, ToGameNode, OnGameNode, BackToMaster };
  Route Leg = Route::Master;
  // The configured server first, then the usable fallbacks. Only Connect fills it; the reconnect
  // calls keep list and position.
  std::vector<std::pair<std::string, std::uint16_t>> Masters;
  std::size_t MasterIndex = 0;
  std::size_t MastersFailed = 0;  // unreachable masters in the current connection attempt
  RoomOptions PendingOptions;     // of the last create or random join, for a creation on a game node
  Bytes NodeTicket;
  Bytes NodeOperation;
  Operation NodeOp = Operation::JoinRoom;  // the operation the application asked for
  // Holds a value exactly while Leg is BackToMaster; the RegionSelected handler dereferences it on
  // that ground, so the two must change together.
  std::optional<OperationFailedMsg> DeferredFailure;
};

// Handled messages return from within the switch. Reaching the end means the message was malformed
// or came at the wrong time, and the connection is dropped at once.
void Client::Impl::HandlePacket(std::uint8_t /*channel*/, std::span<const std::uint8_t> bytes) {
  const auto type = PeekType(bytes);
  bool malformed = !type.has_value();
  if (!malformed) {
    switch (*type) {
      case MessageType::Welcome: {
        WelcomeMsg welcome;
        if (Leg == Route::ToGameNode && Decode(bytes, welcome)) {
          Leg = Route::OnGameNode;
          // The ticket goes first because the room operation depends on it; both use the same
          // reliable channel, which keeps their order. Regions and user id in this Welcome are not
          // taken over, as the master's remain valid.
          Send(CHANNEL_CONTROL, NodeTicket);
          Send(CHANNEL_CONTROL, NodeOperation);
          return;
        }
        if (!Decode(bytes, welcome) || State != ClientState::Authenticating) {
          malformed = true;
          break;
        }
        UserIdValue = welcome.UserId;
        RegionList = welcome.Regions;
        // A master that answers ends the count of failures, so the next attempt may go round the
        // full list again.
        MastersFailed = 0;
        if (RegionList.empty()) {
          ErrorMessage = "the server serves no region";
          Disconnect();
          return;
        }
        if (Leg != Route::BackToMaster)
          Notify([&](ClientListener& l) { l.OnRegionListReceived(RegionList); });
        // A listener may have disconnected during the region callback; the choice then must not go
        // on.
        if (State == ClientState::Authenticating) ChooseRegion();
        return;
      }
      case MessageType::Refused: {
        RefusedMsg refused;
        if (!Decode(bytes, refused)) {
          malformed = true;
          break;
        }
        // Stored now so that Disconnected finds a message and does not put its general text in
        // place of the server's reason.
        ErrorMessage = refused.Message;
        spdlog::warn("relay server refused the connection: {} ({})", refused.Message,
                     ReturnCodeName(refused.Code));
        return;  // the disconnect follows
      }
      case MessageType::Pong: {
        PingMsg pong;
        if (!Decode(bytes, pong)) {
          malformed = true;
          break;
        }
        // Drops pongs that arrive after the choice or do not fit the question. With the list eu,
        // us, nonce 1 must name us; nonce 2 is out of range.
        if (PingStartUs == 0 || pong.Nonce >= RegionList.size() || RegionList[pong.Nonce] != pong.Region)
          return;
        // Microseconds to whole milliseconds, rounded down: 45,300 becomes 45. The time until
        // Service reads the pong is included.
        Pings[pong.Region] = static_cast<std::uint32_t>((detail::NowUs() - PingStartUs) / 1000);
        if (Pings.size() == RegionList.size()) PickBestRegion();
        return;
      }
      case MessageType::RegionSelected: {
        RegionMsg region;
        if (!Decode(bytes, region)) {
          malformed = true;
          break;
        }
        RegionName = region.Region;
        State = ClientState::ConnectedToMaster;
        if (Leg == Route::BackToMaster) {
          Leg = Route::Master;
          // Copied, and the route and stored failure cleared, before the callback, since a
          // listener may start its next operation from there.
          const OperationFailedMsg failure = *DeferredFailure;
          DeferredFailure.reset();
          ReportFailure(failure);
          return;
        }
        Notify([&](ClientListener& l) { l.OnConnectedToMaster(RegionName); });
        // State is checked again because the listener just called may have begun another operation
        // or disconnected; the automatic rejoin then stays out of the way.
        if (PendingRejoin && State == ClientState::ConnectedToMaster) {
          PendingRejoin = false;
          Self.RejoinRoom(TicketValue.Room);
        }
        return;
      }
      default:
        // Relies on the enum's order: values from SessionStarted upward belong to the input relay,
        // lower ones to the room.
        if (static_cast<std::uint8_t>(*type) >= static_cast<std::uint8_t>(MessageType::SessionStarted)) {
          RelayPart.Handle(*type, bytes, malformed);
        } else {
          HandleRoomPacket(*type, bytes, malformed);
        }
        if (!malformed) return;
    }
  }
  spdlog::error("relay client: malformed message from the server (type {}); disconnecting",
                type ? static_cast<int>(*type) : -1);
  ErrorMessage = "the server sent a malformed message";
  if (Peer != nullptr) enet_peer_reset(Peer);
  Disconnected(DisconnectCause::ProtocolError);
}

// The first switch handles messages that are valid without a room, the second those that change
// the present one. Inside a room, an unknown type or a body that does not decode ends with
// `malformed` set.
void Client::Impl::HandleRoomPacket(MessageType type, std::span<const std::uint8_t> bytes, bool& malformed) {
  switch (type) {
    case MessageType::JoinedRoom: {
      JoinedRoomMsg m;
      if (!Decode(bytes, m)) break;
      // Must come before ApplyRoom, which uses the number to mark the local player.
      LocalActorNumber = m.LocalActor;
      ApplyRoom(std::move(m.Room));
      TicketValue = RejoinTicket{CurrentRoom->Name, RegionName, Settings.AppVersion, UserIdValue, m.Secret};
      // Set before the callbacks so that listeners can already use the room. The creator gets
      // OnCreatedRoom first and then OnJoinedRoom.
      State = ClientState::Joined;
      if (m.Kind == JoinKind::Created) Notify([](ClientListener& l) { l.OnCreatedRoom(); });
      Notify([](ClientListener& l) { l.OnJoinedRoom(); });
      return;
    }
    case MessageType::OperationFailed: {
      OperationFailedMsg m;
      if (!Decode(bytes, m)) break;
      if (Leg == Route::OnGameNode && State == ClientState::Joining) {
        // Puts back the operation the application asked for. If a random join was sent to the node
        // as a join by name, the application still gets OnJoinRandomFailed.
        m.Op = NodeOp;
        ReturnToMaster(std::move(m));
        return;
      }
      // Only a pending room entry falls back to the lobby; a refused property or option change
      // leaves a joined player in the room.
      if (State == ClientState::Joining) State = ClientState::ConnectedToMaster;
      ReportFailure(m);
      return;
    }
    case MessageType::GoToGameNode: {
      GoToGameNodeMsg m;
      if (!Decode(bytes, m) || State != ClientState::Joining || Leg != Route::Master) break;
      GoToGameNode(std::move(m));
      return;
    }
    case MessageType::LeftRoom: {
      EmptyMsg m;
      if (!Decode(bytes, m)) break;
      CurrentRoom.reset();
      LocalActorNumber = 0;
      RelayPart.Reset();
      if (State == ClientState::Leaving || State == ClientState::Joined)
        State = ClientState::ConnectedToMaster;
      const bool onGameNode = Leg == Route::OnGameNode;
      // Runs before OnLeftRoom, so on a cluster the listener finds the client Connecting again and
      // has to wait for OnConnectedToMaster before entering another room.
      if (onGameNode) ReturnToMaster(std::nullopt);
      Notify([](ClientListener& l) { l.OnLeftRoom(); });
      return;
    }
    default:
      break;
  }
  if (!CurrentRoom) {
    // Room traffic can still be on its way after a leave; it belongs to no room now.
    malformed = false;
    return;
  }
  Room& room = *CurrentRoom;
  switch (type) {
    case MessageType::PlayerJoined: {
      PlayerInfo m;
      if (!Decode(bytes, m)) break;
      // A returning player overwrites the entry kept for it, inactive mark included.
      Player& player = room.Players[m.ActorNumber] = ToPlayer(std::move(m));
      Notify([&](ClientListener& l) { l.OnPlayerEnteredRoom(player); });
      return;
    }
    case MessageType::PlayerLeft: {
      PlayerLeftMsg m;
      if (!Decode(bytes, m)) break;
      auto it = room.Players.find(m.ActorNumber);
      if (it == room.Players.end()) return;
      // A copy, because the entry may be erased below while the listeners still need the player's
      // data. An inactive player keeps its entry, since its place is still held.
      Player player = it->second;
      player.IsInactive = m.Inactive;
      if (m.Inactive)
        it->second.IsInactive = true;
      else
        room.Players.erase(it);
      Notify([&](ClientListener& l) { l.OnPlayerLeftRoom(player, m.Inactive); });
      return;
    }
    case MessageType::RoomPropertiesChanged: {
      RoomPropertiesMsg m;
      if (!Decode(bytes, m)) break;
      ApplyProperties(room.Properties, m.Properties);
      Notify([&](ClientListener& l) { l.OnRoomPropertiesUpdate(m.Properties); });
      return;
    }
    case MessageType::PlayerPropertiesChanged: {
      PlayerPropertiesMsg m;
      if (!Decode(bytes, m)) break;
      auto it = room.Players.find(m.ActorNumber);
      if (it == room.Players.end()) return;
      ApplyProperties(it->second.Properties, m.Properties);
      // Keeps the client's own set in step with what the server confirmed, so the next hello
      // carries the current values.
      if (it->second.IsLocal) ApplyProperties(LocalProperties, m.Properties);
      Notify([&](ClientListener& l) { l.OnPlayerPropertiesUpdate(it->second, m.Properties); });
      return;
    }
    case MessageType::RoomOptionsChanged: {
      RoomOptionsMsg m;
      if (!Decode(bytes, m)) break;
      room.Visible = m.Visible;
      room.Open = m.Open;
      room.MaxPlayers = m.MaxPlayers;
      Notify([](ClientListener& l) { l.OnRoomOptionsUpdate(); });
      return;
    }
    case MessageType::MasterChanged: {
      MasterChangedMsg m;
      if (!Decode(bytes, m)) break;
      room.MasterClient = m.ActorNumber;
      const Player* master = room.Find(m.ActorNumber);
      // A number that is not in the player list is still recorded as master, but without a player
      // to hand over no callback runs.
      if (master != nullptr) {
        const Player copy = *master;
        Notify([&](ClientListener& l) { l.OnMasterClientSwitched(copy); });
      }
      return;
    }
    case MessageType::Event: {
      EventMsg m;
      if (!Decode(bytes, m)) break;
      Notify([&](ClientListener& l) { l.OnEvent(m.Code, m.Sender, m.Payload); });
      return;
    }
    default:
      break;
  }
  malformed = true;
}

void Client::Impl::Tick() {
  const std::int64_t now = detail::NowUs();
  RelayPart.Update(now);
  // Regions that do not answer within two seconds are left out of the choice.
  if (State == ClientState::SelectingRegion && PingStartUs != 0 && now - PingStartUs > 2'000'000)
    PickBestRegion();
  // Silence longer than the time-out is a lost server (the server's answers to our pings count as
  // traffic). While connecting, ENet's own time-out of the connection request decides.
  const bool connected = State != ClientState::Disconnected && State != ClientState::Connecting &&
                         State != ClientState::Disconnecting;
  if (Peer != nullptr && connected &&
      detail::Silent(Peer, LastHeardMs, enet_time_get(), Settings.TimeoutMs)) {
    spdlog::warn("relay client: no answer from the server for {} ms", Settings.TimeoutMs);
    // The reset drops the peer without a message or an ENet event, so the loss has to be reported
    // here.
    enet_peer_reset(Peer);
    if (GameNodeLost(DisconnectCause::ServerTimeout)) return;
    Disconnected(DisconnectCause::ServerTimeout);
    return;
  }
  // Covers a server that never confirms the goodbye: after one second the client stops waiting and
  // finishes alone.
  if (State == ClientState::Disconnecting && now - DisconnectStartUs > 1'000'000) {
    enet_peer_reset(Peer);
    Disconnected(DisconnectCause::DisconnectByClientLogic);
  }
}

// ---- Client -----------------------------------------------------------------------------------------

Client::Client() : impl_(std::make_unique<Impl>(*this)) {}
// Defined here because destroying the pointer to Impl needs the complete type.
Client::~Client() = default;

// Adding the same listener twice has no effect. Only the pointer is kept, so a listener must be
// removed before it is destroyed.
void Client::AddListener(ClientListener* listener) {
  if (std::find(impl_->Listeners.begin(), impl_->Listeners.end(), listener) == impl_->Listeners.end())
    impl_->Listeners.push_back(listener);
}
void Client::RemoveListener(ClientListener* listener) {
  std::erase(impl_->Listeners, listener);
}

bool Client::Connect(const ClientSettings& settings) {
  if (!impl_->StartConnect(settings)) return false;
  // Only after a successful start, so a refused Connect leaves the previous list of masters and
  // the position in it.
  impl_->SetMasters(settings);
  return true;
}

// Starts over with the master whose turn it is, under the same user id and region as before. It
// needs settings with an application version from an earlier connection.
bool Client::ReconnectToMaster() {
  if (impl_->State != ClientState::Disconnected || impl_->Settings.AppVersion.empty()) return false;
  ClientSettings settings = impl_->CurrentMasterSettings();
  if (!impl_->UserIdValue.empty()) settings.UserId = impl_->UserIdValue;
  if (!impl_->RegionName.empty()) settings.FixedRegion = impl_->RegionName;
  return impl_->StartConnect(settings);
}

bool Client::ReconnectAndRejoin() {
  if (!impl_->TicketValue.Valid()) return false;
  ClientSettings settings = impl_->CurrentMasterSettings();
  settings.UserId = impl_->TicketValue.UserId;
  settings.FixedRegion = impl_->TicketValue.Region;
  settings.AppVersion = impl_->TicketValue.AppVersion;
  if (!impl_->StartConnect(settings)) return false;
  // Set after the connection has started, and used once the region is selected; Disconnected
  // clears it, so a failed attempt does not trigger a rejoin later.
  impl_->PendingRejoin = true;
  return true;
}

void Client::Disconnect() {
  impl_->Disconnect();
}

void Client::Service() {
  Impl& d = *impl_;
  if (d.Host == nullptr) return;
  // After a long pause of this process (a stopped or starved app), the server's acknowledgements are
  // waiting in the socket; ENet would time the connection out before reading them. The silence was
  // ours, so move the pending commands' send times forward by the pause.
  const std::int64_t now = detail::NowUs();
  if (d.LastServiceUs != 0 && now - d.LastServiceUs > 1'000'000 && d.Peer != nullptr) {
    const auto pauseMs = static_cast<enet_uint32>((now - d.LastServiceUs) / 1000);
    // The cast works because ENet puts the list node at the start of each outgoing command.
    for (ENetListIterator it = enet_list_begin(&d.Peer->sentReliableCommands);
         it != enet_list_end(&d.Peer->sentReliableCommands); it = enet_list_next(it))
      reinterpret_cast<ENetOutgoingCommand*>(it)->sentTime += pauseMs;
    d.Peer->earliestTimeout = 0;
    d.Peer->nextTimeout += pauseMs;
    d.Peer->lastReceiveTime += pauseMs;
    // The client's own silence clock moves by the same amount. If the server was last heard at
    // 10,000 ms and the pause took 20,000 ms, the value becomes 30,000 and Tick sees no silence.
    d.LastHeardMs += pauseMs;
  }
  d.LastServiceUs = now;
  ENetEvent event;
  // One pass over the socket; ENet queues what it read and check_events hands the rest out.
  int result = enet_host_service(d.Host, &event, 0);
  // The host is read anew in each round, since a handler may have closed it or replaced it during
  // a hand-over.
  while (result > 0 && d.Host != nullptr) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        d.LastHeardMs = enet_time_get();
        detail::ConfigurePeer(d.Peer);
        // The hops of a hand-over are the library's own business.
        if (d.Leg == Impl::Route::ToGameNode) {
          d.SendHello();
          break;
        }
        if (d.Leg != Impl::Route::BackToMaster) d.Notify([](ClientListener& l) { l.OnConnected(); });
        // A listener that disconnected in OnConnected has already changed State, and then no hello
        // may be sent.
        if (d.State == ClientState::Connecting) d.SendHello();
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        d.LastHeardMs = enet_time_get();
        d.HandlePacket(event.channelID, detail::PacketBytes(event.packet));
        // Destroyed only after handling, because the handler reads the packet's bytes in place.
        // The received packet belongs to this code, so it outlives a host closed by the handler.
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        // The server's reason travels as a number: 3 means ServerShutdown, while anything above 8
        // is unknown here and becomes DisconnectByServer. 0 means no reason was given, which is
        // read as a failed attempt while connecting and as a time-out otherwise. A disconnect this
        // client asked for keeps that cause whatever the number.
        auto cause = static_cast<DisconnectCause>(event.data);
        if (d.State == ClientState::Disconnecting) {
          cause = DisconnectCause::DisconnectByClientLogic;
        } else if (event.data == 0) {
          cause = d.State == ClientState::Connecting ? DisconnectCause::ConnectFailed
                                                     : DisconnectCause::ServerTimeout;
        } else if (event.data > static_cast<std::uint32_t>(DisconnectCause::Flooding)) {
          cause = DisconnectCause::DisconnectByServer;
        }
        // ENet is done with this peer; clearing the pointer stops later code from sending through
        // it.
        d.Peer = nullptr;
        // Both recovery paths may have opened a new host, so Service returns at once and the next
        // call serves it.
        if (d.State != ClientState::Disconnecting && d.GameNodeLost(cause)) return;
        if (cause == DisconnectCause::ConnectFailed && d.TryNextMaster()) return;
        d.Disconnected(cause);
        return;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    if (d.Host == nullptr) return;
    result = enet_host_check_events(d.Host, &event);
  }
  if (d.Host != nullptr) d.Tick();
}

bool Client::SendRaw(std::uint8_t channel, const Bytes& bytes, bool reliable) {
  return impl_->Send(channel, bytes, reliable);
}

namespace {
// A trial run of the serialization: the bytes are thrown away and only its success counts. The
// copy is needed because Serialize takes an object it may change.
bool Validate(const RoomOptions& options) {
  Bytes scratch;
  WriteStream stream(scratch);
  auto copy = options;
  return Serialize(stream, copy);
}
}  // namespace

// True means only that the request was sent; the outcome arrives through the listener. The options
// are kept because a master may answer with a game node on which this client has to create the
// room.
bool Client::JoinRandomOrCreateRoom(const RoomOptions& options, const std::string& name,
                                    const PropertyMap& expected) {
  if (impl_->State != ClientState::ConnectedToMaster || !Validate(options)) return false;
  JoinRandomMsg m{expected, true, name, options};
  if (!impl_->Send(CHANNEL_CONTROL, Encode(MessageType::JoinRandom, m))) return false;
  impl_->PendingOptions = options;
  impl_->State = ClientState::Joining;
  return true;
}

bool Client::JoinRandomRoom(const PropertyMap& expected) {
  if (impl_->State != ClientState::ConnectedToMaster) return false;
  JoinRandomMsg m{expected, false, "", RoomOptions{}};
  if (!impl_->Send(CHANNEL_CONTROL, Encode(MessageType::JoinRandom, m))) return false;
  impl_->State = ClientState::Joining;
  return true;
}

bool Client::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (impl_->State != ClientState::ConnectedToMaster) return false;
  CreateRoomMsg m{name, options};
  if (!impl_->Send(CHANNEL_CONTROL, Encode(MessageType::CreateRoom, m))) return false;
  impl_->PendingOptions = options;
  impl_->State = ClientState::Joining;
  return true;
}

bool Client::JoinRoom(const std::string& name) {
  if (impl_->State != ClientState::ConnectedToMaster) return false;
  JoinRoomMsg m{name};
  if (!impl_->Send(CHANNEL_CONTROL, Encode(MessageType::JoinRoom, m))) return false;
  impl_->State = ClientState::Joining;
  return true;
}

bool Client::RejoinRoom(const std::string& name) {
  if (impl_->State != ClientState::ConnectedToMaster) return false;
  // Only the secret handed out for this very room can reclaim its place.
  const std::string secret = impl_->TicketValue.Room == name ? impl_->TicketValue.Secret : std::string();
  RejoinRoomMsg m{name, secret};
  if (!impl_->Send(CHANNEL_CONTROL, Encode(MessageType::RejoinRoom, m))) return false;
  impl_->State = ClientState::Joining;
  return true;
}

bool Client::LeaveRoom(bool becomeInactive) {
  if (impl_->State != ClientState::Joined) return false;
  LeaveRoomMsg m{becomeInactive};
  if (!impl_->Send(CHANNEL_CONTROL, Encode(MessageType::LeaveRoom, m))) return false;
  // InRoom is false from here on, so further room calls are refused, but CurrentRoom still returns
  // the view until the server confirms the leave.
  impl_->State = ClientState::Leaving;
  return true;
}

// The local view does not change here; it follows when the server's change message arrives.
bool Client::SetRoomProperties(const PropertyMap& properties) {
  if (impl_->State != ClientState::Joined) return false;
  PropertiesMsg m{properties};
  return impl_->Send(CHANNEL_CONTROL, Encode(MessageType::SetRoomProperties, m));
}

bool Client::SetLocalPlayerProperties(const PropertyMap& properties) {
  if (impl_->State == ClientState::Disconnected || impl_->State == ClientState::Connecting) {
    // Merged into a copy, so a rejected change leaves the old values whole. The result travels
    // with the next hello.
    PropertyMap merged = impl_->LocalProperties;
    if (!ApplyProperties(merged, properties)) return false;
    impl_->LocalProperties = std::move(merged);
    return true;
  }
  PropertiesMsg m{properties};
  if (!impl_->Send(CHANNEL_CONTROL, Encode(MessageType::SetPlayerProperties, m))) return false;
  // In a room the server's change message updates the local set; outside one this call does it
  // directly.
  if (!InRoom()) ApplyProperties(impl_->LocalProperties, properties);
  return true;
}

bool Client::SetRoomVisible(bool visible) {
  if (!InRoom()) return false;
  // The first field selects the option, 1, 2 or 4 in this method and the next two; the other
  // options get fixed values. The room view changes only when the server announces the new
  // options.
  SetRoomOptionsMsg m{1, visible, true, 0};
  return impl_->Send(CHANNEL_CONTROL, Encode(MessageType::SetRoomOptions, m));
}

bool Client::SetRoomOpen(bool open) {
  if (!InRoom()) return false;
  SetRoomOptionsMsg m{2, true, open, 0};
  return impl_->Send(CHANNEL_CONTROL, Encode(MessageType::SetRoomOptions, m));
}

bool Client::SetRoomMaxPlayers(std::uint8_t maxPlayers) {
  if (!InRoom()) return false;
  SetRoomOptionsMsg m{4, true, true, maxPlayers};
  return impl_->Send(CHANNEL_CONTROL, Encode(MessageType::SetRoomOptions, m));
}

bool Client::RaiseEvent(std::uint8_t code, const Bytes& payload, EventReceivers receivers, bool reliable) {
  if (!InRoom()) return false;
  RaiseEventMsg m{code, receivers, reliable, payload};
  // Reliable events share the ordered control channel with the room messages; the others use the
  // channel where a packet may be lost.
  return impl_->Send(reliable ? CHANNEL_CONTROL : CHANNEL_UNRELIABLE, Encode(MessageType::RaiseEvent, m),
                     reliable);
}

ClientState Client::State() const {
  return impl_->State;
}
// Stays true during a hop to a game node, where State is Joining, but is false on the way back to
// a master, which starts again from Connecting.
bool Client::IsConnected() const {
  return impl_->State != ClientState::Disconnected && impl_->State != ClientState::Connecting &&
         impl_->State != ClientState::Authenticating && impl_->State != ClientState::Disconnecting;
}
bool Client::InRoom() const {
  // Both parts are needed, because the room view outlives the Joined state while a leave or a
  // disconnect is under way.
  return impl_->CurrentRoom.has_value() && impl_->State == ClientState::Joined;
}
const Room* Client::CurrentRoom() const {
  return impl_->CurrentRoom ? &*impl_->CurrentRoom : nullptr;
}
std::int32_t Client::LocalActor() const {
  return impl_->LocalActorNumber;
}
bool Client::IsMasterClient() const {
  // The check for a room matters: without one the local actor number is 0 and would say nothing.
  return impl_->CurrentRoom && impl_->CurrentRoom->MasterClient == impl_->LocalActorNumber;
}
const std::string& Client::UserId() const {
  return impl_->UserIdValue;
}
const std::string& Client::Region() const {
  return impl_->RegionName;
}
const std::vector<std::string>& Client::Regions() const {
  return impl_->RegionList;
}
const std::map<std::string, std::uint32_t>& Client::RegionPings() const {
  return impl_->Pings;
}
const PropertyMap& Client::LocalPlayerProperties() const {
  return impl_->LocalProperties;
}
const RejoinTicket& Client::Ticket() const {
  return impl_->TicketValue;
}
const std::string& Client::LastErrorMessage() const {
  return impl_->ErrorMessage;
}
DisconnectCause Client::LastDisconnectCause() const {
  return impl_->Cause;
}
std::uint32_t Client::RoundTripMs() const {
  return impl_->Peer ? impl_->Peer->roundTripTime : 0;
}
InputRelay& Client::Relay() {
  return impl_->RelayPart;
}
int Client::SocketHandle() const {
  // Changes whenever a new host is opened, including hops between master and game node, so a
  // caller that waits on the socket must ask again after each Service call.
  return impl_->Host ? static_cast<int>(impl_->Host->socket) : -1;
}

}  // namespace relay
