#include "client/match/match_view.h"

#include "engine/app/ui/theme.h"

namespace client {

namespace ui = lattice::app::ui;

MatchView::MatchView(const lattice::app::InputState& input) : UIScreen<MatchView>("MatchView") {
  StartEnabled = true;
  Stretch();
  controls = &Emplace<MobileInput>(input);
  const ui::Theme& theme = ui::CurrentTheme();
  banner = &Emplace<ui::Image>("Banner", ui::ImageKind::Panel);
  banner->Place({0.5f, 0.4f}, {0, 0}, {1180, 190}, {0.5f, 0.5f});
  banner->SetRaycastTarget(false);
  banner->Look().Radius = 95;
  bannerText = &banner->Emplace<ui::Label>("Text");
  bannerText->Stretch(40, 0, 40, 0);
  bannerText->SetStyle({theme.TitleText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  bannerText->SetOutline(theme.TextOutline * 2, ui::Theme::Darker(theme.Primary, 0.4f));
  bannerText->SetAlignment(ui::Alignment::Center);
  bannerText->SetOverflow(ui::TextOverflow::ShrinkToFit);
  banner->SetActive(false);
}

void MatchView::ShowBanner(std::string_view text, lattice::app::Color color) {
  banner->SetActive(!text.empty());
  banner->SetColor(color);
  bannerText->SetText(text);
  bannerText->SetOutline(ui::CurrentTheme().TextOutline * 2, ui::Theme::Darker(color, 0.4f));
}

bool MatchView::BannerShown() const {
  return banner->ActiveSelf();
}

}  // namespace client
