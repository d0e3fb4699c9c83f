// Return codes of matchmaking operations and causes of a disconnection.
#pragma once

#include <cstdint>
#include <string_view>

namespace relay {

// Codes that operation failures carry. The client screens branch on the rejoin and random-join codes.
namespace ReturnCode {
inline constexpr std::int32_t OK = 0;
inline constexpr std::int32_t INVALID_OPERATION = -2;      // not allowed in the connection's current state
inline constexpr std::int32_t INVALID_ARGUMENT = -6;       // a field out of its range
inline constexpr std::int32_t ROOM_NAME_TAKEN = 32766;     // create: a room of that name exists
inline constexpr std::int32_t ROOM_FULL = 32765;           // join: every place (active or kept) is taken
inline constexpr std::int32_t ROOM_CLOSED = 32764;         // join: the room no longer admits players
inline constexpr std::int32_t SERVER_DRAINING = 32763;     // create: the server is shutting down
inline constexpr std::int32_t SERVER_FULL = 32762;         // create: the server holds its maximum of rooms
inline constexpr std::int32_t NO_MATCH_FOUND = 32760;      // random join: no visible, open room with space
inline constexpr std::int32_t ROOM_NOT_FOUND = 32758;      // join or rejoin: no such room in this pool
inline constexpr std::int32_t PLUGIN_MISMATCH = 32757;     // create: a plugin this server does not run
inline constexpr std::int32_t NOT_MASTER_CLIENT = 32756;   // only the master client may change this
inline constexpr std::int32_t REJOINER_NOT_FOUND = 32748;  // rejoin: the user holds no place in the room
inline constexpr std::int32_t USER_STILL_ACTIVE = 32746;   // (re)join: the user is still marked active
inline constexpr std::int32_t REJOIN_DENIED = 32745;       // rejoin: the secret does not match
inline constexpr std::int32_t PROTOCOL_MISMATCH = 32740;   // handshake: another protocol version
inline constexpr std::int32_t APP_ID_MISMATCH = 32741;     // handshake: this server serves another app
inline constexpr std::int32_t BAD_HELLO = 32742;           // handshake: a malformed or incomplete hello
inline constexpr std::int32_t REGION_UNKNOWN = 32743;      // the server does not serve that region
// Several processes over a room directory.
inline constexpr std::int32_t TICKET_MISSING = 32720;  // game node: a room operation without a ticket
inline constexpr std::int32_t TICKET_INVALID = 32721;  // game node: forged, malformed or for another room
inline constexpr std::int32_t TICKET_EXPIRED = 32722;  // game node: the ticket's time is up
inline constexpr std::int32_t TICKET_REUSED = 32723;   // game node: the ticket was used already
inline constexpr std::int32_t DIRECTORY_UNAVAILABLE = 32724;  // master: the room directory does not answer
inline constexpr std::int32_t NO_GAME_NODE = 32725;           // master: no live game node takes rooms
inline constexpr std::int32_t GAME_NODE_UNREACHABLE = 32726;  // client: the game node did not answer
// Input relay.
inline constexpr std::int32_t NO_RELAY_PLUGIN = 32730;       // the room runs without the input relay
inline constexpr std::int32_t SESSION_FULL = 32731;          // no free slot for a late joiner
inline constexpr std::int32_t NOT_YOUR_SLOT = 32732;         // input sent for another member's slot
inline constexpr std::int32_t NOT_IN_SESSION = 32733;        // input before the session assigned a slot
inline constexpr std::int32_t SNAPSHOT_UNAVAILABLE = 32734;  // no member could provide a frame to start from
inline constexpr std::int32_t BAD_SESSION_REQUEST = 32735;   // start parameters out of range
}  // namespace ReturnCode

// Why a client lost its connection. Travels as the ENet disconnect data when the server closes.
enum class DisconnectCause : std::uint32_t {
  None = 0,
  DisconnectByClientLogic = 1,  // this client asked to disconnect
  DisconnectByServer = 2,       // the server closed the connection without a more specific cause
  ServerShutdown = 3,           // the server stops (SIGTERM or its owner)
  ServerTimeout = 4,            // no answer from the server in time
  ConnectFailed = 5,            // the connection could not be established
  HandshakeRefused = 6,         // the server refused the hello (see the message)
  ProtocolError = 7,            // this client sent a malformed message
  Flooding = 8,                 // this client sent more messages than allowed
};

std::string_view DisconnectCauseName(DisconnectCause cause);
std::string_view ReturnCodeName(std::int32_t code);

}  // namespace relay
