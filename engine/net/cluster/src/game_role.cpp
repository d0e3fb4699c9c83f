// The game-node role: holds rooms and runs the input relay like a single process, but takes a room
// operation only with a master's ticket for it, and keeps its rooms listed in the directory.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/net/cluster/cluster_metrics.h"
#include "engine/net/cluster/roles.h"
#include "engine/net/cluster/src/lobby_properties.h"
#include "engine/net/cluster/src/node_publisher.h"
#include "engine/net/detail/server_impl.h"

namespace relay::cluster {

namespace {

using detail::Connection;

// Lets peers with a master's ticket into this process's rooms and reports those rooms to the
// directory. A ticket is checked first and its outcome kept on the connection; the next create,
// join or rejoin must match it before the server runs it. A join whose room does not exist yet is
// parked. Sync, run after an admitted operation and on housekeeping, settles parked joins and
// hands the publisher what differs from the last published set. Start must come first, since it
// fills the node id that tickets are checked against.
class GameNodeRole final : public ServerRole {
 public:
  // Members are built in declaration order, so publisher_ can read settings_ and take metrics_
  // here because both are declared above it.
  GameNodeRole(GameNodeSettings settings, TicketKey key)
      : settings_(std::move(settings)),
        key_(std::move(key)),
        publisher_(settings_.Directory, settings_.DirectoryTimeoutMs, settings_.TtlMs, metrics_) {}

  bool Start(Server::Impl& server, std::string* /*error*/) override {
    node_.Id = settings_.NodeId;
    node_.Host = settings_.PublicHost;
    node_.Port = detail::BoundPort(server.Host);
    node_.Regions = server.Config.Regions;
    node_.Capacity = server.Config.MaxRooms;
    publisher_.Start(node_);
    spdlog::info("game node '{}' announces {}:{} to the room directory", node_.Id, node_.Host, node_.Port);
    return true;
  }

  void PresentTicket(Server::Impl& server, Connection& conn, std::span<const std::uint8_t> bytes) override {
    PresentTicketMsg message;
    if (!Decode(bytes, message)) {
      server.Fail(conn, DisconnectCause::ProtocolError, "malformed ticket message");
      return;
    }
    JoinTicket ticket;
    const std::uint64_t now = WallClockMs();
    std::int32_t code = DecodeTicket(message.Ticket, key_, node_.Id, now, ticket);
    std::string region;
    if (code == ReturnCode::OK) {
      // A pool is the app version, a newline and the region, so "1.2\neu" yields "eu". Without a
      // newline rfind gives npos, npos + 1 wraps to 0 and the whole string becomes the region; the
      // pool comparison below then refuses it.
      region = ticket.Pool.substr(ticket.Pool.rfind('\n') + 1);
      const auto& regions = server.Config.Regions;
      // Binds the ticket to this peer: same user, a region this node serves, and the peer's own
      // app version. Admit runs after these pass, so a mismatched ticket is refused without being
      // entered in the ledger.
      if (ticket.UserId != conn.UserId ||
          std::find(regions.begin(), regions.end(), region) == regions.end() ||
          conn.AppVersion + "\n" + region != ticket.Pool)
        code = ReturnCode::TICKET_INVALID;
      else if (!ledger_.Admit(ticket.Id, ticket.ExpiresMs, now))
        code = ReturnCode::TICKET_REUSED;
    }
    // The operation that follows learns the outcome; the connection is in the lobby either way.
    conn.At = Connection::Stage::OnMaster;
    conn.TicketRefusal = code;
    if (code != ReturnCode::OK) {
      spdlog::warn("peer {} ({}) presented a ticket that is refused: {}", conn.Id, conn.Address,
                   ReturnCodeName(code));
      return;
    }
    // Written on success alone. After a refusal these fields keep older values, which is why
    // Matchmaking tests TicketRefusal before it compares the room.
    conn.Region = region;
    conn.TicketRoom = ticket.Room;
    conn.TicketKind = ticket.Kind;
    conn.TicketId = ticket.Id;
    metrics_.TicketsAdmitted.fetch_add(1, std::memory_order_relaxed);
  }

