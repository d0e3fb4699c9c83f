/*
 * Watches the connection of a match and brings the player back to the main menu when it ends.
 * Update keeps this object registered with the shared client, reports a start timeout or plugin
 * disconnect once, and polls while a session is still stopping. Leaving and losing the connection
 * both end in OnDisconnected, which keeps a snapshot for a lost one, shuts the sessions down and
 * picks the way to the menu. Callbacks handed to dialogs hold a weak token, so they do nothing
 * once this object is gone.
 */
#include "client/match/match_connection.h"

#include <spdlog/spdlog.h>

#include <cstring>

#include "client/lobby/message_boxes.h"
#include "client/lobby/ui_main.h"

namespace client {

MatchConnection::MatchConnection(UIGame& hud) : game(hud) {}

// The flag is cleared before anything else, so a callback run during teardown already does
// nothing.
MatchConnection::~MatchConnection() {
  *alive = false;
  Unregister();
}

// Re-arms both one-time messages for the new session.
void MatchConnection::OnSessionStarted() {
  startTimeOutShown = false;
  pluginDisconnectShown = false;
}

void MatchConnection::OnShown() {
  game.ForgetSnapshot();
  if (hooks.SetMenuObjectsActive) hooks.SetMenuObjectsActive(false);
  Register();
}

void MatchConnection::OnHidden() {
  Unregister();
  if (hooks.SetMenuObjectsActive) hooks.SetMenuObjectsActive(true);
}

// Adding a listener twice keeps one, so this runs every frame: a client that replaced the shared one
// (even at the same address) is listened to from the next frame.
void MatchConnection::Register() {
  relay::Client* client = UIMain::Client.get();
  if (client != registered) Unregister();
  if (client != nullptr) client->AddListener(this);
  registered = client;
}

void MatchConnection::Unregister() {
  // The shared client may have been replaced since: only the one registered with is told.
  if (registered != nullptr && registered == UIMain::Client.get()) registered->RemoveListener(this);
  registered = nullptr;
}

void MatchConnection::Update(const lattice::app::FrameClock& clock) {
  engineTime = clock.Time();
  Register();
  if (MatchSession* session = Session()) {
    std::weak_ptr<bool> token = alive;
    auto disconnect = [this, token] {
      if (auto live = token.lock(); live && *live) DisconnectByClientLogic();
    };
    // Without the dialog screen the player could not dismiss it: leave at once.
    auto show = [&](std::string_view headline, std::string_view text) {
      if (UIDialog::Instance() == nullptr) {
        spdlog::warn("{}: {} (no dialog to show it)", headline, text);
        disconnect();
        return;
      }
      UIDialog::Show(headline, text, disconnect);
    };
    if (!startTimeOutShown && session->GameStartTimedOut()) {
      startTimeOutShown = true;
      show("Error", "Game start timed out");
    }
    if (const std::string_view reason = session->PluginDisconnectReason();
        !reason.empty() && !pluginDisconnectShown) {
      pluginDisconnectShown = true;
      show("Plugin Disconnect", reason);
    }
  }
  // Shutdown is not waited for in place: while the session still runs, the check is put off by
  // SHUTDOWN_POLL_SECONDS, and the menu opens once the session has stopped or is gone.
  if (waitingForShutdown && engineTime >= nextShutdownCheck) {
    MatchSession* session = Session();
    if (session != nullptr && session->IsRunning()) {
      nextShutdownCheck = engineTime + SHUTDOWN_POLL_SECONDS;
    } else {
      waitingForShutdown = false;
      FinishAtMainMenu(true);
    }
  }
}

void MatchConnection::OnLeaveClicked() {
  DisconnectByClientLogic();
}

void MatchConnection::DisconnectByClientLogic() {
  relay::Client* client = UIMain::Client.get();
  if (client != nullptr && client->State() != relay::ClientState::Disconnected) {
    // Registering first lets the callback reach this object even if the client was replaced since
    // the last frame.
    Register();
    client->Disconnect();  // OnDisconnected(DisconnectByClientLogic) follows
  } else {
    // Without a live connection there is nothing to disconnect, so the same clean-up is run
    // directly.
    OnDisconnected(relay::DisconnectCause::DisconnectByClientLogic);
  }
}

void MatchConnection::OnDisconnected(relay::DisconnectCause cause) {
  spdlog::info("Disconnected: {}", relay::DisconnectCauseName(cause));
  const bool byClientLogic = cause == relay::DisconnectCause::DisconnectByClientLogic;
  // The snapshot has to be taken before ShutdownSessions, while the runner is still running. A
  // disconnect by client logic keeps none.
  if (MatchSession* session = Session(); !byClientLogic && session != nullptr) {
    if (lattice::SessionRunner* runner = session->Runner(); runner != nullptr && runner->IsRunning()) {
      const std::vector<std::byte> frame = runner->SaveSnapshot();
      std::vector<uint8_t> bytes(frame.size());
      // The guard is needed because an empty vector's data() may be null, which memcpy must not be
      // given.
      if (!frame.empty()) std::memcpy(bytes.data(), frame.data(), frame.size());
      game.KeepSnapshot(std::move(bytes), runner->VerifiedTick(), engineTime);
      spdlog::info("Created frame snapshot at tick {}", runner->VerifiedTick());
    }
  }
  spdlog::info("UIGAME: Shutdown all");
  if (hooks.ShutdownSessions) hooks.ShutdownSessions();
  if (byClientLogic) {
    FinishAtMainMenu(false);
    return;
  }
  if (ErrorPopup::Instance() == nullptr) {  // nothing to close: on to the menu once the sessions stop
    spdlog::warn("{}: {} (no pop-up to show it)", CONNECTION_FAILED, relay::DisconnectCauseName(cause));
    waitingForShutdown = true;
    // Setting the check to the present time lets the next Update look at the session without the
    // poll delay.
    nextShutdownCheck = engineTime;
    return;
  }
  std::weak_ptr<bool> token = alive;
  ErrorPopup::Setup(CONNECTION_FAILED, relay::DisconnectCauseName(cause), [this, token] {
    if (auto live = token.lock(); !live || !*live) return;
    waitingForShutdown = true;
    nextShutdownCheck = engineTime;
  });
  ErrorPopup::ShowScreen();
}

// closeCoreViews is true on the way out after a failed connection and false after a disconnect by
// client logic.
void MatchConnection::FinishAtMainMenu(bool closeCoreViews) {
  if (hooks.HideMatchScreen) hooks.HideMatchScreen();
  if (ViewManager* views = ViewManager::Instance()) {
    if (closeCoreViews) views->CloseAllCoreViews();
    views->HideRelayUI();
  }
  if (hooks.ShowMainMenu) hooks.ShowMainMenu();
}

}  // namespace client
