// Join tickets: what a master hands a client so that a game node admits it to one room.
//
// A ticket names the game node, the room's pool and name, the user, the operation and an expiry, and
// carries an HMAC-SHA256 over those fields with a key every node of the cluster shares. A node admits
// a ticket once (see TicketLedger).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/net/protocol.h"

namespace relay::cluster {

struct JoinTicket {
  std::string NodeId;
  std::string Pool;  // app id, app version and region, as the node computes them for a connection
  std::string Room;
  std::string UserId;
  JoinKind Kind = JoinKind::Joined;
  std::uint64_t ExpiresMs = 0;  // wall clock, milliseconds since the epoch
  std::string Id;               // random, unique per ticket
};

// The shared key. Never logged, never shown; only its length is reported.
class TicketKey {
 public:
  static constexpr std::size_t MIN_BYTES = 32;
  // Reads the key from the file named by `path` (its contents, trailing white space removed).
  static std::optional<TicketKey> FromFile(const std::string& path, std::string* error);
  // The key from the environment: RELAY_TICKET_KEY (the key itself) or RELAY_TICKET_KEY_FILE (a path).
  static std::optional<TicketKey> FromEnvironment(std::string* error);
  static std::optional<TicketKey> FromBytes(std::string bytes, std::string* error);

  Bytes Sign(const Bytes& body) const;
  bool Verify(const Bytes& body, const std::uint8_t* mac) const;

 private:
  explicit TicketKey(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
};

// A new ticket's random id.
std::string NewTicketId();

// The signed wire form: the fields, then the MAC.
Bytes EncodeTicket(const JoinTicket& ticket, const TicketKey& key);

// Checks a presented ticket: the MAC, the node and the expiry. The result code is OK,
// TICKET_INVALID or TICKET_EXPIRED; `ticket` is filled when the MAC holds.
std::int32_t DecodeTicket(const Bytes& bytes, const TicketKey& key, const std::string& nodeId,
                          std::uint64_t nowMs, JoinTicket& ticket);

// The ticket ids one node has admitted, kept until they expire: a second use is refused.
class TicketLedger {
 public:
  // False when `id` was admitted before.
  bool Admit(const std::string& id, std::uint64_t expiresMs, std::uint64_t nowMs);
  std::size_t Size() const { return used_.size(); }

 private:
  std::map<std::string, std::uint64_t> used_;
  std::uint64_t lastPurgeMs_ = 0;
};

// Milliseconds since the epoch on the wall clock (tickets cross machines).
std::uint64_t WallClockMs();

}  // namespace relay::cluster
