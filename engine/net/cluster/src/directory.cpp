/*
 * Stores and reads node and room records in Redis, where two Lua scripts make reserving a place
 * and placing a room atomic. A placed room starts as pending with one reservation; Publish from
 * its node turns it live and swaps used reservations for places, and Heartbeat keeps the records
 * from expiring. The sets of nodes and pools do not expire with their members, so LiveNodes and
 * ListRooms drop names whose hash is gone. An absent answer from Redis is reported apart from an
 * empty result throughout.
 */
#include "engine/net/cluster/directory.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>

namespace relay::cluster {

namespace {

// KEYS: room, reservations. ARGV: now, expiry, ticket id, random join (1/0).
// Returns 1 reserved, -1 no such room (or its node is gone), -2 closed, -3 full.
constexpr const char* RESERVE_SCRIPT = R"lua(
local r = redis.call('HMGET', KEYS[1], 'node', 'state', 'open', 'visible', 'max', 'places', 'active')
if not r[1] then return -1 end
local node = 'lt:node:' .. r[1]
if redis.call('EXISTS', node) == 0 then return -1 end
if redis.call('HGET', node, 'draining') == '1' then return -2 end
if ARGV[4] == '1' and (r[4] ~= '1' or (r[2] == 'live' and r[7] == '0')) then return -2 end
if r[3] ~= '1' then return -2 end
redis.call('ZREMRANGEBYSCORE', KEYS[2], '-inf', ARGV[1])
if tonumber(r[6]) + redis.call('ZCARD', KEYS[2]) >= tonumber(r[5]) then return -3 end
redis.call('ZADD', KEYS[2], ARGV[2], ARGV[3])
redis.call('PEXPIRE', KEYS[2], 120000)
return 1
)lua";

// KEYS: room, pool set, reservations. ARGV: name, node, max, open, visible, props, ttl, ticket, expiry.
// Returns 1 placed, 0 the name is taken.
constexpr const char* PLACE_SCRIPT = R"lua(
if redis.call('EXISTS', KEYS[1]) == 1 then return 0 end
local seq = redis.call('INCR', 'lt:seq')
redis.call('HSET', KEYS[1], 'node', ARGV[2], 'state', 'pending', 'max', ARGV[3], 'open', ARGV[4],
           'visible', ARGV[5], 'places', '0', 'active', '0', 'created', seq, 'props', ARGV[6])
redis.call('PEXPIRE', KEYS[1], ARGV[7])
redis.call('SADD', KEYS[2], ARGV[1])
redis.call('DEL', KEYS[3])
redis.call('ZADD', KEYS[3], ARGV[9], ARGV[8])
redis.call('PEXPIRE', KEYS[3], 120000)
return 1
)lua";

std::string NodeKey(const std::string& id) {
  return "lt:node:" + id;
}
std::string PoolKey(const std::string& pool) {
  return "lt:pool:" + pool;
}
// Uses the same scheme as RoomKey. Pool "a/b" with room "c" gives lt:res:3:a/b/c, while pool "a"
// with room "b/c" gives lt:res:1:a/b/c, so the two stay distinct.
std::string ReservationKey(const std::string& pool, const std::string& name) {
  return "lt:res:" + std::to_string(pool.size()) + ":" + pool + "/" + name;
}

// Reads leading digits only; empty text, text without leading digits and values too large for 64
// bits all give 0.
std::uint64_t ToNumber(const std::string& text) {
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// HGETALL replies with names and values in turn, and with an empty array for a missing key. The
// empty map that results is how callers recognise a record that is gone.
std::map<std::string, std::string> Fields(const RedisReply& reply) {
  std::map<std::string, std::string> fields;
  for (std::size_t i = 0; i + 1 < reply.Elements.size(); i += 2)
    fields[reply.Elements[i].Text] = reply.Elements[i + 1].Text;
  return fields;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts)
    out += (out.empty() ? "" : ",") + part;
  return out;
}

