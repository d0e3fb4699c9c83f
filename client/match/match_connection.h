// MatchConnection: what the match screen does when a match's connection ends. While the screen is shown
// it listens to the shared matchmaking client (UIMain::Client) and watches the session:
//   - a start time-out shows the lobby dialog "Error" / "Game start timed out", a room plugin's end
//     "Plugin Disconnect" with its reason (each once per session); dismissing either, or the leave
//     button, disconnects the client by its own logic;
//   - a disconnection by the client's own logic shuts the sessions down and goes straight to the main
//     menu;
//   - any other disconnection keeps the verified frame for 20 s (the rejoin reads it), shuts the
//     sessions down and shows the error pop-up "Connection Failed" with the cause's name; once it is
//     closed and no session runs any more (looked at every 0.1 s), the match screen and the views
//     between maps close and the main menu shows.
// The screens it switches are reached through hooks the app sets, so the match knows no menu class.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/match/match_hud.h"
#include "client/match/match_session.h"
#include "engine/app/frame_clock.h"
#include "engine/net/client.h"

namespace client {

class MatchConnection final : public relay::ClientListener {
 public:
  struct Hooks {
    std::function<MatchSession*()> Session;  // the current session, or null
    // Ends every session: asks it to stop, then drops it at once.
    std::function<void()> ShutdownSessions;
    std::function<void()> HideMatchScreen;
    std::function<void()> ShowMainMenu;
    // The menu camera and the menu objects: off while the match screen shows.
    std::function<void(bool active)> SetMenuObjectsActive;
  };

  static constexpr double SHUTDOWN_POLL_SECONDS = 0.1;
  static constexpr const char* CONNECTION_FAILED = "Connection Failed";

  explicit MatchConnection(UIGame& game);
  ~MatchConnection() override;
  MatchConnection(const MatchConnection&) = delete;
  MatchConnection& operator=(const MatchConnection&) = delete;

  void SetHooks(Hooks value) { hooks = std::move(value); }
  // A new session began: its start time-out and plugin dialogs may show again.
  void OnSessionStarted();

  // The match screen was shown or hidden.
  void OnShown();
  void OnHidden();
  // Every rendered frame while the match screen shows.
  void Update(const lattice::app::FrameClock& clock);
  // The leave button.
  void OnLeaveClicked();

  // relay::ClientListener
  void OnDisconnected(relay::DisconnectCause cause) override;

  double EngineTime() const { return engineTime; }
  bool WaitingForShutdown() const { return waitingForShutdown; }

 private:
  // Disconnects the client by its own logic; without a connected client the same path runs at once.
  void DisconnectByClientLogic();
  void Register();
  void Unregister();
  void FinishAtMainMenu(bool closeCoreViews);
  MatchSession* Session() const { return hooks.Session ? hooks.Session() : nullptr; }

  UIGame& game;
  Hooks hooks;
  relay::Client* registered = nullptr;
  double engineTime = 0;
  bool startTimeOutShown = false, pluginDisconnectShown = false;
  bool waitingForShutdown = false;
  double nextShutdownCheck = 0;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // for the pop-up's close action
};

}  // namespace client