  bool Matchmaking(Server::Impl& server, Connection& conn, MessageType type,
                   std::span<const std::uint8_t> bytes) override {
    const auto malformed = [&] {
      server.Fail(conn, DisconnectCause::ProtocolError,
                  fmt::format("malformed message of type {}", static_cast<int>(type)));
      return true;
    };
    // Declared outside the switch because the options and the rejoin message are used again after
    // the ticket check.
    CreateRoomMsg create;
    JoinRoomMsg join;
    RejoinRoomMsg rejoin;
    Operation op = Operation::JoinRoom;
    std::string name;
    JoinKind kind = JoinKind::Joined;
    switch (type) {
      case MessageType::CreateRoom:
        if (!Decode(bytes, create)) return malformed();
        op = Operation::CreateRoom;
        name = create.Name;
        kind = JoinKind::Created;
        break;
      case MessageType::JoinRoom:
        if (!Decode(bytes, join)) return malformed();
        name = join.Name;
        break;
      case MessageType::RejoinRoom:
        if (!Decode(bytes, rejoin)) return malformed();
        op = Operation::RejoinRoom;
        name = rejoin.Name;
        kind = JoinKind::Rejoined;
        break;
      default:
        server.OperationFailed(conn, Operation::JoinRandom, ReturnCode::INVALID_OPERATION,
                               "random joins go through a master server");
        return true;
    }
    std::int32_t refusal = conn.TicketRefusal;
    // An earlier refusal is kept, as it says more than a mismatch. Name and kind must both match:
    // a ticket to join "duel" does not let its holder create "duel".
    if (refusal == ReturnCode::OK && (name != conn.TicketRoom || kind != conn.TicketKind))
      refusal = ReturnCode::TICKET_INVALID;
    if (refusal != ReturnCode::OK) {
      metrics_.TicketRefusals.fetch_add(1, std::memory_order_relaxed);
      server.OperationFailed(conn, op, refusal,
                             fmt::format("this game node admits only a master's ticket for the room ({})",
                                         ReturnCodeName(refusal)));
      return true;
    }
    // Spent before the operation runs, so a second request gets TICKET_REUSED until a new ticket
    // is presented. A request refused above returns earlier and leaves the ticket usable.
    conn.TicketRefusal = ReturnCode::TICKET_REUSED;  // one operation per ticket
    const std::string pool = server.PoolOf(conn);
    if (type == MessageType::JoinRoom && server.FindRoom(pool, name) == nullptr) {
      // A room just placed: its creator is on the way. The join waits for it, a little while.
      waiting_.push_back({conn.Id, pool, name, conn.TicketId, detail::NowUs() + CREATOR_WAIT_US});
      return true;
    }
    switch (type) {
      case MessageType::CreateRoom:
        server.CreateRoom(conn, name, std::move(create.Options), Operation::CreateRoom);
        break;
      case MessageType::JoinRoom:
        server.JoinRoom(conn, name);
        break;
      default:
        server.RejoinRoom(conn, rejoin);
        break;
    }
    // Noted whether or not the operation worked; Sync drops the entry if the room is not there.
    consumed_.emplace_back(std::make_pair(pool, name), conn.TicketId);
    // Syncing at once publishes a new room and lets in the joins waiting for it, without a wait
    // for the next housekeeping pass.
    Sync(server);
    return true;
  }

  // Also what ends expired waits when no operation arrives to trigger a Sync.
  void Housekeeping(Server::Impl& server, std::int64_t /*nowUs*/) override { Sync(server); }

  void Stop(Server::Impl& /*server*/, bool polite) override { publisher_.Stop(polite); }

  std::string RenderPrometheus() const override { return metrics_.RenderPrometheus("game"); }

