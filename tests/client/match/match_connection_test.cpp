// The match screen at the end of a connection: a real networked match through the embedded relay server
// (the server killed mid-match, the leave button, a start that times out) and the session-side cases on a
// session double (a plugin's end, the wait for the sessions to stop). Engine time is a fake clock; the
// network runs in real time, so the waits for it are bounded loops, not timed assertions.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/lobby/message_boxes.h"
#include "client/lobby/ui_main.h"
#include "client/match/match_view.h"
#include "client/match/networked_match_session.h"
#include "engine/app/input_state.h"
#include "engine/app/tween.h"
#include "engine/app/ui/canvas.h"
#include "engine/app/ui/widgets.h"
#include "engine/net/embedded_server.h"
#include "simulation/game.h"

namespace client {
namespace {

namespace ui = lattice::app::ui;
using namespace std::chrono_literals;

// The match screen with the lobby's dialog and error pop-up, the view manager and a stand-in main menu.
class MatchScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = &MatchView::Create(canvas, input);
    UIDialog::Create(canvas);
    ErrorPopup::Create(canvas, tweens);
    views.CoreViews.push_back({[] {}, [this] { ++coreViewsClosed; }});
    MatchConnection::Hooks hooks;
    hooks.Session = [this] { return Current(); };
    hooks.ShutdownSessions = [this] {
      ++shutdowns;
      EndSession();
    };
    hooks.HideMatchScreen = [] { MatchView::HideScreen(); };
    hooks.ShowMainMenu = [this] { ++mainMenuShown; };
    hooks.SetMenuObjectsActive = [this](bool active) { menuObjectsActive = active; };
    view->Connection().SetHooks(std::move(hooks));
  }
  void TearDown() override { tweens.KillAll(); }

  virtual MatchSession* Current() = 0;
  virtual void EndSession() = 0;

  // One rendered frame of 1/60 s on the fake clock.
  void Frame() {
    clock.Advance(1.0 / 60);
    if (UIMain::Client) UIMain::Client->Service();
    if (MatchSession* session = Current()) session->Advance(clock);
    canvas.Update(clock);
    tweens.Update(clock);
  }
  void RunSeconds(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60)
      Frame();
  }
  static void Click(ui::Node* node) {
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->ActiveInHierarchy());
    static_cast<ui::Button*>(node)->OnClicked.Emit();
  }
  ui::Node* Find(std::string_view path) { return canvas.FindPath(path); }
  std::string_view TextOf(std::string_view path) {
    ui::Node* node = Find(path);
    return node != nullptr ? node->DisplayText() : std::string_view("(missing)");
  }

  lattice::app::InputState input;
  lattice::app::TweenManager tweens;
  ui::Canvas canvas{"Canvas"};
  lattice::app::FrameClock clock;
  ViewManager views;
  MatchView* view = nullptr;
  int shutdowns = 0, mainMenuShown = 0, coreViewsClosed = 0;
  bool menuObjectsActive = true;
};

// A networked match of the real game through the embedded relay server.
class NetworkedMatchTest : public MatchScreenTest {
 protected:
  void SetUp() override {
    MatchScreenTest::SetUp();
    loaded = content::LoadContent(LATTICE_TEST_CONTENT);
    ASSERT_TRUE(loaded.Ok()) << loaded.Errors.front();
    ASSERT_TRUE(
        content::ReadMatchTemplate(std::string(LATTICE_TEST_CONTENT) + "/settings/GameSettings.json", config)
            .empty());
    config.Seed = 5;
    config.Map = lattice::AssetRef::FromPath(loaded.FindMap("RaceMeadow")->Path);
    config.MapsToPlay = 1;
    config.RealPlayers = 1;
    config.SimulationConfig = lattice::AssetRef::FromPath("configs/Simulation");
    config.BotPrototype = lattice::AssetRef::FromPath("prototypes/Bot");
    std::string error;
    ASSERT_TRUE(server.Start({}, &error)) << error;
  }
  void TearDown() override {
    session.reset();
    other.reset();
    UIMain::Client.reset();
    MatchScreenTest::TearDown();
  }
  MatchSession* Current() override { return session.get(); }
  void EndSession() override { session.reset(); }

