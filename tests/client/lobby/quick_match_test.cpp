// The quick match against the embedded relay: the three variants, the waiting clock on a fake clock,
// the map draw, the errors, the app version and the reconnect record.
#include "client/lobby/quick_match.h"

#include <gtest/gtest.h>

#include <set>

#include "client/lobby/app_version.h"
#include "client/lobby/reconnect_information.h"
#include "client/lobby/relay_endpoint.h"
#include "client/meta/map_helper.h"
#include "quick_match_fixture.h"

namespace client {
namespace {

using Phase = QuickMatch::Phase;

// ---- Private rooms ----------------------------------------------------------------------------------

TEST_F(QuickMatchTest, TutorialAndFirstMatchStartAloneInAnInvisibleRoom) {
  // The room size is the size the game is started with, not the number of people: the first match
  // starts for 20 players although RealPlayers is 1.
  struct Case {
    const char* name;
    bool tutorialDone;
    QuickMatchVariant variant;
    uint8_t roomSize;
  };
  const Case cases[] = {{"tutorial", false, QuickMatchVariant::Tutorial, 1},
                        {"first match", true, QuickMatchVariant::FirstMatch, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile(c.tutorialDone, false);
    QuickMatch& match = NewMatch();
    match.Begin();
    EXPECT_EQ(match.Variant(), c.variant);
    // A sent player is the last sign of a complete start, so the room, the config and the session
    // can all be read after this wait. On failure the match's own error is printed.
    ASSERT_TRUE(Pump([&] { return match.Session() && match.Session()->SentPlayer(); }))
        << (match.Error() ? match.Error()->Message : "no error");
    const relay::Room* room = ClientOf(matches.size() - 1).CurrentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_FALSE(room->Visible);
    EXPECT_EQ(room->MaxPlayers, c.roomSize);
    EXPECT_EQ(room->PlayerCount(), 1u);
    EXPECT_EQ(match.StartedPlayerCount(), c.roomSize);
    ASSERT_TRUE(match.StartedConfig());
    const game::RuntimeConfig& config = *match.StartedConfig();
    EXPECT_EQ(config.RealPlayers, 1);
    // The seed is taken from the room's properties, so it is the same value for everyone who reads
    // that room.
    EXPECT_EQ(config.Seed, relay::GetInt32(room->Properties, RoomProperty::SEED).value());
    EXPECT_EQ(match.Session()->Session().State(), lattice::NetworkedSessionState::Running);
    if (c.variant == QuickMatchVariant::Tutorial) {
      EXPECT_EQ(config.Map, MapHelper::GetTutorialMapId(*loaded->Assets));
      EXPECT_EQ(config.MapsToPlay, 1);
      EXPECT_EQ(config.PlayerJoinTimeout.Raw, 65536);
      EXPECT_EQ(config.QualifiedShowingTime.Raw, 0);
      EXPECT_EQ(config.MapShowingTime.Raw, 0);
      EXPECT_EQ(config.CountDownTime.Raw, 196608);
      EXPECT_TRUE(config.IsTutorial);
    } else {
      // The first match does not draw at random: its four maps are the settings' first-run list,
      // in order.
      const auto firstRun = settings->FirstRunMapIds(*loaded->Assets);
      EXPECT_EQ(config.Map, firstRun[0]);
      EXPECT_EQ(config.Map2, firstRun[1]);
      EXPECT_EQ(config.Map3, firstRun[2]);
      EXPECT_EQ(config.Map4, firstRun[3]);
      EXPECT_EQ(config.MapsToPlay, 4);
      EXPECT_FALSE(config.IsTutorial);
    }
    // The reconnect record names the room for a minute.
    const ReconnectInformation reconnect = ReconnectInformation::Load();
    EXPECT_EQ(reconnect.Room, room->Name);
    EXPECT_EQ(reconnect.AppVersion, match.AppVersion());
    EXPECT_TRUE(reconnect.IsValid());
    // The record was written slightly before this check, so its minute has surely ended 61 seconds
    // from now. Passing the time in avoids a real wait.
    EXPECT_FALSE(
        reconnect.IsValid(ReconnectInformation::NowTicks() + 61 * ReconnectInformation::TICKS_PER_SECOND));
    // Matches are cleared before the slots they refer to. With both lists empty, the next case's
    // client is at index 0 again.
    matches.clear();
    slots.clear();
  }
}

TEST_F(QuickMatchTest, LeavingOrEnteringTheFirstMatchMarksItPlayed) {
  struct Case {
    const char* name;
    bool enter;  // else the screen closes while searching
  };
  for (const Case c : {Case{"closed while searching", false}, Case{"entered", true}}) {
    SCOPED_TRACE(c.name);
    Profile(true, false);
    QuickMatch& match = NewMatch();
    match.Begin();
    if (c.enter) {
      // Starting is the phase from which the game is entered; the test reports the entry itself,
      // as no game screen exists here.
      ASSERT_TRUE(Pump([&] { return match.CurrentPhase() == Phase::Starting; }));
      match.OnCoreGameEntered();
      EXPECT_EQ(match.CurrentPhase(), Phase::InMatch);
    } else {
      // Called right after Begin, without any pumping, so the search is closed before the relay
      // has answered.
      match.AbortSearch();
      EXPECT_EQ(match.CurrentPhase(), Phase::Closed);
    }
    EXPECT_TRUE(PlayerModel::Instance().FirstMatchPlayed);
    // Dropping the singleton forces a reload from the store, which tells a saved flag from one
    // that was changed only in memory.
    PlayerModel::ClearInstance();
    EXPECT_TRUE(PlayerModel::Instance().FirstMatchPlayed) << "saved";
    // A new match sees the saved flag and picks the regular variant, so the first match is not
    // offered twice.
    QuickMatch& next = NewMatch();
    next.Begin();
    EXPECT_EQ(next.Variant(), QuickMatchVariant::Regular);
    matches.clear();
    slots.clear();
    PlayerModel::Instance().FirstMatchPlayed = false;
  }
}

// ---- The waiting clock ------------------------------------------------------------------------------

TEST_F(QuickMatchTest, TheMasterStartsAloneAtTheTimeoutOrAtOnceWhenTheRoomIsFull) {
  // One step is a tenth of a second. The expected titles fit 20 players spread over 3 seconds,
  // rounded down: 2.9 s gives 19.3 and shows 19, 1.0 s gives 6.7 and shows 6. The title therefore
  // follows the clock and not the people in the room, which is why it still reads 6 when 20 are
  // present.
  struct Case {
    const char* name;
    int fillAtTenths;  // 19 others join then; -1: nobody comes
    int startTenths;
    const char* lastCountBeforeStart;
    int realPlayers;
  };
  const Case cases[] = {{"alone", -1, 30, "Waiting for players... (19/20)", 1},
                        {"full after 1 s", 10, 10, "Waiting for players... (6/20)", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile(true, true);
    QuickMatch& match = NewMatch();
    match.Begin();
    ASSERT_TRUE(Pump([&] { return match.CurrentPhase() == Phase::Waiting; }));
    // The reference points into the slot, so it must not be used after slots is cleared at the end
    // of the case.
    relay::Client& own = ClientOf(matches.size() - 1);
    ASSERT_TRUE(own.IsMasterClient());
    Step(match, 0);  // the frame after entering: the maps go out, the first count shows
    EXPECT_EQ(match.Title(), "Waiting for players... (1/20)");
    std::string previous;
    int tenths = 0;
    // The cap of 100 steps, ten seconds of waiting time, ends the loop with a failed expectation
    // if the match never starts.
    while (match.CurrentPhase() == Phase::Waiting && tenths < 100) {
      // The joins happen between two steps. Pump gives the match zero seconds, so connecting 19
      // clients costs real time but leaves the waiting clock at exactly 1.0 s.
      if (tenths == c.fillAtTenths) {
        for (int i = 0; i < 19; ++i)
          NewStranger(match.AppVersion());
        ASSERT_TRUE(Pump([&] {
          return std::all_of(strangers.begin(), strangers.end(), [](auto& s) {
            return s->client.State() == relay::ClientState::ConnectedToMaster || s->client.InRoom();
          });
        }));
        // The strangers join by name so that all of them land in the master's room and not in
        // rooms of their own.
        for (auto& stranger : strangers) {
          if (!stranger->client.InRoom()) stranger->client.JoinRoom(own.CurrentRoom()->Name);
        }
        ASSERT_TRUE(Pump([&] { return own.CurrentRoom()->PlayerCount() == 20; }));
      }
      // Taken before the step, so after the loop it holds the last title shown while the match was
      // still counting.
      previous = match.Title();
      Step(match, 0.1);
      ++tenths;
      // The title can reach the full count while the phase is still Waiting, so it ends the loop
      // too; the Pump below then waits for Starting.
      if (match.Title() == "Waiting for players... (20/20)") break;
    }
    if (c.fillAtTenths >= 0) {
      // The full room starts at the pass after it filled, without a clock step.
      EXPECT_EQ(tenths, c.startTenths + 1);
    } else {
      EXPECT_EQ(tenths, c.startTenths);
    }
    EXPECT_EQ(previous, c.lastCountBeforeStart);
    ASSERT_TRUE(Pump([&] { return match.CurrentPhase() == Phase::Starting; }))
        << (match.Error() ? match.Error()->Message : "");
    ASSERT_TRUE(match.StartedConfig());
    // The real player count is taken at the start: 1 when alone, 20 with the strangers.
    EXPECT_EQ(match.StartedConfig()->RealPlayers, c.realPlayers);
    EXPECT_EQ(match.StartedConfig()->MapsToPlay, 4);
    EXPECT_FALSE(own.CurrentRoom()->Visible) << "the started room is no longer found";
    matches.clear();
    slots.clear();
    strangers.clear();
  }
}

TEST_F(QuickMatchTest, ANonMasterWhoseMasterNeverStartsGivesUpAfterEightSeconds) {
  Profile(true, true);
  QuickMatch& match = NewMatch();
  // Rooms are shared only between equal app versions, so the host builds the same one: the same
  // profile's unlocked maps and the "test" commit that NewMatch sets.
  Stranger& host = NewStranger(QuickMatchAppVersion(PlayerModel::Instance().UnlockedMaps, "test"));
  ASSERT_TRUE(Pump([&] { return host.client.State() == relay::ClientState::ConnectedToMaster; }));
  relay::RoomOptions options;
  options.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
  // The host's room must exist before match.Begin, so that the match finds it and enters as the
  // second client. As a plain client the host never starts anything, which is the situation under
  // test.
  ASSERT_TRUE(host.client.CreateRoom("", options));
  ASSERT_TRUE(Pump([&] { return host.client.InRoom(); }));
  match.Begin();
  ASSERT_TRUE(Pump([&] { return match.CurrentPhase() == Phase::Waiting; }));
  EXPECT_FALSE(ClientOf(0).IsMasterClient());
  std::vector<std::string> shown;
  // The first pass steps by zero, so shown[i] is the title at i tenths of a second. The last
  // entry, at index 80, is recorded in the step that reaches 8.0 s and leaves the Waiting phase.
  for (int tenths = 0; tenths <= 80 && match.CurrentPhase() == Phase::Waiting; ++tenths) {
    Step(match, tenths == 0 ? 0 : 0.1);
    shown.push_back(match.Title());
  }
  // Guards the indices below and fixes the time: 81 entries are the zero step plus 80 tenths.
  ASSERT_EQ(shown.size(), 81u);
  EXPECT_EQ(shown[30], "Waiting for players... (20/20)");
  // The title keeps the same pace beyond the room size: 7.9 s at 20 per 3 seconds gives 52.7,
  // shown as 52.
  EXPECT_EQ(shown[79], "Waiting for players... (52/20)") << "the count climbs past 20";
  ASSERT_TRUE(match.Error());
  EXPECT_EQ(match.Error()->Title, "Error");
  EXPECT_EQ(match.Error()->Message, "Server matchmaking error");
  match.DismissError();
  EXPECT_EQ(match.CurrentPhase(), Phase::Closed);
  // Dismissing closes the match at once, but the disconnect needs more servicing, so it is awaited
  // separately.
  ASSERT_TRUE(Pump([&] { return ClientOf(0).State() == relay::ClientState::Disconnected; }));
}

// ---- The start-game event ---------------------------------------------------------------------------

TEST_F(QuickMatchTest, AStartWithAMissingMapPropertyFailsNamingIt) {
  // The first and the third map are left out in turn, so the error has to name the property that
  // is really absent and not just the first one.
  for (const char* missing : {RoomProperty::MAP_GUID1, RoomProperty::MAP_GUID3}) {
    SCOPED_TRACE(missing);
    Profile(true, true);
    QuickMatch& match = NewMatch();
    Stranger& host = NewStranger(QuickMatchAppVersion(PlayerModel::Instance().UnlockedMaps, "test"));
    ASSERT_TRUE(Pump([&] { return host.client.State() == relay::ClientState::ConnectedToMaster; }));
    relay::RoomOptions options;
    options.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
    const auto maps = MapHelper::GetMaps(*loaded->Assets);
    // Puts a valid map id under each property except the missing one, as a 64-bit integer. Only
    // the gap can then make the start fail.
    for (size_t i = 0; i < 4; ++i) {
      if (std::string(RoomProperty::QUICK_MATCH_MAPS[i]) != missing)
        options.CustomProperties[RoomProperty::QUICK_MATCH_MAPS[i]] = static_cast<int64_t>(maps[i].Map->Id);
    }
    ASSERT_TRUE(host.client.CreateRoom("", options));
    ASSERT_TRUE(Pump([&] { return host.client.InRoom(); }));
    match.Begin();
    ASSERT_TRUE(Pump([&] { return match.CurrentPhase() == Phase::Waiting; }));
    // The stranger raises the start event itself, to all receivers. The match, which is not the
    // master, must then read the maps from the room's properties.
    ASSERT_TRUE(host.client.RaiseEvent(START_GAME_EVENT, {}, relay::EventReceivers::All));
    ASSERT_TRUE(Pump([&] { return match.Error().has_value(); }));
    EXPECT_EQ(match.Error()->Title, "Error");
    EXPECT_EQ(match.Error()->Message, std::string("Failed to load ") + missing);
    // No config may remain after a failed start, so nothing can mistake it for a started game.
    EXPECT_FALSE(match.StartedConfig());
    matches.clear();
    slots.clear();
    strangers.clear();
  }
}

TEST_F(QuickMatchTest, WhenTheMasterLeavesBeforeDrawingTheNewMasterDrawsAndStarts) {
  Profile(true, true);
  QuickMatch& match = NewMatch();
  Stranger& host = NewStranger(QuickMatchAppVersion(PlayerModel::Instance().UnlockedMaps, "test"));
  ASSERT_TRUE(Pump([&] { return host.client.State() == relay::ClientState::ConnectedToMaster; }));
  relay::RoomOptions options;
  options.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
  ASSERT_TRUE(host.client.CreateRoom("", options));
  ASSERT_TRUE(Pump([&] { return host.client.InRoom(); }));
  match.Begin();
  ASSERT_TRUE(Pump([&] { return match.CurrentPhase() == Phase::Waiting; }));
  // A pass as an ordinary member, so the wait is under way before the host leaves.
  Step(match, 0);
  // The host leaves without having set any map property, so the remaining client becomes master of
  // a room with no maps drawn.
  ASSERT_TRUE(host.client.LeaveRoom());
  ASSERT_TRUE(Pump([&] { return ClientOf(0).IsMasterClient(); }));
  // Its own, longer time-out: it was not the master when the wait began.
  int tenths = 0;
  while (match.CurrentPhase() == Phase::Waiting && tenths < 100) {
    Step(match, 0.1);
    ++tenths;
  }
  // The same 80 tenths after which a waiting non-master gives up. Being master by then, this
  // client draws and starts instead of showing the error.
  EXPECT_EQ(tenths, 80);
  ASSERT_TRUE(Pump([&] { return match.CurrentPhase() == Phase::Starting; }))
      << (match.Error() ? match.Error()->Message : "");
  const game::RuntimeConfig& config = *match.StartedConfig();
  const lattice::AssetRef drawn[] = {config.Map, config.Map2, config.Map3, config.Map4};
  // Each map is compared with those before it, which covers all six pairs of the four.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(drawn[i].IsNull());
    for (int j = 0; j < i; ++j)
      EXPECT_NE(drawn[i], drawn[j]);
  }
}

TEST_F(QuickMatchTest, PlayersMeetOnlyWithTheSameUnlockedMaps) {
  // The profile is shared by both matches, so the test changes the unlocked maps between the two
  // Begin calls to play two different people.
  struct Case {
    const char* name;
    std::vector<std::string> secondMaps;
    bool meet;
  };
  const Case cases[] = {{"same maps", {"adsf"}, true}, {"one more map", {"adsf", "RaceSkyway"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile(true, true).UnlockedMaps = {"adsf"};
    // The two matches get different seeds so that they do not make identical random choices.
    QuickMatch& first = NewMatch(1);
    first.Begin();
    ASSERT_TRUE(Pump([&] { return first.CurrentPhase() == Phase::Waiting; }));
    // Changed only once the first match is waiting in its room, so that only the second match
    // searches with the new list.
    PlayerModel::Instance().UnlockedMaps = c.secondMaps;
    QuickMatch& second = NewMatch(2);
    second.Begin();
    ASSERT_TRUE(Pump([&] { return second.CurrentPhase() == Phase::Waiting; }));
    EXPECT_EQ(first.AppVersion() == second.AppVersion(), c.meet);
    EXPECT_EQ(ClientOf(0).CurrentRoom()->Name == ClientOf(1).CurrentRoom()->Name, c.meet);
    // The second client is master exactly when it did not meet the first: it then sits in a room
    // of its own, otherwise it joined a room that already had a master.
    EXPECT_EQ(ClientOf(1).IsMasterClient(), !c.meet);
    matches.clear();
    slots.clear();
  }
}

TEST_F(QuickMatchTest, ALostServerOrABadAddressEndsTheSearchWithItsError) {
  // The order of the cases matters: the first kills the server, and the second fails at resolving
  // the host name, so it does not need one.
  struct Case {
    const char* name;
    bool badHost;  // else the server vanishes while the search waits
    const char* title;
    const char* messageStart;
  };
  const Case cases[] = {
      {"server gone", false, "Connection Failed", "ServerTimeout"},
      {"unresolvable host", true, "Error",
       "Failed to connect with app settings: 'Host: no-such-host.invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile(true, true);
    // Built by hand and not through NewMatch, because the host differs between the cases.
    slots.push_back(std::make_unique<std::unique_ptr<relay::Client>>());
    NetworkingSettings networking;
    networking.Host = c.badHost ? "no-such-host.invalid" : "127.0.0.1";
    networking.Port = server.Port();
    matches.push_back(std::make_unique<QuickMatch>(*slots.back(), World(), networking));
    QuickMatch& match = *matches.back();
    match.Begin();
    if (!c.badHost) {
      ASSERT_TRUE(Pump([&] { return match.CurrentPhase() == Phase::Waiting; }));
      // Kill, unlike the orderly Stop in TearDown, is used to make the server vanish. The client
      // notices by time-out, which has to fall within Pump's 20 seconds.
      server.Kill();
      ASSERT_TRUE(Pump([&] { return match.Error().has_value(); }));
    }
    // For the bad host nothing has been pumped, so Begin itself must already have set the error.
    ASSERT_TRUE(match.Error());
    EXPECT_EQ(match.Error()->Title, c.title);
    // rfind with position 0 tests for a prefix, so the rest of the message may vary.
    EXPECT_EQ(match.Error()->Message.rfind(c.messageStart, 0), 0u) << match.Error()->Message;
    match.DismissError();
    EXPECT_EQ(match.CurrentPhase(), Phase::Closed);
    matches.clear();
    slots.clear();
  }
}

// ---- Pieces -----------------------------------------------------------------------------------------

TEST_F(QuickMatchTest, TheMapDrawNeverRepeatsWhileMapsAreLeftAndNeverFailsWhenNoneAre) {
  struct Case {
    const char* name;
    std::vector<std::string> open;  // scene names left unlocked; empty: all
    size_t distinct;
  };
  const Case cases[] = {{"every map", {}, 4}, {"two maps", {"RaceMeadow", "EliminationPit"}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Maps are locked by giving each a trophy road step at 1000 while DrawMaps is called with 0. A
    // map without a step stays open, so the first case, which adds no steps, leaves every map
    // available.
    Foundry::Proto::ProtoData road;
    for (const MapEntry& entry : MapHelper::GetMaps(*loaded->Assets)) {
      if (!c.open.empty() && std::find(c.open.begin(), c.open.end(), entry.Map->SceneName) == c.open.end()) {
        Foundry::Proto::TrophyRoadData step;
        step.Milestone = 1000;
        step.MapRewardSceneId = entry.Map->SceneName;
        road.TrophyRoadDatas.push_back(step);
      }
    }
    // Twenty seeds are tried because a repeated map could stay hidden under a single lucky one.
    for (uint32_t seed = 0; seed < 20; ++seed) {
      std::mt19937 random(seed);
      const auto maps = QuickMatch::DrawMaps(*loaded->Assets, road, 0, random);
      // The set folds repeats together, so its size is the number of different maps. With two open
      // maps both must appear before any repeat, which gives 2 for every seed.
      std::set<lattice::AssetId> seen(maps.begin(), maps.end());
      EXPECT_EQ(seen.size(), c.distinct);
      EXPECT_FALSE(seen.contains(MapHelper::GetTutorialMapId(*loaded->Assets).Id));
      // Zero would be an unfilled place, so when the maps run out the draw must repeat one and not
      // leave a gap.
      EXPECT_FALSE(seen.contains(0));
    }
  }
}

TEST(QuickMatchAppVersion, Sha256OfTheUnlockedMapsThenTheCommit) {
  struct Case {
    std::string input, digest;
  };
  // Known SHA-256 vectors. The last message is 56 bytes long, so its padding and length no longer
  // fit the first 64-byte block and a second block is needed.
  const Case vectors[] = {
      {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
  };
  for (const Case& v : vectors)
    EXPECT_EQ(Sha256Hex(v.input), v.digest) << v.input;
  // The commit is appended as plain text after the 64 hex digits and is not hashed, so builds of
  // different commits get different versions even with the same maps.
  EXPECT_EQ(QuickMatchAppVersion({"RaceMeadow", "RaceCanyon"}, "abc123"),
            "C67108202F71567C12E3BB7AE5112670E9B3F1F3DA38DD039F9B0E00B3DC7B89abc123");
  EXPECT_EQ(QuickMatchAppVersion({"adsf"}, ""),
            "91C9C3FF310A53F8D179461D9AF55371C78B67C38AB030BF9C026693CA495399");
}

TEST(QuickMatchNickname, CutByCodePointsToWhatTheRelayTakes) {
  const std::string snowman = "\xE2\x98\x83";   // 3 bytes
  const std::string face = "\xF0\x9F\x98\x80";  // 4 bytes
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += s;
    return out;
  };
  struct Case {
    const char* name;
    std::string input, expected;
  };
  // Two limits apply, and the tighter one wins. Letters stop at 28 code points. Three-byte points
  // stop at 21, which is 63 bytes, since one more would make 66; four-byte points stop at 16,
  // which is 64 bytes. Control characters are dropped, and a malformed byte becomes the
  // replacement character U+FFFD. The literals are split because a hex escape would otherwise
  // swallow the following b or c as another digit.
  const Case cases[] = {
      {"short", "Blob", "Blob"},
      {"28 letters", repeat("a", 28), repeat("a", 28)},
      {"29 letters", repeat("a", 29), repeat("a", 28)},
      {"21 three-byte points", repeat(snowman, 21), repeat(snowman, 21)},
      {"28 three-byte points", repeat(snowman, 28), repeat(snowman, 21)},
      {"28 four-byte points", repeat(face, 28), repeat(face, 16)},
      {"control characters",
       "a\nb\x01"
       "c",
       "abc"},
      {"malformed",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) {
    const std::string cut = RelayNickname(c.input);
    EXPECT_EQ(cut, c.expected) << c.name;
    // A cut in the middle of a multi-byte character would leave broken UTF-8, so the result is
    // checked as well as its length.
    EXPECT_TRUE(relay::IsCleanUtf8(cut)) << c.name;
    EXPECT_LE(cut.size(), relay::MAX_NICKNAME_BYTES) << c.name;
  }
}

TEST(QuickMatchReconnectRecord, StoredAsJsonAndValidUntilItsTimeout) {
  // These tests have no fixture, so the store is installed here and must be unset before this
  // local pointer is destroyed.
  auto store = lattice::PreferenceStore::InMemory();
  lattice::PreferenceStore::SetCurrent(store.get());
  EXPECT_FALSE(ReconnectInformation::Load().IsValid()) << "missing";
  // The timeout is an absolute tick count, here 100 ticks from now. The checks below pass the time
  // in explicitly, so the short span cannot expire during the test.
  ReconnectInformation record{"room-1", "eu", "ABC", "user-9", ReconnectInformation::NowTicks() + 100};
  ReconnectInformation::Store(record);
  const ReconnectInformation back = ReconnectInformation::Load();
  // The text names every field, so equal text means that the whole record survived the round trip.
  EXPECT_EQ(back.ToString(), record.ToString());
  EXPECT_EQ(back.ToString(), "Room 'room-1' Region 'eu' Timeout " + std::to_string(record.TimeoutInTicks) +
                                 "' AppVersion 'ABC' UserId 'user-9'");
  // The timeout is inclusive: the record is valid at that very tick and invalid one tick later.
  EXPECT_TRUE(back.IsValid(record.TimeoutInTicks));
  EXPECT_FALSE(back.IsValid(record.TimeoutInTicks + 1));
  ReconnectInformation::Reset();
  EXPECT_EQ(store->GetString(ReconnectInformation::PREFERENCE_KEY, "x"), "");
  EXPECT_FALSE(ReconnectInformation::Load().IsValid());
  // Unreadable text must load as an invalid record and not fail, as the preference may hold
  // anything.
  store->SetString(ReconnectInformation::PREFERENCE_KEY, "not json");
  EXPECT_FALSE(ReconnectInformation::Load().IsValid());
  lattice::PreferenceStore::SetCurrent(nullptr);
}

TEST(QuickMatchRelayEndpoint, AServerIsHostColonPortElseTheEmbeddedOne) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    uint16_t port;
  };
  // The port must be a whole number from 1 to 65535, so 0, 65536 and 50x are refused. An IPv6
  // address needs brackets, which are removed from the host; without them ::1:5055 could be read
  // as an address alone.
  const Case cases[] = {
      {"relay.example.org:5055", "relay.example.org", 5055},
      {"127.0.0.1:1", "127.0.0.1", 1},
      {"[::1]:65535", "::1", 65535},
      {"::1:5055", nullptr, 0},
      {"host", nullptr, 0},
      {":5055", nullptr, 0},
      {"host:", nullptr, 0},
      {"host:0", nullptr, 0},
      {"host:65536", nullptr, 0},
      {"host:50x", nullptr, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto endpoint = ParseRelayServer(c.text, &error);
    if (c.host == nullptr) {
      EXPECT_FALSE(endpoint) << c.text;
      // The error has to quote the refused text, so that the user can see which setting was wrong.
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(endpoint) << c.text << ": " << error;
    EXPECT_EQ(endpoint->Host, c.host);
    EXPECT_EQ(endpoint->Port, c.port);
    EXPECT_FALSE(endpoint->Embedded);
  }
  relay::EmbeddedServer embedded;
  std::string error;
  // Without a configured server, resolving starts the embedded one itself; the test never calls
  // Start, yet finds it running on the port returned.
  const auto offline = ResolveRelayEndpoint("", embedded, &error);
  ASSERT_TRUE(offline) << error;
  EXPECT_TRUE(offline->Embedded);
  EXPECT_EQ(offline->Port, embedded.Port());
  EXPECT_TRUE(embedded.Running());
  setenv(RELAY_SERVER_ENVIRONMENT, "example.org:7000", 1);
  EXPECT_EQ(ConfiguredRelayServer(""), "example.org:7000");
  // An explicit value wins over the environment, which still holds the other address at this
  // point.
  EXPECT_EQ(ConfiguredRelayServer("flag.org:1"), "flag.org:1");
  // The environment belongs to the whole process, so the variable is removed to keep it from
  // reaching other tests.
  unsetenv(RELAY_SERVER_ENVIRONMENT);
  EXPECT_EQ(ConfiguredRelayServer(""), "");
}

}  // namespace
}  // namespace client
