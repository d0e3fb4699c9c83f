// GameApp: the client program. It owns the platform (window, events, painting), the app loop with its
// fixed steps, the UI tree and its tweens, the SimEvent hub, the art, and the current match session, and
// wires them into the loop's steps in the loop's order. Until the menus exist it opens the match screen:
// you against 19 bots, with the keyboard, a game pad or the on-screen controls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

namespace Foundry::Proto {
class GameAudio;
}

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

 private:
  GameApp() = default;
  void WireSteps();
  // The start-up sequence (preferences, analytics, game data); false when the game cannot start (the
  // reason is on screen).
  bool RunStartup();
  void AdvanceSession(const lattice::app::FrameClock& clock);
  void PaintWorld(lattice::app::Painter& painter);
  void EndSession();
  void OnResult(lattice::EntityHandle entity, int32_t slot, int position, bool qualified);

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
  lattice::app::TweenManager tweens;
  SimEventHub hub;
  std::unique_ptr<content::LoadedContent> content;
  game::RuntimeConfig matchTemplate;
  std::unique_ptr<LocalMatchSession> session;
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
};

}  // namespace client
