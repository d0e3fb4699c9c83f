// Several relay processes over one room directory: tickets, placement, failures of nodes, masters and
// the directory itself.
#include <map>
#include <set>

#include "cluster_support.h"
#include "engine/net/cluster/ticket.h"
#include "relay_driver.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;
using cluster::JoinTicket;

// ---- Tickets ----------------------------------------------------------------------------------------

TEST(JoinTicketTest, OnlyAnIntactTicketForThisNodeInItsTimeIsAccepted) {
  const cluster::TicketKey key = TestKey();
  // Long enough to be a valid key, so the refusal comes from the mismatch and not from the length.
  const cluster::TicketKey otherKey = TestKey("another key of at least thirty-two bytes!");
  // Time is passed to DecodeTicket as a number, so the expiry case needs no waiting: the ticket
  // runs out at 1,001,000 and is presented at 1,001,001.
  const std::uint64_t now = 1'000'000;
  const JoinTicket ticket{"node-1", "app\nv1\neu", "room", "user", JoinKind::Joined, now + 1000, "id-1"};
  struct Case {
    const char* Name;
    std::function<Bytes()> Make;
    std::string Node;
    std::uint64_t At;
    std::int32_t Expected;
  };
  // Each refused row differs from the intact one in a single respect, so a failure points at the
  // check that let it through.
  const std::vector<Case> cases = {
      {"intact", [&] { return cluster::EncodeTicket(ticket, key); }, "node-1", now, ReturnCode::OK},
      {"one bit flipped",
       [&] {
         Bytes bytes = cluster::EncodeTicket(ticket, key);
         bytes[bytes.size() / 2] ^= 1;
         return bytes;
       },
       "node-1", now, ReturnCode::TICKET_INVALID},
      {"signed with another key", [&] { return cluster::EncodeTicket(ticket, otherKey); }, "node-1", now,
       ReturnCode::TICKET_INVALID},
      {"for another node", [&] { return cluster::EncodeTicket(ticket, key); }, "node-2", now,
       ReturnCode::TICKET_INVALID},
      {"expired", [&] { return cluster::EncodeTicket(ticket, key); }, "node-1", now + 1001,
       ReturnCode::TICKET_EXPIRED},
      {"truncated",
       [&] {
         Bytes bytes = cluster::EncodeTicket(ticket, key);
         bytes.resize(bytes.size() - 1);
         return bytes;
       },
       "node-1", now, ReturnCode::TICKET_INVALID},
      {"empty", [] { return Bytes{}; }, "node-1", now, ReturnCode::TICKET_INVALID},
  };
  for (const Case& c : cases) {
    // A fresh ticket per case, so fields decoded for an earlier row cannot satisfy the checks of a
    // later one.
    JoinTicket decoded;
    EXPECT_EQ(cluster::DecodeTicket(c.Make(), key, c.Node, c.At, decoded), c.Expected) << c.Name;
    if (c.Expected == ReturnCode::OK) {
      EXPECT_EQ(decoded.Room, "room");
      EXPECT_EQ(decoded.UserId, "user");
      EXPECT_EQ(decoded.Pool, ticket.Pool);
    }
  }
}

TEST(JoinTicketTest, KeysShorterThanTheMinimumAreRefusedWithoutShowingThem) {
  std::string error;
  // The input is 13 bytes with its newline, below the minimum whether or not a trailing newline is
  // counted.
  EXPECT_FALSE(cluster::TicketKey::FromBytes("short-secret\n", &error));
  EXPECT_NE(error.find("at least 32"), std::string::npos);
  // The message must state the rule without echoing the key, since errors tend to end up in logs.
  EXPECT_EQ(error.find("short-secret"), std::string::npos);
}

