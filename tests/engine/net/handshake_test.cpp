// Hostile and broken peers: bad handshakes, malformed, oversized and flooding messages. Each is
// refused or dropped, and the rooms of everyone else carry on.
#include <gtest/gtest.h>

#include "net_test_support.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;

// Plays misbehaving peers and checks how the server ends each connection. RawPeer sends exactly
// the bytes it is given, and the table-driven tests use a new one per case: send, wait for the
// disconnection, then compare the expected cause with the refusal found by RefusalIn or with the
// disconnect data. Where harm to others is the question, ordinary clients hold a room during the
// attempt, and the test ends by showing that the server still answers them or a newcomer.
std::optional<RefusedMsg> RefusalIn(const std::vector<Bytes>& packets) {
  for (const Bytes& p : packets) {
    RefusedMsg refused;
    if (PeekType(p) == MessageType::Refused && Decode(p, refused)) return refused;
  }
  return std::nullopt;
}

class Handshake : public LoopbackTest {
 protected:
  // The short limit lets the silent case finish quickly, but it holds for well-behaved peers too:
  // each must send its hello within 300 ms.
  void SetUp() override { StartServer({.AppId = "lattice-test", .HelloTimeoutMs = 300}); }
};

TEST_F(Handshake, BadHellosAreRefusedWithAClearReason) {
  Bytes garbage = {static_cast<std::uint8_t>(MessageType::Hello), 1, 0, 0xff, 0xff, 1};
  struct Case {
    const char* Name;
    Bytes Packet;
    std::int32_t Code;
    const char* ReasonPart;
  };
  // The text expected in the first case spells out a version number, so it has to change along
  // with PROTOCOL_VERSION.
  const Case cases[] = {
      {"protocol version", Hello(PROTOCOL_VERSION + 1), ReturnCode::PROTOCOL_MISMATCH, "protocol version 2"},
      {"app id", Hello(PROTOCOL_VERSION, "other-game"), ReturnCode::APP_ID_MISMATCH, "other-game"},
      {"empty app version", Hello(PROTOCOL_VERSION, "lattice-test", ""), ReturnCode::BAD_HELLO,
       "app version"},
      {"malformed", garbage, ReturnCode::BAD_HELLO, "malformed"},
  };
  for (const Case& c : cases) {
    RawPeer peer(Port());
    ASSERT_TRUE(peer.Connected()) << c.Name;
    peer.Send(c.Packet);
    // Waiting for the disconnection first means that Received is complete when it is searched for
    // the refusal.
    ASSERT_TRUE(peer.Disconnected()) << c.Name;
    const auto refusal = RefusalIn(peer.Received);
    ASSERT_TRUE(refusal.has_value()) << c.Name;
    EXPECT_EQ(refusal->Code, c.Code) << c.Name;
    EXPECT_NE(refusal->Message.find(c.ReasonPart), std::string::npos) << c.Name << ": " << refusal->Message;
    EXPECT_EQ(peer.DisconnectData, static_cast<std::uint32_t>(DisconnectCause::HandshakeRefused)) << c.Name;
  }
}

TEST_F(Handshake, TheClientReportsARefusalAsHandshakeRefusedWithTheReason) {
  TestClient c;
  ClientSettings settings = Settings(Port());
  settings.AppId = "other-game";
  ASSERT_TRUE(c.Net.Connect(settings));
  ASSERT_TRUE(PumpUntil({&c}, [&] { return !c.Log.Disconnects.empty(); }));
  EXPECT_EQ(c.Log.Disconnects[0], DisconnectCause::HandshakeRefused);
  EXPECT_NE(c.Net.LastErrorMessage().find("other-game"), std::string::npos);
}

TEST_F(Handshake, PeersThatDoNotSpeakTheProtocolAreDropped) {
  struct Case {
    const char* Name;
    std::uint32_t Magic;
    std::optional<Bytes> First;  // nothing: stay silent
  };
  JoinRoomMsg join{"x"};
  // Bytes{0} is a packet of one zero byte, not an empty one. The case without a packet relies on
  // the fixture's hello time limit.
  const Case cases[] = {
      {"wrong connect magic", 0x12345678, std::nullopt},
      {"no hello in time", CONNECT_MAGIC, std::nullopt},
      {"operation before hello", CONNECT_MAGIC, Encode(MessageType::JoinRoom, join)},
      {"empty packet type", CONNECT_MAGIC, Bytes{0}},
  };
  for (const Case& c : cases) {
    RawPeer peer(Port(), c.Magic);
    peer.Connected(500ms);  // a refused magic may already be disconnected
    if (c.First) peer.Send(*c.First);
    EXPECT_TRUE(peer.Disconnected()) << c.Name;
  }
}

