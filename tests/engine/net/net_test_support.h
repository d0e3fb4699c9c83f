// Loopback fixtures: an embedded server, clients that record their callbacks, and a pump.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/client.h"
#include "engine/net/detail/enet_support.h"
#include "engine/net/embedded_server.h"

namespace relay::test {

// Sets up loopback network tests in which the test itself pumps its clients and waits for a
// condition on what they have recorded. PumpUntil is the core loop: it services the listed
// clients, then asks the predicate, and ConnectToMaster, CreateRoom and Join are built on it.
// Recorder implements both listener interfaces, so one object per TestClient collects room and
// relay callbacks alike. LoopbackTest owns the server, and its room helpers go through
// ConnectToMaster before they ask for a room. RawPeer skips the client and drives ENet directly,
// so a test can send bytes of its own choosing and look at the raw replies.
struct Failure {
  std::int32_t Code = 0;
  std::string Message;
};

// Records every callback so that tests can wait for one and look at it.
class Recorder : public ClientListener, public InputRelayListener {
 public:
  int Connected = 0;
  // One entry per arrival at a master server, so the size counts the arrivals and the order shows
  // any change of region.
  std::vector<std::string> MasterRegions;
  int JoinedRooms = 0;
  int CreatedRooms = 0;
  int LeftRooms = 0;
  std::vector<Failure> CreateFailures, JoinFailures, RandomFailures, OpFailures;
  std::vector<std::int32_t> Entered, Left, Masters;
  std::vector<PropertyMap> RoomUpdates;
  std::vector<std::pair<std::int32_t, PropertyMap>> PlayerUpdates;
  struct Event {
    std::uint8_t Code;
    std::int32_t Sender;
    Bytes Payload;
  };
  std::vector<Event> Events;
  std::vector<DisconnectCause> Disconnects;
  // Input relay.
  std::vector<SessionInfo> Sessions;
  int StartTimeouts = 0;
  std::vector<ConfirmedTick> Ticks;
  std::vector<std::uint32_t> SnapshotRequests;
  std::vector<std::pair<std::uint32_t, Bytes>> Snapshots;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Desyncs;
  std::vector<Failure> Refusals, SessionEnds;

  void OnConnected() override { ++Connected; }
  void OnConnectedToMaster(const std::string& region) override { MasterRegions.push_back(region); }
  void OnCreatedRoom() override { ++CreatedRooms; }
  void OnJoinedRoom() override { ++JoinedRooms; }
  void OnCreateRoomFailed(std::int32_t c, const std::string& m) override { CreateFailures.push_back({c, m}); }
  void OnJoinRoomFailed(std::int32_t c, const std::string& m) override { JoinFailures.push_back({c, m}); }
  void OnJoinRandomFailed(std::int32_t c, const std::string& m) override { RandomFailures.push_back({c, m}); }
  // The operation is dropped here, so a test can tell these failures apart only by code and
  // message.
  void OnOperationFailed(Operation, std::int32_t c, const std::string& m) override {
    OpFailures.push_back({c, m});
  }
  void OnLeftRoom() override { ++LeftRooms; }
  void OnPlayerEnteredRoom(const Player& p) override { Entered.push_back(p.ActorNumber); }
  // Only the actor number is kept; the flag that comes with the departure is not recorded.
  void OnPlayerLeftRoom(const Player& p, bool) override { Left.push_back(p.ActorNumber); }
  void OnRoomPropertiesUpdate(const PropertyMap& changed) override { RoomUpdates.push_back(changed); }
  void OnPlayerPropertiesUpdate(const Player& p, const PropertyMap& changed) override {
    PlayerUpdates.emplace_back(p.ActorNumber, changed);
  }
  void OnMasterClientSwitched(const Player& p) override { Masters.push_back(p.ActorNumber); }
  void OnEvent(std::uint8_t code, std::int32_t sender, const Bytes& payload) override {
    Events.push_back({code, sender, payload});
  }
  void OnDisconnected(DisconnectCause cause) override { Disconnects.push_back(cause); }