// Reverses Join only for parts that are not empty and hold no comma.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, ','))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// The creation number is left out on purpose of the update: HSET keeps fields it is not given, so
// the number set at placement survives and the filling order stays stable.
std::vector<std::string> PublishRoom(const RoomRecord& room) {
  return {"HSET",    RoomDirectory::RoomKey(room.Pool, room.Name),
          "node",    room.Node,
          "state",   "live",
          "open",    room.Open ? "1" : "0",
          "visible", room.Visible ? "1" : "0",
          "max",     std::to_string(room.MaxPlayers),
          "places",  std::to_string(room.Places),
          "active",  std::to_string(room.Active),
          "props",   std::string(room.LobbyProperties.begin(), room.LobbyProperties.end())};
}

}  // namespace

RoomDirectory::RoomDirectory(RedisAddress address, int timeoutMs) : redis_(std::move(address), timeoutMs) {}

std::string RoomDirectory::RoomKey(const std::string& pool, const std::string& name) {
  // The pool's length goes first: pools and names are free text and must not run into each other.
  return "lt:room:" + std::to_string(pool.size()) + ":" + pool + "/" + name;
}

std::optional<std::vector<std::string>> RoomDirectory::Heartbeat(const NodeRecord& node,
                                                                 const std::vector<RoomRecord>& rooms,
                                                                 std::int64_t ttlMs) {
  const std::string ttl = std::to_string(ttlMs);
  // The first three commands concern the node, and the room commands follow in the order of the
  // rooms. Writing the hash before PEXPIRE matters, since a node whose key had expired is created
  // anew and needs a lifetime.
  std::vector<std::vector<std::string>> commands = {
      {"HSET", NodeKey(node.Id), "host", node.Host, "port", std::to_string(node.Port), "regions",
       Join(node.Regions), "capacity", std::to_string(node.Capacity), "rooms", std::to_string(node.Rooms),
       "players", std::to_string(node.Players), "draining", node.Draining ? "1" : "0"},
      {"PEXPIRE", NodeKey(node.Id), ttl},
      {"SADD", "lt:nodes", node.Id}};
  for (const RoomRecord& room : rooms)
    commands.push_back({"PEXPIRE", RoomKey(room.Pool, room.Name), ttl});
  const auto replies = redis_.Pipeline(commands);
  if (!replies) return std::nullopt;
  std::vector<std::string> lost;
  // PEXPIRE answers 0 when the key does not exist. The offset 3 skips the node's replies, so
  // another node command above would have to change it.
  for (std::size_t i = 0; i < rooms.size(); ++i)
    if ((*replies)[3 + i].Integer == 0) lost.push_back(rooms[i].Name);
  return lost;
}

bool RoomDirectory::Publish(const std::vector<RoomRecord>& rooms,
                            const std::vector<std::pair<std::string, std::string>>& removed,
                            const std::vector<std::pair<RoomRecord, std::string>>& consumed,
                            std::int64_t ttlMs) {
  if (rooms.empty() && removed.empty() && consumed.empty()) return true;
  const std::string ttl = std::to_string(ttlMs);
  // MULTI and EXEC make the whole batch visible at once, so a master never counts a player twice
  // or not at all. With 2 places and 1 reservation, the node publishes 3 places and removes the
  // reservation, and the total stays 3.
  std::vector<std::vector<std::string>> commands = {{"MULTI"}};
  for (const RoomRecord& room : rooms) {
    commands.push_back(PublishRoom(room));
    commands.push_back({"PEXPIRE", RoomKey(room.Pool, room.Name), ttl});
    commands.push_back({"SADD", PoolKey(room.Pool), room.Name});
  }
  // A used reservation goes in the same transaction as the place it turned into.
  for (const auto& [room, ticket] : consumed)
    commands.push_back({"ZREM", ReservationKey(room.Pool, room.Name), ticket});
  // Removals come last, so a room that is in both lists ends up removed. Its reservations go too
  // and cannot count against a later room of the same name.
  for (const auto& [pool, name] : removed) {
    commands.push_back({"DEL", RoomKey(pool, name), ReservationKey(pool, name)});
    commands.push_back({"SREM", PoolKey(pool), name});
  }
  commands.push_back({"EXEC"});
  const auto replies = redis_.Pipeline(commands);
  // The last reply belongs to EXEC; nil or an error there means that the transaction was not
  // carried out.
  return replies && !replies->back().IsNil() && !replies->back().IsError();
}

