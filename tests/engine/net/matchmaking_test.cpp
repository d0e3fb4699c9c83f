// Matchmaking over loopback: pools, random join, private rooms, properties, events, master client,
// full rooms and rejoin.
#include <gtest/gtest.h>

#include "net_test_support.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;

// Tests that need other server options call StartServer first and read Port() afterwards, so that
// their settings point at the new server.
class Matchmaking : public LoopbackTest {};

TEST_F(Matchmaking, HandshakeReachesTheMasterServerWithARegion) {
  TestClient c;
  ConnectToMaster(c, Settings(Port()));
  EXPECT_EQ(c.Log.Connected, 1);
  // ASSERT rather than EXPECT, because the next line indexes the vector. The same guard is used
  // throughout these tests.
  ASSERT_EQ(c.Log.MasterRegions.size(), 1u);
  EXPECT_EQ(c.Log.MasterRegions[0], "eu");
  EXPECT_FALSE(c.Net.UserId().empty()) << "the server assigns a user id when none is given";
}

TEST_F(Matchmaking, BestRegionIsChosenByMeasuredRoundTrip) {
  StartServer({.Regions = {"eu", "us", "asia"}});
  TestClient c;
  ConnectToMaster(c, Settings(Port()));
  EXPECT_EQ(c.Net.RegionPings().size(), 3u) << "every served region was measured";
  EXPECT_EQ(c.Net.Regions().size(), 3u);

  TestClient fixed;
  ClientSettings settings = Settings(Port());
  // A fixed region is taken as given, so the result does not depend on which region answers
  // fastest.
  settings.FixedRegion = "us";
  ConnectToMaster(fixed, settings);
  EXPECT_EQ(fixed.Net.Region(), "us");

  TestClient unknown;
  settings.FixedRegion = "mars";
  // Connect still returns true for a region that is not served. The refusal comes later, as a
  // disconnect with an error text naming the region.
  ASSERT_TRUE(unknown.Net.Connect(settings));
  ASSERT_TRUE(PumpUntil({&unknown}, [&] { return !unknown.Log.Disconnects.empty(); }));
  EXPECT_NE(unknown.Net.LastErrorMessage().find("mars"), std::string::npos);
}

TEST_F(Matchmaking, RandomJoinFindsTheOpenRoomAndCreatesWhenThereIsNone) {
  TestClient first, second;
  ConnectToMaster(first, Settings(Port()));
  // The return value says only that the request was accepted. The outcome reaches the listener's
  // log while the client is pumped, hence the wait after each operation.
  ASSERT_TRUE(first.Net.JoinRandomRoom());
  ASSERT_TRUE(PumpUntil({&first}, [&] { return !first.Log.RandomFailures.empty(); }));
  EXPECT_EQ(first.Log.RandomFailures[0].Code, ReturnCode::NO_MATCH_FOUND);

  // The same call is made by both clients: with no room open it creates one for the first, and the
  // second then lands in that room.
  ASSERT_TRUE(first.Net.JoinRandomOrCreateRoom(Options(20)));
  ASSERT_TRUE(PumpUntil({&first}, [&] { return first.Net.InRoom(); }));
  EXPECT_EQ(first.Log.CreatedRooms, 1);
  EXPECT_TRUE(first.Net.IsMasterClient());

  ConnectToMaster(second, Settings(Port()));
  ASSERT_TRUE(second.Net.JoinRandomOrCreateRoom(Options(20)));
  // Both clients are pumped and both sides awaited: the second being in the room does not mean the
  // first has already heard of it.
  ASSERT_TRUE(
      PumpUntil({&first, &second}, [&] { return second.Net.InRoom() && !first.Log.Entered.empty(); }));
  // Zero created rooms shows that the second client joined. The matching name and the count of 2
  // confirm it is the same room.
  EXPECT_EQ(second.Log.CreatedRooms, 0);
  EXPECT_EQ(second.Net.CurrentRoom()->Name, first.Net.CurrentRoom()->Name);
  EXPECT_EQ(second.Net.CurrentRoom()->PlayerCount(), 2u);
  EXPECT_FALSE(second.Net.IsMasterClient());
}