  void OnSessionStarted(const SessionInfo& info) override { Sessions.push_back(info); }
  void OnSessionStartTimedOut() override { ++StartTimeouts; }
  void OnSnapshot(std::uint32_t tick, const Bytes& frame) override { Snapshots.emplace_back(tick, frame); }
  void OnTickConfirmed(const ConfirmedTick& tick) override { Ticks.push_back(tick); }
  void OnSnapshotRequested(std::uint32_t id) override { SnapshotRequests.push_back(id); }
  void OnDesync(std::uint32_t tick, std::uint32_t mask) override { Desyncs.emplace_back(tick, mask); }
  void OnInputRefused(std::int32_t c, const std::string& m) override { Refusals.push_back({c, m}); }
  void OnSessionEnded(std::int32_t c, const std::string& m) override { SessionEnds.push_back({c, m}); }
};

// A client with its recorder.
struct TestClient {
  Client Net;
  Recorder Log;
  TestClient() {
    // The recorder is registered by address, so a TestClient has to stay where it was built; a
    // copied or moved one would leave the pointer aimed at the old recorder.
    Net.AddListener(&Log);
    Net.Relay().SetListener(&Log);
  }
  ~TestClient() { Net.RemoveListener(&Log); }
};

// Fields not set here keep their ClientSettings defaults. The AppId matches the default in Hello
// below, so clients and raw peers name the same application unless a test changes one.
inline ClientSettings Settings(std::uint16_t port, std::string appVersion = "v1", std::string userId = "") {
  ClientSettings settings;
  settings.Port = port;
  settings.AppId = "lattice-test";
  settings.AppVersion = std::move(appVersion);
  settings.UserId = std::move(userId);
  settings.Nickname = "tester";
  return settings;
}

inline RoomOptions Options(std::uint8_t maxPlayers = 4, bool relayPlugin = false) {
  RoomOptions options;
  options.MaxPlayers = maxPlayers;
  if (relayPlugin) options.Plugins = {std::string(INPUT_RELAY_PLUGIN)};
  return options;
}

// Services every client until `done` holds or `timeout` passes; returns `done()`.
inline bool PumpUntil(const std::vector<TestClient*>& clients, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
  // The steady clock keeps the deadline independent of changes to the system time.
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    for (TestClient* c : clients)
      c->Net.Service();
    // The predicate runs after a full round, so it sees the state once each client has been
    // serviced, never halfway through the list.
    if (done()) return true;
    // The short sleep keeps the loop from using a whole core while it waits for packets.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A last check after the deadline catches a condition that came true during the final sleep.
  // With a timeout of 0 the loop body never runs, so this is the only check and no client is
  // serviced.
  return done();
}

inline void PumpFor(const std::vector<TestClient*>& clients, std::chrono::milliseconds duration) {
  // The predicate never holds, so the loop runs for the full duration, and the result, which can
  // only be false, is ignored.
  PumpUntil(
      clients, [] { return false; }, duration);
}

// The list is taken by value, so the caller's own is unchanged. The client must not be in it
// already, or it would be serviced twice per round.
inline std::vector<TestClient*> With(TestClient& c, std::vector<TestClient*> others) {
  others.push_back(&c);
  return others;
}

// Connects and waits for the master server, servicing `others` meanwhile.
inline void ConnectToMaster(TestClient& c, const ClientSettings& settings,
                            const std::vector<TestClient*>& others = {}) {
  // A failed ASSERT returns from this helper only; the calling test carries on with its next
  // statement unless it checks for a fatal failure itself.
  ASSERT_TRUE(c.Net.Connect(settings));
  // The other clients are pumped too, so their own traffic keeps moving while this one connects.
  ASSERT_TRUE(PumpUntil(With(c, others), [&] { return c.Net.State() == ClientState::ConnectedToMaster; }))
      << "never reached the master server: " << c.Net.LastErrorMessage();
}

// A loopback UDP port nobody listens on (the kernel's choice, released again).
inline std::uint16_t UnusedUdpPort() {
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The zeroed address leaves sin_port at 0, which asks bind to pick a free port; getsockname then
  // reads the choice back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  // The port comes back in network byte order and callers expect host order.
  return ntohs(address.sin_port);
}

// A server on loopback for one test.
class LoopbackTest : public ::testing::Test {
 protected:
  // A test that needs another configuration calls StartServer again. The assignment there destroys
  // the earlier server before the new one starts, so Port() has to be read afresh and not kept
  // from before.
  void SetUp() override { StartServer({}); }
  void StartServer(ServerConfig config) {
    server = std::make_unique<EmbeddedServer>();
    // A configuration without regions gets a single one, so tests that don't care about regions
    // need not name any.
    if (config.Regions.empty()) config.Regions = {"eu"};
    std::string error;
    ASSERT_TRUE(server->Start(config, &error)) << error;
  }
  std::uint16_t Port() const { return server->Port(); }