  // Frames until `done`, with a short real sleep so the network moves; false when it never came.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Frame();
      if (other) other->Service();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  static relay::ClientSettings Settings(uint16_t port, std::string user) {
    relay::ClientSettings settings;
    settings.Port = port;
    settings.AppVersion = "hud-test";
    settings.UserId = std::move(user);
    settings.TimeoutMs = 600;
    return settings;
  }
  // The shared client in a room with the input relay, and the session asked to start.
  void EnterRoom(lattice::NetworkedSessionSettings settings = {}) {
    UIMain::Client = std::make_unique<relay::Client>();
    ASSERT_TRUE(UIMain::Client->Connect(Settings(server.Port(), "me")));
    ASSERT_TRUE(PumpUntil([] { return UIMain::Client->State() == relay::ClientState::ConnectedToMaster; }));
    relay::RoomOptions options;
    options.MaxPlayers = 20;
    options.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
    ASSERT_TRUE(UIMain::Client->CreateRoom("hud", options));
    ASSERT_TRUE(PumpUntil([] { return UIMain::Client->InRoom(); }));
    game::RuntimePlayer player;
    player.EntityPrototype = lattice::AssetRef::FromPath("prototypes/Player");
    player.NickName = "Me";
    session = std::make_unique<NetworkedMatchSession>(*UIMain::Client, loaded, player, settings);
    view->Connection().OnSessionStarted();
    MatchView::ShowScreen();
  }
  void PlayFor(int32_t ticks) {
    ASSERT_TRUE(session->Start(config));
    ASSERT_TRUE(PumpUntil([&] { return session->IsRunning() && session->Runner()->VerifiedTick() >= ticks; }))
        << session->Failure();
  }

  content::LoadedContent loaded;
  game::RuntimeConfig config;
  relay::EmbeddedServer server;
  std::unique_ptr<NetworkedMatchSession> session;
  std::unique_ptr<relay::Client> other;
};

TEST_F(NetworkedMatchTest, AKilledServerGivesConnectionFailedAndASnapshotForTwentySeconds) {
  EnterRoom();
  PlayFor(30);
  EXPECT_FALSE(menuObjectsActive) << "the menu objects are off while the match screen shows";
  server.Kill();
  ASSERT_TRUE(PumpUntil([] { return ErrorPopup::IsScreenVisible(); }));
  EXPECT_EQ(TextOf("ErrorPopup/titleText"), "Connection Failed");
  EXPECT_EQ(TextOf("ErrorPopup/messageText"), "ServerTimeout");
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(session, nullptr);

  // The snapshot is the verified frame the match had reached: a runner of the same match restores it.
  const double lostAt = clock.Time();
  const auto snapshot = view->FrameSnapshot();
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_GE(view->FrameSnapshotNumber(), 30);
  static const game::PlatformerGame GAME;
  std::string error;
  auto simulation = lattice::Simulation::Create(GAME, loaded.Assets, game::RuntimeConfig::ToByteArray(config),
                                                lattice::SimulationSettings{20}, &error);
  ASSERT_TRUE(simulation) << error;
  lattice::SessionRunner rejoined(std::move(simulation));
  ASSERT_TRUE(rejoined.RestoreSnapshot(
      std::span(reinterpret_cast<const std::byte*>(snapshot->data()), snapshot->size()), &error))
      << error;
  EXPECT_EQ(rejoined.VerifiedTick(), view->FrameSnapshotNumber());

  // Readable for 20 s of engine time, then none. The pop-up stays up meanwhile: the menu waits for it.
  RunSeconds(19 - (clock.Time() - lostAt));
  EXPECT_TRUE(view->FrameSnapshot().has_value());
  RunSeconds(1.6);
  EXPECT_FALSE(view->FrameSnapshot().has_value());
  EXPECT_EQ(view->FrameSnapshotNumber(), 0);
  EXPECT_EQ(mainMenuShown, 0);
  EXPECT_TRUE(MatchView::IsScreenVisible());

  Click(Find("ErrorPopup/Close"));
  RunSeconds(ErrorPopup::FADE_OUT_SECONDS + 0.2);
  EXPECT_FALSE(ErrorPopup::IsScreenVisible());
  EXPECT_FALSE(MatchView::IsScreenVisible());
  EXPECT_EQ(mainMenuShown, 1);
  EXPECT_EQ(coreViewsClosed, 1) << "the views between maps close too";
  EXPECT_TRUE(menuObjectsActive);
}

