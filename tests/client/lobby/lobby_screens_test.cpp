// The lobby's screens over a real flow: the connect screen's fields from the saved choices, the room
// screen's selectors, disabled sizes and rows, each screen following the flow's phase.
#include "client/lobby/lobby_screens.h"

#include <gtest/gtest.h>

#include "engine/app/frame_clock.h"
#include "engine/app/ui/canvas.h"
#include "quick_match_fixture.h"

namespace client {
namespace {

// Runs the lobby screens inside the quick match surroundings, so the embedded relay, the profile
// and the client slots come from the base class. LobbyScreens is reached through static calls and
// gets its lobby from the MakeLobby hook, while the test owns the canvas and the clock and drives
// both through Frames. The second player is a bare CustomLobby without screens, updated in the
// same loop.
class LobbyScreensTest : public QuickMatchTest {
 protected:
  void SetUp() override {
    QuickMatchTest::SetUp();
    // Both flags are set before the screens exist, so the tutorial and the first match are already
    // behind this player.
    Profile(true, true);
    canvas.SetScreenSize({1920, 1080});
    LobbyHooks hooks;
    // The hooks capture the fixture, so the screens have to be destroyed while it is still alive;
    // TearDown does that first.
    hooks.MakeLobby = [this] { return MakeLobby(); };
    hooks.ShowMainMenu = [this] { ++mainMenuShown; };
    hooks.Skins = {"RedBlob", "BlueBlob"};
    hooks.Version = "1.2.3";
    LobbyScreens::Create(canvas, hooks);
  }
  void TearDown() override {
    // Order matters: the screens and the second lobby work on clients held in slots, which the
    // base TearDown clears before it stops the server.
    LobbyScreens::Destroy();
    other.reset();
    QuickMatchTest::TearDown();
  }
  std::unique_ptr<CustomLobby> MakeLobby() {
    NetworkingSettings networking;
    networking.Port = server.Port();
    networking.CommitHash = "test";
    // The lobby takes the inner pointer by reference and its client lives there. The outer pointer
    // keeps that address fixed when a second lobby makes the vector grow.
    slots.push_back(std::make_unique<std::unique_ptr<relay::Client>>());
    return std::make_unique<CustomLobby>(*slots.back(), World(), networking, LobbyAssets{}, 5);
  }
  // Wraps the condition so that each poll by Pump also plays one frame of 1/60 s, then tests the
  // result. Pump polls before it services the network, so one frame runs even when the condition
  // already holds. The second lobby gets zero seconds: it handles its traffic but its own time
  // stands still.
  bool Frames(const std::function<bool()>& done) {
    return Pump([&] {
      clock.Advance(1.0 / 60);
      canvas.Update(clock);
      if (other) other->Update(0);
      return done();
    });
  }
  lattice::app::ui::Canvas canvas;
  lattice::app::FrameClock clock;
  std::unique_ptr<CustomLobby> other;
  int mainMenuShown = 0;
};

TEST_F(LobbyScreensTest, TheConnectScreenLeadsToTheRoomScreenWhichShowsTheRoom) {
  LobbyScreens::Open();
  ASSERT_TRUE(UIConnect::IsScreenVisible());
  UIConnect& connect = *UIConnect::Instance();
  EXPECT_EQ(connect.Username->Text(), "Your Name Here");
  EXPECT_EQ(connect.UIFooter->DisplayText(), "Lattice Version: 1.2.3");
  EXPECT_EQ(connect.RegionDropdown->Options().front().Text, "Best Region");
  EXPECT_EQ(connect.AppVersionDropdown->Options().size(), 2u);
  EXPECT_EQ(connect.SkinDropdown->Options()[1].Text, "BlueBlob");
  EXPECT_FALSE(connect.ReconnectButton->Interactable()) << "no reconnect record";

  connect.Username->SetText("   ");
  connect.OnConnectClicked();
  EXPECT_TRUE(UIConnect::IsScreenVisible()) << "a blank name stays";
  connect.Username->SetText("Ann");
  connect.OnConnectClicked();
  ASSERT_TRUE(Frames([] { return UIRoom::IsScreenVisible(); }));
  EXPECT_FALSE(UIConnect::IsScreenVisible());
  UIRoom& room = *UIRoom::Instance();
  EXPECT_TRUE(room.StartButton->ActiveInHierarchy());
  EXPECT_FALSE(room.WaitingMessage->ActiveInHierarchy());
  // Dropdown values are indices counted from zero, so 3 means four maps and 19 below means a room
  // of 20.
  EXPECT_EQ(room.MapsToPlayDropdown->Value(), 3);
  EXPECT_EQ(room.ClientCountDropdown->Value(), 19);
  ASSERT_FALSE(room._players.empty());
  EXPECT_EQ(room._players[0]->DisplayText(), "Ann (Master Client)");  // the white of the tag drawn

  // A second player: size 1 can no longer be chosen; fewer maps hide the later selectors.
  other = MakeLobby();
  ASSERT_TRUE(other->Connect("Bo", 0, "RedBlob", 0));
  // The size test comes first because it guards the index; the row must also be active, not merely
  // created.
  ASSERT_TRUE(Frames([&] { return room._players.size() > 1 && room._players[1]->ActiveInHierarchy(); }));
  EXPECT_FALSE(room.ClientCountDropdown->Options()[0].Enabled);
  EXPECT_TRUE(room.ClientCountDropdown->Options()[1].Enabled);
  EXPECT_EQ(room.ClientCountDropdown->DisabledIndices, (std::vector<int32_t>{0}));
  // Index 1 means two maps, so selectors 0 and 1 stay and selector 2 disappears. Waiting for the
  // second lobby to see the option shows that the choice went through the relay and not just into
  // the local dropdown.
  room.MapsToPlayDropdown->SetValue(1);
  ASSERT_TRUE(Frames([&] { return other->Room().MapCountOption == 1; }));
  EXPECT_TRUE(room.MapSelectDropdown[1]->ActiveInHierarchy());
  EXPECT_FALSE(room.MapSelectDropdown[2]->ActiveInHierarchy());

  // The tint is applied directly to the region element; no frame is needed between selecting and
  // reading the fill.
  UIDropdownItemSelectionColor tint(*room.Region, {1, 2, 3, 255}, {4, 5, 6, 255});
  tint.SetSelected(true);
  EXPECT_EQ(room.Region->Style().Fill, (lattice::app::Color{1, 2, 3, 255}));
  tint.SetSelected(false);
  EXPECT_EQ(room.Region->Style().Fill, (lattice::app::Color{4, 5, 6, 255}));

  LobbyScreens::CloseRelayUi();
  EXPECT_FALSE(UIRoom::IsScreenVisible());
  // Only a lower bound is checked, so closing may ask for the main menu more than once.
  EXPECT_GE(mainMenuShown, 1);
}

}  // namespace
}  // namespace client