TEST(JoinTicketTest, TheLedgerAdmitsATicketOnce) {
  cluster::TicketLedger ledger;
  // The arguments are the ticket id, its expiry and the current time. The repeat at 1200 is still
  // before the expiry at 5000, so it is refused, while another id at the same moment is admitted.
  EXPECT_TRUE(ledger.Admit("a", 5000, 1000));
  EXPECT_FALSE(ledger.Admit("a", 5000, 1200));
  EXPECT_TRUE(ledger.Admit("b", 5000, 1200));
  // Expired entries are forgotten: the expiry check refuses those tickets anyway.
  EXPECT_TRUE(ledger.Admit("c", 9000, 6000));
  // At 6000 both "a" and "b", which expired at 5000, have been dropped, and only "c" remains.
  EXPECT_EQ(ledger.Size(), 1u);
}

TEST(RedisUrlTest, ParsesHostPortAndDatabase) {
  // A URL without a path selects database 0.
  const auto plain = cluster::ParseRedisUrl("redis://127.0.0.1:6379", nullptr);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Host, "127.0.0.1");
  EXPECT_EQ(plain->Port, 6379);
  EXPECT_EQ(plain->Database, 0);
  const auto db = cluster::ParseRedisUrl("redis://cache.internal:7000/3", nullptr);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->Database, 3);
  // In order: no scheme, no port, no host, port zero, a port above 65535, a database that is not a
  // number, and database 16, which is out of range.
  for (const char* bad : {"127.0.0.1:6379", "redis://host", "redis://:6379", "redis://h:0", "redis://h:70000",
                          "redis://h:1/x", "redis://h:1/16"})
    EXPECT_FALSE(cluster::ParseRedisUrl(bad, nullptr)) << bad;
}

// ---- A cluster --------------------------------------------------------------------------------------

bool InRoomOrFailed(TestClient& c) {
  // True on any outcome, so a wait on it ends as soon as a join is refused instead of running to
  // its timeout. Callers still have to assert InRoom afterwards.
  return c.Net.InRoom() || !c.Log.RandomFailures.empty() || !c.Log.JoinFailures.empty() ||
         !c.Log.CreateFailures.empty() || !c.Log.Disconnects.empty();
}

TEST_F(ClusterTest, ClientsOfEitherMasterMeetInTheSameRoom) {
  TestClient a, b, c;
  ConnectToMaster(a, MasterSettings(0, "alice"));
  ConnectToMaster(b, MasterSettings(1, "bob"), {&a});
  ASSERT_TRUE(a.Net.JoinRandomOrCreateRoom(Options(4)));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Net.InRoom(); }));
  EXPECT_EQ(a.Log.CreatedRooms, 1);
  EXPECT_EQ(a.Log.Connected, 1) << "the hand-over to the game node is not the application's business";
  PumpFor({&a, &b}, 300ms);  // the node lists the room
  ASSERT_TRUE(b.Net.JoinRandomOrCreateRoom(Options(4)));
  // b entering and a hearing about it arrive as separate messages to separate clients, so both are
  // waited for.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Net.InRoom() && a.Log.Entered.size() == 1; }));
  EXPECT_EQ(b.Net.CurrentRoom()->Name, a.Net.CurrentRoom()->Name);
  // The call may create a room when it finds none, so zero creations shows that the second master
  // found the room placed through the first.
  EXPECT_EQ(b.Log.CreatedRooms, 0);
  EXPECT_EQ(b.Net.CurrentRoom()->PlayerCount(), 2u);

  // By name, through the other master; then a room name is unique across the cluster.
  ConnectToMaster(c, MasterSettings(1, "carol"), {&a, &b});
  ASSERT_TRUE(c.Net.JoinRoom(a.Net.CurrentRoom()->Name));
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.Net.InRoom(); }));
  EXPECT_EQ(a.Net.CurrentRoom()->PlayerCount(), 3u);
  ASSERT_TRUE(c.Net.LeaveRoom());
  // Leaving takes c from the game node back to a master, and the create below needs that
  // connection.
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.Net.State() == ClientState::ConnectedToMaster; }));
  EXPECT_EQ(c.Log.LeftRooms, 1);
  // a and b are still inside, so the name is in use, and c asks through a different master than
  // the one a used.
  ASSERT_TRUE(c.Net.CreateRoom(a.Net.CurrentRoom()->Name, Options(4)));
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return !c.Log.CreateFailures.empty(); }));
  EXPECT_EQ(c.Log.CreateFailures[0].Code, ReturnCode::ROOM_NAME_TAKEN);
  // A refused create leaves the client where it was, ready for another request.
  EXPECT_EQ(c.Net.State(), ClientState::ConnectedToMaster);
}