TEST_F(Matchmaking, AppVersionsAndRegionsArePoolsThatNeverMeet) {
  struct Case {
    const char* Name;
    std::string AppVersion;
    std::string Region;
  };
  StartServer({.Regions = {"eu", "us"}});  // a fresh server with two regions
  TestClient hostEu;
  ClientSettings euSettings = Settings(Port(), "build-A");
  euSettings.FixedRegion = "eu";
  CreateRoom(hostEu, "shared-name", Options(), euSettings);
  // Each case differs from the host in one respect, so version and region are each shown to
  // separate pools without help from the other.
  const Case cases[] = {{"other app version", "build-B", "eu"}, {"other region", "build-A", "us"}};
  for (const Case& c : cases) {
    TestClient other;
    ClientSettings settings = Settings(Port(), c.AppVersion);
    settings.FixedRegion = c.Region;
    ConnectToMaster(other, settings);
    ASSERT_TRUE(other.Net.JoinRandomRoom());
    ASSERT_TRUE(PumpUntil({&other, &hostEu}, [&] { return !other.Log.RandomFailures.empty(); })) << c.Name;
    EXPECT_EQ(other.Log.RandomFailures[0].Code, ReturnCode::NO_MATCH_FOUND) << c.Name;
    // Even by name the room of another pool does not exist, and the same name is free there.
    ASSERT_TRUE(other.Net.JoinRoom("shared-name"));
    ASSERT_TRUE(PumpUntil({&other, &hostEu}, [&] { return !other.Log.JoinFailures.empty(); })) << c.Name;
    EXPECT_EQ(other.Log.JoinFailures[0].Code, ReturnCode::ROOM_NOT_FOUND) << c.Name;
    ASSERT_TRUE(other.Net.CreateRoom("shared-name", Options()));
    ASSERT_TRUE(PumpUntil({&other, &hostEu}, [&] { return other.Net.InRoom(); })) << c.Name;
  }
}

TEST_F(Matchmaking, HiddenAndClosedRoomsAreNotFoundByRandomJoin) {
  TestClient priv, closed, seeker;
  RoomOptions hidden = Options(20);
  hidden.Visible = false;
  CreateRoom(priv, "private", hidden, Settings(Port()));
  CreateRoom(closed, "closed", Options(20), Settings(Port()));
  ASSERT_TRUE(closed.Net.SetRoomOpen(false));
  // Waits until the closed state has come back to the client that asked for it, since a search
  // made earlier could still find the room open.
  PumpUntil({&closed}, [&] { return !closed.Net.CurrentRoom()->Open; });

  ConnectToMaster(seeker, Settings(Port()));
  ASSERT_TRUE(seeker.Net.JoinRandomRoom());
  ASSERT_TRUE(PumpUntil({&seeker}, [&] { return !seeker.Log.RandomFailures.empty(); }));
  EXPECT_EQ(seeker.Log.RandomFailures[0].Code, ReturnCode::NO_MATCH_FOUND);
  // A hidden room can still be joined by name; a closed one cannot.
  ASSERT_TRUE(seeker.Net.JoinRoom("closed"));
  ASSERT_TRUE(PumpUntil({&seeker}, [&] { return !seeker.Log.JoinFailures.empty(); }));
  EXPECT_EQ(seeker.Log.JoinFailures[0].Code, ReturnCode::ROOM_CLOSED);
  // The two refusals before this left the seeker connected, so it can go on to join without
  // reconnecting.
  ASSERT_TRUE(seeker.Net.JoinRoom("private"));
  ASSERT_TRUE(PumpUntil({&seeker}, [&] { return seeker.Net.InRoom(); }));
}

