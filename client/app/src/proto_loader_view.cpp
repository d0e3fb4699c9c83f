/*
 * Builds and drives the loading screen: a sky, a logo and three labels. The constructor creates
 * the widgets and keeps pointers to the labels, while the static calls reach the screen through
 * Instance() and do nothing when there is none. Finish lets pointers through, fades the screen out
 * and then hides it; OnShowScreen restores the opacity, the blocking and the status text for the
 * next showing.
 */
#include "client/app/proto_loader_view.h"

#include <string>

#include "engine/app/ui/image.h"
#include "engine/app/ui/theme.h"
#include "framework/services/effects/effects.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;
using lattice::app::FontFace;

ProtoLoader::ProtoLoader(lattice::app::TweenManager& manager, bool hideTitle)
    : UIScreen<ProtoLoader>("ProtoLoader"), tweens(manager) {
  StartEnabled = true;
  const ui::Theme& theme = ui::CurrentTheme();
  Stretch();
  SetBlocksPointers(true);
  auto& sky = Emplace<ui::Image>("Sky", ui::ImageKind::Rectangle);
  sky.Stretch();
  sky.SetColor(Color::Hex(0x7FD3FF));
  auto& logo = Emplace<ui::Image>("Logo");
  logo.SetSprite("ui/logo");
  logo.SetPreserveAspect(true);
  logo.SetRaycastTarget(false);
  logo.Place({0.5f, 0.5f}, {0, -120}, {1100, 360}, {0.5f, 0.5f});

  // The box height follows the font size: a size of 50 gives a box 70 high.
  const auto text = [this](std::string name, lattice::app::Vec2 anchor, float y, float size,
                           Color fill) -> ui::Label& {
    auto& label = Emplace<ui::Label>(std::move(name));
    label.Place(anchor, {0, y}, {1400, size * 1.4f}, anchor);
    label.SetStyle({size, fill, FontFace::Rounded, ui::CurrentTheme().TextOutline, ui::CurrentTheme().Text});
    label.SetAlignment(ui::Alignment::Center);
    return label;
  };
  title = &text("title", {0.5f, 0.5f}, 130, theme.HeadingText, theme.TextOnColor);
  version = &text("version", {0.5f, 1.0f}, -40, theme.MinText, theme.TextOnColor);
  status = &text("status", {0.5f, 0.5f}, 230, theme.BodyText, theme.TextOnColor);
  status->SetText("Loading...");
  // The two labels are hidden, not left out, so ShowTitle can set their text without checking the
  // pointers.
  if (hideTitle) {
    title->SetActive(false);
    version->SetActive(false);
  }
}

void ProtoLoader::OnShowScreen(bool) {
  // Stops a fade left over from Finish before the opacity is reset; otherwise it would go on
  // lowering it.
  tweens.KillTarget(this);
  SetOpacity(1);
  SetBlocksPointers(true);
  status->SetText("Loading...");
}

void ProtoLoader::ShowTitle(std::string_view titleText, std::string_view versionText) {
  ProtoLoader* screen = Instance();
  if (screen == nullptr) return;
  screen->title->SetText(titleText);
  screen->version->SetText("Build " + std::string(versionText));
}

void ProtoLoader::ShowStatus(std::string_view statusText) {
  if (ProtoLoader* screen = Instance()) screen->status->SetText(statusText);
}

void ProtoLoader::Finish() {
  ProtoLoader* screen = Instance();
  if (screen == nullptr) return;
  // Input passes through from the start of the fade, not from its end.
  screen->SetBlocksPointers(false);
  screen->status->SetText("");
  screen->tweens.KillTarget(screen);
  // The callback holds a plain pointer, so the screen has to outlive the fade.
  Foundry::Proto::UiFader::FadeOutSimple(screen->tweens, *screen, FADE_OUT_SECONDS).OnComplete([screen] {
    screen->HideScreenInstance();
  });
}

}  // namespace client