TEST_F(ClusterTest, RandomJoinsFilterOnLobbyPropertiesAcrossMasters) {
  TestClient host, wrong, right;
  ConnectToMaster(host, MasterSettings(0, "host"));
  RoomOptions options = Options(4);
  options.CustomProperties = {{"mode", std::int32_t{1}}, {"secret", std::string("hidden")}};
  // Only "mode" is offered for matchmaking. "secret" stays an ordinary room property, so a filter
  // on it must not match even with the right value.
  options.LobbyProperties = {"mode"};
  ASSERT_TRUE(host.Net.CreateRoom("", options));
  ASSERT_TRUE(PumpUntil({&host}, [&] { return host.Net.InRoom(); }));
  ConnectToMaster(wrong, MasterSettings(1, "wrong"), {&host});
  ConnectToMaster(right, MasterSettings(1, "right"), {&host, &wrong});
  // Another value, and a property the room does not list for matchmaking: no match.
  for (const PropertyMap& expected :
       {PropertyMap{{"mode", std::int32_t{2}}}, PropertyMap{{"secret", std::string("hidden")}}}) {
    // Cleared each round, so the wait and the check of entry 0 see this round's failure and not
    // the previous one.
    wrong.Log.RandomFailures.clear();
    ASSERT_TRUE(wrong.Net.JoinRandomRoom(expected));
    ASSERT_TRUE(PumpUntil({&host, &wrong}, [&] { return !wrong.Log.RandomFailures.empty(); }));
    EXPECT_EQ(wrong.Log.RandomFailures[0].Code, ReturnCode::NO_MATCH_FOUND);
  }
  ASSERT_TRUE(right.Net.JoinRandomRoom({{"mode", std::int32_t{1}}}));
  ASSERT_TRUE(PumpUntil({&host, &right}, [&] { return right.Net.InRoom(); }));
  // The matching filter finds the host's room through the other master, which shows that the
  // refusals above came from the filter and not from an unlisted room.
  EXPECT_EQ(right.Net.CurrentRoom()->Name, host.Net.CurrentRoom()->Name);
}

TEST_F(ClusterTest, ConcurrentRandomJoinsNeverOverfillARoom) {
  constexpr std::size_t CLIENTS = 200;
  constexpr std::uint8_t ROOM_SIZE = 20;
  std::vector<std::unique_ptr<TestClient>> clients;
  std::vector<TestClient*> all;
  for (std::size_t i = 0; i < CLIENTS; ++i) {
    clients.push_back(std::make_unique<TestClient>());
    all.push_back(clients.back().get());
    // Clients alternate between the masters, 100 on each, so both place players into the same
    // rooms at the same time.
    ASSERT_TRUE(clients.back()->Net.Connect(MasterSettings(i % 2, "joiner-" + std::to_string(i))));
  }
  ASSERT_TRUE(PumpUntil(
      all,
      [&] {
        return std::all_of(all.begin(), all.end(),
                           [](TestClient* c) { return c->Net.State() == ClientState::ConnectedToMaster; });
      },
      20s));
  // Sent only after everyone is connected, so the requests arrive close together and compete for
  // the same free places.
  for (TestClient* c : all)
    ASSERT_TRUE(c->Net.JoinRandomOrCreateRoom(Options(ROOM_SIZE)));
  ASSERT_TRUE(PumpUntil(
      all,
      [&] { return std::all_of(all.begin(), all.end(), [](TestClient* c) { return InRoomOrFailed(*c); }); },
      30s));
  std::map<std::string, std::size_t> members;
  for (TestClient* c : all) {
    // InRoomOrFailed also ends the wait on a failure, so success is checked here, with the first
    // failure's message when there is one.
    ASSERT_TRUE(c->Net.InRoom()) << "a random join failed: "
                                 << (c->Log.RandomFailures.empty() ? "" : c->Log.RandomFailures[0].Message);
    ++members[c->Net.CurrentRoom()->Name];
  }
  // Gives late player updates time to arrive, so the counts below reflect the settled rooms.
  PumpFor(all, 300ms);
  for (const auto& [room, count] : members)
    EXPECT_LE(count, ROOM_SIZE) << room;
  // The tally above counts clients by room name; this checks what each client itself believes
  // about its room.
  for (TestClient* c : all)
    EXPECT_LE(c->Net.CurrentRoom()->PlayerCount(), ROOM_SIZE);
  // Joins fill rooms rather than scatter over new ones.
  EXPECT_LE(members.size(), CLIENTS / ROOM_SIZE + 4);
}