TEST_F(NetworkedMatchTest, TheStartCounterShowsTheHiddenScreenSetUpForTheMap) {
  EnterRoom();
  PlayFor(1);
  MatchView::HideScreen();
  lattice::SimFrame frame = session->Runner()->View(true);
  const struct {
    int Counter;
    bool Shown;
  } steps[] = {{5, false}, {4, false}, {3, true}};
  for (const auto& step : steps) {
    view->OnMatchStartCounter(step.Counter, &frame, true);
    EXPECT_EQ(MatchView::IsScreenVisible(), step.Shown) << step.Counter;
  }
  EXPECT_EQ(view->Game().statusText, "0/15");
  EXPECT_EQ(view->Game().hintText, "Race to Finish!");
  EXPECT_TRUE(view->Game().Shown().Hint);
}

TEST_F(NetworkedMatchTest, TheLeaveButtonGoesStraightToTheMainMenu) {
  EnterRoom();
  PlayFor(10);
  Click(Find("MatchView/Leave"));
  ASSERT_TRUE(PumpUntil([&] { return mainMenuShown > 0; }));
  EXPECT_FALSE(MatchView::IsScreenVisible());
  EXPECT_FALSE(ErrorPopup::IsScreenVisible());
  EXPECT_FALSE(UIDialog::IsScreenVisible());
  EXPECT_EQ(session, nullptr) << "the session was shut down";
  EXPECT_FALSE(view->FrameSnapshot().has_value()) << "a leave of one's own keeps no snapshot";
  EXPECT_EQ(coreViewsClosed, 0);
}

TEST_F(NetworkedMatchTest, AStartThatTimesOutShowsTheErrorOnceAndLeaves) {
  // A second member who never asks to start: the relay gives up on the session.
  lattice::NetworkedSessionSettings settings;
  settings.StartTimeoutMs = 300;
  EnterRoom(settings);
  other = std::make_unique<relay::Client>();
  ASSERT_TRUE(other->Connect(Settings(server.Port(), "idle")));
  ASSERT_TRUE(PumpUntil([&] { return other->State() == relay::ClientState::ConnectedToMaster; }));
  ASSERT_TRUE(other->JoinRoom("hud"));
  ASSERT_TRUE(PumpUntil([&] { return other->InRoom(); }));
  ASSERT_TRUE(session->Start(config));
  ASSERT_TRUE(PumpUntil([] { return UIDialog::IsScreenVisible(); }));
  EXPECT_EQ(TextOf("UIDialog/Headline"), "Error");
  EXPECT_EQ(TextOf("UIDialog/Text"), "Game start timed out");
  EXPECT_TRUE(session->GameStartTimedOut());

  Click(Find("UIDialog/Ok"));
  EXPECT_FALSE(UIDialog::IsScreenVisible());
  ASSERT_TRUE(PumpUntil([&] { return mainMenuShown > 0 || UIDialog::IsScreenVisible(); }));
  EXPECT_FALSE(UIDialog::IsScreenVisible()) << "shown once";
  EXPECT_EQ(mainMenuShown, 1);
  EXPECT_FALSE(ErrorPopup::IsScreenVisible()) << "dismissing disconnects by the client's own logic";
  EXPECT_EQ(UIMain::Client->State(), relay::ClientState::Disconnected);
}

// The session side on a double: what the screen shows for each report, and the wait for the sessions.
class SessionDoubleTest : public MatchScreenTest {
 protected:
  class Double final : public MatchSession {
   public:
    bool IsRunning() const override { return running; }
    bool SendCommand(std::unique_ptr<lattice::SimCommand>) override { return false; }
    const lattice::CommandRegistry& Commands() const override { return registry; }
    lattice::SessionRunner* Runner() override { return nullptr; }
    int LocalSlot() const override { return 0; }
    bool Advance(const lattice::app::FrameClock&) override { return true; }
    const std::string& Failure() const override { return failure; }
    float TickFraction() const override { return 0; }
    bool GameStartTimedOut() const override { return timedOut; }
    std::string_view PluginDisconnectReason() const override { return ended; }

