// The debug layer in the running game: the opening gestures come in as SDL events, the interface
// ignores touches while the menu is open, ImGui takes a real tap, and reloads leave one menu.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "client/app/game_app.h"
#include "client/app/reloader.h"
#include "client/menus/main_menu_view.h"
#include "client/meta/player_model.h"
#include "framework/data/singleton.h"
#include "framework/services/debug/debug_menu.h"
#include "framework/services/debug/hud_profiler.h"

// This binary opens SDL's offscreen driver in process, which leaks inside EGL and fontconfig at exit
// (nothing of ours): the sanitizer build does not check it for leaks.
extern "C" const char* __lsan_default_options() {
  return "detect_leaks=0";
}

namespace client {
namespace {

using Foundry::Proto::DebugMenu;

// Each test gets its own app, hidden, muted and on a fake clock. A test pushes SDL events into the
// queue, runs frames so that the app reads them, and then looks at the menu and the interface.
class DebugOverlayInTheGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads the driver names when video and audio start, so both variables are set before
    // GameApp::Create. The last argument, 1, replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    GameOptions options;
    options.Hidden = true;
    options.FakeClock = true;
    options.Mute = true;
    options.ContentRoot = std::string(std::getenv("LATTICE_SOURCE_DIR")) + "/content";
    options.Match.Maps = {"RaceMeadow"};
    options.Match.ScriptedLocalPlayer = !startAtMenus;
    options.StartAtMenus = startAtMenus;
    std::string error;
    app = GameApp::Create(options, &error);
    ASSERT_NE(app, nullptr) << error;
    Frames(2);
  }
  void TearDown() override {
    // The app is destroyed here and not with the fixture object, so that the live menus can be
    // counted afterwards.
    app.reset();
    EXPECT_EQ(DebugMenu::LiveMenus(), 0u) << "the menu goes with the app it points into";
  }
  // Stops at the first frame for which RunFrame returns false and passes that on, which lets a
  // test tell a running game from one that is ending.
  bool Frames(int count) {
    for (int i = 0; i < count; ++i) {
      if (!app->RunFrame()) return false;
    }
    return true;
  }
  static void Key(SDL_Scancode key, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = key;
    SDL_PushEvent(&event);
  }
  // Press and release are both queued before the next frame runs, so a key tap needs only one
  // Frames call.
  static void Tap(SDL_Scancode key) {
    Key(key, true);
    Key(key, false);
  }
  // SDL gives finger positions as fractions of the window, so x and y run from 0 to 1 from the
  // top-left corner, whatever the window size.
  void Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    SDL_PushEvent(&event);
  }
  bool startAtMenus = false;  // the game's flow (start-up opens the menus), else the direct match

  // A fatal ASSERT works only in functions that return void, so a missing menu is reported with
  // EXPECT. Fetch the reference again after a reload, because the old menu is destroyed by it.
  DebugMenu& Menu() {
    EXPECT_NE(DebugMenu::Instance(), nullptr) << "start-up makes the debug menu in development builds";
    return *DebugMenu::Instance();
  }

  std::unique_ptr<GameApp> app;
};