TEST_F(Handshake, MalformedOversizedAndFloodingPeersAreDroppedWithoutHarmingOtherRooms) {
  // A healthy room elsewhere on the server.
  TestClient a, b;
  CreateRoom(a, "healthy", Options(), Settings(Port()));
  Join(b, "healthy", Settings(Port()));

  // Exactly at the limit, so it still encodes; the length is then raised by hand.
  RaiseEventMsg huge{1, EventReceivers::All, true, Bytes(MAX_EVENT_PAYLOAD_BYTES, 7)};
  Bytes oversizedEvent = Encode(MessageType::RaiseEvent, huge);
  // Declares one byte more payload than allowed: refused while decoding, before anything is kept.
  oversizedEvent[4] = static_cast<std::uint8_t>((MAX_EVENT_PAYLOAD_BYTES + 1) & 0xff);
  // The length sits in bytes 4 and 5, low byte first: a length of 0x1001 would be stored as 0x01,
  // 0x10.
  oversizedEvent[5] = static_cast<std::uint8_t>((MAX_EVENT_PAYLOAD_BYTES + 1) >> 8);
  // Adds the byte that the new length promises, so the packet is consistent and breaks only the
  // size limit.
  oversizedEvent.push_back(7);
  Bytes unknownType = {200, 1, 2, 3};
  CreateRoomMsg create;
  Bytes truncatedOp = Encode(MessageType::CreateRoom, create);
  truncatedOp.pop_back();
  struct Case {
    const char* Name;
    std::vector<Bytes> Packets;
    DisconnectCause Cause;
  };
  PingMsg ping;
  // Each ping is valid by itself; only their number is the offence.
  std::vector<Bytes> flood(400, Encode(MessageType::Ping, ping));
  const Case cases[] = {
      {"oversized event", {oversizedEvent}, DisconnectCause::ProtocolError},
      {"unknown type", {unknownType}, DisconnectCause::ProtocolError},
      {"truncated operation", {truncatedOp}, DisconnectCause::ProtocolError},
      {"flood", flood, DisconnectCause::Flooding},
  };
  for (const Case& c : cases) {
    RawPeer peer(Port());
    ASSERT_TRUE(peer.Connected()) << c.Name;
    // A valid hello and region come first, so the disconnection is caused by the case's packets
    // and not by the handshake.
    peer.Send(Hello());
    RegionMsg region{"eu"};
    peer.Send(Encode(MessageType::SelectRegion, region));
    for (const Bytes& packet : c.Packets)
      peer.Send(packet);
    ASSERT_TRUE(peer.Disconnected()) << c.Name;
    EXPECT_EQ(peer.DisconnectData, static_cast<std::uint32_t>(c.Cause)) << c.Name;
  }
  // The healthy room still works.
  a.Log.Events.clear();
  ASSERT_TRUE(b.Net.RaiseEvent(5, {9}, EventReceivers::Others));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Log.Events.size() == 1; }));
  EXPECT_TRUE(a.Log.Disconnects.empty());
  EXPECT_GE(server->Metrics().DroppedPeers.load(), 4u);
}

TEST_F(Handshake, APacketBeyondTheLargestAllowedIsNeverDelivered) {
  TestClient a;
  CreateRoom(a, "big", Options(), Settings(Port()));
  RawPeer peer(Port());
  ASSERT_TRUE(peer.Connected());
  peer.Send(Hello());
  // Filling with the type value makes the first byte a valid message type, leaving size as the
  // reason to refuse it.
  peer.Send(Bytes(MAX_PACKET_BYTES + 4096, static_cast<std::uint8_t>(MessageType::RaiseEvent)));
  // ENet refuses to reassemble it: nothing reaches the room, and the server stays up.
  PumpFor({&a}, 500ms);
  EXPECT_TRUE(a.Log.Events.empty());
  TestClient late;
  ConnectToMaster(late, Settings(Port()));
}

}  // namespace
}  // namespace relay::test