    bool running = true, timedOut = false;
    std::string ended, failure;
    lattice::CommandRegistry registry;
  };

  MatchSession* Current() override { return &session; }
  void EndSession() override {}  // the double keeps running until the test stops it

  Double session;
};

TEST_F(SessionDoubleTest, EachReportShowsItsDialogOncePerSession) {
  struct Case {
    const char* Name;
    std::function<void(Double&)> Report;
    const char* Headline;
    const char* Text;
  };
  const Case cases[] = {
      {"start time-out", [](Double& s) { s.timedOut = true; }, "Error", "Game start timed out"},
      {"plugin disconnect", [](Double& s) { s.ended = "room closed by its plugin (3)"; }, "Plugin Disconnect",
       "room closed by its plugin (3)"},
  };
  for (const Case& c : cases) {
    session.timedOut = false;
    session.ended.clear();
    mainMenuShown = shutdowns = 0;
    view->Connection().OnSessionStarted();
    MatchView::ShowScreen();
    c.Report(session);
    Frame();
    ASSERT_TRUE(UIDialog::IsScreenVisible()) << c.Name;
    EXPECT_EQ(TextOf("UIDialog/Headline"), c.Headline) << c.Name;
    EXPECT_EQ(TextOf("UIDialog/Text"), c.Text) << c.Name;
    // Dismissed with no client: the leave path runs at once; the session still reports, the dialog
    // does not come back.
    Click(Find("UIDialog/Ok"));
    EXPECT_EQ(mainMenuShown, 1) << c.Name;
    EXPECT_EQ(shutdowns, 1) << c.Name;
    MatchView::ShowScreen();
    RunSeconds(0.5);
    EXPECT_FALSE(UIDialog::IsScreenVisible()) << c.Name << ": shown once per session";
  }
}

TEST_F(SessionDoubleTest, AfterTheConnectionFailedPopUpTheMenuWaitsUntilNoSessionRuns) {
  MatchView::ShowScreen();
  Frame();
  view->Connection().OnDisconnected(relay::DisconnectCause::DisconnectByServer);
  EXPECT_EQ(shutdowns, 1);
  ASSERT_TRUE(ErrorPopup::IsScreenVisible());
  EXPECT_EQ(TextOf("ErrorPopup/messageText"), "DisconnectByServer");
  EXPECT_FALSE(view->FrameSnapshot().has_value()) << "no runner, no snapshot";
  Click(Find("ErrorPopup/Close"));
  RunSeconds(ErrorPopup::FADE_OUT_SECONDS + 1);
  EXPECT_EQ(mainMenuShown, 0) << "a session still runs";
  EXPECT_TRUE(MatchView::IsScreenVisible());
  session.running = false;
  RunSeconds(MatchConnection::SHUTDOWN_POLL_SECONDS + 1.0 / 30);
  EXPECT_EQ(mainMenuShown, 1);
  EXPECT_FALSE(MatchView::IsScreenVisible());
}

// An app that made no dialog or pop-up screen still ends each path at the main menu.
TEST_F(SessionDoubleTest, WithoutTheMessageScreensEveryPathStillReachesTheMainMenu) {
  UIDialog::DestroyScreen();
  ErrorPopup::DestroyScreen();
  struct Case {
    const char* Name;
    std::function<void()> End;
  };
  const Case cases[] = {
      {"start time-out", [this] { session.timedOut = true; }},
      {"connection lost",
       [this] { view->Connection().OnDisconnected(relay::DisconnectCause::ServerTimeout); }},
  };
  for (const Case& c : cases) {
    session.timedOut = false;
    session.running = true;
    mainMenuShown = 0;
    view->Connection().OnSessionStarted();
    MatchView::ShowScreen();
    c.End();
    session.running = false;
    RunSeconds(0.5);
    EXPECT_EQ(mainMenuShown, 1) << c.Name;
    EXPECT_FALSE(MatchView::IsScreenVisible()) << c.Name;
  }
}

}  // namespace
}  // namespace client
