/*
 * Signs and checks join tickets and remembers which ones were admitted. EncodeTicket serialises
 * the fields and appends an HMAC-SHA256; DecodeTicket splits the two, checks the MAC before it
 * parses, then compares node and expiry. The fields are signed, not encrypted. DecodeTicket does
 * not consult TicketLedger, so single use also takes a call to Admit with the ticket's Id and
 * ExpiresMs.
 */
#include "engine/net/cluster/ticket.h"

#include <fmt/format.h>
#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/net/return_codes.h"

namespace relay::cluster {

namespace {

constexpr std::uint8_t TICKET_VERSION = 1;
constexpr std::size_t MAC_BYTES = crypto_auth_hmacsha256_BYTES;

// Writes or reads depending on the stream, so both directions share one field order. That order is
// the wire format: changing it calls for a new TICKET_VERSION, since the range check refuses every
// version but its own.
template <typename S>
bool SerializeBody(S& s, JoinTicket& t) {
  std::uint8_t version = TICKET_VERSION;
  auto kind = static_cast<std::uint8_t>(t.Kind);
  if (!s.Range(version, TICKET_VERSION, TICKET_VERSION) || !s.Range(kind, std::uint8_t{0}, std::uint8_t{2}))
    return false;
  t.Kind = static_cast<JoinKind>(kind);
  // The pool joins its parts with line breaks, which a wire string does not carry: it travels as bytes.
  Bytes pool(t.Pool.begin(), t.Pool.end());
  if (!s.Blob(pool, 512)) return false;
  t.Pool.assign(pool.begin(), pool.end());
  return s.String(t.NodeId, 128) && s.String(t.Room, MAX_ROOM_NAME_BYTES) &&
         s.String(t.UserId, MAX_USER_ID_BYTES) && s.Uint(t.ExpiresMs) && s.String(t.Id, 64);
}

// The static runs sodium_init once, even with several threads, and keeps a failure too.
bool EnsureSodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<TicketKey> TicketKey::FromBytes(std::string bytes, std::string* error) {
  // Trimmed before the length check: 32 bytes and a line break pass, 31 and a line break do not.
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == ' '))
    bytes.pop_back();
  if (bytes.size() < MIN_BYTES) {
    if (error)
      *error = fmt::format("the ticket key has {} bytes; it needs at least {}", bytes.size(), MIN_BYTES);
    return std::nullopt;
  }
  if (!EnsureSodium()) {
    if (error) *error = "libsodium does not initialise";
    return std::nullopt;
  }
  return TicketKey(std::move(bytes));
}

std::optional<TicketKey> TicketKey::FromFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read the ticket key file '" + path + "'";
    return std::nullopt;
  }
  std::stringstream contents;
  contents << in.rdbuf();
  return FromBytes(contents.str(), error);
}

std::optional<TicketKey> TicketKey::FromEnvironment(std::string* error) {
  // The key itself wins over the file: if it is set but too short, that is an error and the file
  // is not tried. An empty variable counts as unset.
  if (const char* key = std::getenv("RELAY_TICKET_KEY"); key != nullptr && *key != '\0')
    return FromBytes(key, error);
  if (const char* path = std::getenv("RELAY_TICKET_KEY_FILE"); path != nullptr && *path != '\0')
    return FromFile(path, error);
  if (error) *error = "no ticket key: set RELAY_TICKET_KEY_FILE (or RELAY_TICKET_KEY)";
  return std::nullopt;
}

Bytes TicketKey::Sign(const Bytes& body) const {
  Bytes mac(MAC_BYTES);
  // The multi-part calls take a key of any length; the one-shot function would read just 32 bytes
  // of it.
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size());
  crypto_auth_hmacsha256_update(&state, body.data(), body.size());
  crypto_auth_hmacsha256_final(&state, mac.data());
  return mac;
}

// `mac` must point to MAC_BYTES readable bytes. sodium_memcmp's time does not depend on where the
// bytes differ.
bool TicketKey::Verify(const Bytes& body, const std::uint8_t* mac) const {
  const Bytes expected = Sign(body);
  return sodium_memcmp(expected.data(), mac, MAC_BYTES) == 0;
}

std::string NewTicketId() {
  EnsureSodium();
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  // 16 bytes make 32 hex digits and a terminator, within the 64 that SerializeBody passes for Id.
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return hex;
}

Bytes EncodeTicket(const JoinTicket& ticket, const TicketKey& key) {
  Bytes body;
  WriteStream stream(body);
  JoinTicket copy = ticket;
  // An empty result means that a field did not serialise, so callers have to check for it.
  if (!SerializeBody(stream, copy)) return {};
  const Bytes mac = key.Sign(body);
  body.insert(body.end(), mac.begin(), mac.end());
  return body;
}

std::int32_t DecodeTicket(const Bytes& bytes, const TicketKey& key, const std::string& nodeId,
                          std::uint64_t nowMs, JoinTicket& ticket) {
  // A MAC without a body is refused too; 100 bytes split into 68 of body and 32 of MAC.
  if (bytes.size() <= MAC_BYTES) return ReturnCode::TICKET_INVALID;
  const Bytes body(bytes.begin(), bytes.end() - MAC_BYTES);
  if (!key.Verify(body, bytes.data() + body.size())) return ReturnCode::TICKET_INVALID;
  ReadStream stream(body);
  JoinTicket decoded;
  if (!SerializeBody(stream, decoded) || !stream.AtEnd()) return ReturnCode::TICKET_INVALID;
  if (decoded.NodeId != nodeId) return ReturnCode::TICKET_INVALID;
  // Filled before the expiry check, so TICKET_EXPIRED comes with the fields; TICKET_INVALID leaves
  // `ticket` as it was.
  ticket = std::move(decoded);
  if (ticket.ExpiresMs < nowMs) return ReturnCode::TICKET_EXPIRED;
  return ReturnCode::OK;
}

bool TicketLedger::Admit(const std::string& id, std::uint64_t expiresMs, std::uint64_t nowMs) {
  // If the clock steps back, the unsigned difference wraps to a huge value and the purge simply
  // runs.
  if (nowMs - lastPurgeMs_ > 1000) {
    lastPurgeMs_ = nowMs;
    // The same `<` as in DecodeTicket: a ticket expiring at 5000 is still valid at 5000 and its id
    // still held; from 5001 it is refused as expired, so the id can go.
    std::erase_if(used_, [nowMs](const auto& entry) { return entry.second < nowMs; });
  }
  return used_.emplace(id, expiresMs).second;
}

// Clocks must roughly agree: a node running 5 s ahead of the issuer ends tickets 5 s early.
std::uint64_t WallClockMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace relay::cluster