TEST_F(ClusterTest, AKilledGameNodesRoomsLeaveTheDirectoryAndItsPlayersAreTold) {
  // One node only, so the room is certainly there.
  nodes[1]->Shutdown();
  // Shut down rather than killed, because a killed node withdraws nothing and placements could
  // still be sent to it.
  nodes[2]->Shutdown();
  TestClient a;
  ConnectToMaster(a, MasterSettings(0, "alice"));
  ASSERT_TRUE(a.Net.CreateRoom("doomed", Options(4)));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Net.InRoom(); }));
  // The room must be seen in the directory first, or the later wait for zero would succeed without
  // anything having been removed.
  ASSERT_TRUE(PumpUntil({&a}, [&] { return ListedRooms() == 1; }));
  TestClient b;
  // b is connected before the kill, so its join can go out while the dead node's room is still
  // listed.
  ConnectToMaster(b, MasterSettings(1, "bob"), {&a});
  nodes[0]->Kill();
  const auto killed = std::chrono::steady_clock::now();
  // Sent to the dead node while its room is still listed: the join fails, and b is back on a master.
  ASSERT_TRUE(b.Net.JoinRoom("doomed"));
  ASSERT_TRUE(PumpUntil(
      {&a, &b}, [&] { return ListedRooms() == 0; }, 5s));
  // The node's 1500 ms TTL plus 1000 ms of slack gives 2500 ms. The wait above allows 5 s, so a
  // slow removal is reported here with its measured time.
  EXPECT_LE(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(NODE_TTL_MS + 1000));
  ASSERT_TRUE(PumpUntil(
      {&a, &b}, [&] { return !a.Log.Disconnects.empty() && !b.Log.JoinFailures.empty(); }, 8s));
  // A killed node says no goodbye, so a player inside learns of it only through its own timeout.
  EXPECT_EQ(a.Log.Disconnects[0], DisconnectCause::ServerTimeout);
  EXPECT_EQ(b.Log.JoinFailures[0].Code, ReturnCode::GAME_NODE_UNREACHABLE);
  // For b the dead node is a failed join and not a lost connection; the application must not see a
  // disconnect.
  EXPECT_TRUE(b.Log.Disconnects.empty());
  ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Net.State() == ClientState::ConnectedToMaster; }));
  // With no node left, a placement fails with its own code.
  ASSERT_TRUE(a.Net.ReconnectToMaster());
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Net.State() == ClientState::ConnectedToMaster; }));
  ASSERT_TRUE(a.Net.CreateRoom("", Options(4)));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return !a.Log.CreateFailures.empty(); }));
  EXPECT_EQ(a.Log.CreateFailures[0].Code, ReturnCode::NO_GAME_NODE);
}

