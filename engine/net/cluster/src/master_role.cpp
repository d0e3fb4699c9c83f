// The master role: hello, regions and matchmaking against the room directory; every room operation
// ends in a hand-over to a game node with a signed ticket, or in a failure code.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/net/cluster/cluster_metrics.h"
#include "engine/net/cluster/directory.h"
#include "engine/net/cluster/roles.h"
#include "engine/net/cluster/src/lobby_properties.h"
#include "engine/net/detail/server_impl.h"

namespace relay::cluster {

namespace {

using detail::Connection;

// Answers room requests by consulting the directory and sending the client to a game node with a
// signed ticket; no room runs here. Creating picks a node and places the room in the directory,
// joining reserves a place in an existing room, and rejoining only looks the room up. All three
// end in HandOver or in a failure reply. Node choice and lookup share a cached node list that
// RefreshNodes replaces, with a count of rooms placed since then. Pointers into that list last
// until the next refresh.
constexpr std::int64_t NODE_CACHE_US = 500'000;

class MasterRole final : public ServerRole {
 public:
  // directory_ is built from settings_, not from the moved-from parameter, so settings_ has to
  // stay declared before it.
  MasterRole(MasterSettings settings, TicketKey key)
      : settings_(std::move(settings)),
        key_(std::move(key)),
        directory_(settings_.Directory, settings_.DirectoryTimeoutMs) {}

  bool Start(Server::Impl& /*server*/, std::string* /*error*/) override {
    // The directory may be down at start: placements fail with a clear code until it answers.
    if (!RefreshNodes(true))
      spdlog::warn("room directory unavailable at start ({}); placements fail until it answers",
                   directory_.LastError());
    return true;
  }

  // True means the request was dealt with here, by a hand-over or a failure; false leaves the
  // message to the caller.
  bool Matchmaking(Server::Impl& server, Connection& conn, MessageType type,
                   std::span<const std::uint8_t> bytes) override {
    const auto malformed = [&] {
      server.Fail(conn, DisconnectCause::ProtocolError,
                  fmt::format("malformed message of type {}", static_cast<int>(type)));
      return true;
    };
    if (conn.At != Connection::Stage::OnMaster) return false;  // the server asks for a region first
    switch (type) {
      case MessageType::CreateRoom: {
        CreateRoomMsg m;
        if (!Decode(bytes, m)) return malformed();
        Create(server, conn, m.Name, std::move(m.Options), Operation::CreateRoom);
        return true;
      }
      case MessageType::JoinRoom: {
        JoinRoomMsg m;
        if (!Decode(bytes, m)) return malformed();
        JoinByName(server, conn, m.Name);
        return true;
      }
      case MessageType::JoinRandom: {
        JoinRandomMsg m;
        if (!Decode(bytes, m)) return malformed();
        JoinRandom(server, conn, m);
        return true;
      }
      case MessageType::RejoinRoom: {
        RejoinRoomMsg m;
        if (!Decode(bytes, m)) return malformed();
        Rejoin(server, conn, m.Name);
        return true;
      }
      default:
        return false;
    }
  }

  void PresentTicket(Server::Impl& server, Connection& conn,
                     std::span<const std::uint8_t> /*bytes*/) override {
    server.Fail(conn, DisconnectCause::ProtocolError, "a ticket presented to a master server");
  }

  void Housekeeping(Server::Impl& /*server*/, std::int64_t nowUs) override {
    // Keeps the directory gauge honest while no client asks for anything.
    if (nowUs - nodesAtUs_ > 2'000'000) RefreshNodes(true);
  }

  void Stop(Server::Impl& /*server*/, bool /*polite*/) override {}

  std::string RenderPrometheus() const override { return metrics_.RenderPrometheus("master"); }

 private:
  // Ends a client's operation when the directory gives no answer. The gauge set to 0 here goes
  // back to 1 at the next successful RefreshNodes.
  void DirectoryFailed(Server::Impl& server, Connection& conn, Operation op) {
    metrics_.DirectoryErrors.fetch_add(1, std::memory_order_relaxed);
    metrics_.DirectoryUp.store(0, std::memory_order_relaxed);
    spdlog::warn("room directory unavailable: {}", directory_.LastError());
    server.OperationFailed(conn, op, ReturnCode::DIRECTORY_UNAVAILABLE,
                           "the room directory is unavailable; try again shortly");
  }

