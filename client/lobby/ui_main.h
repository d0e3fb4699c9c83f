// UIMain: the menu root. It holds the shared matchmaking client (class-wide Client), services it once
// per frame (nothing of the matchmaking progresses without that), and shows the logo that fits the
// screen: the vertical one when 1.34 x height > width, else the horizontal one. When the menu root is
// destroyed with the client connected, the client disconnects.
//
// ViewManager: switches between the game's own menus and the manual lobby, and closes the round
// transition views. The screens it switches register their show and hide operations with it as they are
// built (the lobby and transition screens), so it names no screen class it does not know.
//
// Node names: "UIMain", "UIMain/LogoVertical", "UIMain/LogoHorizontal".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/app/ui/node.h"
#include "engine/net/client.h"

namespace client {

class UIMain : public lattice::app::ui::Node {
 public:
  static constexpr float FlipLayoutFactor = 1.34f;
  enum RelayEventCode : uint8_t { StartGame = 110 };

  UIMain();
  ~UIMain() override;

  // The shared matchmaking client, or null. Replaced by a new search or connection.
  static inline std::unique_ptr<relay::Client> Client;
  static UIMain* Instance() { return instance; }

  // Services the shared client (the loop's relay step calls it) and picks the logo for the screen size.
  void Service();
  void FitLogo(lattice::app::Vec2 screen);
  // Whether the vertical logo fits a screen of that size.
  static bool UsesVerticalLogo(lattice::app::Vec2 screen) { return FlipLayoutFactor * screen.Y > screen.X; }

  lattice::app::ui::Node* LogoVertical = nullptr;
  lattice::app::ui::Node* LogoHorizontal = nullptr;

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;

 private:
  static inline UIMain* instance = nullptr;
};

class ViewManager {
 public:
  struct ScreenSwitch {
    std::function<void()> Show;
    std::function<void()> Hide;
  };

  ViewManager();
  ~ViewManager();
  static ViewManager* Instance() { return instance; }

  lattice::app::ui::Node* relayMenu = nullptr;  // the root of the manual lobby menus
  ScreenSwitch Connect, Connecting, Room;       // the lobby's screens
  std::vector<ScreenSwitch> CoreViews;          // round over, qualified, start countdown, map selection

  void ShowRelayUI();
  void HideRelayUI();
  void CloseAllCoreViews();

 private:
  static inline ViewManager* instance = nullptr;
};

}  // namespace client