bool RoomDirectory::Withdraw(const std::string& nodeId, const std::vector<RoomRecord>& rooms) {
  std::vector<std::pair<std::string, std::string>> removed;
  for (const RoomRecord& room : rooms)
    removed.emplace_back(room.Pool, room.Name);
  // The lifetime of 0 is never used, because no rooms are published. The node's own record is
  // removed even if this step fails, and the result is true only when both steps got through.
  const bool roomsGone = Publish({}, removed, {}, 0);
  const auto replies = redis_.Pipeline({{"DEL", NodeKey(nodeId)}, {"SREM", "lt:nodes", nodeId}});
  return roomsGone && replies.has_value();
}

std::optional<std::vector<NodeRecord>> RoomDirectory::LiveNodes() {
  const auto ids = redis_.Command({"SMEMBERS", "lt:nodes"});
  if (!ids || ids->IsError()) return std::nullopt;
  std::vector<std::vector<std::string>> commands;
  for (const auto& id : ids->Elements)
    commands.push_back({"HGETALL", NodeKey(id.Text)});
  std::vector<NodeRecord> nodes;
  // No registered nodes is a valid answer, unlike the nullopt for a directory that cannot be
  // reached.
  if (commands.empty()) return nodes;
  const auto replies = redis_.Pipeline(commands);
  if (!replies) return std::nullopt;
  std::vector<std::vector<std::string>> gone;
  // Pipeline replies keep the order of the commands, so reply i belongs to id i.
  for (std::size_t i = 0; i < replies->size(); ++i) {
    const auto fields = Fields((*replies)[i]);
    if (fields.empty()) {
      // The node's hash has expired while its id stayed in the set. If the node returns, its next
      // Heartbeat adds the id again.
      gone.push_back({"SREM", "lt:nodes", ids->Elements[i].Text});
      continue;
    }
    NodeRecord node;
    node.Id = ids->Elements[i].Text;
    const auto field = [&](const char* name) {
      const auto it = fields.find(name);
      return it == fields.end() ? std::string() : it->second;
    };
    node.Host = field("host");
    node.Port = static_cast<std::uint16_t>(ToNumber(field("port")));
    node.Regions = Split(field("regions"));
    node.Capacity = ToNumber(field("capacity"));
    node.Rooms = ToNumber(field("rooms"));
    node.Players = ToNumber(field("players"));
    node.Draining = field("draining") == "1";
    nodes.push_back(std::move(node));
  }
  // The result is ignored, since an id that could not be removed is found again by the next call.
  if (!gone.empty()) redis_.Pipeline(gone);
  return nodes;
}

namespace {
RoomRecord ToRoom(const std::string& pool, const std::string& name,
                  const std::map<std::string, std::string>& fields) {
  // A missing field reads as empty text, which becomes 0 for numbers and false for flags.
  const auto field = [&](const char* key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  };
  RoomRecord room;
  room.Pool = pool;
  room.Name = name;
  room.Node = field("node");
  room.Live = field("state") == "live";
  room.Open = field("open") == "1";
  room.Visible = field("visible") == "1";
  room.MaxPlayers = static_cast<std::uint32_t>(ToNumber(field("max")));
  room.Places = static_cast<std::uint32_t>(ToNumber(field("places")));
  room.Active = static_cast<std::uint32_t>(ToNumber(field("active")));
  room.Created = ToNumber(field("created"));
  const std::string props = field("props");
  room.LobbyProperties.assign(props.begin(), props.end());
  return room;
}
}  // namespace

