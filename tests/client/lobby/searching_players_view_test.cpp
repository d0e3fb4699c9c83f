// The quick-match screen over a real search: what it shows per variant, the hand-over of the started
// session, errors through the pop-up, and closing back to the main menu.
#include "client/lobby/searching_players_view.h"

#include <gtest/gtest.h>

#include "client/lobby/message_boxes.h"
#include "engine/app/frame_clock.h"
#include "engine/app/tween.h"
#include "engine/app/ui/canvas.h"
#include "quick_match_fixture.h"

namespace client {
namespace {

using Phase = QuickMatch::Phase;

// Builds the screen with hooks that count menu, music and game calls, and with a factory that
// gives each search its own client slot. The tests show the screen, then call Frames, which
// delivers network traffic, updates the taken session and advances canvas and tweens by the same
// clock. When a match starts, its session moves into `taken`, so it no longer depends on the
// search. TearDown kills the tweens and drops the session before the screens are destroyed, and
// leaves the base fixture for last.
class SearchingPlayersViewTest : public QuickMatchTest {
 protected:
  void SetUp() override {
    QuickMatchTest::SetUp();
    canvas.SetScreenSize({1920, 1080});
    SearchingHooks hooks;
    hooks.ShutDownSession = [this] { taken.reset(); };
    hooks.MatchMusic = [this] { ++musicStarted; };
    hooks.MakeQuickMatch = [this] {
      // The extra pointer level keeps each client slot at a fixed address while `slots` grows,
      // because searchClient goes on pointing at it.
      slots.push_back(std::make_unique<std::unique_ptr<relay::Client>>());
      QuickMatchWorld world = World();
      NetworkingSettings networking;
      networking.Port = server.Port();
      networking.CommitHash = "test";
      auto match = std::make_unique<QuickMatch>(*slots.back(), world, networking, 3);
      searchClient = slots.back().get();
      return match;
    };
    hooks.MatchStarting = [this](QuickMatch& match) { taken = match.TakeSession(); };
    hooks.ShowMainMenu = [this] { ++mainMenuShown; };
    hooks.HideMainMenu = [this] { ++mainMenuHidden; };
    hooks.ShowGame = [this] { ++gameShown; };
    view = &SearchingPlayersView::Create(canvas, tweens, hooks);
    ErrorPopup::Create(canvas, tweens);
  }
  void TearDown() override {
    tweens.KillAll();
    taken.reset();
    SearchingPlayersView::DestroyScreen();
    ErrorPopup::DestroyScreen();
    QuickMatchTest::TearDown();
  }
  // Frames of 1/60 s with the relay traffic delivered; stops early once `done` holds.
  bool Frames(int count, const std::function<bool()>& done = {}) {
    for (int i = 0; i < count; ++i) {
      // Dereferences searchClient itself, so a search must have been made before Frames is called;
      // only the client inside the slot may be empty.
      if (*searchClient) (*searchClient)->Service();
      for (auto& stranger : strangers)
        stranger->client.Service();
      if (taken) taken->Update();
      clock.Advance(1.0 / 60);
      canvas.Update(clock);
      tweens.Update(clock);
      if (done && done()) return true;
      // Real time has to pass too, for the traffic to arrive: 1200 frames are 20 s on the clock
      // but may take little more than 1.2 s of waiting.
      std::this_thread::sleep_for(1ms);
    }
    // Running out of frames fails only if there was a condition to meet; without one the result is
    // true.
    return !done;
  }

