// The roles of a relay process in a cluster. `relay-server --role both` (no role object) holds its
// rooms itself; a master places rooms on game nodes through the room directory and hands the client
// the node's address and a join ticket; a game node holds rooms and admits only ticket holders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/cluster/redis.h"
#include "engine/net/cluster/ticket.h"
#include "engine/net/server_role.h"

namespace relay::cluster {

struct MasterSettings {
  RedisAddress Directory;
  std::int64_t TicketLifetimeMs = 15'000;  // a ticket, and the place it reserves, lapse after this
  int DirectoryTimeoutMs = 500;
};

struct GameNodeSettings {
  RedisAddress Directory;
  std::string NodeId;         // unique in the cluster
  std::string PublicHost;     // the address clients are sent to
  std::int64_t TtlMs = 3000;  // the node and its rooms leave the directory this long after its last refresh
  int DirectoryTimeoutMs = 500;
};

std::unique_ptr<ServerRole> MakeMasterRole(MasterSettings settings, TicketKey key);
std::unique_ptr<ServerRole> MakeGameNodeRole(GameNodeSettings settings, TicketKey key);

}  // namespace relay::cluster