  // False means the directory was asked and did not answer; true may simply mean the cached list
  // is recent enough. Success replaces nodes_, so any NodeRecord pointer taken before the call
  // must not be used after it.
  bool RefreshNodes(bool force) {
    const std::int64_t now = detail::NowUs();
    // With a 500 ms cache, an unforced call 200 ms after the last attempt keeps the list, and one
    // after 600 ms asks again.
    if (!force && now - nodesAtUs_ < NODE_CACHE_US) return true;
    auto nodes = directory_.LiveNodes();
    // Stamped before the result is known, so a failed attempt also starts the cache period. The
    // previous nodes_ stays in place then.
    nodesAtUs_ = now;
    if (!nodes) {
      metrics_.DirectoryErrors.fetch_add(1, std::memory_order_relaxed);
      metrics_.DirectoryUp.store(0, std::memory_order_relaxed);
      return false;
    }
    metrics_.DirectoryUp.store(1, std::memory_order_relaxed);
    nodes_ = std::move(*nodes);
    // One counter per node at the same index as in nodes_. ChooseNode reads the two side by side,
    // so they must be replaced together.
    placedSinceRefresh_.assign(nodes_.size(), 0);
    return true;
  }

  // Scans the cached list and, on a miss, forces one refresh and scans again, which finds a node
  // that started since. Null covers both an unknown node and a directory that did not answer.
  const NodeRecord* FindNode(const std::string& id) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      for (const NodeRecord& node : nodes_)
        if (node.Id == id) return &node;
      if (attempt == 0 && !RefreshNodes(true)) return nullptr;
    }
    return nullptr;
  }

