// The manual lobby: its rules as tables, and its flow against the embedded relay (connect, the room's
// selectors and rows, the start, a late joiner, the rejoin retries on a fake clock).
#include "client/lobby/custom_lobby.h"

#include <gtest/gtest.h>

#include <set>

#include "client/meta/map_helper.h"
#include "engine/app/preference_store.h"
#include "quick_match_fixture.h"

namespace client {
namespace {

using Phase = CustomLobby::Phase;

// ---- Rules ------------------------------------------------------------------------------------------

TEST(LobbyRules, BlankNamesAreRefused) {
  // The second value is the problem to show, and an empty one means the name is accepted. Spaces,
  // tabs and line breaks alone count as blank, while spaces around a real name do no harm.
  const std::pair<const char*, const char*> cases[] = {{"", "User name not set."},
                                                       {"   ", "User name not set."},
                                                       {"\t \n", "User name not set."},
                                                       {"Ann", ""},
                                                       {" Ann ", ""}};
  for (const auto& [name, problem] : cases)
    EXPECT_EQ(CheckUsername(name), problem) << "'" << name << "'";
}

TEST(LobbyRules, AppVersionOptionsAndTheirSuffixes) {
  const RelayAppVersions oneCustom{{"-beta"}};
  struct Case {
    int32_t option;
    const char* privateVersion;
    const RelayAppVersions* versions;
    const char* expected;
  };
  // Option 0 adds the private version, if there is one, and option 1 is the plain version. From 2
  // on, the option less 2 is an index into the custom suffixes: 2 gives "-beta". Past the end of
  // that list the index itself becomes the suffix in two digits, so 3 gives "Custom 01" and 13
  // gives "Custom 11".
  const Case cases[] = {
      {0, "abc", nullptr, "1.0 abc"},
      {0, "", nullptr, "1.0"},
      {1, "abc", nullptr, "1.0"},
      {2, "", &oneCustom, "1.0-beta"},
      {3, "", &oneCustom, "1.0 Custom 01"},
      {2, "", nullptr, "1.0 Custom 00"},
      {13, "", &oneCustom, "1.0 Custom 11"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LobbyAppVersion("1.0", c.option, c.privateVersion, c.versions), c.expected) << c.option;
  const LobbyOptions options = AppVersionOptions("1.0", &oneCustom, 2);
  EXPECT_EQ(options.Labels, (std::vector<std::string>{"Use Private AppVersion (recommended)",
                                                      "Use Relay AppVersion: '1.0'", "-beta"}));
  EXPECT_EQ(options.Selected, 2);
  EXPECT_EQ(AppVersionOptions("1.0", nullptr, 7).Selected, 0) << "a saved option that no longer exists";
}

TEST(LobbyRules, RegionOptionsSelectTheSavedTokenAndOptionZeroIsBest) {
  const RelayRegions regions{{{"Europe", "eu"}, {"Asia", "asia"}}};
  struct Case {
    const RelayRegions* regions;
    const char* saved;
    int32_t selected;
  };
  // Option 0 is the best region and the known regions follow, so "asia" is 2. An empty saved value
  // falls back to the default "eu", which is 1. Without a region list only the default can be
  // chosen besides the best, so "us" is not found and 0 is selected.
  const Case cases[] = {{&regions, "asia", 2},
                        {&regions, "", 1},
                        {&regions, "best", 0},
                        {nullptr, "eu", 1},
                        {nullptr, "us", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(RegionOptions(c.regions, "eu", c.saved).Selected, c.selected) << c.saved;
  EXPECT_EQ(RegionOptions(&regions, "eu", "").Labels,
            (std::vector<std::string>{"Best Region", "Europe", "Asia"}));
  // Option 0 has two forms: it is saved as "best", but its token is empty. The saved word keeps
  // the choice apart from nothing saved, which would select the default region.
  EXPECT_EQ(SavedRegionFor(0, &regions, "eu"), "best");
  EXPECT_EQ(RegionTokenFor(0, &regions, "eu"), "");
  EXPECT_EQ(SavedRegionFor(2, &regions, "eu"), "asia");
}

TEST(LobbyRules, RoomSizesBelowThePlayerCountAreDisabled) {
  // Option 0 stands for a room of one, so an option is its size less 1. With five players the
  // sizes 1 to 4 are too small, which are options 0 to 3.
  EXPECT_EQ(DisabledRoomSizes(5), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(DisabledRoomSizes(1).empty());
  EXPECT_TRUE(DisabledRoomSizes(0).empty());
  EXPECT_EQ(DisabledRoomSizes(20).size(), 19u);
}

TEST(LobbyRules, SelectorDefaultsStayWithinTheMapTable) {
  struct Case {
    size_t maps;
    std::array<int32_t, 4> defaults;
  };
  // The wanted rows are 1, 2, 3 and 6, each capped at the last row: with seven maps 6 still fits,
  // with four it becomes 3. One map or none gives 0 throughout, so with an empty table the 0 is
  // not a usable row.
  for (const Case& c : {Case{10, {1, 2, 3, 6}}, Case{7, {1, 2, 3, 6}}, Case{4, {1, 2, 3, 3}},
                        Case{1, {0, 0, 0, 0}}, Case{0, {0, 0, 0, 0}}})
    EXPECT_EQ(MapSelectorDefaults(c.maps), c.defaults) << c.maps;
}

TEST(LobbyRules, PlayerRowsAndTheFooter) {
  EXPECT_EQ(PlayerRowName("Ann", true, true), "<color=white>Ann</color> (Master Client)");
  EXPECT_EQ(PlayerRowName("Bo", false, false), "Bo");
  const relay::PropertyMap master{{"CommitHash", std::string("a1")}};
  const relay::PropertyMap same{{"CommitHash", std::string("a1")}};
  const relay::PropertyMap other{{"CommitHash", std::string("b2")}};
  // The hashes of the row and of the master are compared. A row without a hash counts as another
  // build, and a row with the first argument true is not marked even when the hashes differ.
  EXPECT_FALSE(RowHasForeignBuild(false, same, &master));
  EXPECT_TRUE(RowHasForeignBuild(false, other, &master));
  EXPECT_TRUE(RowHasForeignBuild(false, {}, &master));
  EXPECT_FALSE(RowHasForeignBuild(true, other, &master));
  EXPECT_EQ(FooterText("0.3.1"), "Lattice Version: 0.3.1");
  EXPECT_EQ(FooterText(""), "Lattice Version: Unknown");
}

// ---- The flow against the relay ---------------------------------------------------------------------

class CustomLobbyTest : public QuickMatchTest {
 protected:
  // The lobby keeps working on a client slot owned by the test. Each slot is a unique_ptr on the
  // heap, so its address stays the same when the vector of slots grows. Slot and lobby are added
  // together and share an index, which ClientOf depends on.
  CustomLobby& NewLobby(LobbyAssets assets = {}, const std::string& commitHash = "test") {
    NetworkingSettings networking;
    networking.Port = server.Port();
    networking.CommitHash = commitHash;
    slots.push_back(std::make_unique<std::unique_ptr<relay::Client>>());
    lobbies.push_back(std::make_unique<CustomLobby>(*slots.back(), World(), networking, assets, 11));
    return *lobbies.back();
  }
  // Updates every lobby in each round, since an exchange needs both sides to answer. The time
  // passed is 0, so waiting here does not bring a rejoin retry closer; a test that needs time
  // passes it to Update itself.
  bool PumpLobbies(const std::function<bool()>& done) {
    return Pump([&] {
      for (auto& lobby : lobbies)
        lobby->Update(0);
      return done();
    });
  }
  // Finds the lobby by address and uses its index for the client slot. A lobby not made by
  // NewLobby has no slot here, so it throws.
  relay::Client& ClientOf(const CustomLobby& lobby) {
    for (size_t i = 0; i < lobbies.size(); ++i)
      if (lobbies[i].get() == &lobby) return QuickMatchTest::ClientOf(i);
    throw std::logic_error("no such lobby");
  }
  // Connects and waits for the room screen.
  void EnterRoom(CustomLobby& lobby, const std::string& name) {
    // Region option 0 and version option 1, the plain version, are used for every lobby, so that
    // they can meet in one room.
    ASSERT_TRUE(lobby.Connect(name, 0, "RedBlob", 1));
    // A dialog also ends the wait, so a refused connection fails at once with its message and not
    // after the full wait. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(PumpLobbies([&] { return lobby.CurrentPhase() == Phase::Room || lobby.Dialog(); }));
    ASSERT_FALSE(lobby.Dialog()) << lobby.Dialog()->Message;
  }
  void TearDown() override {
    // The lobbies use the client slots and the world of the base fixture, so they are destroyed
    // before it cleans up.
    lobbies.clear();
    QuickMatchTest::TearDown();
  }
  std::vector<std::unique_ptr<CustomLobby>> lobbies;
};

TEST_F(CustomLobbyTest, ConnectRefusesABlankNameAndSavesTheChoices) {
  Profile(true, true);
  lattice::PreferenceStore& prefs = lattice::PreferenceStore::Current();
  // Read before anything has been saved, so these are the built-in defaults, with the region taken
  // from the argument.
  const LobbyChoices defaults = LobbyChoices::Load("eu");
  EXPECT_EQ(defaults.Username, "Your Name Here");
  EXPECT_EQ(defaults.Region, "eu");
  EXPECT_EQ(defaults.Skin, "RedBlob");
  EXPECT_EQ(defaults.AppVersionOption, 0);

  LobbyAssets cloud;
  cloud.SelfHosted = false;
  CustomLobby& lobby = NewLobby(cloud);
  EXPECT_FALSE(lobby.Connect("  ", 0, "BlueBlob", 3));
  ASSERT_TRUE(lobby.Dialog());
  EXPECT_EQ(lobby.Dialog()->Title, "Error");
  EXPECT_EQ(lobby.Dialog()->Message, "User name not set.");
  // A refused name must leave the saved choices untouched, so the key may not even exist.
  EXPECT_FALSE(prefs.HasKey(LobbyPreference::LAST_USERNAME));
  lobby.DismissDialog();
  EXPECT_EQ(lobby.CurrentPhase(), Phase::Connect);

  const std::string longName(40, 'x');
  ASSERT_TRUE(lobby.Connect(longName, 0, "BlueBlob", 3));
  EXPECT_EQ(prefs.GetString(LobbyPreference::LAST_USERNAME), RelayNickname(longName)) << "capped";
  // Without this the check above would also pass if nothing had been cut off the 40 letters.
  EXPECT_LT(prefs.GetString(LobbyPreference::LAST_USERNAME).size(), longName.size());
  EXPECT_EQ(prefs.GetString(LobbyPreference::LAST_SELECTED_REGION), "best");
  EXPECT_EQ(prefs.GetString(LobbyPreference::LAST_SELECTED_SKIN), "BlueBlob");
  EXPECT_EQ(prefs.GetInt(LobbyPreference::LAST_SELECTED_APP_VERSION), 3);
  // Version option 3 has index 1 among the custom suffixes, and there is no such suffix, so the
  // number is used.
  EXPECT_EQ(lobby.AppVersion(), "1.0 Custom 01");
  ASSERT_TRUE(PumpLobbies([&] { return lobby.CurrentPhase() == Phase::Room; }));
}

TEST_F(CustomLobbyTest, TheMasterPublishesItsSelectorsAndOthersOnlyWatch) {
  Profile(true, true);
  CustomLobby& master = NewLobby();
  EnterRoom(master, "Ann");
  const std::vector<MapInfo>& table = master.MapTable();
  ASSERT_GE(table.size(), 2u);
  // The table: races first, each type by scene name.
  for (size_t i = 1; i < table.size(); ++i) {
    const auto typeOf = [&](const MapInfo& m) {
      return MapHelper::FindByScene(*loaded->Assets, m.Scene).Level->MapType;
    };
    const auto a = typeOf(table[i - 1]), b = typeOf(table[i]);
    // The scenes must strictly increase within a type, so a map listed twice fails as well as one
    // out of order.
    EXPECT_TRUE(a < b || (a == b && table[i - 1].Scene < table[i].Scene)) << table[i].Scene;
  }
  relay::Client& own = ClientOf(master);
  // The master publishes its selectors after it has entered, so the room can be open for a while
  // without them.
  ASSERT_TRUE(
      PumpLobbies([&] { return own.CurrentRoom()->Properties.count(RoomProperty::MAP_AMOUNT) != 0; }));
  const relay::PropertyMap& properties = own.CurrentRoom()->Properties;
  const auto defaults = MapSelectorDefaults(table.size());
  // The first map is row 0 of the table, while the third comes from the defaults, row 3 in a table
  // of ten. Ids are cast because the room properties hold signed 64-bit numbers.
  EXPECT_EQ(relay::GetInt64(properties, RoomProperty::MAP_GUID), static_cast<int64_t>(table[0].Guid));
  EXPECT_EQ(relay::GetInt64(properties, RoomProperty::MAP_GUID3),
            static_cast<int64_t>(table[static_cast<size_t>(defaults[2])].Guid));
  EXPECT_EQ(relay::GetInt32(properties, RoomProperty::MAP_AMOUNT), 3);
  EXPECT_EQ(relay::GetBool(properties, RoomProperty::HIDE_ROOM), false);
  EXPECT_TRUE(master.Room().CanEdit);
  EXPECT_EQ(master.Room().Players.front().Name, "<color=white>Ann</color> (Master Client)");

  CustomLobby& guest = NewLobby({}, "other-build");
  EnterRoom(guest, "Bo");
  ASSERT_TRUE(PumpLobbies([&] { return master.Room().Players.size() == 2; }));
  EXPECT_FALSE(guest.Room().CanEdit);
  EXPECT_EQ(guest.Room().RoomName, master.Room().RoomName);
  EXPECT_TRUE(master.Room().Players[1].ForeignBuild) << "another commit hash";
  EXPECT_FALSE(master.Room().Players[0].ForeignBuild);

  // Changes by the master reach the guest's selectors; the guest's own are ignored.
  master.SelectMap(0, 1);
  master.SelectMapCount(1);
  master.SetHideRoomOnStart(true);
  // The guest asks for 0 after the master has asked for 1, so seeing 1 on the guest's side shows
  // that its own call changed nothing.
  guest.SelectMapCount(0);
  ASSERT_TRUE(PumpLobbies([&] { return guest.Room().HideRoomOnStart && guest.Room().MapCountOption == 1; }));
  EXPECT_EQ(guest.Room().MapOptions[0], 1);
  // The id is saved as decimal text of the signed number, the same value that goes into the room.
  EXPECT_EQ(lattice::PreferenceStore::Current().GetString(LobbyPreference::LAST_MAP_SELECTED),
            std::to_string(static_cast<int64_t>(table[1].Guid)));

  // Sizes below the player count cannot be chosen; a bigger one is published.
  EXPECT_EQ(master.Room().DisabledRoomSizes, (std::vector<int32_t>{0}));
  // With two players in the room, option 0 would mean a room of one and is ignored. Option 4 is a
  // room of five, which is the MaxPlayers checked below.
  master.SelectRoomSize(0);
  master.SelectRoomSize(4);
  ASSERT_TRUE(PumpLobbies([&] { return guest.Room().RoomSizeOption == 4; }));
  EXPECT_EQ(own.CurrentRoom()->MaxPlayers, 5);
}

TEST_F(CustomLobbyTest, StartingPlaysTheRoomsMapsAndALateJoinerStartsAtOnce) {
  Profile(true, true);
  CustomLobby& master = NewLobby();
  EnterRoom(master, "Ann");
  CustomLobby& guest = NewLobby();
  EnterRoom(guest, "Bo");
  master.SelectMapCount(1);  // two maps
  relay::Client& own = ClientOf(master);
  // A room that never named its later maps still plays real ones.
  own.SetRoomProperties({{RoomProperty::MAP_GUID2, std::monostate{}}});
  ASSERT_TRUE(PumpLobbies([&] {
    return guest.Room().MapCountOption == 1 &&
           own.CurrentRoom()->Properties.count(RoomProperty::MAP_GUID2) == 0;
  }));
  ASSERT_TRUE(master.StartMatch());
  EXPECT_FALSE(guest.StartMatch()) << "only the master starts";
  ASSERT_TRUE(PumpLobbies([&] { return master.StartedConfig() && guest.StartedConfig(); }));
  const game::RuntimeConfig& a = *master.StartedConfig();
  const game::RuntimeConfig& b = *guest.StartedConfig();
  // The seed travels as a room property, so each client builds its config from the same number.
  EXPECT_EQ(a.Seed, relay::GetInt32(own.CurrentRoom()->Properties, RoomProperty::SEED).value());
  EXPECT_EQ(a.Seed, b.Seed);
  EXPECT_EQ(a.MapsToPlay, 2);
  EXPECT_EQ(a.RealPlayers, 2);
  EXPECT_EQ(a.Map, b.Map);
  // The room names no second map now, so the id has to be looked up in the table to show that it
  // belongs to a map there.
  EXPECT_TRUE(MapOption(master.MapTable(), a.Map2.Id)) << "a real map, not a random id";
  EXPECT_TRUE(MapOption(guest.MapTable(), b.Map2.Id));
  // Two maps are played, so the slot for a third stays at id 0.
  EXPECT_EQ(a.Map3.Id, 0u);
  // The joiner below depends on this flag: it is how a client that comes later learns that the
  // match is running, so the test waits until the relay has it.
  ASSERT_TRUE(PumpLobbies(
      [&] { return relay::GetBool(own.CurrentRoom()->Properties, RoomProperty::STARTED).value_or(false); }));
  EXPECT_TRUE(ReconnectInformation::Load().IsValid());

  CustomLobby& late = NewLobby();
  ASSERT_TRUE(late.Connect("Cy", 0, "RedBlob", 1));
  // The joiner never calls StartMatch; it goes from connecting to the match by itself and takes
  // seed and map from the room.
  ASSERT_TRUE(PumpLobbies([&] { return late.CurrentPhase() == Phase::InMatch || late.Dialog(); }));
  ASSERT_TRUE(late.StartedConfig());
  EXPECT_EQ(late.StartedConfig()->Seed, a.Seed);
  EXPECT_EQ(late.StartedConfig()->Map, a.Map);
}

TEST_F(CustomLobbyTest, AStillActiveRejoinIsRetriedTenTimesAtOneSecondThenTheDialog) {
  Profile(true, true);
  CustomLobby& holder = NewLobby();
  EnterRoom(holder, "Ann");
  relay::Client& held = ClientOf(holder);
  // The record is written by hand and names a user who is still connected through the first lobby.
  // The relay therefore refuses the rejoin as still active each time, which is the case to be
  // retried. It is valid for another 60 seconds, so it cannot run out on the way.
  ReconnectInformation record;
  record.Room = held.CurrentRoom()->Name;
  record.UserId = held.UserId();
  record.AppVersion = holder.AppVersion();
  record.TimeoutInTicks = ReconnectInformation::NowTicks() + 60 * ReconnectInformation::TICKS_PER_SECOND;
  ReconnectInformation::Store(record);

  CustomLobby& again = NewLobby();
  EXPECT_TRUE(again.CanReconnect());
  ASSERT_TRUE(again.Reconnect());
  EXPECT_EQ(again.CurrentPhase(), Phase::Reconnecting);
  for (int32_t attempt = 1; attempt <= CustomLobby::MAX_REJOIN_ITERATIONS; ++attempt) {
    ASSERT_TRUE(PumpLobbies([&] { return again.RejoinIterations() == attempt; })) << attempt;
    // Half a second after a refused try no new one may be sent. The service rounds that follow
    // would let an early one show up in the count. The second half completes the second and makes
    // the next try due.
    again.Update(0.5);
    for (int i = 0; i < 5; ++i)
      Service();
    EXPECT_EQ(again.RejoinIterations(), attempt) << "no retry before a second";
    again.Update(0.5);
  }
  // The last turn of the loop has used up the tries, so the next thing to come is the dialog.
  ASSERT_TRUE(PumpLobbies([&] { return again.Dialog().has_value(); }));
  EXPECT_EQ(again.Dialog()->Title, "Joining Room Failed");
  EXPECT_NE(again.Dialog()->Message.find("32746"), std::string::npos) << again.Dialog()->Message;
  again.DismissDialog();
  ASSERT_TRUE(PumpLobbies([&] { return again.CurrentPhase() == Phase::Connect; }));
  EXPECT_FALSE(again.CanReconnect()) << "the record is reset on the disconnection";
}

TEST_F(CustomLobbyTest, TheReconnectRecordIsRefreshedWhenTheMatchConnectionDrops) {
  Profile(true, true);
  CustomLobby& lobby = NewLobby();
  EnterRoom(lobby, "Ann");
  ASSERT_TRUE(lobby.StartMatch());
  ASSERT_TRUE(PumpLobbies([&] { return lobby.CurrentPhase() == Phase::InMatch; }));
  ReconnectInformation stale = ReconnectInformation::Load();
  ASSERT_TRUE(stale.IsValid());
  // One tick in the past makes the stored record expired, so a valid record after the drop can
  // only be one that the lobby has written anew.
  stale.TimeoutInTicks = ReconnectInformation::NowTicks() - 1;  // as if the match had run for minutes
  ReconnectInformation::Store(stale);
  ClientOf(lobby).Disconnect();
  ASSERT_TRUE(PumpLobbies([&] { return ClientOf(lobby).State() == relay::ClientState::Disconnected; }));
  const ReconnectInformation fresh = ReconnectInformation::Load();
  EXPECT_TRUE(fresh.IsValid());
  EXPECT_EQ(fresh.Room, stale.Room);
}

TEST_F(CustomLobbyTest, ARejoinerGoesOnFromItsOwnKeptFrame) {
  Profile(true, true);
  CustomLobby& lobby = NewLobby();
  EnterRoom(lobby, "Ann");
  ASSERT_TRUE(lobby.StartMatch());
  // Waits until the match has passed frame 0, so that the kept frame holds real progress to go on
  // from.
  ASSERT_TRUE(
      PumpLobbies([&] { return lobby.Session() && lobby.Session()->Session().KeepFrame().Number > 0; }));
  // Copied now, because the session it comes from is destroyed before the rejoin.
  const lattice::KeptFrame kept = lobby.Session()->Session().KeepFrame();
  int asked = 0;
  // The lobby calls this when it rejoins. It captures local variables by reference, so it may be
  // called only while this test body runs.
  lobby.KeptFrame = [&] {
    ++asked;
    return kept;
  };
  // Ownership moves out of the lobby, so the old session stays alive through the disconnection and
  // is destroyed only after it, before the new one is made.
  std::unique_ptr<QuickMatchSession> first = lobby.TakeSession();
  ClientOf(lobby).Disconnect();
  ASSERT_TRUE(PumpLobbies([&] { return ClientOf(lobby).State() == relay::ClientState::Disconnected; }));
  first.reset();
  ASSERT_TRUE(lobby.Reconnect());
  ASSERT_TRUE(PumpLobbies([&] {
    return lobby.CurrentPhase() == CustomLobby::Phase::InMatch || lobby.Dialog();
  })) << "phase "
      << static_cast<int>(lobby.CurrentPhase());
  ASSERT_FALSE(lobby.Dialog()) << lobby.Dialog()->Message;
  EXPECT_EQ(asked, 1);
  // Being in the match is not yet proof: the new session takes up the kept frame some rounds
  // later, so this is waited for separately.
  ASSERT_TRUE(PumpLobbies([&] { return lobby.Session()->Session().ResumedFromKeptFrame(); }));
}

}  // namespace
}  // namespace client