  // Connects a client and puts it in a room it created (or joins the named room).
  void CreateRoom(TestClient& c, const std::string& name, const RoomOptions& options,
                  const ClientSettings& settings, const std::vector<TestClient*>& others = {}) {
    ConnectToMaster(c, settings, others);
    ASSERT_TRUE(c.Net.CreateRoom(name, options));
    // A true result from CreateRoom is not taken as being in the room; that is waited for
    // separately, with the other clients still serviced.
    ASSERT_TRUE(PumpUntil(With(c, others), [&] { return c.Net.InRoom(); }));
  }
  void Join(TestClient& c, const std::string& name, const ClientSettings& settings,
            const std::vector<TestClient*>& others = {}) {
    ConnectToMaster(c, settings, others);
    ASSERT_TRUE(c.Net.JoinRoom(name));
    ASSERT_TRUE(PumpUntil(With(c, others), [&] { return c.Net.InRoom(); }));
  }

  std::unique_ptr<EmbeddedServer> server;
};

// A bare ENet peer that speaks whatever bytes a test hands it.
class RawPeer {
 public:
  // The host has no bind address and room for one peer, so it can only dial out. The two zeros
  // leave bandwidth unlimited in both directions.
  RawPeer(std::uint16_t port, std::uint32_t magic = CONNECT_MAGIC) {
    detail::EnsureEnet();
    host_ = enet_host_create(nullptr, 1, CHANNEL_COUNT, 0, 0);
    ENetAddress address{};
    detail::ResolveAddress("127.0.0.1", port, address);
    // This only starts the handshake, which completes while Connected() services the host. The
    // magic travels as ENet's connect data, so a test can pass a different value to see how the
    // server answers.
    peer_ = enet_host_connect(host_, &address, CHANNEL_COUNT, magic);
  }
  // Destroying the host resets its peer without notifying the other side, so the server is not
  // sent a disconnect.
  ~RawPeer() { enet_host_destroy(host_); }

  // Services for up to `timeout`, until connected / disconnected as asked.
  bool Connected(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    return Run(timeout, ENET_EVENT_TYPE_CONNECT);
  }
  // ENet hands out each event once. A disconnect already consumed by Connected() or Poll() is not
  // seen again here, and the call then waits out its timeout and returns false; DisconnectData
  // still holds the reason.
  bool Disconnected(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    return Run(timeout, ENET_EVENT_TYPE_DISCONNECT);
  }
  void Send(const Bytes& bytes, std::uint8_t channel = CHANNEL_CONTROL, bool reliable = true) {
    detail::Send(peer_, channel, bytes, reliable);
    // Flushing sends the packet now; otherwise it would wait in ENet's queue until the next
    // service call.
    enet_host_flush(host_);
  }
  // Receives whatever has arrived, without waiting.
  void Poll() { Run(std::chrono::milliseconds(0), ENET_EVENT_TYPE_NONE); }
  // Returns the first match in order of arrival. The pointer leads into Received, so it may dangle
  // once a later Run appends another packet.
  const Bytes* Find(MessageType type) const {
    for (const Bytes& p : Received)
      if (PeekType(p) == type) return &p;
    return nullptr;
  }
  bool Has(MessageType type) const { return Find(type) != nullptr; }
  std::vector<Bytes> Received;
  std::uint32_t DisconnectData = 0;

 private:
  // Services the host until the wanted event, a disconnect or the deadline. Being a do-while, it
  // makes one pass even with a zero timeout, which is what Poll relies on; Poll's
  // ENET_EVENT_TYPE_NONE never matches, because a positive service result comes with a real event.
  bool Run(std::chrono::milliseconds timeout, ENetEventType wanted) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    do {
      ENetEvent event;
      // Drains events back to back, waiting up to 5 ms for the next one, or not at all when
      // polling. The deadline is looked at only once this loop runs dry.
      while (enet_host_service(host_, &event, timeout.count() == 0 ? 0 : 5) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          // The bytes are copied out first, because the receiver owns the packet and has to
          // destroy it.
          Received.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
          enet_packet_destroy(event.packet);
        }
        // Stored before either return below, so the reason is kept whether or not the caller was
        // waiting for the disconnect.
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) DisconnectData = event.data;
        // Has to come before the next check, or waiting for a disconnect would report false when
        // it arrived.
        if (event.type == wanted) return true;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) return false;
      }
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

inline Bytes Hello(std::uint16_t version = PROTOCOL_VERSION, std::string appId = "lattice-test",
                   std::string appVersion = "v1") {
  HelloMsg hello{version, std::move(appId), std::move(appVersion), "raw", "raw", {}};
  return Encode(MessageType::Hello, hello);
}

}  // namespace relay::test