TEST_F(Matchmaking, RandomJoinFiltersOnLobbyListedProperties) {
  TestClient host, seeker;
  RoomOptions options = Options(20);
  // Both properties belong to the room, but MODE alone is listed for the lobby. A filter on SECRET
  // = 7 therefore finds nothing, although the value is right.
  options.CustomProperties = {{"MODE", std::int32_t{2}}, {"SECRET", std::int32_t{7}}};
  options.LobbyProperties = {"MODE"};
  CreateRoom(host, "mode-2", options, Settings(Port()));
  ConnectToMaster(seeker, Settings(Port()));
  struct Case {
    PropertyMap Expected;
    bool Finds;
  };
  // The case that finds the room must stay last: once the seeker is in a room, InRoom() would
  // remain true for any case after it.
  const Case cases[] = {{{{"MODE", std::int32_t{3}}}, false},
                        {{{"SECRET", std::int32_t{7}}}, false},  // not listed in the lobby
                        {{{"MODE", std::int32_t{2}}}, true}};
  for (const Case& c : cases) {
    // Without this the wait below would end at once on the failure left by the previous case.
    seeker.Log.RandomFailures.clear();
    ASSERT_TRUE(seeker.Net.JoinRandomRoom(c.Expected));
    ASSERT_TRUE(
        PumpUntil({&seeker}, [&] { return seeker.Net.InRoom() || !seeker.Log.RandomFailures.empty(); }));
    EXPECT_EQ(seeker.Net.InRoom(), c.Finds) << DescribeProperties(c.Expected);
  }
}

TEST_F(Matchmaking, PropertiesAndEventsReachTheRightReceivers) {
  TestClient a, b, c;
  CreateRoom(a, "party", Options(), Settings(Port()));
  Join(b, "party", Settings(Port()));
  Join(c, "party", Settings(Port()));
  std::vector<TestClient*> all{&a, &b, &c};
  // Everybody must be present before the event is raised. The host sees two players enter, and b,
  // who joined second, sees one.
  PumpUntil(all, [&] { return a.Log.Entered.size() == 2 && b.Log.Entered.size() == 1; });

  // The start sequence: a property, then an event to all; every receiver holds the property first.
  struct SeedAtEvent : ClientListener {
    explicit SeedAtEvent(Client& client) : Net(client) {}
    Client& Net;
    // Stays empty if the event never came or the property was not there yet, and either fails the
    // comparison with 42.
    std::optional<std::int32_t> Seed;
    void OnEvent(std::uint8_t code, std::int32_t, const Bytes&) override {
      if (code == 110) Seed = GetInt32(Net.CurrentRoom()->Properties, "SEED");
    }
  };
  // The client is given a raw pointer, so each listener lives in its own allocation and keeps its
  // address while the vector grows.
  std::vector<std::unique_ptr<SeedAtEvent>> checks;
  for (TestClient* t : all) {
    checks.push_back(std::make_unique<SeedAtEvent>(t->Net));
    t->Net.AddListener(checks.back().get());
  }
  // The property is set before the event is raised, and this is the order each receiver must
  // observe.
  ASSERT_TRUE(a.Net.SetRoomProperties({{"SEED", std::int32_t{42}}, {"MAP-GUID1", std::int64_t{-9}}}));
  ASSERT_TRUE(a.Net.RaiseEvent(110, {}, EventReceivers::All));
  // EventReceivers::All includes the sender, so a waits for its own event too.
  ASSERT_TRUE(PumpUntil(
      all, [&] { return a.Log.Events.size() == 1 && b.Log.Events.size() == 1 && c.Log.Events.size() == 1; }));
  for (TestClient* t : all) {
    EXPECT_EQ(GetInt32(t->Net.CurrentRoom()->Properties, "SEED"), 42);
    EXPECT_EQ(GetInt64(t->Net.CurrentRoom()->Properties, "MAP-GUID1"), -9);
    EXPECT_EQ(t->Log.Events[0].Code, 110);
    EXPECT_EQ(t->Log.Events[0].Sender, a.Net.LocalActor());
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(checks[i]->Seed, 42) << "client " << i << " got the start event before the seed";
    // The listeners were declared after the clients and are destroyed first, so they are taken off
    // before that happens.
    all[i]->Net.RemoveListener(checks[i].get());
  }

  // Receivers: others, then the master client only.
  ASSERT_TRUE(b.Net.RaiseEvent(7, {1, 2, 3}, EventReceivers::Others));
  ASSERT_TRUE(c.Net.RaiseEvent(8, {}, EventReceivers::MasterClient));
  // A fixed time instead of a condition, because the test must also show that some clients receive
  // nothing. Counting the start event, a gets 1 + 1 + 1 = 3, b stays at 1 and c gets 1 + 1 = 2.
  PumpFor(all, 200ms);
  EXPECT_EQ(a.Log.Events.size(), 3u);
  EXPECT_EQ(b.Log.Events.size(), 1u) << "'others' excludes the sender";
  EXPECT_EQ(c.Log.Events.size(), 2u) << "'master client' reaches only the master";
  EXPECT_EQ(a.Log.Events[1].Payload, (Bytes{1, 2, 3}));

  // Player properties change only the sender's own player, seen by everyone.
  ASSERT_TRUE(b.Net.SetLocalPlayerProperties({{"SkinId", std::string("RedBlob")}}));
  ASSERT_TRUE(
      PumpUntil(all, [&] { return c.Log.PlayerUpdates.size() == 1 && a.Log.PlayerUpdates.size() == 1; }));
  EXPECT_EQ(c.Log.PlayerUpdates[0].first, b.Net.LocalActor());
  EXPECT_EQ(GetString(a.Net.CurrentRoom()->Find(b.Net.LocalActor())->Properties, "SkinId"), "RedBlob");
}

