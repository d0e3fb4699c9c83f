// relay::Server: the ENet host, the service loop, connections, the handshake and flood control.
// Matchmaking and rooms are in rooms.cpp.
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/net/detail/server_impl.h"
#include "engine/net/log_fields.h"

namespace relay {

using detail::Connection;

namespace {

std::string_view OperationName(Operation op) {
  switch (op) {
    case Operation::Connect:
      return "Connect";
    case Operation::CreateRoom:
      return "CreateRoom";
    case Operation::JoinRoom:
      return "JoinRoom";
    case Operation::JoinRandom:
      return "JoinRandom";
    case Operation::RejoinRoom:
      return "RejoinRoom";
    case Operation::LeaveRoom:
      return "LeaveRoom";
    case Operation::SetRoomProperties:
      return "SetRoomProperties";
    case Operation::SetPlayerProperties:
      return "SetPlayerProperties";
    case Operation::SetRoomOptions:
      return "SetRoomOptions";
    case Operation::RaiseEvent:
      return "RaiseEvent";
    case Operation::SelectRegion:
      return "SelectRegion";
  }
  // Reached only by a value that matches none of the cases, such as an integer cast to Operation,
  // so the log still gets a usable word.
  return "Operation";
}

}  // namespace

Server::Impl::Impl(ServerConfig config) : Config(std::move(config)), Random(std::random_device{}()) {
  // Reads the member Config: the parameter config has been moved from by this point.
  Metrics.Version = Config.Version;
}

Server::Impl::~Impl() {
  Rooms.clear();
  // Host is null if Start never succeeded or Kill has already run, so the host is never destroyed
  // twice.
  if (Host != nullptr) enet_host_destroy(Host);
}

// Returns false with the reason in error, which may be null. Every failure after the host is
// attempted leaves Host null, and Service, Shutdown and Port rely on that to tell that nothing is
// listening.
bool Server::Impl::Start(std::string* error) {
  detail::EnsureEnet();
  ENetAddress address{};
  if (!detail::ResolveAddress(Config.BindHost, Config.Port, address)) {
    if (error) *error = "cannot resolve bind address '" + Config.BindHost + "'";
    return false;
  }
  // ENet refuses to create a host above its peer limit, so a larger setting is brought down to it,
  // and a setting of 0 becomes 1.
  const std::size_t peers = std::clamp<std::size_t>(Config.MaxConnections, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
  // The two zeros leave incoming and outgoing bandwidth unlimited.
  Host = enet_host_create(&address, peers, CHANNEL_COUNT, 0, 0);
  if (Host == nullptr) {
    if (error) *error = "cannot bind UDP port " + std::to_string(Config.Port) + " on " + Config.BindHost;
    return false;
  }
  // maximumPacketSize bounds a single packet; maximumWaitingData bounds what one peer may have
  // buffered while waiting for delivery, here two packets of full size.
  Host->maximumPacketSize = MAX_PACKET_BYTES;
  Host->maximumWaitingData = MAX_PACKET_BYTES * 2;
  SizeSocketBuffers();
  Metrics.StartedUs.store(ServerMetrics::NowUs(), std::memory_order_relaxed);
  spdlog::info("relay server listening on {}:{} (regions {}, app id '{}', at most {} rooms)", Config.BindHost,
               detail::BoundPort(Host), fmt::join(Config.Regions, ","), Config.AppId, Config.MaxRooms);
  // The role starts last because it receives this object with the port already bound. If it fails,
  // the host is torn down again so that the port is released.
  if (Role && !Role->Start(*this, error)) {
    enet_host_destroy(Host);
    Host = nullptr;
    return false;
  }
  return true;
}

void Server::Impl::SizeSocketBuffers() {
  // The privileged option passes the kernel's limit; without the right the plain one is capped by it.
  const int wanted = static_cast<int>(std::min<std::size_t>(Config.SocketBufferBytes, INT32_MAX / 2));
  const int fd = static_cast<int>(Host->socket);
  // Tries the forced option, then the plain one, and reads the size back instead of relying on the
  // result of setsockopt, because the kernel caps the plain option without reporting an error.
  // Asking for 4 MiB and reading back 8 MiB gives 4 MiB here; if the read fails, granted stays 0
  // and the warning below is logged.
  auto size = [&](int forced, int plain) {
    if (setsockopt(fd, SOL_SOCKET, forced, &wanted, sizeof(wanted)) != 0)
      setsockopt(fd, SOL_SOCKET, plain, &wanted, sizeof(wanted));
    int granted = 0;
    socklen_t length = sizeof(granted);
    getsockopt(fd, SOL_SOCKET, plain, &granted, &length);
    return granted / 2;  // Linux reports twice the size asked, the other half being its bookkeeping
  };
  const int receive = size(SO_RCVBUFFORCE, SO_RCVBUF);
  const int send = size(SO_SNDBUFFORCE, SO_SNDBUF);
  // Smaller buffers are only reported; the server still starts with what it was granted.
  if (receive < wanted || send < wanted) {
    spdlog::warn(
        "relay socket buffers: asked {} bytes, the kernel granted {} to receive and {} to send "
        "(raise net.core.rmem_max and net.core.wmem_max for connection bursts)",
        wanted, receive, send);
  } else {
    spdlog::info("relay socket buffers: {} bytes to receive and {} to send", receive, send);
  }
}

// Drops the message silently once the connection has failed. Code that wants a last message
// delivered must therefore send it before setting Failed, as Refuse does.
void Server::Impl::SendTo(Connection& conn, std::uint8_t channel, const Bytes& bytes, bool reliable) {
  if (!conn.Failed) detail::Send(conn.Peer, channel, bytes, reliable);
}

// Rejects one request and keeps the connection open, unlike Fail and Refuse, which end it.
void Server::Impl::OperationFailed(Connection& conn, Operation op, std::int32_t code, const std::string& text,
                                   std::string_view room) {
  // A caller may name the room the request was about; otherwise the log uses the room the peer is
  // in, if there is one.
  if (room.empty() && conn.InRoom != nullptr) room = conn.InRoom->Name;
  LogWith({.Room = room, .Peer = conn.Id, .Code = code}, spdlog::level::info,
          "peer {} ({}) {} refused: {} ({} {})", conn.Id, conn.Address, OperationName(op), text,
          ReturnCodeName(code), code);
  OperationFailedMsg message{op, code, text};
  SendTo(conn, CHANNEL_CONTROL, Encode(MessageType::OperationFailed, message));
}

// Ends a connection for breaking the rules or missing a deadline. Only the first call counts, so a
// peer is logged and added to DroppedPeers once. The Connection stays in Connections until
// HandleDisconnect removes it, so callers may still hold the reference afterwards.
void Server::Impl::Fail(Connection& conn, DisconnectCause cause, const std::string& reason) {
  if (conn.Failed) return;
  LogWith({.Room = conn.InRoom != nullptr ? std::string_view(conn.InRoom->Name) : std::string_view(),
           .Peer = conn.Id,
           .Code = {}},
          spdlog::level::warn, "peer {} ({}) dropped: {}", conn.Id, conn.Address, reason);
  Metrics.DroppedPeers.fetch_add(1, std::memory_order_relaxed);
  if (conn.InRoom != nullptr) LeaveRoom(conn, true);
  conn.Failed = true;
  // This form of disconnect discards packets still queued for the peer, so the cause, carried in
  // the disconnect itself, is what the client gets to see.
  enet_peer_disconnect(conn.Peer, static_cast<enet_uint32>(cause));
}

// Turns a peer away during the handshake with an explanation. The message must be queued before
// Failed is set, or SendTo would discard it.
void Server::Impl::Refuse(Connection& conn, std::int32_t code, const std::string& reason) {
  LogWith({.Room = {}, .Peer = conn.Id, .Code = code}, spdlog::level::info, "peer {} ({}) refused: {} ({})",
          conn.Id, conn.Address, reason, ReturnCodeName(code));
  Metrics.RefusedHandshakes.fetch_add(1, std::memory_order_relaxed);
  RefusedMsg refused{code, reason};
  SendTo(conn, CHANNEL_CONTROL, Encode(MessageType::Refused, refused));
  conn.Failed = true;
  // The delayed form lets ENet deliver the queued Refused message before it closes the link; an
  // immediate disconnect would throw it away.
  enet_peer_disconnect_later(conn.Peer, static_cast<enet_uint32>(DisconnectCause::HandshakeRefused));
}

void Server::Impl::HandleConnect(ENetPeer* peer, std::uint32_t data) {
  char host[64] = {};
  enet_address_get_host_ip(&peer->address, host, sizeof host);
  const std::string address = fmt::format("{}:{}", host, peer->address.port);
  // data is the number the client gave when connecting. It is checked before any Connection
  // exists, so a stranger costs no state here.
  if (data != CONNECT_MAGIC || IsDraining) {
    spdlog::info("connection from {} refused: {}", address,
                 IsDraining ? "server is shutting down" : "not a relay client");
    // No Connection is attached to this peer, so its later events reach HandleReceive or
    // HandleDisconnect with null data and are ignored there.
    enet_peer_disconnect(peer, static_cast<enet_uint32>(IsDraining ? DisconnectCause::ServerShutdown
                                                                   : DisconnectCause::HandshakeRefused));
    return;
  }
  auto conn = std::make_unique<Connection>();
  conn->Id = NextConnectionId++;
  conn->Peer = peer;
  conn->ConnectedUs = detail::NowUs();
  conn->LastHeardMs = enet_time_get();
  conn->WindowStartUs = conn->ConnectedUs;
  conn->Address = address;
  detail::ConfigurePeer(peer, Config.PeerTimeoutMs);
  // Taken before the move below, after which conn is null. The map owns the object and the peer
  // only borrows it; the object stays at the same address however the map rearranges itself.
  peer->data = conn.get();
  Connections[conn->Id] = std::move(conn);
  Metrics.Connections.fetch_add(1, std::memory_order_relaxed);
}

// Final removal of a connection, reached from ENet's disconnect event or from DropSilentPeers.
// lost tells LeaveRoom whether the link broke or the client left on purpose.
void Server::Impl::HandleDisconnect(ENetPeer* peer, bool lost) {
  auto* conn = static_cast<Connection*>(peer->data);
  // Cleared first, since ENet reuses peer slots: a stale pointer would link the next client in
  // this slot to a destroyed Connection.
  peer->data = nullptr;
  if (conn == nullptr) return;
  LogWith({.Room = {}, .Peer = conn->Id, .Code = {}}, spdlog::level::info, "peer {} ({}) {}", conn->Id,
          conn->Address, lost ? "lost" : "disconnected");
  if (conn->InRoom != nullptr) LeaveRoom(*conn, true, lost);
  Metrics.Connections.fetch_sub(1, std::memory_order_relaxed);
  // Destroys the Connection, so callers must not touch it after this method returns.
  Connections.erase(conn->Id);
}

// A peer that sent nothing for the time-out, not even an acknowledgement, is gone: a client in a
// session sends its input every tick, and an idle one answers ENet's pings four times a second.
void Server::Impl::DropSilentPeers() {
  const enet_uint32 nowMs = enet_time_get();
  // Collected first because HandleDisconnect erases from Connections, which would break a loop
  // running over that map.
  std::vector<Connection*> silent;
  for (auto& [id, conn] : Connections)
    if (detail::Silent(conn->Peer, conn->LastHeardMs, nowMs, Config.PeerTimeoutMs))
      silent.push_back(conn.get());
  for (Connection* conn : silent) {
    // Saved now, since HandleDisconnect destroys conn and the peer is still needed for the reset.
    ENetPeer* peer = conn->Peer;
    LogWith({.Room = {}, .Peer = conn->Id, .Code = {}}, spdlog::level::info,
            "peer {} ({}) timed out: nothing heard for {} ms", conn->Id, conn->Address, Config.PeerTimeoutMs);
    HandleDisconnect(peer, true);
    // A reset frees the slot at once, without telling the remote side or raising an event, which
    // is why HandleDisconnect is called by hand above.
    enet_peer_reset(peer);
  }
}

void Server::Impl::HandleReceive(ENetPeer* peer, std::uint8_t channel, ENetPacket* packet) {
  auto* conn = static_cast<Connection*>(peer->data);
  if (conn == nullptr) return;
  // Updated ahead of the Failed check, so traffic from a peer being closed still counts as a sign
  // of life.
  conn->LastHeardMs = enet_time_get();
  if (conn->Failed) return;
  const std::int64_t now = detail::NowUs();
  // Both counters share one window, which restarts with the first message arriving a second or
  // more after it opened: opened at 5.0 s, a message at 5.9 s still counts in it, and one at 6.0 s
  // begins a new one.
  if (now - conn->WindowStartUs >= 1'000'000) {
    conn->WindowStartUs = now;
    conn->ControlInWindow = 0;
    conn->UnreliableInWindow = 0;
  }
  const bool unreliable = channel == CHANNEL_UNRELIABLE;
  // Any channel other than the unreliable one is charged to the control budget, even an unknown
  // number, because the channel is checked only afterwards. The count includes this message: with
  // a limit of 100, the 100th passes and the 101st drops the peer.
  const std::uint32_t count = unreliable ? ++conn->UnreliableInWindow : ++conn->ControlInWindow;
  const std::uint32_t limit =
      unreliable ? Config.MaxUnreliableMessagesPerSecond : Config.MaxControlMessagesPerSecond;
  if (count > limit) {
    Fail(*conn, DisconnectCause::Flooding,
         fmt::format("more than {} messages a second on channel {}", limit, channel));
    return;
  }
  if (channel >= CHANNEL_COUNT) {
    Fail(*conn, DisconnectCause::ProtocolError, "unknown channel");
    return;
  }
  // Service destroys the packet as soon as this returns, so handlers must copy whatever they want
  // to keep from the bytes.
  HandleMessage(*conn, channel, detail::PacketBytes(packet));
}

void Server::Impl::HandleHello(Connection& conn, std::span<const std::uint8_t> bytes) {
  HelloMsg hello;
  // When decoding fails, the version is read straight from bytes 1 and 2, low byte first: 3
  // followed by 1 gives 3 + 256 = 259. If it equals ours, or the packet is too short to hold it,
  // the hello is reported as malformed instead.
  if (!Decode(bytes, hello)) {
    // A hello of another protocol version may not parse; read the version alone for a clear reason.
    if (bytes.size() >= 3 && (bytes[1] | (bytes[2] << 8)) != PROTOCOL_VERSION) {
      Refuse(conn, ReturnCode::PROTOCOL_MISMATCH,
             fmt::format("protocol version {} is not supported; this server speaks {}",
                         bytes[1] | (bytes[2] << 8), PROTOCOL_VERSION));
      return;
    }
    Refuse(conn, ReturnCode::BAD_HELLO, "malformed hello");
    return;
  }
  if (hello.ProtocolVersion != PROTOCOL_VERSION) {
    Refuse(conn, ReturnCode::PROTOCOL_MISMATCH,
           fmt::format("protocol version {} is not supported; this server speaks {}", hello.ProtocolVersion,
                       PROTOCOL_VERSION));
    return;
  }
  // With no app id configured, the server accepts clients of any app.
  if (!Config.AppId.empty() && hello.AppId != Config.AppId) {
    Refuse(conn, ReturnCode::APP_ID_MISMATCH,
           fmt::format("this server does not serve app id '{}'", hello.AppId));
    return;
  }
  if (hello.AppVersion.empty()) {
    Refuse(conn, ReturnCode::BAD_HELLO, "the app version is empty");
    return;
  }
  conn.UserId = hello.UserId.empty() ? "user-" + RandomToken(8) : hello.UserId;
  conn.Nickname = hello.Nickname;
  // Joins both parts, so the same version under two app ids gives different strings: "game" and
  // "1.2" become "game", a newline and "1.2".
  conn.AppVersion = hello.AppId + "\n" + hello.AppVersion;
  conn.Properties = std::move(hello.PlayerProperties);
  // From here on HandleMessage stops expecting a hello and treats another one as a protocol error.
  conn.At = Connection::Stage::Welcomed;
  WelcomeMsg welcome{conn.UserId, Config.Regions};
  SendTo(conn, CHANNEL_CONTROL, Encode(MessageType::Welcome, welcome));
  // Logs hello.AppVersion rather than conn.AppVersion, whose newline would split the entry.
  LogWith({.Room = {}, .Peer = conn.Id, .Code = {}}, spdlog::level::info,
          "peer {} ({}) hello: user '{}' nickname '{}' app version '{}'", conn.Id, conn.Address, conn.UserId,
          conn.Nickname, hello.AppVersion);
}

void Server::Impl::HandleMessage(Connection& conn, std::uint8_t channel,
                                 std::span<const std::uint8_t> bytes) {
  const auto type = PeekType(bytes);
  if (!type) {
    Fail(conn, DisconnectCause::ProtocolError, "empty packet");
    return;
  }
  // Until a hello is accepted, nothing else is allowed, and it must come on the control channel.
  if (conn.At == Connection::Stage::AwaitHello) {
    if (*type != MessageType::Hello || channel != CHANNEL_CONTROL) {
      Fail(conn, DisconnectCause::ProtocolError, "first message is not a hello");
      return;
    }
    HandleHello(conn, bytes);
    return;
  }
  // Within this switch, return means the message was dealt with, and break leads to the Fail at
  // the end, which drops the peer. A message that does not decode, or is not allowed at this
  // stage, must therefore break.
  switch (*type) {
    case MessageType::Hello:
      Fail(conn, DisconnectCause::ProtocolError, "second hello");
      return;
    case MessageType::Ping: {
      PingMsg ping;
      if (!Decode(bytes, ping)) break;
      SendTo(conn, CHANNEL_CONTROL, Encode(MessageType::Pong, ping));
      return;
    }
    case MessageType::PresentTicket:
      // A ticket is accepted only after the hello and before a region is selected, and only if the
      // server has a role.
      if (Role == nullptr || conn.At != Connection::Stage::Welcomed) break;
      Role->PresentTicket(*this, conn, bytes);
      return;
    case MessageType::SelectRegion: {
      RegionMsg region;
      if (!Decode(bytes, region)) break;
      // A peer already on the master may select again; only one in a room is refused. Both
      // refusals here leave the connection open.
      if (conn.At == Connection::Stage::InRoom) {
        OperationFailed(conn, Operation::SelectRegion, ReturnCode::INVALID_OPERATION, "leave the room first");
        return;
      }
      if (std::find(Config.Regions.begin(), Config.Regions.end(), region.Region) == Config.Regions.end()) {
        OperationFailed(conn, Operation::SelectRegion, ReturnCode::REGION_UNKNOWN,
                        fmt::format("this server does not serve region '{}'", region.Region));
        return;
      }
      conn.Region = region.Region;
      conn.At = Connection::Stage::OnMaster;
      SendTo(conn, CHANNEL_CONTROL, Encode(MessageType::RegionSelected, region));
      return;
    }
    default:
      // Dispatch depends on the numeric order of MessageType: values from Welcome upwards are
      // rejected, those from StartSession up to Welcome go to the session handler, and lower ones
      // go to the room handler. The position of a new type therefore decides where it ends up.
      if (static_cast<std::uint8_t>(*type) >= static_cast<std::uint8_t>(MessageType::Welcome)) break;
      if (static_cast<std::uint8_t>(*type) >= static_cast<std::uint8_t>(MessageType::StartSession)) {
        HandleSessionMessage(conn, *type, bytes);
      } else {
        HandleRoomMessage(conn, *type, channel, bytes);
      }
      return;
  }
  Fail(conn, DisconnectCause::ProtocolError,
       fmt::format("malformed message of type {}", static_cast<int>(*type)));
}

// Moves ENet's byte counts into the metrics and zeroes them. They are 32 bits wide and would wrap
// at 4 GiB if left to grow.
void Server::Impl::UpdateTraffic() {
  Metrics.BytesIn.fetch_add(Host->totalReceivedData, std::memory_order_relaxed);
  Metrics.BytesOut.fetch_add(Host->totalSentData, std::memory_order_relaxed);
  Host->totalReceivedData = 0;
  Host->totalSentData = 0;
}

// Periodic work, called by Service at most every 100 ms, so the time limits checked here are met
// with roughly that precision.
void Server::Impl::Housekeeping(std::int64_t nowUs) {
  std::vector<Connection*> silent;
  // HelloTimeoutMs is widened to 64 bits before being turned into microseconds, so a long time-out
  // cannot overflow: 10,000 ms becomes 10,000,000 µs.
  for (auto& [id, conn] : Connections)
    if (conn->At == Connection::Stage::AwaitHello && !conn->Failed &&
        nowUs - conn->ConnectedUs > static_cast<std::int64_t>(Config.HelloTimeoutMs) * 1000)
      silent.push_back(conn.get());
  for (Connection* conn : silent)
    Fail(*conn, DisconnectCause::ProtocolError, "no hello in time");
  DropSilentPeers();
  ExpireRooms(nowUs);
  UpdateTraffic();
  if (Role) Role->Housekeeping(*this, nowUs);
  // Second half of Drain: waits until no running session has active players, or until the deadline
  // passes. IsDrained makes sure the closing happens once.
  if (IsDraining && !IsDrained) {
    bool matchesRunning = false;
    for (auto& [key, room] : Rooms)
      if (room->Session && room->Session->Running() && room->ActiveCount() > 0) matchesRunning = true;
    if (!matchesRunning || nowUs >= DrainDeadlineUs) {
      spdlog::info(matchesRunning ? "drain time limit reached: closing the remaining matches"
                                  : "all matches ended: shutting down");
      CloseAll(DisconnectCause::ServerShutdown);
      IsDrained = true;
    }
  }
}

// One pass of the server: wait for traffic, handle it, advance the sessions, do the periodic work
// and send the results. The owner has to call it repeatedly, as nothing else drives the ticks,
// time-outs or draining.
void Server::Impl::Service(int maxWaitMs) {
  if (Host == nullptr) return;
  std::int64_t now = detail::NowUs();
  // The latest moment to stop waiting; the loop below moves it forward to the earliest session
  // tick. A negative maxWaitMs counts as 0.
  std::int64_t wake = now + static_cast<std::int64_t>(std::max(0, maxWaitMs)) * 1000;
  for (auto& [key, room] : Rooms)
    if (room->Session) wake = std::min(wake, room->Session->NextWakeUs());
  // ENet waits in whole milliseconds; round up so that a due tick is never early, at most 1 ms late.
  const auto waitMs = static_cast<enet_uint32>(std::max<std::int64_t>(0, (wake - now + 999) / 1000));
  // Every ENet pass walks all peer slots, so a busy server takes its traffic in small batches rather
  // than one datagram per pass: a short nap when the last pass was moments ago and nothing is due.
  if (now - LastPassUs < MIN_PASS_US && wake > now + MIN_PASS_US)
    std::this_thread::sleep_for(std::chrono::microseconds(MIN_PASS_US - (now - LastPassUs)));
  // Read after the nap, so that the spacing is measured between the starts of the ENet passes.
  LastPassUs = detail::NowUs();
  // After a long pause of the server itself (stopped or starved), the peers' packets wait in the
  // socket: the silence was ours, so it does not count against them.
  const enet_uint32 serviceMs = enet_time_get();
  // LastServiceMs is 0 before the first pass, when there is no pause to measure. After a 12 s
  // stall with a 10 s time-out, every peer would look silent; moving LastHeardMs up to now gives
  // each a full time-out again.
  if (LastServiceMs != 0 && detail::Later(serviceMs, LastServiceMs) && serviceMs - LastServiceMs > 1000)
    for (auto& [id, conn] : Connections)
      if (detail::Later(serviceMs, conn->LastHeardMs)) conn->LastHeardMs = serviceMs;
  LastServiceMs = serviceMs;
  ENetEvent event;
  // Only this call waits. The loop then uses enet_host_check_events, which hands out events
  // already queued without waiting, and ends on 0 or on an error.
  int result = enet_host_service(Host, &event, waitMs);
  while (result > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        HandleConnect(event.peer, event.data);
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        HandleReceive(event.peer, event.channelID, event.packet);
        // ENet passes ownership of a received packet to the caller, so it is freed here whatever
        // HandleReceive decided.
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        // A client that says goodbye sends its cause; a link that timed out carries none.
        HandleDisconnect(event.peer,
                         event.data != static_cast<enet_uint32>(DisconnectCause::DisconnectByClientLogic));
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    result = enet_host_check_events(Host, &event);
  }
  // Read again because the wait and the handlers took time; the sessions then advance after this
  // pass's messages have been handled.
  now = detail::NowUs();
  for (auto& [key, room] : Rooms)
    if (room->Session) room->Session->Advance(now);
  if (now - LastHousekeepingUs >= 100'000) {
    LastHousekeepingUs = now;
    Housekeeping(now);
  }
  // Sends what the sessions and the housekeeping have just queued, rather than leaving it until
  // the next pass.
  enet_host_flush(Host);
}

// Starts closing every connection but erases none: the entries go when their disconnect events
// arrive, or in Kill. The delayed disconnect lets queued packets out first.
void Server::Impl::CloseAll(DisconnectCause cause) {
  for (auto& [id, conn] : Connections) {
    if (conn->InRoom != nullptr) LeaveRoom(*conn, false);
    conn->Failed = true;
    enet_peer_disconnect_later(conn->Peer, static_cast<enet_uint32>(cause));
  }
}

// Begins a shutdown that spares running matches, and returns at once; Housekeeping finishes it. A
// second call is ignored, so the first deadline stands.
void Server::Impl::Drain(std::int64_t timeLimitMs) {
  if (IsDraining) return;
  IsDraining = true;
  Metrics.Draining.store(true, std::memory_order_relaxed);
  DrainDeadlineUs = detail::NowUs() + timeLimitMs * 1000;
  std::size_t running = 0;
  std::vector<Connection*> idle;
  for (auto& [id, conn] : Connections) {
    detail::Room* room = conn->InRoom;
    // Peers in a room with a running session stay; all others, including those waiting in a room,
    // are closed below.
    if (room != nullptr && room->Session && room->Session->Running()) continue;
    idle.push_back(conn.get());
  }
  for (auto& [key, room] : Rooms)
    if (room->Session && room->Session->Running()) ++running;
  for (Connection* conn : idle) {
    if (conn->InRoom != nullptr) LeaveRoom(*conn, false);
    conn->Failed = true;
    enet_peer_disconnect_later(conn->Peer, static_cast<enet_uint32>(DisconnectCause::ServerShutdown));
  }
  spdlog::info("draining: no new rooms; {} running match(es) may finish within {} s", running,
               timeLimitMs / 1000);
}

// ---- Server -----------------------------------------------------------------------------------------

Server::Server(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
Server::Server(ServerConfig config, std::unique_ptr<ServerRole> role) : Server(std::move(config)) {
  impl_->Role = std::move(role);
}
Server::~Server() = default;
bool Server::Start(std::string* error) {
  return impl_->Start(error);
}
// Gives the port actually bound, or 0 before a successful Start and after Kill.
std::uint16_t Server::Port() const {
  return impl_->Host ? detail::BoundPort(impl_->Host) : 0;
}
void Server::Service(int maxWaitMs) {
  impl_->Service(maxWaitMs);
}
void Server::BeginDrain(std::int64_t timeLimitMs) {
  impl_->Drain(timeLimitMs);
}
bool Server::Draining() const {
  return impl_->IsDraining;
}
// Becomes true when the last connections have been told to close, not when they are gone; Shutdown
// waits for that.
bool Server::Drained() const {
  return impl_->IsDrained;
}
const ServerMetrics& Server::Metrics() const {
  return impl_->Metrics;
}
std::string Server::RenderPrometheus() const {
  std::string text = impl_->Metrics.RenderPrometheus();
  if (impl_->Role) text += impl_->Role->RenderPrometheus();
  return text;
}

// Blocks for up to about half a second while the peers acknowledge, then frees everything through
// Kill. Does nothing if the server is not running.
void Server::Shutdown() {
  if (impl_->Host == nullptr) return;
  impl_->CloseAll(DisconnectCause::ServerShutdown);
  // Give the disconnects a moment to be sent and acknowledged, then release the socket.
  const auto closing = [this] {
    for (std::size_t i = 0; i < impl_->Host->peerCount; ++i) {
      const ENetPeerState state = impl_->Host->peers[i].state;
      // A zombie peer has finished disconnecting and only has its event left to hand out, so it
      // needs no more waiting.
      if (state != ENET_PEER_STATE_DISCONNECTED && state != ENET_PEER_STATE_ZOMBIE) return true;
    }
    return false;
  };
  const std::int64_t until = detail::NowUs() + 500'000;
  ENetEvent event;
  // The time limit keeps an unreachable peer from holding up the shutdown. Events are not passed
  // to the handlers here, so Connections stays filled until Kill; received packets are freed so
  // that they do not leak.
  while (detail::NowUs() < until && closing())
    if (enet_host_service(impl_->Host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
      enet_packet_destroy(event.packet);
  // Host is still set at this point, so Kill calls Stop once more, with false; a role must cope
  // with both calls.
  if (impl_->Role) impl_->Role->Stop(*impl_, true);
  Kill();
}

// Stops without notifying the peers. The role goes first, while rooms, connections and host still
// exist for it to use. Calling this again is harmless, since Host is null by then.
void Server::Kill() {
  if (impl_->Role && impl_->Host != nullptr) impl_->Role->Stop(*impl_, false);
  impl_->Rooms.clear();
  impl_->Connections.clear();
  if (impl_->Host != nullptr) enet_host_destroy(impl_->Host);
  impl_->Host = nullptr;
}

}  // namespace relay
