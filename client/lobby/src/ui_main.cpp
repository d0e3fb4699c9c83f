/*
 * Builds the menu root with both logos, activates the one that suits the screen each frame, and
 * runs the show and hide callbacks that screens register. Both classes publish their newest object
 * through a static pointer. OnFrame only refits the logo, so the client advances only through
 * calls to Service.
 */
#include "client/lobby/ui_main.h"

#include "engine/app/ui/canvas.h"
#include "engine/app/ui/image.h"

namespace client {

namespace ui = lattice::app::ui;

namespace {
// Invoking an empty std::function throws, so an operation no screen has registered is skipped.
void Call(const std::function<void()>& operation) {
  if (operation) operation();
}
}  // namespace

UIMain::UIMain() : ui::Node("UIMain") {
  Stretch();
  auto& vertical = Emplace<ui::Image>("LogoVertical");
  vertical.SetSprite("ui/logo_vertical");
  vertical.SetPreserveAspect(true);
  vertical.SetRaycastTarget(false);
  vertical.Place({0.5f, 0}, {0, 120}, {760, 560}, {0.5f, 0});
  auto& horizontal = Emplace<ui::Image>("LogoHorizontal");
  horizontal.SetSprite("ui/logo");
  horizontal.SetPreserveAspect(true);
  horizontal.SetRaycastTarget(false);
  horizontal.Place({0.5f, 0}, {0, 80}, {1100, 360}, {0.5f, 0});
  LogoVertical = &vertical;
  LogoHorizontal = &horizontal;
  instance = this;
}

UIMain::~UIMain() {
  // A newer object may hold the pointer by now, so only its current holder clears it.
  if (instance == this) instance = nullptr;
  if (Client && Client->State() != relay::ClientState::Disconnected) Client->Disconnect();
}

void UIMain::Service() {
  if (Client) Client->Service();
}

void UIMain::FitLogo(lattice::app::Vec2 screen) {
  // 1080 x 1920 gives 2572.8 > 1080, so vertical; 1920 x 1080 gives 1447.2, so horizontal.
  const bool vertical = UsesVerticalLogo(screen);
  if (LogoVertical != nullptr) LogoVertical->SetActive(vertical);
  if (LogoHorizontal != nullptr) LogoHorizontal->SetActive(!vertical);
}

void UIMain::OnFrame(const lattice::app::FrameClock&) {
  if (const ui::Canvas* canvas = GetCanvas()) FitLogo(canvas->ScreenSize());
}

ViewManager::ViewManager() {
  instance = this;
}

ViewManager::~ViewManager() {
  if (instance == this) instance = nullptr;
}

void ViewManager::ShowRelayUI() {
  if (relayMenu != nullptr) relayMenu->SetActive(true);
  Call(Connect.Show);
  Call(Connecting.Hide);
  Call(Room.Hide);
}

void ViewManager::HideRelayUI() {
  Call(Connect.Hide);
  Call(Connecting.Hide);
  Call(Room.Hide);
  // The root goes off last, so the hide callbacks still run under an active menu.
  if (relayMenu != nullptr) relayMenu->SetActive(false);
}

void ViewManager::CloseAllCoreViews() {
  for (const ScreenSwitch& view : CoreViews)
    Call(view.Hide);
}

}  // namespace client
