// The relay client: connection, regions, matchmaking and the room view, driven by Service().
//
// Nothing runs in the background: call Service() once per frame from the thread that owns the client;
// every callback fires inside Service() (or inside the call that caused it).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/input_relay.h"
#include "engine/net/properties.h"
#include "engine/net/protocol.h"
#include "engine/net/return_codes.h"

namespace relay {

struct ClientSettings {
  std::string Host = "127.0.0.1";
  std::uint16_t Port = 0;
  std::string AppId;
  std::string AppVersion;  // only clients with equal app versions meet
  std::string UserId;      // empty: the server assigns one
  std::string Nickname;
  std::string FixedRegion;  // empty: the region with the best measured round trip
  // No answer from the server for this long is a disconnection: a vanished server is reported within
  // about this plus a quarter second.
  std::uint32_t TimeoutMs = 3500;
  // More master servers ("HOST:PORT"), used in turn by the reconnect calls after the current one was
  // lost or could not be reached.
  std::vector<std::string> FallbackServers;
};

struct Player {
  std::int32_t ActorNumber = 0;
  std::string UserId;
  std::string Nickname;
  bool IsInactive = false;  // disconnected, place kept for the player time-to-live
  bool IsLocal = false;
  PropertyMap Properties;
};

struct Room {
  std::string Name;
  bool Visible = true;
  bool Open = true;
  std::uint8_t MaxPlayers = 0;
  std::int32_t PlayerTtlMs = 0;
  std::int32_t EmptyRoomTtlMs = 0;
  PropertyMap Properties;
  std::vector<std::string> LobbyProperties;
  std::vector<std::string> Plugins;
  std::int32_t MasterClient = 0;
  std::map<std::int32_t, Player> Players;  // by actor number, inactive players included

  std::size_t PlayerCount() const { return Players.size(); }
  const Player* Find(std::int32_t actor) const;
};

// What a rejoin needs. The secret stays in this process's memory (it is never logged or stored by the
// library); a process that restarts has none and joins as a new player.
struct RejoinTicket {
  std::string Room;
  std::string Region;
  std::string AppVersion;
  std::string UserId;
  std::string Secret;
  bool Valid() const { return !Room.empty() && !Secret.empty(); }
};

enum class ClientState {
  Disconnected,
  Connecting,         // ENet connection under way
  Authenticating,     // hello sent
  SelectingRegion,    // pinging regions or waiting for the region's answer
  ConnectedToMaster,  // ready for matchmaking
  Joining,            // a join or create is under way
  Joined,             // in a room
  Leaving,
  Disconnecting,
};

// Screens and the session runner implement the callbacks they need; the rest stay empty.
class ClientListener {
 public:
  virtual ~ClientListener() = default;
  virtual void OnConnected() {}
  virtual void OnRegionListReceived(const std::vector<std::string>& /*regions*/) {}
  virtual void OnConnectedToMaster(const std::string& /*region*/) {}
  virtual void OnCreatedRoom() {}
  virtual void OnJoinedRoom() {}
  virtual void OnCreateRoomFailed(std::int32_t /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinRoomFailed(std::int32_t /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinRandomFailed(std::int32_t /*code*/, const std::string& /*message*/) {}
  virtual void OnOperationFailed(Operation /*op*/, std::int32_t /*code*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const Player& /*player*/) {}
  virtual void OnPlayerLeftRoom(const Player& /*player*/, bool /*becameInactive*/) {}
  virtual void OnRoomPropertiesUpdate(const PropertyMap& /*changed*/) {}
  virtual void OnPlayerPropertiesUpdate(const Player& /*player*/, const PropertyMap& /*changed*/) {}
  virtual void OnRoomOptionsUpdate() {}
  virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
  virtual void OnEvent(std::uint8_t /*code*/, std::int32_t /*sender*/, const Bytes& /*payload*/) {}
  virtual void OnDisconnected(DisconnectCause /*cause*/) {}
};

class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Listeners are not owned; remove one before it is destroyed. Safe to call inside a callback.
  void AddListener(ClientListener* listener);
  void RemoveListener(ClientListener* listener);

  // Starts connecting. False (nothing sent) when already connected or the host does not resolve.
  bool Connect(const ClientSettings& settings);
  // Reconnects with the last settings and user id and returns to the master server (the next of the
  // fallback servers when the last one was lost or unreachable).
  //
  // Against a cluster, a room operation answered by a master with a game node's address is carried
  // out there without further calls: the callbacks are those of a single server. Leaving a room held
  // by a game node returns to a master (OnLeftRoom, then OnConnected and OnConnectedToMaster again).
  bool ReconnectToMaster();
  // Reconnects and rejoins the room of the last ticket (within the room's player time-to-live).
  bool ReconnectAndRejoin();
  // Closes the connection; OnDisconnected(DisconnectByClientLogic) follows.
  void Disconnect();

  // Sends queued messages, receives and dispatches callbacks. Call once per frame.
  void Service();

  // Matchmaking. Each returns false when the operation cannot be sent in the current state.
  bool JoinRandomOrCreateRoom(const RoomOptions& options, const std::string& name = "",
                              const PropertyMap& expected = {});
  bool JoinRandomRoom(const PropertyMap& expected = {});
  bool CreateRoom(const std::string& name, const RoomOptions& options);  // empty name: the server names it
  bool JoinRoom(const std::string& name);
  bool RejoinRoom(const std::string& name);  // uses the ticket's secret for this room
  bool LeaveRoom(bool becomeInactive = false);
  bool SetRoomProperties(const PropertyMap& properties);
  // Before connecting the properties travel with the hello; afterwards they update the local player.
  bool SetLocalPlayerProperties(const PropertyMap& properties);
  bool SetRoomVisible(bool visible);
  bool SetRoomOpen(bool open);
  bool SetRoomMaxPlayers(std::uint8_t maxPlayers);
  bool RaiseEvent(std::uint8_t code, const Bytes& payload, EventReceivers receivers = EventReceivers::Others,
                  bool reliable = true);

  ClientState State() const;
  bool IsConnected() const;  // past the handshake
  bool InRoom() const;
  const Room* CurrentRoom() const;
  std::int32_t LocalActor() const;
  bool IsMasterClient() const;
  const std::string& UserId() const;
  const std::string& Region() const;
  const std::vector<std::string>& Regions() const;
  const std::map<std::string, std::uint32_t>& RegionPings() const;  // measured round trips, ms
  const PropertyMap& LocalPlayerProperties() const;
  const RejoinTicket& Ticket() const;
  // Why the connection failed or ended without this client asking: the server's reason when it gave
  // one, otherwise the cause (empty after a disconnection the client asked for).
  const std::string& LastErrorMessage() const;
  // The cause of the last disconnection (None while the connection holds).
  DisconnectCause LastDisconnectCause() const;
  std::uint32_t RoundTripMs() const;

  // The session side: input, confirmed ticks, checksums and snapshots.
  InputRelay& Relay();

  // The socket to wait on, for programs that drive many clients from one poll loop.
  int SocketHandle() const;

 private:
  friend class InputRelay;
  bool SendRaw(std::uint8_t channel, const Bytes& bytes, bool reliable);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace relay
