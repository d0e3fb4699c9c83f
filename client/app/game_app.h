// GameApp: the client program. It owns the platform (window, events, painting), the app loop with its
// fixed steps, the UI tree and its tweens, the SimEvent hub, the art, and the current match session, and
// wires them into the loop's steps in the loop's order.
//
// The game starts the way a player meets it: the start-up sequence, then the menus, whose main menu
// routes a new player through the tutorial match, the name screen and the first match; the play button
// starts the next match (against bots on this machine), the match's end hands over to the results screen
// and the results back to the main menu. With a match asked for on the command line it opens that match
// at once and ends after it (tools, demos, pictures).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/match_plan.h"
#include "client/app/script_runner.h"
#include "client/app/startup_sequence.h"
#include "client/lobby/lobby_screens.h"
#include "client/lobby/searching_players_view.h"
#include "client/match/dev_panels.h"
#include "client/match/local_input.h"
#include "client/match/match_hud.h"
#include "client/match/match_renderer.h"
#include "client/match/match_session.h"
#include "client/match/sim_event_hub.h"
#include "engine/app/app_loop.h"
#include "engine/app/frame_clock.h"
#include "engine/app/tween.h"
#include "engine/app/ui/automation.h"
#include "engine/app/ui/canvas.h"
#include "engine/net/embedded_server.h"

namespace Foundry::Proto {
class DebugOverlay;
class GameAudio;
}  // namespace Foundry::Proto

namespace lattice {
class PreferenceStore;
class WebRequests;
}  // namespace lattice

namespace lattice::app {
class SdlPlatform;
class SdlPainter;
class SpriteRegistry;
}  // namespace lattice::app

namespace client {

class RoundTransitions;
class MapPreviewPainter;

struct GameOptions {
  int Width = 1280;
  int Height = 720;
  bool Hidden = false;     // no window on screen (headless runs and screenshots)
  bool FakeClock = false;  // every frame is exactly 1/60 s and nothing waits (tests, scripted runs)
  bool DevelopmentBuild = true;
  bool Mute = false;                  // no sound device (headless runs need none)
  bool PaintOnlyScreenshots = false;  // headless: draw only the frames a screenshot is taken of
  int64_t MaxFrames = 0;              // end after this many frames (0: until closed or the match is over)
  std::map<uint64_t, std::string> Screenshots;  // frame number -> PNG file
  std::string ContentRoot;
  LocalMatchSetup Match;
  lattice::app::Rect SimulatedInsets;  // a notch for development: left, top, right, bottom
  std::string DataDirectory;           // saved data (preferences, analytics queue); empty: the default
  // Development: at this frame the match screen hears of a lost connection (ServerTimeout), as if the
  // server had vanished (0: never).
  uint64_t LoseConnectionAtFrame = 0;
  bool StartAtMenus = false;       // the menus and their flow; else straight into Match, ending after it
  std::vector<ScriptStep> Script;  // steps run through the automation hook (StartAtMenus runs)
  // Scripted development runs: the debug menu opens at this frame (0: never), the profiler overlay is on.
  uint64_t OpenDebugMenuAtFrame = 0;
  bool ProfilerHud = false;
  bool Online = false;      // PLAY quick-matches through the relay (the embedded one unless RelayServer)
  std::string RelayServer;  // "HOST:PORT" of a relay-server; empty: the embedded relay on loopback (offline)
};

class GameApp {
 public:
  // Opens the window and loads the content and art; null and the reason when it cannot. `badMatch` tells
  // that the match asked for cannot be played (unknown or repeated maps): a usage error, not a fault.
  static std::unique_ptr<GameApp> Create(const GameOptions& options, std::string* error,
                                         bool* badMatch = nullptr);
  ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;

  // Runs frames until the app ends; the exit code (0: closed, the match ended or the frames ran out;
  // 1: a screenshot could not be written or the session failed).
  int Run();
  bool RunFrame() { return loop->RunFrame(); }

  lattice::app::AppLoop& Loop() { return *loop; }
  lattice::app::ui::Canvas& Ui() { return *canvas; }
  lattice::app::ui::Automation& Automation() { return *automation; }
  lattice::app::TweenManager& Tweens() { return tweens; }
  SimEventHub& Events() { return hub; }
  MatchSession* Session() { return session.get(); }
  lattice::app::SdlPlatform& Platform() { return *platform; }
  bool SaveScreenshot(const std::string& path, std::string* error);

  // Starts a local match (the current one ends first).
  bool StartLocalMatch(const LocalMatchSetup& setup, std::string* error);
  // The play button's match for the profile (tutorial, first or regular), started at the next frame.
  void StartQuickMatch();
  const ScriptRunner* Script() const { return script.get(); }

