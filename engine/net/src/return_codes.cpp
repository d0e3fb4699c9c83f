/*
 * Translates disconnect causes and numeric return codes into fixed names, using one switch for
 * each. Both functions return views of string literals, which stay valid for the whole run, so
 * callers have nothing to free or keep alive. A value without a case gives "Unknown" instead of an
 * error.
 */
#include "engine/net/return_codes.h"

namespace relay {

std::string_view DisconnectCauseName(DisconnectCause cause) {
  // There is no default label, which lets compilers warn when a new enumerator lacks a case. New
  // causes need their own case here.
  switch (cause) {
    case DisconnectCause::None:
      return "None";
    case DisconnectCause::DisconnectByClientLogic:
      return "DisconnectByClientLogic";
    case DisconnectCause::DisconnectByServer:
      return "DisconnectByServer";
    case DisconnectCause::ServerShutdown:
      return "ServerShutdown";
    case DisconnectCause::ServerTimeout:
      return "ServerTimeout";
    case DisconnectCause::ConnectFailed:
      return "ConnectFailed";
    case DisconnectCause::HandshakeRefused:
      return "HandshakeRefused";
    case DisconnectCause::ProtocolError:
      return "ProtocolError";
    case DisconnectCause::Flooding:
      return "Flooding";
  }
  // Reached when the enum holds a number outside the listed causes, for instance after a cast from
  // an integer.
  return "Unknown";
}

// Takes a plain integer, so the compiler cannot point out a constant that has no case; a new code
// must be added here by hand or it reads as "Unknown". The names are the constants in another
// spelling, such as RoomNameTaken for ROOM_NAME_TAKEN. Two constants with equal values would not
// compile, as case labels must differ.
std::string_view ReturnCodeName(std::int32_t code) {
  namespace rc = ReturnCode;
  switch (code) {
    case rc::OK:
      return "Ok";
    case rc::INVALID_OPERATION:
      return "InvalidOperation";
    case rc::INVALID_ARGUMENT:
      return "InvalidArgument";
    case rc::ROOM_NAME_TAKEN:
      return "RoomNameTaken";
    case rc::ROOM_FULL:
      return "RoomFull";
    case rc::ROOM_CLOSED:
      return "RoomClosed";
    case rc::SERVER_DRAINING:
      return "ServerDraining";
    case rc::SERVER_FULL:
      return "ServerFull";
    case rc::NO_MATCH_FOUND:
      return "NoMatchFound";
    case rc::ROOM_NOT_FOUND:
      return "RoomNotFound";
    case rc::PLUGIN_MISMATCH:
      return "PluginMismatch";
    case rc::NOT_MASTER_CLIENT:
      return "NotMasterClient";
    case rc::REJOINER_NOT_FOUND:
      return "RejoinerNotFound";
    case rc::USER_STILL_ACTIVE:
      return "UserStillActive";
    case rc::REJOIN_DENIED:
      return "RejoinDenied";
    case rc::PROTOCOL_MISMATCH:
      return "ProtocolMismatch";
    case rc::APP_ID_MISMATCH:
      return "AppIdMismatch";
    case rc::BAD_HELLO:
      return "BadHello";
    case rc::REGION_UNKNOWN:
      return "RegionUnknown";
    case rc::TICKET_MISSING:
      return "TicketMissing";
    case rc::TICKET_INVALID:
      return "TicketInvalid";
    case rc::TICKET_EXPIRED:
      return "TicketExpired";
    case rc::TICKET_REUSED:
      return "TicketReused";
    case rc::DIRECTORY_UNAVAILABLE:
      return "DirectoryUnavailable";
    case rc::NO_GAME_NODE:
      return "NoGameNode";
    case rc::GAME_NODE_UNREACHABLE:
      return "GameNodeUnreachable";
    case rc::NO_RELAY_PLUGIN:
      return "NoRelayPlugin";
    case rc::SESSION_FULL:
      return "SessionFull";
    case rc::NOT_YOUR_SLOT:
      return "NotYourSlot";
    case rc::NOT_IN_SESSION:
      return "NotInSession";
    case rc::SNAPSHOT_UNAVAILABLE:
      return "SnapshotUnavailable";
    case rc::BAD_SESSION_REQUEST:
      return "BadSessionRequest";
    default:
      return "Unknown";
  }
}

}  // namespace relay
