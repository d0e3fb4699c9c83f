// The room directory on Redis, shared by the masters and the game nodes of a cluster.
//
// Keys (lt: prefix):
//   lt:nodes                   set of node ids
//   lt:node:<id>               hash: host, port, regions, capacity, rooms, players, draining; expires
//                              unless the node refreshes it
//   lt:pool:<pool>             set of room names in an app-version pool and region
//   lt:room:<pool>/<name>      hash: node, state (pending: placed, live: held by the node), open,
//                              visible, max, places, active, created, props; expires with its node
//   lt:res:<pool>/<name>       sorted set of reservations (ticket id scored by its expiry)
// A place counts as taken when a player holds it on the node or a live reservation holds it; the
// reservation script checks and takes one atomically, so two masters never overfill a room.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/cluster/redis.h"
#include "engine/net/wire.h"

namespace relay::cluster {

struct NodeRecord {
  std::string Id;
  std::string Host;
  std::uint16_t Port = 0;
  std::vector<std::string> Regions;
  std::size_t Capacity = 0;
  std::size_t Rooms = 0;
  std::size_t Players = 0;
  bool Draining = false;
};

struct RoomRecord {
  std::string Pool;
  std::string Name;
  std::string Node;
  bool Live = false;
  bool Open = true;
  bool Visible = true;
  std::uint32_t MaxPlayers = 0;
  std::uint32_t Places = 0;  // actors in the room, kept inactive ones included
  std::uint32_t Active = 0;
  std::uint64_t Created = 0;  // order of creation (filled oldest first)
  Bytes LobbyProperties;      // the lobby-listed custom properties, encoded as on the wire

  bool operator==(const RoomRecord&) const = default;
};

enum class Outcome { Done, NotFound, Closed, Full, Taken, Unavailable };

class RoomDirectory {
 public:
  explicit RoomDirectory(RedisAddress address, int timeoutMs = 500);

  // ---- game nodes
  // Writes the node record and refreshes the expiry of the node and its rooms. Returns the rooms whose
  // records were gone (the directory restarted or lost them), which the caller publishes again.
  std::optional<std::vector<std::string>> Heartbeat(const NodeRecord& node,
                                                    const std::vector<RoomRecord>& rooms, std::int64_t ttlMs);
  // Publishes rooms and removes others; `consumed` are reservations the node has used (ticket ids).
  bool Publish(const std::vector<RoomRecord>& rooms,
               const std::vector<std::pair<std::string, std::string>>& removed,
               const std::vector<std::pair<RoomRecord, std::string>>& consumed, std::int64_t ttlMs);
  // Removes the node and its rooms at a polite shutdown.
  bool Withdraw(const std::string& nodeId, const std::vector<RoomRecord>& rooms);

  // ---- masters
  std::optional<std::vector<NodeRecord>> LiveNodes();
  std::optional<std::vector<RoomRecord>> ListRooms(const std::string& pool);
  std::optional<RoomRecord> FindRoom(const std::string& pool, const std::string& name, bool& unavailable);
  // Takes one place in the room until `expiresMs` for ticket `ticketId`. Random joins take only visible
  // rooms, either just placed or held by their node with someone active in them.
  Outcome Reserve(const std::string& pool, const std::string& name, const std::string& ticketId,
                  std::uint64_t nowMs, std::uint64_t expiresMs, bool randomJoin);
  // Places a new room on `node`, with the creator's place reserved; Taken when the name is in use.
  Outcome Place(const RoomRecord& room, const std::string& ticketId, std::uint64_t expiresMs,
                std::int64_t pendingTtlMs);

  bool Up() const { return redis_.Connected(); }
  const std::string& LastError() const { return redis_.LastError(); }

  static std::string RoomKey(const std::string& pool, const std::string& name);

 private:
  RedisConnection redis_;
};

}  // namespace relay::cluster