 private:
  GameApp() = default;
  void WireSteps();
  // The start-up sequence (preferences, analytics, game data); false when the game cannot start (the
  // reason is on screen).
  bool RunStartup();
  void AdvanceSession(const lattice::app::FrameClock& clock);
  void PaintWorld(lattice::app::Painter& painter);
  void EndSession();
  void PrepareForMatch();
  void AttachSession(uint32_t seed);
  // The session has a frame to show (a networked one has none until its room started it).
  bool HasFrame() { return session && session->Runner() != nullptr && session->Runner()->IsRunning(); }
  std::optional<NetworkingSettings> RelayNetworking(std::string_view purpose);
  QuickMatchWorld RelayWorld();
  SearchingHooks SearchingHooksOfTheApp();
  LobbyHooks LobbyHooksOfTheApp();
  // A started networked match becomes the app's session; `entered` runs when its game is entered.
  void AdoptNetworkedSession(std::unique_ptr<QuickMatchSession> started, std::function<void()> entered);
  void SetupDebugOverlay();
  void OpenEmptyScene();
  lattice::Task<void> RunStartupAgain();
  bool UpdateDebugOverlay();  // first in the frame; true while the debug menu is in use
  void OnResult(lattice::EntityHandle entity, int32_t slot, int position, bool qualified);
  void WireMatchConnection();

  // The screen flow (game_flow.cpp).
  void OpenMenus();
  void ShowMainMenu();
  // The local player's match is over: the results screen takes over.
  void ShowResults();
  // Requests made by screens run at the start of the next session step, outside any callback.
  void RunFlowRequests();
  bool StartPlannedMatch(const MatchPlan& plan);
  bool StartMatch(const LocalMatchSetup& setup, const game::RuntimeConfig& configTemplate,
                  std::string* error);
  void OnCoreGameEntered();

  GameOptions options;
  std::unique_ptr<lattice::app::SdlPlatform> platform;
  std::unique_ptr<lattice::app::SpriteRegistry> sprites;
  std::unique_ptr<lattice::app::SdlPainter> painter;
  std::unique_ptr<Foundry::Proto::GameAudio> audio;
  std::unique_ptr<lattice::app::TimeSource> time;
  std::unique_ptr<lattice::app::AppLoop> loop;
  std::unique_ptr<lattice::PreferenceStore> preferences;
  std::unique_ptr<lattice::WebRequests> web;
  std::unique_ptr<lattice::app::ui::Canvas> canvas;
  std::unique_ptr<lattice::app::ui::Automation> automation;
  std::unique_ptr<Foundry::Proto::DebugOverlay> debugOverlay;  // development builds: menu, profiler, log
  lattice::app::TweenManager tweens;
  SimEventHub hub;
  std::unique_ptr<content::LoadedContent> content;
  game::RuntimeConfig matchTemplate;
  std::unique_ptr<MatchSession> session;  // a local match, or one through the relay
  relay::EmbeddedServer embeddedRelay;    // the relay inside the game, started by an online search
  bool sessionShutDown = false;  // the match screen shut the session down; its last frame stays drawn
  std::unique_ptr<LocalInput> localInput;
  MatchRenderer world;
  EntityViewLayer views;  // a view per character of the current session
  CameraFollow follow;
  void UpdateViews(const lattice::app::FrameClock& clock);
  void UpdateHud();
  void SetupHud();
  bool hudSetUp = false;
  std::vector<PlayerProgress::Agent> progressAgents;
  ChangeMovementSystem* controllerSwitch = nullptr;  // development builds: Tab switches the controller
  std::optional<uint64_t> decidedAtFrame;
  std::string
      winner;  // the match's winner ("you" for the local player) once its last map gave out position 1
  std::vector<lattice::app::Subscription> results;
  int exitCode = 0;

  // The screen flow.
  std::optional<MatchVariant> variant;  // the current match's, in the menus' flow
  struct LocalResult {
    lattice::EntityHandle Entity;
    int Position = 0;
  };
  std::optional<LocalResult> localResult;  // the local player's final result in this match
  std::optional<uint64_t> resultsDueFrame;
  bool resultsShown = false;
  bool quickMatchRequested = false;
  bool endSessionRequested = false;
  bool leaveRequested = false;                     // the round views left the session
  std::unique_ptr<MapPreviewPainter> mapPreviews;  // the menus' map pictures, drawn from each map
  uint32_t matchesStarted = 0;
  std::unique_ptr<ScriptRunner> script;
  // The views between maps (countdown, roulette, qualified list, banners) and their spectating camera.
  std::unique_ptr<RoundTransitions> rounds;
  void AttachRoundViews();
  StartupHooks startupHooks;  // kept for the reload
};

}  // namespace client