 private:
  // Joins whose room now exists go in; those that waited too long fail.
  void AdmitWaiting(Server::Impl& server) {
    const std::int64_t now = detail::NowUs();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      // Looked up by id on each pass, because the peer may have gone since it was parked. A peer
      // that is gone, failed or no longer in the lobby is dropped without an answer. The room is
      // tested before the deadline, so a late room still admits its waiter.
      const auto found = server.Connections.find(it->Connection);
      Connection* conn = found == server.Connections.end() ? nullptr : found->second.get();
      if (conn == nullptr || conn->Failed || conn->At != Connection::Stage::OnMaster) {
        it = waiting_.erase(it);
      } else if (server.FindRoom(it->Pool, it->Room) != nullptr) {
        server.JoinRoom(*conn, it->Room);
        consumed_.emplace_back(std::make_pair(it->Pool, it->Room), it->TicketId);
        it = waiting_.erase(it);
      } else if (now >= it->DeadlineUs) {
        server.OperationFailed(*conn, Operation::JoinRoom, ReturnCode::ROOM_NOT_FOUND,
                               fmt::format("room '{}' was not created in time", it->Room));
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Hands the directory what changed since the last call.
  void Sync(Server::Impl& server) {
    // Goes first so that the counts and used tickets gathered below include the peers just let in.
    if (!waiting_.empty()) AdmitWaiting(server);
    std::vector<RoomRecord> all;
    std::vector<RoomRecord> changed;
    std::map<std::pair<std::string, std::string>, RoomRecord> current;
    std::size_t players = 0;
    for (const auto& [key, room] : server.Rooms) {
      RoomRecord record;
      record.Pool = room->Pool;
      record.Name = room->Name;
      record.Node = node_.Id;
      record.Live = true;
      // Draining closes the rooms in the directory: a room published as open now differs from its
      // record and is sent as changed.
      record.Open = room->Options.Open && !server.IsDraining;
      record.Visible = room->Options.Visible;
      record.MaxPlayers = room->Options.MaxPlayers;
      record.Places = static_cast<std::uint32_t>(room->Actors.size());
      record.Active = static_cast<std::uint32_t>(room->ActiveCount());
      record.LobbyProperties = EncodeLobbyProperties(room->Options);
      players += record.Active;
      const auto it = published_.find(key);
      // If A and B were published and B and C exist now, C is changed, B is too if its record
      // differs, and A ends up in removed. The record is copied into both lists before it is moved
      // into current.
      if (it == published_.end() || !(it->second == record)) changed.push_back(record);
      all.push_back(record);
      current.emplace(key, std::move(record));
    }
    std::vector<std::pair<std::string, std::string>> removed;
    for (const auto& [key, record] : published_)
      if (!current.contains(key)) removed.push_back(key);
    std::vector<std::pair<RoomRecord, std::string>> consumed;
    // Pairs a used ticket with the room's fresh record. Tickets of rooms that no longer exist are
    // discarded by the clear below.
    for (auto& [key, ticket] : consumed_)
      if (const auto it = current.find(key); it != current.end()) consumed.emplace_back(it->second, ticket);
    consumed_.clear();
    // Becomes the baseline for the next comparison; it must follow the loops above, which still
    // read both the old and the new map.
    published_ = std::move(current);
    node_.Rooms = server.Rooms.size();
    node_.Players = players;
    node_.Draining = server.IsDraining;
    publisher_.Update(node_, std::move(all), std::move(changed), std::move(removed), std::move(consumed));
  }

  GameNodeSettings settings_;
  TicketKey key_;
  ClusterMetrics metrics_;
  NodePublisher publisher_;
  NodeRecord node_;
  TicketLedger ledger_;
  std::map<std::pair<std::string, std::string>, RoomRecord> published_;
  // Pool and room name, then ticket id, for operations run since the last Sync. The pair has the
  // same form as the keys of server.Rooms.
  std::vector<std::pair<std::pair<std::string, std::string>, std::string>> consumed_;
  struct WaitingJoin {
    std::uint32_t Connection = 0;
    std::string Pool;
    std::string Room;
    std::string TicketId;
    std::int64_t DeadlineUs = 0;
  };
  // Five seconds in microseconds, the unit of detail::NowUs().
  static constexpr std::int64_t CREATOR_WAIT_US = 5'000'000;
  std::vector<WaitingJoin> waiting_;
};

}  // namespace

std::unique_ptr<ServerRole> MakeGameNodeRole(GameNodeSettings settings, TicketKey key) {
  return std::make_unique<GameNodeRole>(std::move(settings), std::move(key));
}

}  // namespace relay::cluster