TEST_F(ClusterTest, AKilledMastersClientsReconnectThroughTheOther) {
  TestClient lobby, player;
  ConnectToMaster(lobby, MasterSettings(0, "waiting"));
  ConnectToMaster(player, MasterSettings(0, "playing"), {&lobby});
  ASSERT_TRUE(player.Net.CreateRoom("kept", [] {
    RoomOptions options = Options(4);
    // The player's place has to outlast its disconnect for the rejoin at the end of the test to
    // find it.
    options.PlayerTtlMs = 10000;
    return options;
  }()));
  ASSERT_TRUE(PumpUntil({&lobby, &player}, [&] { return player.Net.InRoom(); }));
  masters[0]->Kill();
  // The player in a room is on its game node and does not notice; the one in the lobby does.
  ASSERT_TRUE(PumpUntil(
      {&lobby, &player}, [&] { return !lobby.Log.Disconnects.empty(); }, 6s));
  // Checked once the lobby client has noticed the loss, so the player has lived through the same
  // outage.
  EXPECT_TRUE(player.Net.InRoom());
  // The settings name the other master as fallback, which is the only one left to answer.
  ASSERT_TRUE(lobby.Net.ReconnectToMaster());
  ASSERT_TRUE(PumpUntil(
      {&lobby, &player}, [&] { return lobby.Net.State() == ClientState::ConnectedToMaster; }, 5s));
  // The surviving master finds a room that was placed through the dead one, because the room is
  // listed in the shared directory.
  ASSERT_TRUE(lobby.Net.JoinRoom("kept"));
  ASSERT_TRUE(PumpUntil({&lobby, &player}, [&] { return lobby.Net.InRoom(); }));

  // A player that lost its connection rejoins through the surviving master.
  player.Net.Disconnect();
  ASSERT_TRUE(PumpUntil({&lobby, &player}, [&] { return player.Net.State() == ClientState::Disconnected; }));
  // Waits until the room has registered the departure, so the rejoin does not race with the old
  // connection.
  ASSERT_TRUE(PumpUntil({&lobby, &player}, [&] { return lobby.Log.Left.size() == 1; }));
  ASSERT_TRUE(player.Net.ReconnectAndRejoin());
  // Its first master is the dead one: the connection attempt fails over to the other by itself.
  ASSERT_TRUE(PumpUntil(
      {&lobby, &player},
      [&] {
        // One disconnect is allowed for the deliberate one above; a second means that the
        // reconnect itself failed.
        return player.Net.InRoom() || player.Log.Disconnects.size() > 1 || !player.Log.JoinFailures.empty();
      },
      12s));
  ASSERT_TRUE(player.Net.InRoom());
  EXPECT_EQ(player.Net.CurrentRoom()->Name, "kept");
}

