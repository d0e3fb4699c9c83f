// Internals of relay::Server: connections, rooms and their actors.
#pragma once

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/detail/enet_support.h"
#include "engine/net/detail/input_session.h"
#include "engine/net/protocol.h"
#include "engine/net/return_codes.h"
#include "engine/net/server.h"
#include "engine/net/server_role.h"

namespace relay {

namespace detail {

struct Room;

struct Connection {
  enum class Stage { AwaitHello, Welcomed, OnMaster, InRoom };
  std::uint32_t Id = 0;
  ENetPeer* Peer = nullptr;
  Stage At = Stage::AwaitHello;
  std::int64_t ConnectedUs = 0;
  enet_uint32 LastHeardMs = 0;  // ENet time of the last packet from this peer
  std::string Address;
  std::string UserId;
  std::string Nickname;
  std::string AppVersion;
  std::string Region;
  PropertyMap Properties;  // player properties given before entering a room
  Room* InRoom = nullptr;
  std::int32_t Actor = 0;
  // On a game node: the room and operation a presented ticket allows, or why there is none.
  std::string TicketRoom;
  JoinKind TicketKind = JoinKind::Joined;
  std::string TicketId;
  std::int32_t TicketRefusal = ReturnCode::TICKET_MISSING;
  bool Failed = false;  // sticky: a protocol error or flooding; nothing more is read from this peer
  // Flood control over one-second windows.
  std::int64_t WindowStartUs = 0;
  std::uint32_t ControlInWindow = 0;
  std::uint32_t UnreliableInWindow = 0;
};

struct Actor {
  std::int32_t Number = 0;
  std::string UserId;
  std::string Nickname;
  PropertyMap Properties;
  Connection* Conn = nullptr;  // null while inactive
  std::int64_t InactiveSinceUs = 0;
  std::int64_t KeptUntilUs = 0;  // while inactive: when the place is given up
  bool AwaitingRejoin = false;   // inactive because its connection was lost, within the rejoin window
  std::string Secret;            // what a rejoin of this user must present; never logged
};

struct Room {
  std::string Pool;  // app id, app version and region: only connections of one pool meet
  std::string Name;
  RoomOptions Options;
  std::map<std::int32_t, Actor> Actors;
  std::int32_t NextActor = 1;
  std::int32_t Master = 0;
  std::uint64_t CreatedSeq = 0;
  std::int64_t EmptySinceUs = -1;  // when the last active player left
  std::unique_ptr<InputSession> Session;
  std::unique_ptr<SessionSink> Sink;

  std::size_t ActiveCount() const;
  PlayerInfo Describe(const Actor& actor) const;
  RoomInfo Describe() const;
};

}  // namespace detail

struct Server::Impl {
  explicit Impl(ServerConfig config);
  ~Impl();

  // ---- server.cpp: host, loop and connections
  bool Start(std::string* error);
  void SizeSocketBuffers();
  void Service(int maxWaitMs);
  void HandleConnect(ENetPeer* peer, std::uint32_t data);
  void HandleReceive(ENetPeer* peer, std::uint8_t channel, ENetPacket* packet);
  // `lost`: the link failed (time-out, silence) rather than the client leaving; its place is kept.
  void HandleDisconnect(ENetPeer* peer, bool lost);
  void DropSilentPeers();
  void HandleMessage(detail::Connection& conn, std::uint8_t channel, std::span<const std::uint8_t> bytes);
  void HandleHello(detail::Connection& conn, std::span<const std::uint8_t> bytes);
  void Housekeeping(std::int64_t nowUs);
  void Fail(detail::Connection& conn, DisconnectCause cause, const std::string& reason);
  void Refuse(detail::Connection& conn, std::int32_t code, const std::string& reason);
  void SendTo(detail::Connection& conn, std::uint8_t channel, const Bytes& bytes, bool reliable = true);
  // `room`: the room the operation was about (default: the connection's room).
  void OperationFailed(detail::Connection& conn, Operation op, std::int32_t code, const std::string& text,
                       std::string_view room = {});
  void UpdateTraffic();
  void Drain(std::int64_t timeLimitMs);
  void CloseAll(DisconnectCause cause);

  // ---- rooms.cpp: matchmaking and the room life cycle
  void HandleRoomMessage(detail::Connection& conn, MessageType type, std::uint8_t channel,
                         std::span<const std::uint8_t> bytes);
  std::int32_t ValidateOptions(RoomOptions& options, std::string& why) const;
  void CreateRoom(detail::Connection& conn, std::string name, RoomOptions options, Operation op);
  void JoinRoom(detail::Connection& conn, const std::string& name);
  void JoinRandom(detail::Connection& conn, JoinRandomMsg& message);
  void RejoinRoom(detail::Connection& conn, const RejoinRoomMsg& message);
  void Enter(detail::Connection& conn, detail::Room& room, JoinKind kind);
  // `connectionLost` keeps an inactive player's place for the rejoin window at least.
  void LeaveRoom(detail::Connection& conn, bool becomeInactive, bool connectionLost = false);
  void RemoveRoom(detail::Room& room);
  void UpdateMaster(detail::Room& room);
  void Broadcast(detail::Room& room, std::uint8_t channel, const Bytes& bytes, std::int32_t except = 0,
                 bool reliable = true);
  void ExpireRooms(std::int64_t nowUs);
  void HandleSessionMessage(detail::Connection& conn, MessageType type, std::span<const std::uint8_t> bytes);
  detail::Room* FindRoom(const std::string& pool, const std::string& name);
  std::string PoolOf(const detail::Connection& conn) const;
  std::string RandomToken(std::size_t bytes);

  ServerConfig Config;
  ServerMetrics Metrics;
  ENetHost* Host = nullptr;
  std::map<std::uint32_t, std::unique_ptr<detail::Connection>> Connections;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<detail::Room>> Rooms;  // (pool, name)
  std::uint32_t NextConnectionId = 1;
  std::uint64_t NextRoomSeq = 1;
  std::int64_t LastHousekeepingUs = 0;
  std::int64_t LastPassUs = 0;
  enet_uint32 LastServiceMs = 0;
  static constexpr std::int64_t MIN_PASS_US = 300;  // batches traffic; a tick waits at most this long
  bool IsDraining = false;
  bool IsDrained = false;
  std::int64_t DrainDeadlineUs = 0;
  std::mt19937_64 Random;
  std::unique_ptr<ServerRole> Role;  // null: a single process holding its rooms itself
};

}  // namespace relay
