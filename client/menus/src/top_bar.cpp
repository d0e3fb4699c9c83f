/*
 * Builds a bar with two coloured pills, each with a label on top, and remembers both labels by
 * name. OnFrame rewrites the trophy label from the profile, so no change notification is needed.
 */
#include "client/menus/top_bar.h"

#include <string>

#include "client/meta/player_model.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/theme.h"

namespace client {

namespace ui = lattice::app::ui;

TopBar::TopBar() : Node("TopBar") {
  const ui::Theme& theme = ui::CurrentTheme();
  Place({0.5f, 0}, {0, 20}, {900, 110}, {0.5f, 0});
  // Pills 400 wide centred at -230 and 230 leave a gap of 60 between them and 20 to each end of
  // the 900 wide bar.
  for (auto [name, x, color] : {std::tuple{"trophiesText", -230.0f, theme.Warning},
                                std::tuple{"coinsText", 230.0f, theme.Secondary}}) {
    auto& pill = Emplace<ui::Image>(std::string(name) + "Pill", ui::ImageKind::Panel);
    pill.Place({0.5f, 0.5f}, {x, 0}, {400, 96}, {0.5f, 0.5f});
    pill.SetColor(color);
    pill.SetRaycastTarget(false);
    auto& label = Emplace<ui::Label>(name);
    label.Place({0.5f, 0.5f}, {x, 0}, {360, 96}, {0.5f, 0.5f});
    label.SetStyle(theme.ButtonStyle());
    label.SetAlignment(ui::Alignment::Center);
    (std::string_view(name) == "trophiesText" ? trophiesText : coinsText) = &label;
  }
}

void TopBar::OnFrame(const lattice::app::FrameClock&) {
  trophiesText->SetText(std::to_string(PlayerModel::Instance().Trophies));
}

}  // namespace client
