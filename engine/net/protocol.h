// The relay wire protocol: channels, limits, message records and their one serialise function each.
//
// A packet is one message: a MessageType byte followed by the record. Decoding reads exactly the
// packet (trailing bytes are malformed) and checks every bound below.
//
// Index: limits | message types | room records | handshake | matchmaking | input relay | encode/decode
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/net/properties.h"
#include "engine/net/wire.h"

namespace relay {

// ---- Limits -----------------------------------------------------------------------------------------
inline constexpr std::uint16_t PROTOCOL_VERSION = 1;
inline constexpr std::uint32_t CONNECT_MAGIC = 0x4c545231;  // "LTR1" in the ENet connect data
inline constexpr std::size_t MAX_APP_ID_BYTES = 64;
inline constexpr std::size_t MAX_APP_VERSION_BYTES = 128;
inline constexpr std::size_t MAX_USER_ID_BYTES = 64;
inline constexpr std::size_t MAX_NICKNAME_BYTES = 64;
inline constexpr std::size_t MAX_ROOM_NAME_BYTES = 64;
inline constexpr std::size_t MAX_REGION_BYTES = 16;
inline constexpr std::size_t MAX_REGIONS = 16;
inline constexpr std::size_t MAX_PLUGINS = 4;
inline constexpr std::size_t MAX_PLUGIN_NAME_BYTES = 64;
inline constexpr std::size_t MAX_MESSAGE_TEXT_BYTES = 256;
inline constexpr std::size_t MAX_SECRET_BYTES = 64;
inline constexpr std::size_t MAX_EVENT_PAYLOAD_BYTES = 8 * 1024;
inline constexpr std::uint8_t MAX_ROOM_PLAYERS = 20;
inline constexpr std::int32_t MAX_TTL_MS = 5 * 60 * 1000;  // player and empty-room time-to-live cap
inline constexpr std::size_t MAX_HOST_BYTES = 255;         // a game node's address handed to clients
inline constexpr std::size_t MAX_TICKET_BYTES = 1024;      // a signed join ticket
// Input relay.
inline constexpr std::uint8_t MAX_SLOTS = 32;
inline constexpr std::size_t MAX_INPUT_BYTES = 64;        // one slot's input for one tick
inline constexpr std::uint8_t MAX_INPUT_REDUNDANCY = 16;  // ticks of input in one input message
inline constexpr std::size_t MAX_COMMAND_BYTES = 1024;
inline constexpr std::size_t MAX_PLAYER_DATA_BYTES = 4096;
inline constexpr std::size_t MAX_CONFIG_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_SNAPSHOT_BYTES = 1024 * 1024;
inline constexpr std::size_t MAX_TICK_ENTRIES = 64;  // commands or player-data records in one tick
inline constexpr std::uint16_t MIN_TICK_RATE = 1;
inline constexpr std::uint16_t MAX_TICK_RATE = 240;
inline constexpr std::uint32_t NO_TICK = 0xffffffffu;
// Largest packet any peer may send; ENet refuses bigger ones before they are reassembled.
inline constexpr std::size_t MAX_PACKET_BYTES = MAX_SNAPSHOT_BYTES + 1024;
// Confirmed ticks travel unreliably, each packet repeating the ticks before it; a gap that outlives the
// repeats is asked for again, at most this many ticks at a time.
inline constexpr std::uint8_t TICK_REDUNDANCY = 3;
inline constexpr std::uint16_t MAX_RESEND_TICKS = 128;
inline constexpr std::size_t MAX_TICK_BYTES = 320 * 1024;  // one encoded confirmed tick

// The plugin that runs a room's input relay; a room request lists it to get a session.
inline constexpr std::string_view INPUT_RELAY_PLUGIN = "lattice-input-relay";

// ENet channels.
enum Channel : std::uint8_t {
  CHANNEL_CONTROL = 0,     // reliable, ordered: handshake, matchmaking, events, session control
  CHANNEL_UNRELIABLE = 1,  // unsequenced: input, time sync, unreliable events
  CHANNEL_TICKS = 2,       // reliable, ordered: confirmed ticks, snapshots, checksums
  CHANNEL_COUNT = 3,
};

// ---- Message types ----------------------------------------------------------------------------------
enum class MessageType : std::uint8_t {
  // Client to server.
  Hello = 1,
  Ping = 2,
  SelectRegion = 3,
  CreateRoom = 4,
  JoinRoom = 5,
  JoinRandom = 6,
  RejoinRoom = 7,
  LeaveRoom = 8,
  SetRoomProperties = 9,
  SetPlayerProperties = 10,
  SetRoomOptions = 11,
  RaiseEvent = 12,
  PresentTicket = 13,  // to a game node: the master's ticket for the operation that follows
  StartSession = 20,
  Input = 21,
  Command = 22,
  PlayerData = 23,
  Checksum = 24,
  SnapshotReply = 25,
  ResendTicks = 26,
  // Server to client.
  Welcome = 64,
  Refused = 65,
  Pong = 66,
  RegionSelected = 67,
  JoinedRoom = 68,
  OperationFailed = 69,
  PlayerJoined = 70,
  PlayerLeft = 71,
  RoomPropertiesChanged = 72,
  PlayerPropertiesChanged = 73,
  RoomOptionsChanged = 74,
  MasterChanged = 75,
  Event = 76,
  LeftRoom = 77,
  GoToGameNode = 78,  // from a master: perform the operation on this game node, with this ticket
  SessionStarted = 80,
  SessionStartTimedOut = 81,
  ConfirmedTick = 82,
  SnapshotRequest = 83,
  Snapshot = 84,
  Desync = 85,
  TimeSync = 86,
  InputRefused = 87,
  SessionEnded = 88,
  TickBundle = 89,
};

// ---- Room records -----------------------------------------------------------------------------------
struct RoomOptions {
  bool Visible = true;              // found by random join
  bool Open = true;                 // admits joins at all
  std::uint8_t MaxPlayers = 20;     // 1..MAX_ROOM_PLAYERS, counting players kept inactive
  std::int32_t PlayerTtlMs = 0;     // how long a disconnected player keeps its place; 0..MAX_TTL_MS
  std::int32_t EmptyRoomTtlMs = 0;  // how long a room without active players lives on; 0..MAX_TTL_MS
  PropertyMap CustomProperties;
  std::vector<std::string> LobbyProperties;  // keys random join may filter on
  std::vector<std::string> Plugins;          // server plugins the room runs (INPUT_RELAY_PLUGIN)
};

struct PlayerInfo {
  std::int32_t ActorNumber = 0;  // 1.., unique in the room, kept across a rejoin
  std::string UserId;
  std::string Nickname;
  bool Inactive = false;  // disconnected, place kept for the player time-to-live
  PropertyMap Properties;
};

struct RoomInfo {
  std::string Name;
  RoomOptions Options;
  std::int32_t MasterActor = 0;
  std::vector<PlayerInfo> Players;
};

enum class EventReceivers : std::uint8_t { Others = 0, All = 1, MasterClient = 2 };

// ---- Handshake --------------------------------------------------------------------------------------
struct HelloMsg {
  std::uint16_t ProtocolVersion = PROTOCOL_VERSION;
  std::string AppId;
  std::string AppVersion;
  std::string UserId;  // empty: the server assigns one
  std::string Nickname;
  PropertyMap PlayerProperties;
};
struct WelcomeMsg {
  std::string UserId;
  std::vector<std::string> Regions;
};
struct RefusedMsg {
  std::int32_t Code = 0;
  std::string Message;
};
struct PingMsg {
  std::uint32_t Nonce = 0;
  std::string Region;
};
struct RegionMsg {
  std::string Region;
};

// ---- Matchmaking ------------------------------------------------------------------------------------
struct CreateRoomMsg {
  std::string Name;  // empty: the server names the room
  RoomOptions Options;
};
struct JoinRoomMsg {
  std::string Name;
};
struct JoinRandomMsg {
  PropertyMap Expected;  // values lobby-listed properties must have
  bool CreateIfNone = false;
  std::string Name;     // name for a created room (empty: the server names it)
  RoomOptions Options;  // options for a created room
};
struct RejoinRoomMsg {
  std::string Name;
  std::string Secret;
};
struct LeaveRoomMsg {
  bool BecomeInactive = false;  // keep the place for the player time-to-live
};
struct PropertiesMsg {
  PropertyMap Properties;
};
struct SetRoomOptionsMsg {
  std::uint8_t Mask = 0;  // 1 visible, 2 open, 4 max players
  bool Visible = true;
  bool Open = true;
  std::uint8_t MaxPlayers = 0;
};
struct RaiseEventMsg {
  std::uint8_t Code = 0;
  EventReceivers Receivers = EventReceivers::Others;
  bool Reliable = true;
  Bytes Payload;
};

enum class Operation : std::uint8_t {
  Connect = 0,
  CreateRoom = 1,
  JoinRoom = 2,
  JoinRandom = 3,
  RejoinRoom = 4,
  LeaveRoom = 5,
  SetRoomProperties = 6,
  SetPlayerProperties = 7,
  SetRoomOptions = 8,
  RaiseEvent = 9,
  SelectRegion = 10,
};

enum class JoinKind : std::uint8_t { Created = 0, Joined = 1, Rejoined = 2 };

struct JoinedRoomMsg {
  JoinKind Kind = JoinKind::Joined;
  std::int32_t LocalActor = 0;
  std::string Secret;  // presented by a later rejoin of this user
  RoomInfo Room;
};
// A master's answer to a placed operation: the client connects to the game node and performs `Kind`
// there (create for Created, join for Joined, rejoin for Rejoined) on `RoomName`, presenting `Ticket`.
struct GoToGameNodeMsg {
  Operation Op = Operation::JoinRoom;  // the operation the client asked for
  JoinKind Kind = JoinKind::Joined;
  std::string Host;
  std::uint16_t Port = 0;
  std::string RoomName;
  Bytes Ticket;
};
struct PresentTicketMsg {
  Bytes Ticket;
};
struct OperationFailedMsg {
  Operation Op = Operation::JoinRoom;
  std::int32_t Code = 0;
  std::string Message;
};
struct PlayerLeftMsg {
  std::int32_t ActorNumber = 0;
  bool Inactive = false;
};
struct PlayerPropertiesMsg {
  std::int32_t ActorNumber = 0;
  PropertyMap Properties;
};
struct RoomPropertiesMsg {
  std::int32_t ByActor = 0;
  PropertyMap Properties;
};
struct RoomOptionsMsg {
  bool Visible = true;
  bool Open = true;
  std::uint8_t MaxPlayers = 0;
};
struct MasterChangedMsg {
  std::int32_t ActorNumber = 0;
};
struct EventMsg {
  std::uint8_t Code = 0;
  std::int32_t Sender = 0;
  Bytes Payload;
};

// ---- Input relay ------------------------------------------------------------------------------------
struct StartSessionMsg {
  Bytes Config;                        // opaque session configuration, handed to late joiners
  std::uint8_t PlayerCount = 0;        // slots in the session, 1..MAX_SLOTS
  std::uint16_t TickRate = 60;         // ticks per second
  std::uint16_t ChecksumInterval = 0;  // compare checksums every N ticks (0: never)
  std::uint32_t StartTimeoutMs = 10000;
  // A member coming back keeps the verified frame that has applied this tick (NO_TICK: it keeps none);
  // when the room still holds the confirmed ticks after it, it catches up from its own frame.
  std::uint32_t ResumeTick = NO_TICK;
  // Watch without a slot: the member receives the confirmed ticks and sends no input.
  bool Spectate = false;
};
struct SessionStartedMsg {
  std::uint8_t Slot = 0;
  std::uint8_t PlayerCount = 0;
  std::uint16_t TickRate = 60;
  std::uint16_t ChecksumInterval = 0;
  bool LateJoin = false;  // a Snapshot and the confirmed ticks since follow
  Bytes Config;
  bool Spectator = false;  // no slot (Slot means nothing): confirmed ticks only
};
struct TickInput {
  std::uint32_t Tick = 0;
  bool Repeatable = false;  // may stand in for this slot's later ticks when they arrive late
  Bytes Data;
};
struct InputMsg {
  std::uint8_t Slot = 0;  // the slot the sender believes it has; checked against its connection
  std::vector<TickInput> Inputs;
};
// An input message read in place (the relay's view of every input packet): the same bytes as an
// InputMsg, with the inputs' data left in the packet.
struct TickInputView {
  std::uint32_t Tick = 0;
  bool Repeatable = false;
  std::span<const std::uint8_t> Data;
};
struct InputView {
  std::uint8_t Slot = 0;
  std::size_t Count = 0;
  std::array<TickInputView, MAX_INPUT_REDUNDANCY> Inputs{};
  std::span<const TickInputView> List() const { return {Inputs.data(), Count}; }
};
struct BlobMsg {
  Bytes Data;  // a command or player data
};
struct ChecksumMsg {
  std::uint32_t Tick = 0;
  std::uint64_t Value = 0;
};
struct SlotBlob {
  std::uint8_t Slot = 0;
  Bytes Data;
};
struct ConfirmedTickMsg {
  std::uint32_t Tick = 0;
  std::uint32_t ReceivedMask = 0;  // slots whose own input arrived in time
  std::uint32_t ActiveMask = 0;    // slots held by a connected player
  std::vector<Bytes> Inputs;       // one per slot (empty: no input yet)
  std::vector<SlotBlob> Commands;
  std::vector<SlotBlob> PlayerData;
};
struct SnapshotRequestMsg {
  std::uint32_t RequestId = 0;
};
struct SnapshotReplyMsg {
  std::uint32_t RequestId = 0;
  std::uint32_t Tick = 0;  // last tick the frame has applied
  Bytes Data;
};
struct SnapshotMsg {
  std::uint32_t Tick = NO_TICK;  // NO_TICK: start from the initial frame, ticks from 0 follow
  Bytes Data;  // empty: the frame the joiner has for Tick (the initial one, or the frame it resumes from)
};
struct DesyncMsg {
  std::uint32_t Tick = 0;
  std::uint32_t SlotMask = 0;  // slots whose checksum disagrees with the majority
};
struct TimeSyncMsg {
  std::uint64_t SessionTimeUs = 0;  // server clock since tick 0 began
  std::uint32_t NextTick = 0;       // next tick the server will confirm
  std::int32_t InputLeadUs = 0;     // how early this client's input arrives before its tick (negative: late)
};
struct TickBundleMsg {
  std::vector<Bytes> Ticks;  // encoded ConfirmedTick packets, oldest first
};
// A tick bundle read or written in place: the same bytes as a TickBundleMsg, the ticks left where they are.
struct TickBundleView {
  std::size_t Count = 0;
  std::array<std::span<const std::uint8_t>, TICK_REDUNDANCY> Ticks{};
};
struct ResendTicksMsg {
  std::uint32_t From = 0;
  std::uint16_t Count = 0;
};
struct CodeMsg {
  std::int32_t Code = 0;
  std::string Message;
};

// ---- Serialise functions ----------------------------------------------------------------------------
template <typename S>
bool SerializeStringList(S& s, std::vector<std::string>& list, std::size_t maxCount, std::size_t maxBytes) {
  return SerializeList(s, list, maxCount, [&](S& st, std::string& v) { return st.String(v, maxBytes); });
}

template <typename S>
bool Serialize(S& s, RoomOptions& m) {
  return s.Bool(m.Visible) && s.Bool(m.Open) && s.Range(m.MaxPlayers, std::uint8_t{1}, MAX_ROOM_PLAYERS) &&
         s.Int(m.PlayerTtlMs) && s.Int(m.EmptyRoomTtlMs) && SerializeProperties(s, m.CustomProperties) &&
         SerializeStringList(s, m.LobbyProperties, MAX_PROPERTIES, MAX_PROPERTY_KEY_BYTES) &&
         SerializeStringList(s, m.Plugins, MAX_PLUGINS, MAX_PLUGIN_NAME_BYTES);
}
template <typename S>
bool Serialize(S& s, PlayerInfo& m) {
  return s.Int(m.ActorNumber) && s.String(m.UserId, MAX_USER_ID_BYTES) &&
         s.String(m.Nickname, MAX_NICKNAME_BYTES) && s.Bool(m.Inactive) &&
         SerializeProperties(s, m.Properties);
}
template <typename S>
bool Serialize(S& s, RoomInfo& m) {
  return s.String(m.Name, MAX_ROOM_NAME_BYTES) && Serialize(s, m.Options) && s.Int(m.MasterActor) &&
         SerializeList(s, m.Players, MAX_ROOM_PLAYERS, [](S& st, PlayerInfo& p) { return Serialize(st, p); });
}
template <typename S>
bool Serialize(S& s, HelloMsg& m) {
  return s.Uint(m.ProtocolVersion) && s.String(m.AppId, MAX_APP_ID_BYTES) &&
         s.String(m.AppVersion, MAX_APP_VERSION_BYTES) && s.String(m.UserId, MAX_USER_ID_BYTES) &&
         s.String(m.Nickname, MAX_NICKNAME_BYTES) && SerializeProperties(s, m.PlayerProperties);
}
template <typename S>
bool Serialize(S& s, WelcomeMsg& m) {
  return s.String(m.UserId, MAX_USER_ID_BYTES) &&
         SerializeStringList(s, m.Regions, MAX_REGIONS, MAX_REGION_BYTES);
}
template <typename S>
bool Serialize(S& s, RefusedMsg& m) {
  return s.Int(m.Code) && s.String(m.Message, MAX_MESSAGE_TEXT_BYTES);
}
template <typename S>
bool Serialize(S& s, PingMsg& m) {
  return s.Uint(m.Nonce) && s.String(m.Region, MAX_REGION_BYTES);
}
template <typename S>
bool Serialize(S& s, RegionMsg& m) {
  return s.String(m.Region, MAX_REGION_BYTES);
}
template <typename S>
bool Serialize(S& s, CreateRoomMsg& m) {
  return s.String(m.Name, MAX_ROOM_NAME_BYTES) && Serialize(s, m.Options);
}
template <typename S>
bool Serialize(S& s, JoinRoomMsg& m) {
  return s.String(m.Name, MAX_ROOM_NAME_BYTES);
}
template <typename S>
bool Serialize(S& s, JoinRandomMsg& m) {
  return SerializeProperties(s, m.Expected) && s.Bool(m.CreateIfNone) &&
         s.String(m.Name, MAX_ROOM_NAME_BYTES) && Serialize(s, m.Options);
}
template <typename S>
bool Serialize(S& s, RejoinRoomMsg& m) {
  return s.String(m.Name, MAX_ROOM_NAME_BYTES) && s.String(m.Secret, MAX_SECRET_BYTES);
}
template <typename S>
bool Serialize(S& s, LeaveRoomMsg& m) {
  return s.Bool(m.BecomeInactive);
}
template <typename S>
bool Serialize(S& s, PropertiesMsg& m) {
  return SerializeProperties(s, m.Properties);
}
template <typename S>
bool Serialize(S& s, SetRoomOptionsMsg& m) {
  return s.Range(m.Mask, std::uint8_t{1}, std::uint8_t{7}) && s.Bool(m.Visible) && s.Bool(m.Open) &&
         s.Uint(m.MaxPlayers);
}
template <typename S>
bool Serialize(S& s, RaiseEventMsg& m) {
  auto receivers = static_cast<std::uint8_t>(m.Receivers);
  if (!s.Uint(m.Code) || !s.Range(receivers, std::uint8_t{0}, std::uint8_t{2})) return false;
  m.Receivers = static_cast<EventReceivers>(receivers);
  return s.Bool(m.Reliable) && s.Blob(m.Payload, MAX_EVENT_PAYLOAD_BYTES);
}
template <typename S>
bool Serialize(S& s, JoinedRoomMsg& m) {
  auto kind = static_cast<std::uint8_t>(m.Kind);
  if (!s.Range(kind, std::uint8_t{0}, std::uint8_t{2})) return false;
  m.Kind = static_cast<JoinKind>(kind);
  return s.Int(m.LocalActor) && s.String(m.Secret, MAX_SECRET_BYTES) && Serialize(s, m.Room);
}
template <typename S>
bool Serialize(S& s, GoToGameNodeMsg& m) {
  auto op = static_cast<std::uint8_t>(m.Op);
  auto kind = static_cast<std::uint8_t>(m.Kind);
  if (!s.Range(op, std::uint8_t{0}, std::uint8_t{10}) || !s.Range(kind, std::uint8_t{0}, std::uint8_t{2}))
    return false;
  m.Op = static_cast<Operation>(op);
  m.Kind = static_cast<JoinKind>(kind);
  return s.String(m.Host, MAX_HOST_BYTES) && s.Uint(m.Port) && s.String(m.RoomName, MAX_ROOM_NAME_BYTES) &&
         s.Blob(m.Ticket, MAX_TICKET_BYTES);
}
template <typename S>
bool Serialize(S& s, PresentTicketMsg& m) {
  return s.Blob(m.Ticket, MAX_TICKET_BYTES);
}
template <typename S>
bool Serialize(S& s, OperationFailedMsg& m) {
  auto op = static_cast<std::uint8_t>(m.Op);
  if (!s.Range(op, std::uint8_t{0}, std::uint8_t{10})) return false;
  m.Op = static_cast<Operation>(op);
  return s.Int(m.Code) && s.String(m.Message, MAX_MESSAGE_TEXT_BYTES);
}
template <typename S>
bool Serialize(S& s, PlayerLeftMsg& m) {
  return s.Int(m.ActorNumber) && s.Bool(m.Inactive);
}
template <typename S>
bool Serialize(S& s, PlayerPropertiesMsg& m) {
  return s.Int(m.ActorNumber) && SerializeProperties(s, m.Properties);
}
template <typename S>
bool Serialize(S& s, RoomPropertiesMsg& m) {
  return s.Int(m.ByActor) && SerializeProperties(s, m.Properties);
}
template <typename S>
bool Serialize(S& s, RoomOptionsMsg& m) {
  return s.Bool(m.Visible) && s.Bool(m.Open) && s.Uint(m.MaxPlayers);
}
template <typename S>
bool Serialize(S& s, MasterChangedMsg& m) {
  return s.Int(m.ActorNumber);
}
template <typename S>
bool Serialize(S& s, EventMsg& m) {
  return s.Uint(m.Code) && s.Int(m.Sender) && s.Blob(m.Payload, MAX_EVENT_PAYLOAD_BYTES);
}
template <typename S>
bool Serialize(S& s, StartSessionMsg& m) {
  return s.Blob(m.Config, MAX_CONFIG_BYTES) && s.Range(m.PlayerCount, std::uint8_t{1}, MAX_SLOTS) &&
         s.Range(m.TickRate, MIN_TICK_RATE, MAX_TICK_RATE) && s.Uint(m.ChecksumInterval) &&
         s.Range(m.StartTimeoutMs, std::uint32_t{100}, std::uint32_t{120000}) && s.Uint(m.ResumeTick) &&
         s.Bool(m.Spectate);
}
template <typename S>
bool Serialize(S& s, SessionStartedMsg& m) {
  return s.Uint(m.Slot) && s.Range(m.PlayerCount, std::uint8_t{1}, MAX_SLOTS) &&
         s.Range(m.TickRate, MIN_TICK_RATE, MAX_TICK_RATE) && s.Uint(m.ChecksumInterval) &&
         s.Bool(m.LateJoin) && s.Blob(m.Config, MAX_CONFIG_BYTES) && s.Bool(m.Spectator);
}
template <typename S>
bool Serialize(S& s, InputMsg& m) {
  if (!s.Range(m.Slot, std::uint8_t{0}, static_cast<std::uint8_t>(MAX_SLOTS - 1))) return false;
  // Ticks are consecutive from the first, so only the first travels.
  std::uint32_t first = m.Inputs.empty() ? 0 : m.Inputs.front().Tick;
  if (!s.Uint(first)) return false;
  return SerializeList(s, m.Inputs, MAX_INPUT_REDUNDANCY,
                       [&, index = std::uint32_t{0}](S& st, TickInput& in) mutable {
                         in.Tick = first + index++;
                         return st.Bool(in.Repeatable) && st.Blob(in.Data, MAX_INPUT_BYTES);
                       });
}
template <typename S>
bool Serialize(S& s, InputView& m) {
  if (!s.Range(m.Slot, std::uint8_t{0}, static_cast<std::uint8_t>(MAX_SLOTS - 1))) return false;
  std::uint32_t first = m.Count == 0 ? 0 : m.Inputs[0].Tick;
  if (!s.Uint(first) || !s.Count(m.Count, MAX_INPUT_REDUNDANCY)) return false;
  for (std::size_t i = 0; i < m.Count; ++i) {
    TickInputView& in = m.Inputs[i];
    in.Tick = first + static_cast<std::uint32_t>(i);
    if (!s.Bool(in.Repeatable) || !s.Blob(in.Data, MAX_INPUT_BYTES)) return false;
  }
  return true;
}
template <typename S>
bool Serialize(S& s, ChecksumMsg& m) {
  return s.Uint(m.Tick) && s.Uint(m.Value);
}
template <typename S>
bool SerializeSlotBlobs(S& s, std::vector<SlotBlob>& list, std::size_t maxBytes) {
  return SerializeList(s, list, MAX_TICK_ENTRIES, [&](S& st, SlotBlob& b) {
    return st.Range(b.Slot, std::uint8_t{0}, static_cast<std::uint8_t>(MAX_SLOTS - 1)) &&
           st.Blob(b.Data, maxBytes);
  });
}
template <typename S>
bool Serialize(S& s, ConfirmedTickMsg& m) {
  return s.Uint(m.Tick) && s.Uint(m.ReceivedMask) && s.Uint(m.ActiveMask) &&
         SerializeList(s, m.Inputs, MAX_SLOTS, [](S& st, Bytes& b) { return st.Blob(b, MAX_INPUT_BYTES); }) &&
         SerializeSlotBlobs(s, m.Commands, MAX_COMMAND_BYTES) &&
         SerializeSlotBlobs(s, m.PlayerData, MAX_PLAYER_DATA_BYTES);
}
template <typename S>
bool Serialize(S& s, BlobMsg& m, std::size_t maxBytes) {
  return s.Blob(m.Data, maxBytes);
}
template <typename S>
bool Serialize(S& s, SnapshotRequestMsg& m) {
  return s.Uint(m.RequestId);
}
template <typename S>
bool Serialize(S& s, SnapshotReplyMsg& m) {
  return s.Uint(m.RequestId) && s.Uint(m.Tick) && s.Blob(m.Data, MAX_SNAPSHOT_BYTES);
}
template <typename S>
bool Serialize(S& s, SnapshotMsg& m) {
  return s.Uint(m.Tick) && s.Blob(m.Data, MAX_SNAPSHOT_BYTES);
}
template <typename S>
bool Serialize(S& s, DesyncMsg& m) {
  return s.Uint(m.Tick) && s.Uint(m.SlotMask);
}
template <typename S>
bool Serialize(S& s, TimeSyncMsg& m) {
  return s.Uint(m.SessionTimeUs) && s.Uint(m.NextTick) && s.Int(m.InputLeadUs);
}
template <typename S>
bool Serialize(S& s, TickBundleMsg& m) {
  return SerializeList(s, m.Ticks, TICK_REDUNDANCY,
                       [](S& st, Bytes& b) { return st.Blob(b, MAX_TICK_BYTES); });
}
template <typename S>
bool Serialize(S& s, TickBundleView& m) {
  if (!s.Count(m.Count, TICK_REDUNDANCY)) return false;
  for (std::size_t i = 0; i < m.Count; ++i)
    if (!s.Blob(m.Ticks[i], MAX_TICK_BYTES)) return false;
  return true;
}
template <typename S>
bool Serialize(S& s, ResendTicksMsg& m) {
  return s.Uint(m.From) && s.Range(m.Count, std::uint16_t{1}, MAX_RESEND_TICKS);
}
template <typename S>
bool Serialize(S& s, CodeMsg& m) {
  return s.Int(m.Code) && s.String(m.Message, MAX_MESSAGE_TEXT_BYTES);
}
// Messages without a body.
struct EmptyMsg {};
template <typename S>
bool Serialize(S& /*s*/, EmptyMsg& /*m*/) {
  return true;
}

// ---- Encode / decode --------------------------------------------------------------------------------
// Writes the type byte and the record into `out`, which keeps its room from one packet to the next.
// Leaves `out` empty and returns false when the record breaks a bound: that is a bug in the sender,
// never sent.
template <typename T, typename... Extra>
bool EncodeInto(Bytes& out, MessageType type, T& message, Extra... extra) {
  out.clear();
  out.push_back(static_cast<std::uint8_t>(type));
  WriteStream stream(out);
  if (Serialize(stream, message, extra...)) return true;
  out.clear();
  return false;
}

// The same into a new packet; empty when the record breaks a bound.
template <typename T, typename... Extra>
Bytes Encode(MessageType type, T& message, Extra... extra) {
  Bytes out;
  EncodeInto(out, type, message, extra...);
  return out;
}

// Reads the record that follows the type byte; fails on any bound or on trailing bytes. A success
// writes every field of an input relay record, so one record can be decoded into again and again
// (its buffers keep their room).
template <typename T, typename... Extra>
bool Decode(std::span<const std::uint8_t> packet, T& message, Extra... extra) {
  if (packet.empty()) return false;
  ReadStream stream(packet.subspan(1));
  return Serialize(stream, message, extra...) && stream.AtEnd();
}

inline std::optional<MessageType> PeekType(std::span<const std::uint8_t> packet) {
  if (packet.empty()) return std::nullopt;
  return static_cast<MessageType>(packet[0]);
}

}  // namespace relay