TEST_F(Matchmaking, PlayerPropertiesSetBeforeConnectingTravelWithTheJoin) {
  TestClient a, b;
  a.Net.SetLocalPlayerProperties({{"SkinId", std::string("Blue")}, {"CommitHash", std::string("abc")}});
  CreateRoom(a, "skins", Options(), Settings(Port()));
  Join(b, "skins", Settings(Port()));
  // No player update is awaited here: the properties are expected to be part of what b learns
  // about a on joining.
  const Player* seen = b.Net.CurrentRoom()->Find(a.Net.LocalActor());
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(GetString(seen->Properties, "SkinId"), "Blue");
  EXPECT_EQ(GetString(seen->Properties, "CommitHash"), "abc");
}

TEST_F(Matchmaking, MasterSwitchesWhenTheMasterLeavesAndOnlyTheMasterChangesOptions) {
  TestClient a, b, c;
  CreateRoom(a, "m", Options(), Settings(Port()));
  Join(b, "m", Settings(Port()));
  Join(c, "m", Settings(Port()));
  std::vector<TestClient*> all{&a, &b, &c};
  // The call is accepted locally even though b is not the master. The refusal arrives as a failed
  // operation.
  ASSERT_TRUE(b.Net.SetRoomVisible(false));
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.Log.OpFailures.empty(); }));
  EXPECT_EQ(b.Log.OpFailures[0].Code, ReturnCode::NOT_MASTER_CLIENT);

  a.Net.Disconnect();
  // Both remaining clients must have seen the switch before their roles are compared. The role
  // passes to b, who joined before c.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.Log.Masters.size() == 1 && c.Log.Masters.size() == 1; }));
  EXPECT_EQ(b.Log.Masters[0], b.Net.LocalActor());
  EXPECT_TRUE(b.Net.IsMasterClient());
  EXPECT_FALSE(c.Net.IsMasterClient());
  // Two is exactly the number of players left, so the new limit is allowed. Seeing it at c proves
  // that the change was applied and sent on.
  ASSERT_TRUE(b.Net.SetRoomMaxPlayers(2));
  ASSERT_TRUE(PumpUntil(all, [&] { return c.Net.CurrentRoom()->MaxPlayers == 2; }));
  // Comparing the whole list shows that a was disconnected once, and by its own request.
  EXPECT_EQ(a.Log.Disconnects, std::vector<DisconnectCause>{DisconnectCause::DisconnectByClientLogic});
}

TEST_F(Matchmaking, AFullRoomRefusesTheNextJoin) {
  TestClient a, b, c;
  CreateRoom(a, "duo", Options(2), Settings(Port()));
  Join(b, "duo", Settings(Port()));
  ConnectToMaster(c, Settings(Port()));
  ASSERT_TRUE(c.Net.JoinRoom("duo"));
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return !c.Log.JoinFailures.empty(); }));
  EXPECT_EQ(c.Log.JoinFailures[0].Code, ReturnCode::ROOM_FULL);
  // Joining by name reports that the room is full, whereas a random join passes over it and
  // reports that there is no match.
  ASSERT_TRUE(c.Net.JoinRandomRoom());
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return !c.Log.RandomFailures.empty(); }));
  EXPECT_EQ(c.Log.RandomFailures[0].Code, ReturnCode::NO_MATCH_FOUND);
  // Shrinking below the players present is refused.
  ASSERT_TRUE(a.Net.SetRoomMaxPlayers(1));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return !a.Log.OpFailures.empty(); }));
  EXPECT_EQ(a.Log.OpFailures[0].Code, ReturnCode::INVALID_ARGUMENT);
}