// A raw peer speaks to a game node directly, with whatever ticket a test gives it.
class TicketAtTheNodeTest : public ClusterTest {
 protected:
  // Says hello as `user`, presents `ticket` (none when empty) and asks to join `room`; returns the code.
  std::int32_t Attempt(const Bytes& ticket, const std::string& user, const std::string& room,
                       MessageType op = MessageType::JoinRoom) {
    // Each attempt opens a new connection to nodes[0], so nothing from an earlier attempt carries
    // over, and no master takes part.
    RawPeer peer(nodes[0]->Port());
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not compile
    // in a function that returns a code.
    EXPECT_TRUE(peer.Connected());
    // The application and version here must agree with the pool written into the ticket,
    // "lattice-test\nv1\neu", or an otherwise good ticket would not fit this client.
    HelloMsg hello{PROTOCOL_VERSION, "lattice-test", "v1", user, "raw", {}};
    // The order is hello, ticket, operation, so the node knows the user before it sees the ticket
    // and has the ticket before it is asked for a room.
    peer.Send(Encode(MessageType::Hello, hello));
    if (!ticket.empty()) {
      PresentTicketMsg present{ticket};
      peer.Send(Encode(MessageType::PresentTicket, present));
    }
    if (op == MessageType::JoinRoom) {
      JoinRoomMsg join{room};
      peer.Send(Encode(MessageType::JoinRoom, join));
    } else {
      CreateRoomMsg create{room, Options(4)};
      peer.Send(Encode(MessageType::CreateRoom, create));
    }
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < until) {
      peer.Poll();
      // A successful create is also answered with JoinedRoom, so one check serves both operations.
      if (peer.Has(MessageType::JoinedRoom)) return ReturnCode::OK;
      if (const Bytes* failed = peer.Find(MessageType::OperationFailed)) {
        OperationFailedMsg m;
        Decode(*failed, m);
        return m.Code;
      }
      std::this_thread::sleep_for(1ms);
    }
    // The node gave neither answer within two seconds.
    return -1;
  }
  Bytes Ticket(const std::string& room, const std::string& user, std::int64_t lifetimeMs,
               JoinKind kind = JoinKind::Created, const std::string& id = cluster::NewTicketId()) {
    // The expiry is computed in signed arithmetic, so a negative lifetime works: -1000 gives a
    // ticket that ran out one second ago. The id is new on each call unless a test sets it, so
    // tickets do not collide as reuses.
    const JoinTicket ticket{
        "node-1", "lattice-test\nv1\neu",
        room,     user,
        kind,     static_cast<std::uint64_t>(static_cast<std::int64_t>(cluster::WallClockMs()) + lifetimeMs),
        id};
    return cluster::EncodeTicket(ticket, TestKey());
  }
};

TEST_F(TicketAtTheNodeTest, MissingForgedExpiredAndReusedTicketsAreRefused) {
  EXPECT_EQ(Attempt({}, "u1", "r"), ReturnCode::TICKET_MISSING);
  Bytes forged = Ticket("r", "u1", 10000);
  // One flipped bit in the encoded bytes; the contents were otherwise valid for this user and
  // room.
  forged[5] ^= 0x20;
  EXPECT_EQ(Attempt(forged, "u1", "r", MessageType::CreateRoom), ReturnCode::TICKET_INVALID);
  // Every field fits the request, so only the signing key can cause the refusal.
  const JoinTicket wrongKey{"node-1",          "lattice-test\nv1\neu",         "r", "u1",
                            JoinKind::Created, cluster::WallClockMs() + 10000, "k"};
  EXPECT_EQ(Attempt(cluster::EncodeTicket(wrongKey, TestKey("a key nobody in this cluster shares, 32+")),
                    "u1", "r", MessageType::CreateRoom),
            ReturnCode::TICKET_INVALID);
  EXPECT_EQ(Attempt(Ticket("r", "u1", -1000), "u1", "r", MessageType::CreateRoom),
            ReturnCode::TICKET_EXPIRED);
  // Properly signed, but issued to another user: a ticket cannot be passed on.
  EXPECT_EQ(Attempt(Ticket("r", "someone-else", 10000), "u1", "r", MessageType::CreateRoom),
            ReturnCode::TICKET_INVALID);
  // Properly signed for this user, but for a different room than the one requested.
  EXPECT_EQ(Attempt(Ticket("other-room", "u1", 10000), "u1", "r", MessageType::CreateRoom),
            ReturnCode::TICKET_INVALID);
  // The same bytes are presented twice. The first use creates the room, and the second is refused
  // although signature, user, room and time still fit.
  const Bytes good = Ticket("r", "u1", 10000, JoinKind::Created, "once");
  EXPECT_EQ(Attempt(good, "u1", "r", MessageType::CreateRoom), ReturnCode::OK);
  EXPECT_EQ(Attempt(good, "u1", "r", MessageType::CreateRoom), ReturnCode::TICKET_REUSED);
  // Seven refusals: missing, altered, wrong key, expired, wrong user, wrong room and reused. The
  // one accepted ticket adds nothing.
  EXPECT_NE(nodes[0]->Prometheus().find("relay_ticket_refusals_total 7"), std::string::npos)
      << nodes[0]->Prometheus();
}