TEST_F(DebugOverlayInTheGame, F12OpensEscapeClosesAndTheInterfaceWaitsMeanwhile) {
  ASSERT_NE(DebugMenu::Instance(), nullptr);
  EXPECT_TRUE(app->Ui().InputEnabled());
  Tap(SDL_SCANCODE_F12);
  ASSERT_TRUE(Frames(1));
  EXPECT_TRUE(Menu().IsOpen());
  EXPECT_FALSE(app->Ui().InputEnabled()) << "touches no longer reach the game's screens";
  Tap(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(Frames(1)) << "the Escape that closes the menu does not end the game";
  EXPECT_FALSE(Menu().IsOpen());
  EXPECT_TRUE(app->Ui().InputEnabled());
  // IsOpen turns false as soon as the menu starts to close, while IsOpenOrClosing also covers the
  // closing itself; ten frames give that time to end.
  ASSERT_TRUE(Frames(10));
  EXPECT_FALSE(Menu().IsOpenOrClosing());
}

TEST_F(DebugOverlayInTheGame, ThreeStillFingersOpenItAndATapOnXClosesIt) {
  struct Case {
    const char* Name;
    int Fingers;
    bool OneMoves;
    bool Opens;
  };
  // The cases share one app and one menu, so the one case that opens the menu stands last; the
  // rows before it need a closed menu to prove anything.
  const Case cases[] = {
      {"two fingers", 2, false, false},
      {"four fingers", 4, false, false},
      {"three fingers, one moving", 3, true, false},
      {"three still fingers", 3, false, true},
  };
  for (const Case& c : cases) {
    // Finger ids count from 1 and the fingers stand 0.1 apart: three of them are at 0.3, 0.4 and
    // 0.5 across, all at 0.6 down.
    for (int f = 0; f < c.Fingers; ++f)
      Finger(SDL_FINGERDOWN, f + 1, 0.3f + 0.1f * static_cast<float>(f), 0.6f);
    ASSERT_TRUE(Frames(1));
    // Finger 1 went down at (0.3, 0.6), so this moves it by 0.05 across and 0.02 down, which is
    // enough to spoil the gesture.
    if (c.OneMoves) Finger(SDL_FINGERMOTION, 1, 0.35f, 0.62f);
    ASSERT_TRUE(Frames(1));
    // Checked while the fingers are still down: the gesture opens the menu without waiting for
    // them to lift.
    EXPECT_EQ(Menu().IsOpen(), c.Opens) << c.Name;
    for (int f = 0; f < c.Fingers; ++f)
      Finger(SDL_FINGERUP, f + 1, 0.3f + 0.1f * static_cast<float>(f), 0.6f);
    ASSERT_TRUE(Frames(10));
  }
  ASSERT_TRUE(Menu().IsOpen());
  // The "X" at the root, in the top-left corner of the menu: one finger taps it.
  Finger(SDL_FINGERDOWN, 9, 0.05f, 0.08f);
  // A frame runs between press and release, so the finger is seen down before it lifts.
  ASSERT_TRUE(Frames(1));
  Finger(SDL_FINGERUP, 9, 0.05f, 0.08f);
  ASSERT_TRUE(Frames(2));
  EXPECT_FALSE(Menu().IsOpen()) << "ImGui took the tap";
  ASSERT_TRUE(Frames(10));
  Tap(SDL_SCANCODE_F12);
  ASSERT_TRUE(Frames(1));
  EXPECT_TRUE(Menu().IsOpen()) << "and the app ends with the menu open";
}

TEST_F(DebugOverlayInTheGame, TwoReloadsLeaveOneMenuAndTheGameRunsAgain) {
  for (int reload = 0; reload < 2; ++reload) {
    DebugMenu& menu = Menu();
    menu.Open();
    Foundry::Proto::DebugMenuItem* entry = menu.Root().FindLastChild("Reload");
    ASSERT_NE(entry, nullptr);
    menu.Press(*entry);
    EXPECT_TRUE(Reloader::Reloading());
    // A reload is spread over frames. The bound of 120 makes a reload that never ends fail the
    // check below instead of hanging the test.
    for (int frame = 0; frame < 120 && Reloader::Reloading(); ++frame)
      ASSERT_TRUE(Frames(1));
    EXPECT_FALSE(Reloader::Reloading()) << "reload " << reload;
    ASSERT_NE(DebugMenu::Instance(), nullptr) << "start-up made the menu again";
    EXPECT_EQ(DebugMenu::LiveMenus(), 1u) << "the reload destroyed the old menu";
    EXPECT_NE(app->Session(), nullptr) << "the first scene (the match) is open again";
  }
  EXPECT_TRUE(app->Ui().InputEnabled());
}

class DebugOverlayInTheMenus : public DebugOverlayInTheGame {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, since that reads the flag while it fills the options.
    startAtMenus = true;
    DebugOverlayInTheGame::SetUp();
  }
};

// A player past the tutorial and the first match: the main menu stays when it shows.
TEST_F(DebugOverlayInTheMenus, TwoReloadsInARowLeaveOneMenuAndReturnToTheMainMenu) {
  // The app has already started by now, with a profile that sent it to the tutorial. These values
  // take effect when the reload runs start-up again.
  PlayerModel& profile = PlayerModel::Instance();
  profile.TutorialDone = true;
  profile.FirstMatchPlayed = true;
  profile.PlayerName = "Ann";
  for (int reload = 0; reload < 2; ++reload) {
    DebugMenu& menu = Menu();
    menu.Open();
    Foundry::Proto::DebugMenuItem* entry = menu.Root().FindLastChild("Reload");
    ASSERT_NE(entry, nullptr);
    menu.Press(*entry);
    for (int frame = 0; frame < 120 && Reloader::Reloading(); ++frame)
      ASSERT_TRUE(Frames(1));
    EXPECT_FALSE(Reloader::Reloading()) << "reload " << reload;
  }
  ASSERT_TRUE(Frames(30));
  EXPECT_EQ(DebugMenu::LiveMenus(), 1u) << "each reload destroyed the menu before it";
  EXPECT_TRUE(MainMenuView::IsScreenVisible()) << "start-up opened the menus again";
  EXPECT_EQ(app->Session(), nullptr) << "the tutorial the first start routed to is gone";
  EXPECT_TRUE(app->Ui().InputEnabled());
}

TEST_F(DebugOverlayInTheGame, TheProfilerEntryTogglesTheOverlay) {
  DebugMenu& menu = Menu();
  // The first press creates the profiler and the second removes it, so its instance exists exactly
  // while the overlay is on. The menu closes itself after each press and is opened again for the
  // next.
  for (bool shown : {true, false}) {
    menu.Open();
    auto* game = menu.Root().FindLastChild("Game");
    ASSERT_NE(game, nullptr);
    menu.Press(*game);
    menu.Press(*game->FindLastChild("Profiler HUD"));
    EXPECT_FALSE(menu.IsOpen()) << "AutoClose";
    EXPECT_EQ(Foundry::Proto::HudProfiler::Instance() != nullptr, shown);
    ASSERT_TRUE(Frames(3));
  }
}

}  // namespace
}  // namespace client