TEST_F(Matchmaking, CreateRefusesTakenNamesUnknownPluginsAndBadTimeToLive) {
  TestClient a, b;
  CreateRoom(a, "taken", Options(), Settings(Port()));
  ConnectToMaster(b, Settings(Port()));
  struct Case {
    const char* Name;
    std::string RoomName;
    RoomOptions Options;
    std::int32_t Code;
  };
  // Starts from valid options and spoils one field, so the refusal can have no other cause.
  RoomOptions unknownPlugin = Options();
  unknownPlugin.Plugins = {"chess-engine"};
  RoomOptions badTtl = Options();
  badTtl.PlayerTtlMs = -1;
  // The second and third cases use names that are free, so they cannot fail for the reason the
  // first one does.
  const Case cases[] = {{"taken name", "taken", Options(), ReturnCode::ROOM_NAME_TAKEN},
                        {"unknown plugin", "p", unknownPlugin, ReturnCode::PLUGIN_MISMATCH},
                        {"negative ttl", "t", badTtl, ReturnCode::INVALID_ARGUMENT}};
  for (const Case& c : cases) {
    // Keeps entry 0 the result of the current case.
    b.Log.CreateFailures.clear();
    ASSERT_TRUE(b.Net.CreateRoom(c.RoomName, c.Options)) << c.Name;
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.Log.CreateFailures.empty(); })) << c.Name;
    EXPECT_EQ(b.Log.CreateFailures[0].Code, c.Code) << c.Name;
  }
}

TEST_F(Matchmaking, MaxRoomsIsEnforced) {
  StartServer({.MaxRooms = 1});
  TestClient a, b;
  // A room for one is already full with its creator. The second client therefore cannot be matched
  // into it and has to ask for a new room, which the limit of 1 refuses.
  CreateRoom(a, "only", Options(1), Settings(Port()));
  ConnectToMaster(b, Settings(Port()));
  ASSERT_TRUE(b.Net.JoinRandomOrCreateRoom(Options(1)));
  // The combined call reports its failure as a random-join failure, even though it was the
  // creation that was refused.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.Log.RandomFailures.empty(); }));
  EXPECT_EQ(b.Log.RandomFailures[0].Code, ReturnCode::SERVER_FULL);
}

// Holds what the rejoin tests share. The ticket and actor number are recorded before the
// disconnect, so that a test can compare them with what the player gets after coming back.
class Rejoin : public LoopbackTest {
 protected:
  // Two players in a room that keeps a disconnected player's place for `ttlMs`; `leaver` drops out.
  void LeaveRoomWithTtl(std::int32_t ttlMs) {
    RoomOptions options = Options(4);
    options.PlayerTtlMs = ttlMs;
    // Both clients use explicit user ids, so that another client can later claim to be the same
    // user.
    CreateRoom(stayer, "match", options, Settings(Port(), "v1", "stayer"));
    Join(leaver, "match", Settings(Port(), "v1", "leaver"));
    ticket = leaver.Net.Ticket();
    ASSERT_TRUE(ticket.Valid());
    actor = leaver.Net.LocalActor();
    leaver.Net.Disconnect();
    // The departure is logged at the other player even when the place is kept. What tells the two
    // apart is that the player can still be found and is marked inactive.
    ASSERT_TRUE(PumpUntil({&stayer, &leaver}, [&] { return !stayer.Log.Left.empty(); }));
    ASSERT_TRUE(stayer.Net.CurrentRoom()->Find(actor)->IsInactive);
  }
  TestClient stayer, leaver;
  RejoinTicket ticket;
  std::int32_t actor = 0;
};