  lattice::app::TweenManager tweens;
  lattice::app::ui::Canvas canvas;
  lattice::app::FrameClock clock;
  SearchingPlayersView* view = nullptr;
  std::unique_ptr<relay::Client>* searchClient = nullptr;
  std::unique_ptr<QuickMatchSession> taken;
  int mainMenuShown = 0, mainMenuHidden = 0, gameShown = 0, musicStarted = 0;
};

TEST_F(SearchingPlayersViewTest, TheTutorialLoadsAloneAndHandsItsSessionOver) {
  Profile(false, false);
  view->ShowScreenInstance();
  EXPECT_TRUE(view->tutorialTitleText->ActiveInHierarchy());
  EXPECT_EQ(view->tutorialTitleText->Text(), "Loading...");
  EXPECT_FALSE(view->topTexts->ActiveInHierarchy());
  EXPECT_FALSE(view->bottomTexts->ActiveInHierarchy());
  EXPECT_EQ(view->tipTitle->Text(), "TIP:");
  // Any tip from the list will do, so the test doesn't depend on which one was picked.
  EXPECT_NE(std::find(view->tipTexts.begin(), view->tipTexts.end(), view->tipBody->Text()),
            view->tipTexts.end());
  ASSERT_TRUE(Frames(1200, [&] { return taken && taken->SentPlayer(); }));
  EXPECT_EQ(mainMenuHidden, 1);
  EXPECT_EQ(musicStarted, 1);
  EXPECT_TRUE(view->IsScreenInstanceVisible()) << "until the match is entered";
  // Handing over the session doesn't hide the screen; this call does, and it shows the game
  // instead of the main menu.
  view->OnCoreGameEntered();
  EXPECT_FALSE(view->IsScreenInstanceVisible());
  EXPECT_EQ(gameShown, 1);
  EXPECT_EQ(mainMenuShown, 0);
}

TEST_F(SearchingPlayersViewTest, AnErrorShowsThePopUpAndItsCloseReturnsToTheMenu) {
  Profile(true, true);
  // Uses the same "test" hash as the networking settings in SetUp, so the search can end up in
  // this host's room.
  Stranger& host = NewStranger(QuickMatchAppVersion(PlayerModel::Instance().UnlockedMaps, "test"));
  ASSERT_TRUE(Pump([&] { return host.client.State() == relay::ClientState::ConnectedToMaster; }));
  relay::RoomOptions options;
  options.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
  ASSERT_TRUE(host.client.CreateRoom("", options));
  ASSERT_TRUE(Pump([&] { return host.client.InRoom(); }));
  view->ShowScreenInstance();
  EXPECT_TRUE(view->topTexts->ActiveInHierarchy());
  EXPECT_FALSE(view->tutorialTitleText->ActiveInHierarchy());
  ASSERT_TRUE(Frames(1200, [&] { return view->Search()->CurrentPhase() == Phase::Waiting; }));
  // Two more updates after the phase change, before the title is read.
  Frames(2);
  EXPECT_EQ(view->titleText->Text(), "Waiting for players... (1/20)");
  // The host's start event makes the search load a map, which fails; that message is what the
  // pop-up shows.
  ASSERT_TRUE(host.client.RaiseEvent(START_GAME_EVENT, {}, relay::EventReceivers::All));
  ASSERT_TRUE(Frames(1200, [&] { return ErrorPopup::IsScreenVisible(); }));
  EXPECT_EQ(ErrorPopup::Instance()->messageText->Text(), "Failed to load MAP-GUID1");
  ErrorPopup::Instance()->Close();
  Frames(90);  // the pop-up's fade, then the screen's
  EXPECT_FALSE(ErrorPopup::IsScreenVisible());
  EXPECT_FALSE(view->IsScreenInstanceVisible());
  EXPECT_EQ(mainMenuShown, 1);
  EXPECT_EQ((*searchClient)->State(), relay::ClientState::Disconnected);
}

TEST_F(SearchingPlayersViewTest, CancelDuringTheFirstMatchClosesAndMarksItPlayed) {
  Profile(true, false);
  view->ShowScreenInstance();
  Frames(5);
  view->OnDisconnectClicked();
  // 40 frames are about 0.67 s of tween time, enough for the screen to close.
  Frames(40);
  EXPECT_FALSE(view->IsScreenInstanceVisible());
  EXPECT_EQ(mainMenuShown, 1);
  EXPECT_TRUE(PlayerModel::Instance().FirstMatchPlayed);
}

}  // namespace
}  // namespace client