TEST_F(ClusterTest, RunningMatchesOutliveADirectoryOutageAndPlacementsRecover) {
  Member first, second;
  std::vector<Member*> members = {&first, &second};
  ConnectToMaster(first.Client, MasterSettings(0, "m1"));
  ConnectToMaster(second.Client, MasterSettings(1, "m2"), {&first.Client});
  ASSERT_TRUE(first.Client.Net.CreateRoom("match", Options(2, true)));
  ASSERT_TRUE(DriveUntil(
      members, [&] { return first.Client.Net.InRoom(); }, 3s));
  ASSERT_TRUE(second.Client.Net.JoinRoom("match"));
  ASSERT_TRUE(DriveUntil(
      members, [&] { return second.Client.Net.InRoom(); }, 3s));
  SessionParams params;
  params.PlayerCount = 2;
  // Both members ask for the session with the same parameters, and the test goes on only when both
  // relays report that they are running.
  for (Member* m : members)
    m->Client.Net.Relay().StartSession(params);
  ASSERT_TRUE(DriveUntil(
      members, [&] { return first.Client.Net.Relay().Running() && second.Client.Net.Relay().Running(); },
      5s));

  redis.Stop();
  // Taken just after the directory is gone, so the difference below counts only ticks that arrived
  // during the outage.
  const std::size_t ticksBefore = first.Client.Log.Ticks.size();
  TestClient late;
  ConnectToMaster(late, MasterSettings(0, "late"), {&first.Client, &second.Client});
  ASSERT_TRUE(late.Net.JoinRandomOrCreateRoom(Options(4)));
  ASSERT_TRUE(DriveUntil(
      members,
      [&] {
        // late is not among the driven members, so the condition services it by hand; otherwise
        // its reply would never be read.
        late.Net.Service();
        return !late.Log.RandomFailures.empty();
      },
      3s));
  EXPECT_EQ(late.Log.RandomFailures[0].Code, ReturnCode::DIRECTORY_UNAVAILABLE);
  // The master stays usable without its directory: only the placement fails, not the connection.
  EXPECT_EQ(late.Net.State(), ClientState::ConnectedToMaster);
  // Ten seconds without the directory: the match goes on at its tick rate.
  DriveUntil(
      members,
      [&] {
        late.Net.Service();
        // Never satisfied on purpose, so the members are driven for the full ten seconds; the
        // result is ignored for that reason.
        return false;
      },
      10s);
  // 500 ticks in ten seconds means the match kept up at least 50 per second.
  EXPECT_GE(first.Client.Log.Ticks.size() - ticksBefore, 500u);
  EXPECT_TRUE(first.Client.Log.Disconnects.empty());
  EXPECT_TRUE(second.Client.Net.Relay().Running());

  // Redis comes back on the same port but empty, since nothing was saved. The listed room below
  // can therefore only come from a node publishing it again.
  ASSERT_TRUE(redis.Start());
  // The nodes publish their rooms again, and placements work.
  ASSERT_TRUE(DriveUntil(
      members,
      [&] {
        late.Net.Service();
        return ListedRooms() == 1;
      },
      5s));
  ASSERT_TRUE(late.Net.JoinRandomOrCreateRoom(Options(4)));
  ASSERT_TRUE(DriveUntil(
      members,
      [&] {
        late.Net.Service();
        // The failure from the outage is still in the log, so only a second entry counts as a new
        // one.
        return late.Net.InRoom() || late.Log.RandomFailures.size() > 1;
      },
      5s));
  EXPECT_TRUE(late.Net.InRoom());
  // Checks only that the metric is exported, not its value.
  EXPECT_NE(masters[0]->Prometheus().find("relay_directory_errors_total"), std::string::npos);
  // The outage and the recovery must not have made the running simulations diverge.
  EXPECT_TRUE(first.Client.Log.Desyncs.empty());
}

}  // namespace
}  // namespace relay::test