TEST_F(Rejoin, WithinThePlayerTimeToLiveKeepsTheActorAndItsPlace) {
  LeaveRoomWithTtl(5000);
  // Takes no room name or ticket: the client itself remembers the room it was in.
  ASSERT_TRUE(leaver.Net.ReconnectAndRejoin());
  ASSERT_TRUE(PumpUntil({&stayer, &leaver}, [&] { return leaver.Net.InRoom(); }));
  EXPECT_EQ(leaver.Net.LocalActor(), actor);
  // The other player's copy is updated by its own message, so it is awaited separately from the
  // rejoin.
  ASSERT_TRUE(
      PumpUntil({&stayer, &leaver}, [&] { return !stayer.Net.CurrentRoom()->Find(actor)->IsInactive; }));
  EXPECT_NE(leaver.Net.Ticket().Secret, ticket.Secret) << "each join hands out a fresh secret";
}

TEST_F(Rejoin, AfterThePlayerTimeToLiveFailsAsNotFound) {
  LeaveRoomWithTtl(300);
  // 700 ms is well past the 300 ms the place is kept. The room itself survives because the stayer
  // remains in it.
  PumpFor({&stayer}, 700ms);
  ASSERT_TRUE(leaver.Net.ReconnectAndRejoin());
  ASSERT_TRUE(PumpUntil({&stayer, &leaver}, [&] { return !leaver.Log.JoinFailures.empty(); }));
  // The code names the missing player and not the room, which is why the plain join by name below
  // can succeed.
  EXPECT_EQ(leaver.Log.JoinFailures[0].Code, ReturnCode::REJOINER_NOT_FOUND);
  // The screens then fall back to a plain join, which works.
  ASSERT_TRUE(leaver.Net.JoinRoom("match"));
  ASSERT_TRUE(PumpUntil({&stayer, &leaver}, [&] { return leaver.Net.InRoom(); }));
}

TEST_F(Rejoin, NeedsTheSecretAndRefusesAUserStillActive) {
  LeaveRoomWithTtl(5000);
  // Another process claiming the same user id has no secret.
  TestClient impostor;
  // Has the leaver's user id but never was in the room, so it received no secret from a join.
  ConnectToMaster(impostor, Settings(Port(), "v1", "leaver"));
  ASSERT_TRUE(impostor.Net.RejoinRoom("match"));
  ASSERT_TRUE(PumpUntil({&stayer, &impostor}, [&] { return !impostor.Log.JoinFailures.empty(); }));
  EXPECT_EQ(impostor.Log.JoinFailures[0].Code, ReturnCode::REJOIN_DENIED);

  ASSERT_TRUE(leaver.Net.ReconnectAndRejoin());
  ASSERT_TRUE(PumpUntil({&stayer, &leaver}, [&] { return leaver.Net.InRoom(); }));
  // A second rejoin while the first connection is active is the "still active" case.
  impostor.Log.JoinFailures.clear();
  // The impostor repeats its earlier request and still has no secret, yet the answer differs: for
  // a user who is active, that state is reported in place of the denial.
  ASSERT_TRUE(impostor.Net.RejoinRoom("match"));
  ASSERT_TRUE(PumpUntil({&stayer, &impostor}, [&] { return !impostor.Log.JoinFailures.empty(); }));
  EXPECT_EQ(impostor.Log.JoinFailures[0].Code, ReturnCode::USER_STILL_ACTIVE);
}

TEST_F(Rejoin, AnEmptyRoomLivesForItsTimeToLiveThenIsGone) {
  TestClient a, b;
  RoomOptions options = Options(4);
  // Applies to a room with nobody in it, unlike the player time-to-live, which keeps the place of
  // one player.
  options.EmptyRoomTtlMs = 300;
  CreateRoom(a, "ephemeral", options, Settings(Port()));
  ASSERT_TRUE(a.Net.LeaveRoom());
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Log.LeftRooms == 1; }));
  // Connecting and joining must fit into the 300 ms that started when the room became empty.
  ConnectToMaster(b, Settings(Port()));
  ASSERT_TRUE(b.Net.JoinRoom("ephemeral"));
  ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Net.InRoom(); })) << "still there within its time-to-live";
  ASSERT_TRUE(b.Net.LeaveRoom());
  // Leaves the room empty for longer than its 300 ms, so the name must no longer be found.
  PumpFor({&a, &b}, 700ms);
  ASSERT_TRUE(b.Net.JoinRoom("ephemeral"));
  ASSERT_TRUE(PumpUntil({&b}, [&] { return !b.Log.JoinFailures.empty(); }));
  EXPECT_EQ(b.Log.JoinFailures[0].Code, ReturnCode::ROOM_NOT_FOUND);
}

