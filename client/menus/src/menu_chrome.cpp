/*
 * Adds the shared surroundings of a menu screen: sky, hill, back button and title pill. Nodes are
 * created back to front, so what the caller adds to the screen afterwards lies above them. The
 * back button is returned without a click handler; the caller subscribes to it.
 */
#include "client/menus/menu_chrome.h"

#include "engine/app/ui/theme.h"
#include "framework/services/effects/effects.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;

ui::Button& AddMenuChrome(ui::Node& screen, lattice::app::TweenManager& tweens, std::string_view title,
                          std::string backName, float hillDrop) {
  const ui::Theme& theme = ui::CurrentTheme();
  auto& sky = screen.Emplace<ui::Image>("Backdrop", ui::ImageKind::Rectangle);
  sky.Stretch();
  sky.SetColor(Color::Hex(0x7FD3FF));
  auto& hill = screen.Emplace<ui::Image>("Hill", ui::ImageKind::Circle);
  // The hill's centre sits hillDrop below the bottom edge. With a height of 1900 and a drop of
  // 760, its top reaches 950 - 760 = 190 above that edge.
  hill.Place({0.5f, 1}, {0, hillDrop}, {3500, 1900}, {0.5f, 0.5f});
  hill.SetColor(Color::Hex(0x9AD77E));
  hill.SetRaycastTarget(false);

  auto& back = screen.Emplace<ui::Button>(std::move(backName), "");
  back.Place({0, 0}, {48, 40}, {150, 130}, {0, 0});
  back.SetColors(theme.SecondaryButton());
  auto& arrow = back.Emplace<ui::Label>("Arrow");
  arrow.Stretch(0, 0, 0, 10);
  arrow.SetStyle({theme.TitleText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  arrow.SetAlignment(ui::Alignment::Center);
  arrow.SetText("<");
  back.AddComponent<Foundry::Proto::PressedButtonTransition>(tweens);

  auto& pill = screen.Emplace<ui::Image>("Title", ui::ImageKind::Panel);
  pill.Place({0.5f, 0}, {0, 40}, {640, 130}, {0.5f, 0});
  pill.SetColor(theme.Panel);
  pill.Look().Radius = 62;
  pill.SetRaycastTarget(false);
  auto& text = pill.Emplace<ui::Label>("Text");
  text.Stretch(0, 0, 0, 8);
  text.SetStyle(theme.TitleStyle());
  text.SetFontSize(theme.HeadingText + 12);
  text.SetAlignment(ui::Alignment::Center);
  text.SetText(title);
  return back;
}

}  // namespace client
