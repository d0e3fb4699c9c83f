// Matchmaking: rooms, their actors, properties, events, master client and time-to-live, plus the
// hand-over of session messages to the room's input relay.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/net/detail/server_impl.h"
#include "engine/net/log_fields.h"

namespace relay {

using detail::Actor;
using detail::Connection;
using detail::Room;

namespace {

// Sends the input relay's messages to the room's actors over their connections.
class RoomSink final : public detail::SessionSink {
 public:
  // The sink keeps a reference, so the room must outlive it and stay at the same address.
  // CreateRoom meets this by holding the room in a unique_ptr and storing the sink inside the
  // room.
  explicit RoomSink(Room& room) : room_(room) {}
  // Looks the actor up at each send, because it may have left or lost its connection since the
  // relay picked it. Such messages are dropped silently.
  void SendTo(std::int32_t actor, std::uint8_t channel, std::span<const std::uint8_t> bytes,
              bool reliable) override {
    const auto it = room_.Actors.find(actor);
    if (it != room_.Actors.end() && it->second.Conn != nullptr && !it->second.Conn->Failed)
      detail::Send(it->second.Conn->Peer, channel, bytes, reliable);
  }
  // Queues one ENet packet for several actors, so the payload is copied once instead of once per
  // receiver.
  void SendShared(std::span<const std::int32_t> actors, std::uint8_t channel,
                  std::span<const std::uint8_t> bytes, bool reliable) override {
    if (actors.empty() || bytes.empty()) return;
    ENetPacket* packet = enet_packet_create(
        bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    for (const std::int32_t actor : actors) {
      const auto it = room_.Actors.find(actor);
      if (it != room_.Actors.end() && it->second.Conn != nullptr && !it->second.Conn->Failed)
        enet_peer_send(it->second.Conn->Peer, channel, packet);
    }
    // ENet raises the reference count for each peer that queues the packet and frees it after the
    // last one. If no peer took it, the count is still 0 and nobody else would free it.
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
  }

 private:
  Room& room_;
};

}  // namespace

namespace detail {

// Counts connected actors, whereas Actors.size() also includes places kept for absent players.
std::size_t Room::ActiveCount() const {
  return static_cast<std::size_t>(std::count_if(
      Actors.begin(), Actors.end(), [](const auto& entry) { return entry.second.Conn != nullptr; }));
}

// The fourth field marks the player inactive, which means that its actor has no connection. The
// rejoin secret is left out, since these records go to the other players too.
PlayerInfo Room::Describe(const Actor& actor) const {
  return PlayerInfo{actor.Number, actor.UserId, actor.Nickname, actor.Conn == nullptr, actor.Properties};
}

RoomInfo Room::Describe() const {
  RoomInfo info{Name, Options, Master, {}};
  for (const auto& [number, actor] : Actors)
    info.Players.push_back(Describe(actor));
  return info;
}

}  // namespace detail

// Each byte becomes two hex digits, so 6 bytes give 12 characters and 16 give 32.
std::string Server::Impl::RandomToken(std::size_t bytes) {
  // Secrets come from the system's random source, never from a seeded generator.
  std::random_device source;
  std::string token;
  for (std::size_t i = 0; i < bytes; ++i)
    token += fmt::format("{:02x}", source() & 0xffu);
  return token;
}

// Players meet only within the same app version and region. The line break keeps the pair "ab",
// "c" apart from "a", "bc".
std::string Server::Impl::PoolOf(const Connection& conn) const {
  return conn.AppVersion + "\n" + conn.Region;
}

// Names are unique per pool, so two pools can each hold a room of the same name. The pointer is
// valid until the room is removed.
Room* Server::Impl::FindRoom(const std::string& pool, const std::string& name) {
  const auto it = Rooms.find({pool, name});
  return it == Rooms.end() ? nullptr : it->second.get();
}

// Skips inactive actors and the one numbered except.
void Server::Impl::Broadcast(Room& room, std::uint8_t channel, const Bytes& bytes, std::int32_t except,
                             bool reliable) {
  for (auto& [number, actor] : room.Actors)
    if (number != except && actor.Conn != nullptr) SendTo(*actor.Conn, channel, bytes, reliable);
}

// Fills why only on failure, and also edits the options by stripping removal markers, so call it
// before the options are stored.
std::int32_t Server::Impl::ValidateOptions(RoomOptions& options, std::string& why) const {
  if (options.PlayerTtlMs < 0 || options.PlayerTtlMs > MAX_TTL_MS || options.EmptyRoomTtlMs < 0 ||
      options.EmptyRoomTtlMs > MAX_TTL_MS) {
    why = fmt::format("time-to-live values must lie within 0..{} ms", MAX_TTL_MS);
    return ReturnCode::INVALID_ARGUMENT;
  }
  for (const auto& plugin : options.Plugins)
    if (plugin != INPUT_RELAY_PLUGIN) {
      why = fmt::format("plugin '{}' is not available on this server", plugin);
      return ReturnCode::PLUGIN_MISMATCH;
    }
  // Removal markers have no meaning in a new room.
  std::erase_if(options.CustomProperties,
                [](const auto& entry) { return std::holds_alternative<std::monostate>(entry.second); });
  return ReturnCode::OK;
}

// Runs every check before building anything, so a refusal leaves no half-made room. The operation
// is passed in because JoinRandom also creates rooms and its refusals must name that request.
void Server::Impl::CreateRoom(Connection& conn, std::string name, RoomOptions options, Operation op) {
  if (IsDraining) {
    OperationFailed(conn, op, ReturnCode::SERVER_DRAINING, "the server is shutting down");
    return;
  }
  if (Rooms.size() >= Config.MaxRooms) {
    OperationFailed(conn, op, ReturnCode::SERVER_FULL, "the server holds its maximum of rooms");
    return;
  }
  std::string why;
  if (const std::int32_t code = ValidateOptions(options, why); code != ReturnCode::OK) {
    OperationFailed(conn, op, code, why);
    return;
  }
  const std::string pool = PoolOf(conn);
  if (name.empty()) {
    // An unnamed room gets a random name, drawn again until it is free in this pool.
    do
      name = RandomToken(6);
    while (FindRoom(pool, name) != nullptr);
  } else if (FindRoom(pool, name) != nullptr) {
    OperationFailed(conn, op, ReturnCode::ROOM_NAME_TAKEN, fmt::format("a room named '{}' exists", name),
                    name);
    return;
  }
  auto room = std::make_unique<Room>();
  room->Pool = pool;
  room->Name = name;
  room->Options = std::move(options);
  // The growing number records the order of creation, by which JoinRandom finds the oldest room.
  room->CreatedSeq = NextRoomSeq++;
  if (std::find(room->Options.Plugins.begin(), room->Options.Plugins.end(), INPUT_RELAY_PLUGIN) !=
      room->Options.Plugins.end()) {
    // The session is built on the sink, so the sink must exist first. Without the plugin both stay
    // null, which HandleSessionMessage tests for.
    room->Sink = std::make_unique<RoomSink>(*room);
    room->Session = std::make_unique<detail::InputSession>(*room->Sink, Metrics, name);
  }
  // Moving the unique_ptr into the map does not move the room, so this reference and the sink's
  // stay valid.
  Room& ref = *room;
  Rooms[{pool, name}] = std::move(room);
  // Stores the map's size instead of counting up and down, so the gauge cannot drift from the map.
  Metrics.Rooms.store(static_cast<std::int64_t>(Rooms.size()), std::memory_order_relaxed);
  LogWith({.Room = name, .Peer = conn.Id, .Code = {}}, spdlog::level::info,
          "room '{}' created by peer {} (max {} players, {})", name, conn.Id, ref.Options.MaxPlayers,
          ref.Options.Visible ? "visible" : "hidden");
  // The creator enters like any other player, which gives the new room its first actor and its
  // master.
  Enter(conn, ref, JoinKind::Created);
}

// Attaches the connection to an actor and announces it. Callers must have done the checks:
// capacity and the open flag are not tested here, and a rejoin needs an inactive actor of this
// user, or actor stays null.
void Server::Impl::Enter(Connection& conn, Room& room, JoinKind kind) {
  Actor* actor = nullptr;
  if (kind == JoinKind::Rejoined) {
    // This search must select the same actor whose secret RejoinRoom checked. Both loops keep the
    // last inactive match, so change them together.
    for (auto& [number, candidate] : room.Actors)
      if (candidate.UserId == conn.UserId && candidate.Conn == nullptr) actor = &candidate;
  } else {
    // Each newcomer gets a fresh number, so the number of a departed actor is not handed to the
    // next player.
    const std::int32_t number = room.NextActor++;
    actor = &room.Actors[number];
    actor->Number = number;
    actor->UserId = conn.UserId;
    // Only newcomers take over the properties set before the join; a returning player keeps those
    // stored in its actor.
    actor->Properties = conn.Properties;
  }
  actor->Nickname = conn.Nickname;
  actor->Conn = &conn;
  actor->AwaitingRejoin = false;
  // The secret is renewed on a rejoin as well, so the one just used stops working. The player gets
  // the new one in JoinedRoom.
  actor->Secret = RandomToken(16);
  conn.InRoom = &room;
  conn.Actor = actor->Number;
  conn.At = Connection::Stage::InRoom;
  // -1 means somebody is in the room, which stops ExpireRooms from counting its empty time.
  room.EmptySinceUs = -1;
  Metrics.Players.fetch_add(1, std::memory_order_relaxed);
  const std::int32_t oldMaster = room.Master;
  // Must run before the JoinedRoom message is built, because that carries the room's master.
  UpdateMaster(room);
  JoinedRoomMsg joined{kind, actor->Number, actor->Secret, room.Describe()};
  SendTo(conn, CHANNEL_CONTROL, Encode(MessageType::JoinedRoom, joined));
  // Others learn of a newcomer, and of a returning player, through its fresh record.
  PlayerInfo entered = room.Describe(*actor);
  Broadcast(room, CHANNEL_CONTROL, Encode(MessageType::PlayerJoined, entered), actor->Number);
  // A master can change here when the returning actor comes before the current one in Actors. The
  // entering player knows the result from JoinedRoom and is left out. An old master of 0 means a
  // new room, where there is nobody else to tell.
  if (room.Master != oldMaster && oldMaster != 0) {
    MasterChangedMsg master{room.Master};
    Broadcast(room, CHANNEL_CONTROL, Encode(MessageType::MasterChanged, master), actor->Number);
  }
  LogWith({.Room = room.Name, .Peer = conn.Id, .Code = {}}, spdlog::level::info,
          "peer {} {} room '{}' as actor {} (user '{}', {} of {} places)", conn.Id,
          kind == JoinKind::Rejoined ? "rejoined" : "entered", room.Name, actor->Number, conn.UserId,
          room.Actors.size(), room.Options.MaxPlayers);
}

// The first connected actor in the order of Actors becomes master, so the result follows from the
// actors alone. Call it after each change to an actor's connection.
void Server::Impl::UpdateMaster(Room& room) {
  std::int32_t master = 0;
  for (const auto& [number, actor] : room.Actors)
    if (actor.Conn != nullptr) {
      master = number;
      break;
    }
  // With nobody active the old master stays recorded, and gets the role back when it rejoins first.
  if (master != 0) room.Master = master;
}

void Server::Impl::JoinRoom(Connection& conn, const std::string& name) {
  Room* room = FindRoom(PoolOf(conn), name);
  if (room == nullptr) {
    OperationFailed(conn, Operation::JoinRoom, ReturnCode::ROOM_NOT_FOUND,
                    fmt::format("no room named '{}'", name), name);
    return;
  }
  // Only an active actor of the same user blocks the join.
  for (const auto& [number, actor] : room->Actors)
    if (actor.UserId == conn.UserId && actor.Conn != nullptr) {
      OperationFailed(conn, Operation::JoinRoom, ReturnCode::USER_STILL_ACTIVE,
                      "this user is already active in the room", name);
      return;
    }
  if (!room->Options.Open) {
    OperationFailed(conn, Operation::JoinRoom, ReturnCode::ROOM_CLOSED, "the room is closed", name);
    return;
  }
  // Places kept for absent players count as taken: with a maximum of 4, three connected players
  // and one kept place make the room full.
  if (room->Actors.size() >= room->Options.MaxPlayers) {
    OperationFailed(conn, Operation::JoinRoom, ReturnCode::ROOM_FULL, "the room is full", name);
    return;
  }
  Enter(conn, *room, JoinKind::Joined);
}

// Looks through the rooms for the oldest one that fits, and otherwise creates one if the message
// asks for it.
void Server::Impl::JoinRandom(Connection& conn, JoinRandomMsg& message) {
  const std::string pool = PoolOf(conn);
  Room* best = nullptr;
  for (auto& [key, owned] : Rooms) {
    Room* const room = owned.get();  // a plain variable: lambdas may not capture a structured binding
    // Rooms without a connected player are passed over, though they may still exist for their
    // time-to-live; a random join would find nobody there.
    if (key.first != pool || !room->Options.Visible || !room->Options.Open ||
        room->Actors.size() >= room->Options.MaxPlayers || room->ActiveCount() == 0)
      continue;
    // A property counts only if the room lists it for the lobby; an unlisted one never matches,
    // even with an equal value. Types must agree too, so int32 5 differs from int64 5. An empty
    // filter accepts any room.
    const bool matches =
        std::all_of(message.Expected.begin(), message.Expected.end(), [&](const auto& entry) {
          const auto& listed = room->Options.LobbyProperties;
          if (std::find(listed.begin(), listed.end(), entry.first) == listed.end()) return false;
          const auto it = room->Options.CustomProperties.find(entry.first);
          return it != room->Options.CustomProperties.end() && it->second == entry.second;
        });
    if (!matches) continue;
    // JoinRoom refuses a user who is already active in the room, so such a room is skipped here
    // and the search goes on.
    bool userActive = false;
    for (const auto& [number, actor] : room->Actors)
      if (actor.UserId == conn.UserId && actor.Conn != nullptr) userActive = true;
    if (userActive) continue;
    // Fill the oldest room first, so that waiting players meet sooner.
    if (best == nullptr || room->CreatedSeq < best->CreatedSeq) best = room;
  }
  if (best != nullptr) {
    Enter(conn, *best, JoinKind::Joined);
    return;
  }
  // CreateRoom applies its own checks, so a draining server still lets players join existing rooms
  // at random but refuses to make a new one.
  if (message.CreateIfNone) {
    CreateRoom(conn, message.Name, std::move(message.Options), Operation::JoinRandom);
    return;
  }
  OperationFailed(conn, Operation::JoinRandom, ReturnCode::NO_MATCH_FOUND, "no open room found");
}

// Gives a user its kept place back if it presents the secret from its last entry. The open flag
// and the player limit are not tested, because the place already counts towards the limit.
void Server::Impl::RejoinRoom(Connection& conn, const RejoinRoomMsg& message) {
  Room* room = FindRoom(PoolOf(conn), message.Name);
  if (room == nullptr) {
    OperationFailed(conn, Operation::RejoinRoom, ReturnCode::ROOM_NOT_FOUND,
                    fmt::format("no room named '{}'", message.Name), message.Name);
    return;
  }
  Actor* inactive = nullptr;
  for (auto& [number, actor] : room->Actors) {
    if (actor.UserId != conn.UserId) continue;
    // One active actor of this user is enough to refuse, even if an inactive one was found earlier
    // in the loop.
    if (actor.Conn != nullptr) {
      OperationFailed(conn, Operation::RejoinRoom, ReturnCode::USER_STILL_ACTIVE,
                      "the player is still marked active in the room", message.Name);
      return;
    }
    inactive = &actor;
  }
  if (inactive == nullptr) {
    OperationFailed(conn, Operation::RejoinRoom, ReturnCode::REJOINER_NOT_FOUND,
                    "this user holds no place in the room", message.Name);
    return;
  }
  // Constant-time comparison: the secret is the only thing that stops a stranger taking the place.
  const std::string& expected = inactive->Secret;
  // A length mismatch sets diff from the start. The loop then collects the differing bits of every
  // pair without stopping early: 'a' against 'b' leaves 3, and later equal characters cannot clear
  // it.
  std::uint8_t diff = expected.size() == message.Secret.size() ? 0 : 1;
  for (std::size_t i = 0; i < std::min(expected.size(), message.Secret.size()); ++i)
    diff = static_cast<std::uint8_t>(diff | (expected[i] ^ message.Secret[i]));
  // Two empty strings would compare as equal, so a place without a secret is refused explicitly.
  if (diff != 0 || expected.empty()) {
    LogWith({.Room = room->Name, .Peer = conn.Id, .Code = ReturnCode::REJOIN_DENIED}, spdlog::level::warn,
            "peer {} ({}) was refused a rejoin of room '{}' as user '{}': wrong secret", conn.Id,
            conn.Address, room->Name, conn.UserId);
    OperationFailed(conn, Operation::RejoinRoom, ReturnCode::REJOIN_DENIED, "rejoin refused", message.Name);
    return;
  }
  Enter(conn, *room, JoinKind::Rejoined);
}

// Detaches the connection from its room and then keeps or frees its place. Without a room it does
// nothing, so a second call is harmless. The room may be destroyed before this returns, so callers
// must not use an earlier pointer to it.
void Server::Impl::LeaveRoom(Connection& conn, bool becomeInactive, bool connectionLost) {
  Room* room = conn.InRoom;
  if (room == nullptr) return;
  // The number is needed below, after the connection's own copy is reset.
  const std::int32_t number = conn.Actor;
  conn.InRoom = nullptr;
  conn.Actor = 0;
  // Other stages are left as they are, so a connection that has already moved on is not put back
  // into matchmaking.
  if (conn.At == Connection::Stage::InRoom) conn.At = Connection::Stage::OnMaster;
  Metrics.Players.fetch_sub(1, std::memory_order_relaxed);
  auto it = room->Actors.find(number);
  if (it == room->Actors.end()) return;
  const std::int64_t ttlMs = room->Options.PlayerTtlMs;
  // A lost connection keeps its place for the longer of the two times. With a player time-to-live
  // of 0 and a rejoin window of 30000 ms it is kept 30000 ms; leaving on purpose would free it at
  // once.
  const std::int64_t keepMs = connectionLost ? std::max<std::int64_t>(ttlMs, Config.RejoinWindowMs) : ttlMs;
  const bool keep = becomeInactive && keepMs > 0;
  const std::int64_t now = detail::NowUs();
  if (room->Session) room->Session->MemberGone(number, keep, now);
  if (keep) {
    it->second.Conn = nullptr;
    it->second.InactiveSinceUs = now;
    // Milliseconds become microseconds to match the clock: 30000 ms adds 30,000,000.
    it->second.KeptUntilUs = now + keepMs * 1000;
    // Set when the place outlasts the player time-to-live thanks to the rejoin window alone.
    // ExpireRooms then keeps even an empty room, as the player would otherwise have no room to
    // return to.
    it->second.AwaitingRejoin = connectionLost && keepMs > ttlMs;
  } else {
    room->Actors.erase(it);
  }
  PlayerLeftMsg left{number, keep};
  // The leaver's actor is already detached or erased, so this reaches the remaining players. The
  // flag tells them whether the place is kept.
  Broadcast(*room, CHANNEL_CONTROL, Encode(MessageType::PlayerLeft, left));
  LogWith({.Room = room->Name, .Peer = conn.Id, .Code = {}}, spdlog::level::info,
          "peer {} left room '{}' (actor {}{})", conn.Id, room->Name, number,
          keep ? fmt::format(", place kept {} ms", keepMs) : "");
  const std::int32_t oldMaster = room->Master;
  UpdateMaster(*room);
  // When the last active player leaves, UpdateMaster keeps the old master, so no change is
  // announced.
  if (room->Master != oldMaster) {
    MasterChangedMsg master{room->Master};
    Broadcast(*room, CHANNEL_CONTROL, Encode(MessageType::MasterChanged, master));
    LogWith({.Room = room->Name, .Peer = -1, .Code = {}}, spdlog::level::info,
            "room '{}': master client is now actor {}", room->Name, room->Master);
  }
  if (room->ActiveCount() == 0) {
    room->EmptySinceUs = now;
    // An empty room with no kept places and no time-to-live goes at once; others wait for
    // ExpireRooms. This must stay the last step, because it destroys the room.
    if (room->Options.EmptyRoomTtlMs == 0 && room->Actors.empty()) RemoveRoom(*room);
  }
}

// Destroys the room, so the reference is dead afterwards. Connections still pointing to it are
// cleared first, or they would keep a dangling pointer.
void Server::Impl::RemoveRoom(Room& room) {
  LogWith({.Room = room.Name, .Peer = -1, .Code = {}}, spdlog::level::info, "room '{}' closed", room.Name);
  for (auto& [number, actor] : room.Actors)
    if (actor.Conn != nullptr) {
      actor.Conn->InRoom = nullptr;
      actor.Conn->Actor = 0;
    }
  Rooms.erase({room.Pool, room.Name});
  Metrics.Rooms.store(static_cast<std::int64_t>(Rooms.size()), std::memory_order_relaxed);
}

// Frees kept places that have run out and then removes rooms whose empty time is over. The time
// must come from the same clock that LeaveRoom uses for its stamps.
void Server::Impl::ExpireRooms(std::int64_t nowUs) {
  // Rooms are collected and removed after the loop, since erasing from the map would invalidate
  // the iterator in use. Expired actors are gathered first for the same reason.
  std::vector<Room*> gone;
  for (auto& [key, room] : Rooms) {
    std::vector<std::int32_t> expired;
    bool awaitingRejoin = false;
    for (const auto& [number, actor] : room->Actors) {
      if (actor.Conn != nullptr) continue;
      // The place ends at the exact deadline: kept until 5000, it is gone at 5000 and still held
      // at 4999.
      if (nowUs >= actor.KeptUntilUs) {
        expired.push_back(number);
      } else {
        awaitingRejoin = awaitingRejoin || actor.AwaitingRejoin;
      }
    }
    for (const std::int32_t number : expired) {
      room->Actors.erase(number);
      // The session was told earlier that the place was kept, so it must now hear that the actor
      // is gone for good.
      if (room->Session) room->Session->MemberGone(number, false, nowUs);
      PlayerLeftMsg left{number, false};
      Broadcast(*room, CHANNEL_CONTROL, Encode(MessageType::PlayerLeft, left));
    }
    // A room nobody is in lives on for its empty-room time-to-live, and while a lost player may rejoin.
    if (room->ActiveCount() == 0 && room->EmptySinceUs >= 0 && !awaitingRejoin &&
        nowUs - room->EmptySinceUs >= static_cast<std::int64_t>(room->Options.EmptyRoomTtlMs) * 1000)
      gone.push_back(room.get());
  }
  for (Room* room : gone)
    RemoveRoom(*room);
}

// Handles matchmaking and room messages. A message that cannot be decoded fails the connection,
// while a well-formed one at the wrong time gets an error reply and the connection goes on.
void Server::Impl::HandleRoomMessage(Connection& conn, MessageType type, std::uint8_t channel,
                                     std::span<const std::uint8_t> bytes) {
  using Stage = Connection::Stage;
  const bool inRoom = conn.At == Stage::InRoom && conn.InRoom != nullptr;
  const auto malformed = [&] {
    Fail(conn, DisconnectCause::ProtocolError,
         fmt::format("malformed message of type {}", static_cast<int>(type)));
  };
  // Events are the one room message accepted on the unreliable channel; the others change state or
  // ask for a reply and must not get lost.
  if (channel == CHANNEL_UNRELIABLE && type != MessageType::RaiseEvent) {
    malformed();
    return;
  }
  // Matchmaking needs a region; room operations need a room.
  const auto needLobby = [&](Operation op) {
    if (conn.At == Stage::OnMaster) return true;
    OperationFailed(conn, op, ReturnCode::INVALID_OPERATION,
                    conn.At == Stage::InRoom ? "already in a room" : "select a region first");
    return false;
  };
  const auto needRoom = [&](Operation op) {
    if (inRoom) return true;
    OperationFailed(conn, op, ReturnCode::INVALID_OPERATION, "not in a room");
    return false;
  };
  // If a role is set, it sees matchmaking requests first, and a true result means that it has
  // dealt with this one. Otherwise the request continues to the switch below.
  if (Role && (type == MessageType::CreateRoom || type == MessageType::JoinRoom ||
               type == MessageType::JoinRandom || type == MessageType::RejoinRoom)) {
    static constexpr Operation OPERATIONS[] = {Operation::CreateRoom, Operation::JoinRoom,
                                               Operation::JoinRandom, Operation::RejoinRoom};
    // The subtraction works only while the four message types have consecutive values in the order
    // of this table. JoinRandom, two after CreateRoom, gives index 2.
    const Operation op = OPERATIONS[static_cast<int>(type) - static_cast<int>(MessageType::CreateRoom)];
    // A connection already in a room bypasses the role, and needLobby then refuses it.
    if (conn.At != Stage::InRoom && Role->Matchmaking(*this, conn, type, bytes)) return;
    if (!needLobby(op)) return;
  }
  switch (type) {
    case MessageType::CreateRoom: {
      CreateRoomMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (needLobby(Operation::CreateRoom))
        CreateRoom(conn, m.Name, std::move(m.Options), Operation::CreateRoom);
      return;
    }
    case MessageType::JoinRoom: {
      JoinRoomMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (needLobby(Operation::JoinRoom)) JoinRoom(conn, m.Name);
      return;
    }
    case MessageType::JoinRandom: {
      JoinRandomMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (needLobby(Operation::JoinRandom)) JoinRandom(conn, m);
      return;
    }
    case MessageType::RejoinRoom: {
      RejoinRoomMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (needLobby(Operation::RejoinRoom)) RejoinRoom(conn, m);
      return;
    }
    case MessageType::LeaveRoom: {
      LeaveRoomMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (!needRoom(Operation::LeaveRoom)) return;
      // The player is taken out before the confirmation is sent, so it can start matchmaking again
      // once LeftRoom arrives. The room may no longer exist at this point.
      LeaveRoom(conn, m.BecomeInactive);
      EmptyMsg empty;
      SendTo(conn, CHANNEL_CONTROL, Encode(MessageType::LeftRoom, empty));
      return;
    }
    case MessageType::SetRoomProperties: {
      PropertiesMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (!needRoom(Operation::SetRoomProperties)) return;
      Room& room = *conn.InRoom;
      // Must come before the move below, which empties the message's map. A refused update changes
      // nothing and is not broadcast.
      if (!ApplyProperties(room.Options.CustomProperties, m.Properties)) {
        OperationFailed(conn, Operation::SetRoomProperties, ReturnCode::INVALID_ARGUMENT,
                        "too many properties");
        return;
      }
      RoomPropertiesMsg changed{conn.Actor, std::move(m.Properties)};
      Broadcast(room, CHANNEL_CONTROL, Encode(MessageType::RoomPropertiesChanged, changed));
      return;
    }
    case MessageType::SetPlayerProperties: {
      PropertiesMsg m;
      if (!Decode(bytes, m)) return malformed();
      // These are copied into the actor when the connection enters a room as a newcomer.
      if (!inRoom) {
        // Before a room the properties wait in the connection and travel with the join.
        if (!ApplyProperties(conn.Properties, m.Properties))
          OperationFailed(conn, Operation::SetPlayerProperties, ReturnCode::INVALID_ARGUMENT,
                          "too many properties");
        return;
      }
      Room& room = *conn.InRoom;
      // The actor comes from the connection: a player only ever changes its own properties.
      Actor& actor = room.Actors.at(conn.Actor);
      if (!ApplyProperties(actor.Properties, m.Properties)) {
        OperationFailed(conn, Operation::SetPlayerProperties, ReturnCode::INVALID_ARGUMENT,
                        "too many properties");
        return;
      }
      PlayerPropertiesMsg changed{conn.Actor, std::move(m.Properties)};
      Broadcast(room, CHANNEL_CONTROL, Encode(MessageType::PlayerPropertiesChanged, changed));
      return;
    }
    case MessageType::SetRoomOptions: {
      SetRoomOptionsMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (!needRoom(Operation::SetRoomOptions)) return;
      Room& room = *conn.InRoom;
      if (room.Master != conn.Actor) {
        OperationFailed(conn, Operation::SetRoomOptions, ReturnCode::NOT_MASTER_CLIENT,
                        "only the master client changes the room's options");
        return;
      }
      // Mask bits select the options: 1 for visible, 2 for open and 4 for the maximum, so 5
      // changes the first and the last. The maximum is checked before any option is written, so a
      // refusal changes none of them. Kept places count here too, and the limit cannot fall below
      // them.
      if ((m.Mask & 4) != 0 &&
          (m.MaxPlayers < 1 || m.MaxPlayers > MAX_ROOM_PLAYERS || m.MaxPlayers < room.Actors.size())) {
        OperationFailed(
            conn, Operation::SetRoomOptions, ReturnCode::INVALID_ARGUMENT,
            fmt::format("maximum players must lie within {}..{}", room.Actors.size(), MAX_ROOM_PLAYERS));
        return;
      }
      if ((m.Mask & 1) != 0) room.Options.Visible = m.Visible;
      if ((m.Mask & 2) != 0) room.Options.Open = m.Open;
      if ((m.Mask & 4) != 0) room.Options.MaxPlayers = m.MaxPlayers;
      // Sends the complete state instead of the changed bits, so receivers need not know the mask.
      RoomOptionsMsg changed{room.Options.Visible, room.Options.Open, room.Options.MaxPlayers};
      Broadcast(room, CHANNEL_CONTROL, Encode(MessageType::RoomOptionsChanged, changed));
      return;
    }
    case MessageType::RaiseEvent: {
      RaiseEventMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (!needRoom(Operation::RaiseEvent)) return;
      Room& room = *conn.InRoom;
      EventMsg event{m.Code, conn.Actor, std::move(m.Payload)};
      // Encoded once, and the same bytes go to every receiver.
      const Bytes packet = Encode(MessageType::Event, event);
      const std::uint8_t out = m.Reliable ? CHANNEL_CONTROL : CHANNEL_UNRELIABLE;
      for (auto& [number, actor] : room.Actors) {
        if (actor.Conn == nullptr) continue;
        // All includes the sender, and so does MasterClient when the sender holds that role. The
        // actor number in the event comes from the connection, not from the message.
        const bool receives = m.Receivers == EventReceivers::All ||
                              (m.Receivers == EventReceivers::Others && number != conn.Actor) ||
                              (m.Receivers == EventReceivers::MasterClient && number == room.Master);
        if (receives) SendTo(*actor.Conn, out, packet, m.Reliable);
      }
      return;
    }
    default:
      malformed();
      return;
  }
}

// Passes session messages to the room's input relay. Players outside a room, and rooms without the
// plugin, both end up with a null session, which each case must handle.
void Server::Impl::HandleSessionMessage(Connection& conn, MessageType type,
                                        std::span<const std::uint8_t> bytes) {
  const auto malformed = [&] {
    Fail(conn, DisconnectCause::ProtocolError,
         fmt::format("malformed message of type {}", static_cast<int>(type)));
  };
  Room* room = conn.At == Connection::Stage::InRoom ? conn.InRoom : nullptr;
  detail::InputSession* session = room != nullptr ? room->Session.get() : nullptr;
  const std::int64_t now = detail::NowUs();
  switch (type) {
    case MessageType::StartSession: {
      StartSessionMsg m;
      if (!Decode(bytes, m)) return malformed();
      CodeMsg refusal;
      // A missing session has two causes, told apart by the room: no room at all, or a room
      // without the plugin.
      if (session == nullptr) {
        refusal = {room == nullptr ? ReturnCode::INVALID_OPERATION : ReturnCode::NO_RELAY_PLUGIN,
                   room == nullptr ? "not in a room" : "the room does not run the input relay plugin"};
      } else if (IsDraining && !session->Running()) {
        // Draining blocks new sessions only; requests to one that is already running still go
        // through.
        refusal = {ReturnCode::SERVER_DRAINING, "the server is shutting down"};
      } else {
        // Only connected actors are named as members, so kept places are not part of the request.
        std::vector<std::int32_t> members;
        for (const auto& [number, actor] : room->Actors)
          if (actor.Conn != nullptr) members.push_back(number);
        session->RequestStart(conn.Actor, m, members, now);
        return;
      }
      // A refused start is answered with SessionEnded and a code, not with the operation error
      // used for room requests.
      SendTo(conn, CHANNEL_CONTROL, Encode(MessageType::SessionEnded, refusal));
      return;
    }
    case MessageType::Input: {
      InputView m;
      if (!Decode(bytes, m)) return malformed();
      if (session != nullptr) {
        session->OnInput(conn.Actor, m, now);
      } else {
        // Input without a session is counted and dropped with no reply; the connection stays up.
        Metrics.RefusedInputs.fetch_add(1, std::memory_order_relaxed);
      }
      return;
    }
    case MessageType::Command:
    case MessageType::PlayerData: {
      BlobMsg m;
      const bool command = type == MessageType::Command;
      // Commands and player data share one format but have separate size limits, so the limit must
      // be chosen before decoding.
      if (!Decode(bytes, m, command ? MAX_COMMAND_BYTES : MAX_PLAYER_DATA_BYTES)) return malformed();
      if (session == nullptr) {
        Metrics.RefusedInputs.fetch_add(1, std::memory_order_relaxed);
      } else if (command) {
        session->OnCommand(conn.Actor, std::move(m.Data));
      } else {
        session->OnPlayerData(conn.Actor, std::move(m.Data));
      }
      return;
    }
    case MessageType::Checksum: {
      ChecksumMsg m;
      if (!Decode(bytes, m)) return malformed();
      // Without a session, checksums, resend requests and snapshot replies are dropped and, unlike
      // input, not counted.
      if (session != nullptr) session->OnChecksum(conn.Actor, m);
      return;
    }
    case MessageType::ResendTicks: {
      ResendTicksMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (session != nullptr) session->OnResend(conn.Actor, m);
      return;
    }
    case MessageType::SnapshotReply: {
      SnapshotReplyMsg m;
      if (!Decode(bytes, m)) return malformed();
      if (session != nullptr) session->OnSnapshotReply(conn.Actor, std::move(m), now);
      return;
    }
    default:
      malformed();
      return;
  }
}

}  // namespace relay