// A lost connection (silence past the limit) keeps the player's place for the rejoin window even in a
// room without a player time-to-live; a player who says goodbye is gone at once, as before.
class LostConnection : public LoopbackTest {
 protected:
  // Short limits keep the tests quick: 400 ms of silence loses a connection, and the place is then
  // kept for 1500 ms.
  void SetUp() override { StartServer({.PeerTimeoutMs = 400, .RejoinWindowMs = 1500}); }
  // Stops servicing `c` until the server gives up on it, then lets its client notice.
  void Lose(TestClient& c, const std::vector<TestClient*>& others) {
    // `c` is left out, so it sends nothing for 900 ms, more than twice the 400 ms limit.
    // Disconnecting before this pause would count as a goodbye and give the place up at once.
    PumpFor(others, 900ms);
    c.Net.Disconnect();
    ASSERT_TRUE(PumpUntil(With(c, others), [&] { return c.Net.State() == ClientState::Disconnected; }));
  }
};

TEST_F(LostConnection, KeepsThePlaceForTheRejoinWindowThenGivesItUp) {
  TestClient stayer, quitter, lost;
  // No player time-to-live is set, so a place kept in this test comes from the rejoin window.
  CreateRoom(stayer, "kept", Options(4), Settings(Port(), "v1", "stayer"));
  Join(quitter, "kept", Settings(Port(), "v1", "quitter"), {&stayer});
  Join(lost, "kept", Settings(Port(), "v1", "lost"), {&stayer});
  const std::int32_t quitterActor = quitter.Net.LocalActor();
  const std::int32_t lostActor = lost.Net.LocalActor();
  quitter.Net.Disconnect();
  ASSERT_TRUE(PumpUntil({&stayer, &quitter}, [&] { return stayer.Log.Left.size() == 1; }));
  EXPECT_EQ(stayer.Net.CurrentRoom()->Find(quitterActor), nullptr) << "a goodbye keeps no place";

  Lose(lost, {&stayer});
  // One entry for the quitter and one for the lost player. Both are logged as having left, and
  // only the lost one can still be found.
  ASSERT_EQ(stayer.Log.Left.size(), 2u);
  ASSERT_NE(stayer.Net.CurrentRoom()->Find(lostActor), nullptr);
  EXPECT_TRUE(stayer.Net.CurrentRoom()->Find(lostActor)->IsInactive);
  ASSERT_TRUE(lost.Net.ReconnectAndRejoin());
  ASSERT_TRUE(PumpUntil({&stayer, &lost}, [&] { return lost.Net.InRoom(); }));
  EXPECT_EQ(lost.Net.LocalActor(), lostActor);

  Lose(lost, {&stayer});
  // The loss is noticed about 400 ms into the 900 ms pause, so some 500 ms of the window are
  // already used. The remaining 1000 ms end well within these 1700.
  PumpFor({&stayer}, 1700ms);  // past the window
  EXPECT_EQ(stayer.Net.CurrentRoom()->Find(lostActor), nullptr);
  ASSERT_TRUE(lost.Net.ReconnectAndRejoin());
  ASSERT_TRUE(PumpUntil({&stayer, &lost}, [&] { return !lost.Log.JoinFailures.empty(); }));
  EXPECT_EQ(lost.Log.JoinFailures[0].Code, ReturnCode::REJOINER_NOT_FOUND);
}

// With its one player lost, the room has nobody connected and no time-to-live of its own set. It
// must still outlast the pause, and its limit of 1 must not shut out the returning player, who
// gets the same actor number.
TEST_F(LostConnection, ARoomWhoseOnlyPlayerWasLostWaitsForTheRejoin) {
  TestClient solo;
  CreateRoom(solo, "solo", Options(1), Settings(Port(), "v1", "solo"));
  const std::int32_t actor = solo.Net.LocalActor();
  Lose(solo, {});
  ASSERT_TRUE(solo.Net.ReconnectAndRejoin());
  ASSERT_TRUE(PumpUntil({&solo}, [&] { return solo.Net.InRoom(); }));
  EXPECT_EQ(solo.Net.LocalActor(), actor);
}

}  // namespace
}  // namespace relay::test