  // The least loaded live node that serves the region and takes rooms.
  const NodeRecord* ChooseNode(const std::string& region) {
    const NodeRecord* best = nullptr;
    double bestLoad = 0;
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const NodeRecord& node = nodes_[i];
      // Adds the rooms placed from here since the refresh to the node's reported count: 40
      // reported and 3 placed count as 43.
      const std::size_t rooms = node.Rooms + placedSinceRefresh_[i];
      // The zero check also protects the division below.
      if (node.Draining || node.Capacity == 0 || rooms >= node.Capacity ||
          std::find(node.Regions.begin(), node.Regions.end(), region) == node.Regions.end())
        continue;
      const double load = static_cast<double>(rooms) / static_cast<double>(node.Capacity);
      // Compares fill ratio, not room count: 43 of 100 (0.43) beats 10 of 20 (0.5). On a tie the
      // earlier node in the list stays.
      if (best == nullptr || load < bestLoad) {
        best = &node;
        bestLoad = load;
        bestIndex = i;
      }
    }
    // Spreads a burst between refreshes. With two empty nodes of capacity 10, the first room goes
    // to the first node, whose load becomes 0.1, so the next goes to the second.
    if (best != nullptr) ++placedSinceRefresh_[bestIndex];
    return best;
  }

  // op is what the client asked for and kind is what the ticket permits; they differ when a random
  // join creates a room, giving JoinRandom with Created. For creates and joins the caller must
  // already have recorded ticketId in the directory.
  void HandOver(Server::Impl& server, Connection& conn, Operation op, JoinKind kind, const NodeRecord& node,
                const std::string& room, const std::string& ticketId, std::uint64_t expiresMs) {
    // Positional initialisation: the order must follow the fields of JoinTicket. The node compares
    // its own id, the pool, the room, the user and the kind with what the peer then does.
    const JoinTicket ticket{node.Id, server.PoolOf(conn), room, conn.UserId, kind, expiresMs, ticketId};
    GoToGameNodeMsg message{op, kind, node.Host, node.Port, room, EncodeTicket(ticket, key_)};
    server.SendTo(conn, CHANNEL_CONTROL, Encode(MessageType::GoToGameNode, message));
    metrics_.Placements.fetch_add(1, std::memory_order_relaxed);
    spdlog::info("peer {} sent to node '{}' ({}:{}) to {} room '{}'", conn.Id, node.Id, node.Host, node.Port,
                 kind == JoinKind::Created  ? "create"
                 : kind == JoinKind::Joined ? "join"
                                            : "rejoin",
                 room);
  }

  // JoinRandom calls this as well, so op is passed in to make replies name the operation the
  // client sent.
  void Create(Server::Impl& server, Connection& conn, std::string name, RoomOptions options, Operation op) {
    if (server.IsDraining) {
      server.OperationFailed(conn, op, ReturnCode::SERVER_DRAINING, "the server is shutting down");
      return;
    }
    std::string why;
    if (const std::int32_t code = server.ValidateOptions(options, why); code != ReturnCode::OK) {
      server.OperationFailed(conn, op, code, why);
      return;
    }
    if (!RefreshNodes(false)) return DirectoryFailed(server, conn, op);
    // The pointer stays good to the end of the function, as nothing after the retry below
    // refreshes the list.
    const NodeRecord* node = ChooseNode(conn.Region);
    if (node == nullptr) {
      // The cached list may predate a node that just started.
      if (!RefreshNodes(true)) return DirectoryFailed(server, conn, op);
      node = ChooseNode(conn.Region);
    }
    if (node == nullptr) {
      server.OperationFailed(conn, op, ReturnCode::NO_GAME_NODE,
                             fmt::format("no game node takes rooms in region '{}'", conn.Region));
      return;
    }
    const bool named = !name.empty();
    RoomRecord room;
    room.Pool = server.PoolOf(conn);
    room.Node = node->Id;
    room.Open = options.Open;
    room.Visible = options.Visible;
    room.MaxPlayers = options.MaxPlayers;
    room.LobbyProperties = EncodeLobbyProperties(options);
    // Id and expiry are fixed before the loop, so the directory entry and the signed ticket carry
    // the same values whichever attempt succeeds. Expiry is wall-clock time because another
    // process, the game node, checks it against its own clock.
    const std::string ticketId = NewTicketId();
    const std::uint64_t expires = WallClockMs() + static_cast<std::uint64_t>(settings_.TicketLifetimeMs);
    // The retries serve generated names: a clash draws a new token, up to four times. A name
    // chosen by the client gets one attempt, since trying it again would meet the same clash.
    for (int attempt = 0; attempt < 4; ++attempt) {
      room.Name = named ? name : server.RandomToken(6);
      // The room is placed before the client is sent off, so other clients can already find it
      // while its creator is still on the way.
      switch (directory_.Place(room, ticketId, expires, settings_.TicketLifetimeMs)) {
        case Outcome::Done:
          return HandOver(server, conn, op, JoinKind::Created, *node, room.Name, ticketId, expires);
        case Outcome::Unavailable:
          return DirectoryFailed(server, conn, op);
        default:
          if (named) {
            server.OperationFailed(conn, op, ReturnCode::ROOM_NAME_TAKEN,
                                   fmt::format("a room named '{}' exists", name));
            return;
          }
      }
    }
    server.OperationFailed(conn, op, ReturnCode::ROOM_NAME_TAKEN, "no free room name found");
  }

  void JoinByName(Server::Impl& server, Connection& conn, const std::string& name) {
    constexpr Operation op = Operation::JoinRoom;
    bool unavailable = false;
    // An empty result alone cannot tell a missing room from a silent directory; the flag separates
    // the two, and they get different codes.
    const auto room = directory_.FindRoom(server.PoolOf(conn), name, unavailable);
    if (unavailable) return DirectoryFailed(server, conn, op);
    // A room whose node is not in the live list is reported as not found, the same as a room that
    // does not exist.
    const NodeRecord* node = room ? FindNode(room->Node) : nullptr;
    if (!room || node == nullptr) {
      server.OperationFailed(conn, op, ReturnCode::ROOM_NOT_FOUND, fmt::format("no room named '{}'", name));
      return;
    }
    // Copied, because the pointer from FindNode goes stale when the node list is replaced.
    const NodeRecord target = *node;
    const std::string ticketId = NewTicketId();
    const std::uint64_t now = WallClockMs();
    const std::uint64_t expires = now + static_cast<std::uint64_t>(settings_.TicketLifetimeMs);
    // The lookup above may be out of date by now, so the reservation has the last word on closed
    // and full. Outcomes not named below are answered as not found.
    switch (directory_.Reserve(room->Pool, name, ticketId, now, expires, false)) {
      case Outcome::Done:
        metrics_.Reservations.fetch_add(1, std::memory_order_relaxed);
        return HandOver(server, conn, op, JoinKind::Joined, target, name, ticketId, expires);
      case Outcome::Closed:
        return server.OperationFailed(conn, op, ReturnCode::ROOM_CLOSED, "the room is closed");
      case Outcome::Full:
        return server.OperationFailed(conn, op, ReturnCode::ROOM_FULL, "the room is full");
      case Outcome::Unavailable:
        return DirectoryFailed(server, conn, op);
      default:
        return server.OperationFailed(conn, op, ReturnCode::ROOM_NOT_FOUND,
                                      fmt::format("no room named '{}'", name));
    }
  }

  void JoinRandom(Server::Impl& server, Connection& conn, JoinRandomMsg& message) {
    constexpr Operation op = Operation::JoinRandom;
    const std::string pool = server.PoolOf(conn);
    auto rooms = directory_.ListRooms(pool);
    if (!rooms) return DirectoryFailed(server, conn, op);
    // A room just placed counts: its creator is on the way, and joiners wait for it on the node.
    std::erase_if(*rooms, [&](const RoomRecord& room) {
      // Places decides fullness, not Active: a room for 4 with 4 places taken and 3 active is
      // skipped. An empty room is dropped only if Live, which keeps rooms still waiting for their
      // creator.
      return !room.Open || !room.Visible || (room.Live && room.Active == 0) ||
             room.Places >= room.MaxPlayers || !LobbyMatches(room.LobbyProperties, message.Expected);
    });
    // Fill the oldest room first, so that waiting players meet sooner.
    std::sort(rooms->begin(), rooms->end(),
              [](const RoomRecord& a, const RoomRecord& b) { return a.Created < b.Created; });
    for (const RoomRecord& room : *rooms) {
      // A room on an unknown node is passed over rather than failing the search.
      const NodeRecord* node = FindNode(room.Node);
      if (node == nullptr) continue;
      const NodeRecord target = *node;
      const std::string ticketId = NewTicketId();
      const std::uint64_t now = WallClockMs();
      const std::uint64_t expires = now + static_cast<std::uint64_t>(settings_.TicketLifetimeMs);
      const Outcome outcome = directory_.Reserve(pool, room.Name, ticketId, now, expires, true);
      if (outcome == Outcome::Unavailable) return DirectoryFailed(server, conn, op);
      // The list is a snapshot, so a room may fill up before its turn. With rooms created at 100,
      // 200 and 300, a refusal from the first moves on to the one from 200; an unavailable
      // directory ends the search instead.
      if (outcome == Outcome::Done) {
        metrics_.Reservations.fetch_add(1, std::memory_order_relaxed);
        return HandOver(server, conn, op, JoinKind::Joined, target, room.Name, ticketId, expires);
      }
    }
    // Reached when no listed room took the player. An empty Name gives a generated one, while a
    // taken Name fails with ROOM_NAME_TAKEN. Options are moved out, so message must not be read
    // afterwards.
    if (message.CreateIfNone) return Create(server, conn, message.Name, std::move(message.Options), op);
    server.OperationFailed(conn, op, ReturnCode::NO_MATCH_FOUND, "no open room found");
  }

  void Rejoin(Server::Impl& server, Connection& conn, const std::string& name) {
    constexpr Operation op = Operation::RejoinRoom;
    bool unavailable = false;
    const auto room = directory_.FindRoom(server.PoolOf(conn), name, unavailable);
    if (unavailable) return DirectoryFailed(server, conn, op);
    const NodeRecord* node = room ? FindNode(room->Node) : nullptr;
    if (!room || node == nullptr) {
      server.OperationFailed(conn, op, ReturnCode::ROOM_NOT_FOUND, fmt::format("no room named '{}'", name));
      return;
    }
    // The place is the player's own: the node checks the rejoin secret, nothing is reserved.
    const NodeRecord target = *node;
    // The ticket id is new and not written to the directory here, yet the node's ledger still
    // needs one to admit the ticket.
    HandOver(server, conn, op, JoinKind::Rejoined, target, name, NewTicketId(),
             WallClockMs() + static_cast<std::uint64_t>(settings_.TicketLifetimeMs));
  }

  MasterSettings settings_;
  TicketKey key_;
  RoomDirectory directory_;
  ClusterMetrics metrics_;
  std::vector<NodeRecord> nodes_;
  std::vector<std::size_t> placedSinceRefresh_;
  // Time of the last attempt, successful or not.
  std::int64_t nodesAtUs_ = 0;
};

}  // namespace

std::unique_ptr<ServerRole> MakeMasterRole(MasterSettings settings, TicketKey key) {
  return std::make_unique<MasterRole>(std::move(settings), std::move(key));
}

}  // namespace relay::cluster