std::optional<std::vector<RoomRecord>> RoomDirectory::ListRooms(const std::string& pool) {
  const auto names = redis_.Command({"SMEMBERS", PoolKey(pool)});
  if (!names || names->IsError()) return std::nullopt;
  std::vector<RoomRecord> rooms;
  if (names->Elements.empty()) return rooms;
  std::vector<std::vector<std::string>> commands;
  for (const auto& name : names->Elements)
    commands.push_back({"HGETALL", RoomKey(pool, name.Text)});
  const auto replies = redis_.Pipeline(commands);
  if (!replies) return std::nullopt;
  std::vector<std::vector<std::string>> gone;
  for (std::size_t i = 0; i < replies->size(); ++i) {
    const auto fields = Fields((*replies)[i]);
    if (fields.empty()) {
      // Only the name is left in the pool set here, as the room's hash was deleted or has expired.
      gone.push_back({"SREM", PoolKey(pool), names->Elements[i].Text});
      continue;
    }
    rooms.push_back(ToRoom(pool, names->Elements[i].Text, fields));
  }
  if (!gone.empty()) redis_.Pipeline(gone);
  return rooms;
}

std::optional<RoomRecord> RoomDirectory::FindRoom(const std::string& pool, const std::string& name,
                                                  bool& unavailable) {
  const auto reply = redis_.Command({"HGETALL", RoomKey(pool, name)});
  // Both failures return nullopt, so the caller must look at this flag to tell a silent directory
  // from a room that does not exist.
  unavailable = !reply || reply->IsError();
  if (unavailable) return std::nullopt;
  const auto fields = Fields(*reply);
  if (fields.empty()) return std::nullopt;
  return ToRoom(pool, name, fields);
}

// The script first drops reservations whose expiry is at or before nowMs, then compares places
// plus remaining reservations with the maximum. With a maximum of 4, 2 places and 1 reservation,
// this call succeeds and the next one gets Full. Both times must come from clocks that agree
// between the masters, because one master's nowMs ends reservations made by another.
Outcome RoomDirectory::Reserve(const std::string& pool, const std::string& name, const std::string& ticketId,
                               std::uint64_t nowMs, std::uint64_t expiresMs, bool randomJoin) {
  const auto reply =
      redis_.Command({"EVAL", RESERVE_SCRIPT, "2", RoomKey(pool, name), ReservationKey(pool, name),
                      std::to_string(nowMs), std::to_string(expiresMs), ticketId, randomJoin ? "1" : "0"});
  if (!reply || reply->IsError()) return Outcome::Unavailable;
  // Closed also covers a draining node, and for random joins a hidden room or a live one with
  // nobody active. A room whose node record has expired counts as NotFound even while its own hash
  // remains.
  switch (reply->Integer) {
    case 1:
      return Outcome::Done;
    case -2:
      return Outcome::Closed;
    case -3:
      return Outcome::Full;
    default:
      return Outcome::NotFound;
  }
}

// The script refuses an existing room key, so of two masters placing the same name only one gets
// Done. It clears reservations left under that name before adding the creator's, which counts at
// once: a room for 4 has 3 places left to reserve. The record lapses after pendingTtlMs unless the
// node publishes the room and so renews its lifetime.
Outcome RoomDirectory::Place(const RoomRecord& room, const std::string& ticketId, std::uint64_t expiresMs,
                             std::int64_t pendingTtlMs) {
  const auto reply =
      redis_.Command({"EVAL", PLACE_SCRIPT, "3", RoomKey(room.Pool, room.Name), PoolKey(room.Pool),
                      ReservationKey(room.Pool, room.Name), room.Name, room.Node,
                      std::to_string(room.MaxPlayers), room.Open ? "1" : "0", room.Visible ? "1" : "0",
                      std::string(room.LobbyProperties.begin(), room.LobbyProperties.end()),
                      std::to_string(pendingTtlMs), ticketId, std::to_string(expiresMs)});
  if (!reply || reply->IsError()) return Outcome::Unavailable;
  return reply->Integer == 1 ? Outcome::Done : Outcome::Taken;
}

}  // namespace relay::cluster
